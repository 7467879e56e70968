#pragma once

#include <cstddef>
#include <new>

namespace lumora::foundation {

// Holds a process-wide object that is never destroyed, so that whatever is
// torn down during exit (screens owned by queued tasks or animations) still
// finds it. `make` returns the object by value and runs where the object's
// constructor is accessible.
template <typename T> class Immortal {
public:
    template <typename Make> explicit Immortal(Make make) {
        ::new (static_cast<void*>(storage_)) T(make());
    }
    Immortal(const Immortal&) = delete;
    Immortal& operator=(const Immortal&) = delete;

    T& get() { return *std::launder(reinterpret_cast<T*>(storage_)); }

private:
    alignas(T) std::byte storage_[sizeof(T)];
};

} // namespace lumora::foundation
