// Linux desktops keep their proxy setting in the desktop's own store: GNOME (and
// the desktops that follow its schema) in GSettings, KDE in kioslaverc. Each is
// cleared through the desktop's command-line tool when that tool is installed.
#include "logic/platform/system_proxy.h"

#include "logic/base/logger.h"
#include "logic/base/timeouts.h"

#include <QProcess>
#include <QStandardPaths>
#include <qcoro/qcoroprocess.h>

namespace {

// Runs `program` with a fixed argument list (no shell) and waits a bounded time.
QCoro::Task<bool> runTool(QString program, QStringList arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    const auto limit = Timeouts::current().systemProxyTool;
    if (!co_await qCoro(process).start(program, arguments, QIODevice::ReadOnly, limit)) {
        logger.warning(QStringLiteral("system proxy: %1 did not start").arg(program));
        co_return false;
    }
    if (!co_await qCoro(process).waitForFinished(limit)) {
        logger.warning(QStringLiteral("system proxy: %1 did not finish in time").arg(program));
        process.kill();
        process.waitForFinished(1000);
        co_return false;
    }
    const bool ok = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    if (!ok) {
        logger.debug(QStringLiteral("system proxy: %1 answered %2: %3")
                         .arg(program)
                         .arg(process.exitCode())
                         .arg(QString::fromLocal8Bit(process.readAll()).trimmed()));
    }
    co_return ok;
}

class LinuxSystemProxy : public SystemProxy {
public:
    using SystemProxy::SystemProxy;

    QCoro::Task<void> clear() override
    {
        // Argument lists are named locals, never temporaries inside a co_await
        // expression: g++ 12 destroys such temporaries twice.
        const QStringList gnome = gnomeArguments();
        const QStringList kde = kdeArguments();
        const QStringList kdeReload = kdeReloadArguments();
        const QString gsettings = QStandardPaths::findExecutable(QStringLiteral("gsettings"));
        if (!gsettings.isEmpty())
            co_await runTool(gsettings, gnome);

        QString kwriteconfig = QStandardPaths::findExecutable(QStringLiteral("kwriteconfig6"));
        if (kwriteconfig.isEmpty())
            kwriteconfig = QStandardPaths::findExecutable(QStringLiteral("kwriteconfig5"));
        if (kwriteconfig.isEmpty())
            co_return;
        const bool written = co_await runTool(kwriteconfig, kde);
        // Running KDE programs reread the file when told so.
        const QString dbusSend = QStandardPaths::findExecutable(QStringLiteral("dbus-send"));
        if (written && !dbusSend.isEmpty())
            co_await runTool(dbusSend, kdeReload);
    }

private:
    static QStringList gnomeArguments()
    {
        return {QStringLiteral("set"), QStringLiteral("org.gnome.system.proxy"), QStringLiteral("mode"),
                QStringLiteral("none")};
    }
    static QStringList kdeArguments()
    {
        return {QStringLiteral("--file"),  QStringLiteral("kioslaverc"), QStringLiteral("--group"),
                QStringLiteral("Proxy Settings"), QStringLiteral("--key"), QStringLiteral("ProxyType"),
                QStringLiteral("0")};
    }
    static QStringList kdeReloadArguments()
    {
        return {QStringLiteral("--type=signal"), QStringLiteral("/KIO/Scheduler"),
                QStringLiteral("org.kde.KIO.Scheduler.reparseSlaveConfiguration"), QStringLiteral("string:")};
    }
};

} // namespace

SystemProxy *SystemProxy::create(QObject *parent) { return new LinuxSystemProxy(parent); }
