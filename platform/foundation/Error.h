#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace lumora::foundation {

// An error as the app reports it: a domain, a code and a readable text.
struct Error {
    std::string domain;
    int code = 0;
    std::string message;

    // The text form written to the debug log.
    std::string description() const {
        return message.empty() ? domain + " error " + std::to_string(code) : message;
    }
};

// A value or the error that prevented it.
template <typename T> class [[nodiscard]] Result {
public:
    Result(T value) : state_(std::move(value)) {}
    Result(Error error) : state_(std::move(error)) {}

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }
    const T& value() const { return std::get<0>(state_); }
    T& value() { return std::get<0>(state_); }
    const Error& error() const { return std::get<1>(state_); }
    const T* operator->() const { return &value(); }
    T* operator->() { return &value(); }

private:
    std::variant<T, Error> state_;
};

// Success, or the error that prevented it. A default-constructed result is
// a success, so `return {};` reads as "done".
template <> class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Error error) : error_(std::move(error)) {}

    bool ok() const { return !error_.has_value(); }
    explicit operator bool() const { return ok(); }
    // Only meaningful when the result is not ok.
    const Error& error() const { return *error_; }

private:
    std::optional<Error> error_;
};

} // namespace lumora::foundation
