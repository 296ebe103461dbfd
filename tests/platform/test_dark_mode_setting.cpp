// The Linux dark-mode setting against a desktop portal on a private session bus (the
// suite runs inside its own dbus-run-session), and without any bus at all.
#include "test_support.h"

#include "logic/platform/dark_mode_setting.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusVariant>
#include <QSignalSpy>
#include <QTest>

namespace {

// The portal's settings interface, answering "color-scheme" as a desktop would.
class FakePortal : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    explicit FakePortal(QObject *parent) : QDBusAbstractAdaptor(parent) {}
    uint scheme = 1;
    int reads = 0;

    void change(uint value)
    {
        scheme = value;
        Q_EMIT SettingChanged(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"),
                              QDBusVariant(QVariant::fromValue(value)));
    }

public Q_SLOTS:
    // Read answers the value wrapped in one variant more than the signal carries.
    QDBusVariant Read(const QString &nameSpace, const QString &key)
    {
        ++reads;
        if (nameSpace != QLatin1String("org.freedesktop.appearance") || key != QLatin1String("color-scheme"))
            return QDBusVariant(QVariant::fromValue(QDBusVariant(QVariant::fromValue(0u))));
        return QDBusVariant(QVariant::fromValue(QDBusVariant(QVariant::fromValue(scheme))));
    }

Q_SIGNALS:
    void SettingChanged(const QString &nameSpace, const QString &key, const QDBusVariant &value);
};

} // namespace

class DarkModeSettingTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void followsThePortal();
    void noBusMeansLight();
};

void DarkModeSettingTest::followsThePortal()
{
    // Run alone, inside its own dbus-run-session (test_dark_mode_setting_portal).
    QVERIFY2(qEnvironmentVariableIsSet("ORVANE_PRIVATE_BUS"), "needs a private session bus");
    // The portal on a connection of its own, a peer apart from the client's.
    QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("portal"));
    QVERIFY(bus.isConnected());
    QObject desktop;
    auto *portal = new FakePortal(&desktop);
    QVERIFY(bus.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), &desktop));
    QVERIFY(bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));

    std::unique_ptr<DarkModeSetting> setting(DarkModeSetting::create(nullptr));
    QSignalSpy changed(setting.get(), &DarkModeSetting::changed);
    QSignalSpy answered(setting.get(), &DarkModeSetting::answered);
    QVERIFY(answered.wait());
    QVERIFY(setting->isDark()); // 1: prefers dark
    QCOMPARE(portal->reads, 1);

    const struct {
        uint scheme;
        bool dark;
    } steps[] = {{2, false}, {1, true}, {0, false}};
    for (const auto &step : steps) {
        const qsizetype before = changed.size();
        portal->change(step.scheme);
        QTRY_COMPARE(setting->isDark(), step.dark);
        QCOMPARE(changed.size(), before + 1);
    }
    QCOMPARE(portal->reads, 1); // changes arrive by signal, nothing is polled
    bus.unregisterService(QStringLiteral("org.freedesktop.portal.Desktop"));
    QDBusConnection::disconnectFromBus(QStringLiteral("portal"));
}

void DarkModeSettingTest::noBusMeansLight()
{
    // Run alone, in the launcher's world without a session bus (test_dark_mode_setting).
    QVERIFY2(!qEnvironmentVariableIsSet("ORVANE_PRIVATE_BUS"), "needs a world without a session bus");
    std::unique_ptr<DarkModeSetting> setting(DarkModeSetting::create(nullptr));
    QSignalSpy answered(setting.get(), &DarkModeSetting::answered);
    // No portal; GNOME's settings (where gsettings runs at all) answer their defaults.
    QVERIFY(answered.wait());
    QVERIFY(!setting->isDark());
}

QTEST_GUILESS_MAIN(DarkModeSettingTest)
#include "test_dark_mode_setting.moc"
