#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <typeindex>
#include <vector>

// App-wide publish/subscribe channel. Delivery is queued: a subscriber receives an
// event after the publishing code has returned, on the event loop. An event goes to
// the subscribers of its type at the moment it was published that are still
// subscribed (and whose context object is still alive) when it is delivered; it is
// not kept for later subscribers.
class EventBus : public QObject {
    Q_OBJECT
public:
    using SubscriptionId = quint64;

    explicit EventBus(QObject *parent = nullptr) : QObject(parent) {}

    // The subscription ends with `context` or with unsubscribe().
    template <class E>
    SubscriptionId subscribe(QObject *context, std::function<void(const E &)> handler)
    {
        const SubscriptionId id = ++_lastId;
        _subscribers.push_back({id, std::type_index(typeid(E)), context,
                                [handler = std::move(handler)](const void *e) { handler(*static_cast<const E *>(e)); }});
        connect(context, &QObject::destroyed, this, [this, id] { unsubscribe(id); });
        return id;
    }

    void unsubscribe(SubscriptionId id);

    template <class E>
    void publish(E event)
    {
        auto shared = std::make_shared<const E>(std::move(event));
        deliverLater(std::type_index(typeid(E)), [shared]() -> const void * { return shared.get(); }, shared);
    }

private:
    struct Subscriber {
        SubscriptionId id;
        std::type_index type;
        QPointer<QObject> context;
        std::function<void(const void *)> call;
    };

    void deliverLater(std::type_index type, std::function<const void *()> payload, std::shared_ptr<const void> keepAlive);

    std::vector<Subscriber> _subscribers;
    SubscriptionId _lastId = 0;
};
