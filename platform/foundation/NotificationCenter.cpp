/*
 * Keeps observers as shared records in a locked list. post copies the matching records under the
 * lock and calls their handlers after releasing it. Removal clears a record's active flag, and
 * every delivery checks it just before calling. So a main-queue task queued earlier does nothing
 * once its observer is removed. The queued task's shared pointer keeps the record alive after the
 * list drops it.
 */
#include "foundation/NotificationCenter.h"

#include "foundation/DispatchQueue.h"
#include "foundation/Immortal.h"

#include <algorithm>
#include <atomic>

namespace lumora::foundation {

struct NotificationCenter::Observer {
    uint64_t id = 0;
    std::string name;
    const void* object = nullptr;
    DeliveryMode mode = DeliveryMode::PostingThread;
    Handler handler;
    // Atomic because posting threads and main-queue tasks read it without holding the center's
    // lock.
    std::atomic<bool> active{true};
};

NotificationCenter& NotificationCenter::defaultCenter() {
    static Immortal<NotificationCenter> center([] { return NotificationCenter(); });
    return center.get();
}

ObserverToken NotificationCenter::addObserver(const std::string& name, const void* object,
                                              DeliveryMode mode, Handler handler) {
    auto observer = std::make_shared<Observer>();
    observer->name = name;
    observer->object = object;
    observer->mode = mode;
    observer->handler = std::move(handler);
    std::lock_guard lock(mutex_);
    // Ids start at 1, so a default token (id 0) never matches and removing it returns quietly.
    observer->id = nextId_++;
    observers_.push_back(observer);
    return ObserverToken(observer->id);
}

void NotificationCenter::removeObserver(const ObserverToken& token) {
    std::lock_guard lock(mutex_);
    auto found = std::find_if(observers_.begin(), observers_.end(),
                              [&](const auto& observer) { return observer->id == token.id_; });
    // An unknown token, or one already removed, is ignored.
    if (found == observers_.end())
        return;
    (*found)->active.store(false);
    observers_.erase(found);
}

void NotificationCenter::post(const std::string& name, const void* object) {
    std::vector<std::shared_ptr<Observer>> matching;
    {
        std::lock_guard lock(mutex_);
        for (const auto& observer : observers_) {
            // An observer for object A hears post(name, A) but not post(name, B); an observer with
            // a null object hears both.
            if (observer->name == name && (!observer->object || observer->object == object))
                matching.push_back(observer);
        }
    }
    // Handlers run outside the lock so they may add, remove and post.
    Notification notification{name, object};
    for (const auto& observer : matching) {
        if (observer->mode == DeliveryMode::MainQueue) {
            // Captures the record and a copy of the notification, so both outlive this call.
            DispatchQueue::main().async([observer, notification] {
                if (observer->active.load() && observer->handler)
                    observer->handler(notification);
            });
        } else if (observer->active.load() && observer->handler) {
            observer->handler(notification);
        }
    }
}

} // namespace lumora::foundation
