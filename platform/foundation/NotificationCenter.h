#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace lumora::foundation {

struct Notification {
    std::string name;
    const void* object = nullptr;
};

// Where an observer's handler runs: on the thread that posts, or later as a
// main-queue task.
enum class DeliveryMode { PostingThread, MainQueue };

// What addObserver hands back; give it to removeObserver to stop listening.
class ObserverToken {
public:
    ObserverToken() = default;
    bool isValid() const { return id_ != 0; }
    friend bool operator==(const ObserverToken&, const ObserverToken&) = default;

private:
    friend class NotificationCenter;
    explicit ObserverToken(uint64_t id) : id_(id) {}
    uint64_t id_ = 0;
};

// Named notifications, optionally about one object. Observers may be added
// and removed from any thread, also from inside a handler; once
// removeObserver has returned, the observer never runs again, not even for
// posts already queued to the main queue.
class NotificationCenter {
public:
    using Handler = std::function<void(const Notification&)>;

    static NotificationCenter& defaultCenter();
    NotificationCenter() = default;

    // An observer for a non-null object hears only posts about that object;
    // a null object hears every post of the name.
    ObserverToken addObserver(const std::string& name, const void* object, DeliveryMode mode,
                              Handler handler);
    void removeObserver(const ObserverToken& token);
    void post(const std::string& name, const void* object = nullptr);

    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

private:
    struct Observer;

    std::mutex mutex_;
    std::vector<std::shared_ptr<Observer>> observers_;
    uint64_t nextId_ = 1;
};

} // namespace lumora::foundation
