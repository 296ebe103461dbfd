// The desktop portal's appearance setting over D-Bus, with GNOME's settings as the
// fallback where no portal answers.
#include "logic/platform/dark_mode_setting.h"

#include "logic/base/logger.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QProcess>

namespace {

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kSettingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
// This namespace and key serve twice: to ask for the value, and to pick it out of the change
// signals.
const QString kAppearance = QStringLiteral("org.freedesktop.appearance");
const QString kColorScheme = QStringLiteral("color-scheme");

// Read wraps the value in one variant more than the signal does.
QVariant unwrap(QVariant value)
{
    // Peels off as many variants as there are, so both depths end at the plain value.
    while (value.userType() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}

// Asks the portal first and turns to gsettings when the session bus is not connected or the
// portal's Read fails. Values from either route go through take, which alone writes `_dark`.
// Replies and process results arrive through the event loop, so isDark may still give its initial
// value for a while after construction.
class LinuxDarkModeSetting : public DarkModeSetting {
    Q_OBJECT
public:
    explicit LinuxDarkModeSetting(QObject *parent) : DarkModeSetting(parent) { askPortal(); }

    bool isDark() const override { return _dark; }

private Q_SLOTS:
    // SettingChanged(namespace, key, value).
    void onSettingChanged(const QDBusMessage &message)
    {
        const QList<QVariant> args = message.arguments();
        // The portal sends this signal for its other settings too, so namespace and key are
        // checked. The size test comes first because it guards the indexing.
        if (args.size() == 3 && args[0].toString() == kAppearance && args[1].toString() == kColorScheme)
            take(darkFromPortal(unwrap(args[2]).toUInt()));
    }

private:
    void askPortal()
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected()) {
            askGnome();
            return;
        }
        // Subscribed before the value is read, so a change between the two steps is not missed. If
        // subscribing fails, the current value is still read.
        if (!bus.connect(kPortalService, kPortalPath, kSettingsInterface, QStringLiteral("SettingChanged"), this,
                         SLOT(onSettingChanged(QDBusMessage))))
            logger.warning(QStringLiteral("dark mode: cannot follow the desktop portal's changes"));
        QDBusMessage read = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kSettingsInterface,
                                                           QStringLiteral("Read"));
        read << kAppearance << kColorScheme;
        // As a child of this object the watcher goes away with it, so no reply reaches a destroyed
        // setting. Without a reply within 2000 ms the call ends in an error and the GNOME route is
        // taken.
        auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(read, 2000), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *call) {
            call->deleteLater();
            const QDBusPendingReply<QDBusVariant> reply = *call;
            if (reply.isError()) {
                logger.debug(QStringLiteral("dark mode: no desktop portal (%1)").arg(reply.error().name()));
                askGnome();
                return;
            }
            // take runs before answered is emitted, so a listener to answered already reads the
            // new value from isDark.
            take(darkFromPortal(unwrap(reply.value().variant()).toUInt()));
            Q_EMIT answered();
        });
    }

    void askGnome()
    {
        auto *scheme = new QProcess(this);
        // The two gsettings calls run one after the other; the first one's output is captured by
        // value for the second's handler. The exit code is not looked at: empty output simply
        // names nothing dark.
        connect(scheme, &QProcess::finished, this, [this, scheme] {
            // Deleted later rather than at once, because the process is still emitting the signal
            // being handled.
            scheme->deleteLater();
            const QString colorScheme = QString::fromUtf8(scheme->readAllStandardOutput()).trimmed();
            auto *theme = new QProcess(this);
            connect(theme, &QProcess::finished, this, [this, theme, colorScheme] {
                theme->deleteLater();
                take(darkFromGnome(colorScheme, QString::fromUtf8(theme->readAllStandardOutput()).trimmed()));
                Q_EMIT answered();
            });
            connect(theme, &QProcess::errorOccurred, this, [this, theme] {
                theme->deleteLater();
                Q_EMIT answered();
            });
            theme->start(QStringLiteral("gsettings"),
                         {QStringLiteral("get"), QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("gtk-theme")});
        });
        // No gsettings: light, as without any answer.
        connect(scheme, &QProcess::errorOccurred, this, [this, scheme] {
            scheme->deleteLater();
            Q_EMIT answered();
        });
        scheme->start(QStringLiteral("gsettings"),
                      {QStringLiteral("get"), QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("color-scheme")});
    }

    void take(bool dark)
    {
        // A first answer of light equals the initial value, so it emits no changed; only answered
        // tells that it came in.
        if (dark == _dark)
            return;
        _dark = dark;
        Q_EMIT changed();
    }

    bool _dark = false;
};

} // namespace

DarkModeSetting *DarkModeSetting::create(QObject *parent) { return new LinuxDarkModeSetting(parent); }

#include "dark_mode_setting_linux.moc"
