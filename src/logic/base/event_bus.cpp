/*
 * Turns a publish into one queued call that goes through the subscribers chosen at publish time.
 * deliverLater() notes their ids and posts the call to this object's event loop, so _subscribers
 * may change before it runs. With nobody subscribed to the type, nothing is posted.
 */
#include "logic/base/event_bus.h"

#include <algorithm>

void EventBus::unsubscribe(SubscriptionId id)
{
    std::erase_if(_subscribers, [id](const Subscriber &s) { return s.id == id; });
}

void EventBus::deliverLater(std::type_index type, std::function<const void *()> payload,
                            std::shared_ptr<const void> keepAlive)
{
    // Ids stay usable while the vector grows or shrinks; pointers into it would not.
    std::vector<SubscriptionId> targets;
    for (const auto &s : _subscribers) {
        if (s.type == type)
            targets.push_back(s.id);
    }
    if (targets.empty())
        return;
    QMetaObject::invokeMethod(
        this,
        [this, targets = std::move(targets), payload = std::move(payload), keepAlive = std::move(keepAlive)] {
            for (SubscriptionId id : targets) {
                // Look the subscriber up again each time: a handler may unsubscribe others.
                auto it = std::find_if(_subscribers.begin(), _subscribers.end(),
                                       [id](const Subscriber &s) { return s.id == id; });
                if (it == _subscribers.end() || !it->context)
                    continue;
                auto call = it->call; // the handler may erase its own entry
                call(payload());
            }
        },
        Qt::QueuedConnection);
}
