// Word when the connection ends without the person: which endings count as a drop (a
// table of status sequences), and the notification delivered to a real notification
// server (dunst, on the test's own session bus and X server), read back from its history.
#include "test_support.h"

#include "logic/connection/drop_notice.h"
#include "logic/connection/global.h"
#include "logic/platform/desktop_notifications.h"
#include "logic/translation/all_translations.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

namespace {

using Steps = QStringList;

// "user" is the person's own stop (the button, the tray, a log-out); "Stopped!" the core
// reporting "Stopped" again.
void play(GlobalService &global, const Steps &steps)
{
    for (const QString &step : steps) {
        if (step == QLatin1String("user"))
            global.noteUserStop();
        else if (step.endsWith(QLatin1Char('!')))
            global.setConnectionStatus(step.chopped(1), true);
        else
            global.setConnectionStatus(step);
    }
}

GlobalService *noCore() { return new GlobalService(nullptr, [](QObject *) -> CoreService * { return nullptr; }); }

QDBusMessage dunstCall(const QString &method)
{
    return QDBusConnection::sessionBus().call(QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.dunstproject.cmd0"), method));
}

// Everything the server was shown: the displayed ones are closed into its history first.
QList<QVariantMap> shownNotifications()
{
    dunstCall(QStringLiteral("NotificationCloseAll"));
    const QDBusMessage reply = dunstCall(QStringLiteral("NotificationListHistory"));
    QList<QVariantMap> entries;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return entries;
    const QDBusArgument list = reply.arguments().first().value<QDBusArgument>();
    list.beginArray();
    while (!list.atEnd()) {
        QVariantMap entry;
        list >> entry;
        entries << entry;
    }
    list.endArray();
    return entries;
}

} // namespace

class DropNotificationTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void dropsAreTheEndingsWithoutThePerson_data()
    {
        QTest::addColumn<Steps>("steps");
        QTest::addColumn<int>("drops");
        QTest::newRow("connected, then the core stopped") << Steps{"Starting", "Started", "Stopped"} << 1;
        QTest::newRow("start abandoned or failed") << Steps{"Starting", "Stopped"} << 1;
        QTest::newRow("the connect button's stop") << Steps{"Started", "user", "Stopping", "Stopped"} << 0;
        QTest::newRow("the tray's stop (no Stopping)") << Steps{"Started", "user", "Stopped"} << 0;
        QTest::newRow("a stop the person did not ask for") << Steps{"Started", "Stopping", "Stopped"} << 1;
        QTest::newRow("Stopped reported twice") << Steps{"Started", "Stopped", "Stopped!", "Stopped"} << 1;
        QTest::newRow("two drops") << Steps{"Started", "Stopped", "Starting", "Started", "Stopped"} << 2;
        QTest::newRow("the person's stop covers that stop only")
            << Steps{"Started", "user", "Stopped", "Started", "Stopped"} << 1;
        QTest::newRow("never connected") << Steps{"Stopped!", "user", "Stopped!"} << 0;
    }
    void dropsAreTheEndingsWithoutThePerson()
    {
        QFETCH(Steps, steps);
        QFETCH(int, drops);
        TestWorld world;
        std::unique_ptr<GlobalService> global(noCore());
        QSignalSpy dropped(global.get(), &GlobalService::connectionDropped);
        play(*global, steps);
        QCOMPARE(dropped.size(), drops);
    }

    // Through the desktop's notification service: one notification per drop, in the
    // person's language, none for their own stop.
    void reachesTheNotificationServer()
    {
        QVERIFY2(qEnvironmentVariableIsSet("ORVANE_PRIVATE_BUS"), "needs a private session bus");
        TestWorld world;
        // Kept apart even when alike: a second, identical notification must show as one.
        const QString config = QDir::temp().filePath(QStringLiteral("dunstrc"));
        QFile file(config);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[global]\nstack_duplicates = false\nhistory_length = 50\n");
        file.close();
        QProcess server;
        server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        server.start(QStringLiteral("dunst"), {QStringLiteral("-config"), config});
        QVERIFY2(server.waitForStarted(), "dunst is not installed");
        QTRY_VERIFY_WITH_TIMEOUT(QDBusConnection::sessionBus().interface()->isServiceRegistered(
                                     QStringLiteral("org.freedesktop.Notifications")),
                                 10000);

        std::unique_ptr<GlobalService> global(noCore());
        DropNotice notice(global.get(), DesktopNotifications::platformDefault());
        setActiveLocale(QStringLiteral("zh_CN"));
        play(*global, {"Starting", "Started", "Stopped"});
        play(*global, {"Started", "user", "Stopping", "Stopped"}); // the person's own: no word
        setActiveLocale(QStringLiteral("ja_JP"));
        play(*global, {"Started", "Stopped", "Stopped!"}); // one drop, reported twice

        // The Japanese one was sent last: once it is there, all before it are too.
        const auto lastArrived = [](const QList<QVariantMap> &entries) {
            for (const QVariantMap &entry : entries) {
                if (entry.value(QStringLiteral("summary")).toString() == QStringLiteral("接続が切断されました"))
                    return true;
            }
            return false;
        };
        QList<QVariantMap> shown;
        QTRY_VERIFY_WITH_TIMEOUT(lastArrived(shown = shownNotifications()), 10000);
        QStringList summaries;
        for (const QVariantMap &entry : shown) {
            QCOMPARE(entry.value(QStringLiteral("appname")).toString(), QStringLiteral("Orvane"));
            summaries << entry.value(QStringLiteral("summary")).toString() + QLatin1Char('|') +
                             entry.value(QStringLiteral("body")).toString();
        }
        summaries.sort();
        QCOMPARE(summaries, QStringList({QStringLiteral("接続が切断されました|接続が予期せず終了しました。もう一度接続してください"),
                                         QStringLiteral("连接已断开|连接意外中断，请重新连接")}));
        server.terminate();
        QVERIFY(server.waitForFinished());
    }
};

QTEST_GUILESS_MAIN(DropNotificationTest)
#include "test_drop_notification.moc"
