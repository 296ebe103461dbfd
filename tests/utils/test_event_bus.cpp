/*
 * Checks that the event bus delivers asynchronously, by event type, and only to subscriptions that
 * exist at publishing and still exist at delivery. Each test builds its own bus and context
 * objects, records what its handlers receive in locals captured by reference, then runs the Qt
 * event loop to let queued deliveries through. Nothing arrives until that loop turns, so checks
 * made straight after publishing see the state before delivery.
 */
#include "logic/model/event.h"
#include "logic/base/event_bus.h"

#include <QSignalSpy>
#include <QTest>

class EventBusTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void deliveryWaitsForThePublisherToReturn();
    void everySubscriberOfTheTypeGetsIt();
    void endedSubscriptionsGetNothing();
    void eventsAreNotKeptForLaterSubscribers();
};

void EventBusTest::deliveryWaitsForThePublisherToReturn()
{
    EventBus bus;
    QObject context;
    QStringList seen;
    bus.subscribe<TipsInfoEvent>(&context, [&](const TipsInfoEvent &e) { seen << e.tipText; });
    bus.publish(TipsInfoEvent{"first"});
    bus.publish(TipsInfoEvent{"second"});
    // No event loop has run since the two calls, so a handler called directly from publish would
    // already have filled the list.
    QVERIFY(seen.isEmpty());
    QTRY_COMPARE(seen, (QStringList{"first", "second"}));
}

void EventBusTest::everySubscriberOfTheTypeGetsIt()
{
    EventBus bus;
    QObject context;
    int logins = 0, tips = 0, starts = 0;
    QString phase;
    bus.subscribe<LoginEvent>(&context, [&](const LoginEvent &e) {
        ++logins;
        // A failed QCOMPARE returns from this lambda only, so the count is raised first.
        QCOMPARE(e.action, QStringLiteral("login_success"));
    });
    bus.subscribe<LoginEvent>(&context, [&](const LoginEvent &) { ++logins; });
    bus.subscribe<TipsInfoEvent>(&context, [&](const TipsInfoEvent &) { ++tips; });
    bus.subscribe<StartVpnEvent>(&context, [&](const StartVpnEvent &e) {
        ++starts;
        phase = e.phase;
    });
    bus.publish(LoginEvent{});
    bus.publish(StartVpnEvent{"2"});
    // One login event for two subscribers gives 2.
    QTRY_COMPARE(logins, 2);
    QTRY_COMPARE(starts, 1);
    QCOMPARE(phase, QStringLiteral("2"));
    QCOMPARE(tips, 0);
}

void EventBusTest::endedSubscriptionsGetNothing()
{
    EventBus bus;
    QObject keeper;
    auto *page = new QObject;
    int kept = 0, byPage = 0, unsubscribed = 0;
    bus.subscribe<UpdateUserInfoEvent>(&keeper, [&](const UpdateUserInfoEvent &) { ++kept; });
    bus.subscribe<UpdateUserInfoEvent>(page, [&](const UpdateUserInfoEvent &) { ++byPage; });
    // Shares its context with the first subscription, so ending it by id must leave that one
    // working: kept still reaches 1.
    const auto id = bus.subscribe<UpdateUserInfoEvent>(&keeper, [&](const UpdateUserInfoEvent &) { ++unsubscribed; });

    bus.publish(UpdateUserInfoEvent{});
    // Both end after publishing but before delivery: neither hears it.
    delete page;
    bus.unsubscribe(id);
    QTRY_COMPARE(kept, 1);
    // Drains whatever is still queued, so that the zeros below are not merely early.
    QCoreApplication::processEvents();
    QCOMPARE(byPage, 0);
    QCOMPARE(unsubscribed, 0);
}

void EventBusTest::eventsAreNotKeptForLaterSubscribers()
{
    EventBus bus;
    QObject context;
    bus.publish(UpdateDelayEvent{{{"auto", 12}}});
    int late = 0;
    // Subscribes while the event is still undelivered: receivers are settled at publishing, not at
    // delivery.
    bus.subscribe<UpdateDelayEvent>(&context, [&](const UpdateDelayEvent &) { ++late; });
    QCoreApplication::processEvents();
    QCOMPARE(late, 0);

    QMap<QString, int> got;
    bus.subscribe<UpdateDelayEvent>(&context, [&](const UpdateDelayEvent &e) { got = e.delays; });
    bus.publish(UpdateDelayEvent{{{"US-auto", 87}}});
    QTRY_COMPARE(got.value("US-auto"), 87);
}

QTEST_GUILESS_MAIN(EventBusTest)
#include "test_event_bus.moc"
