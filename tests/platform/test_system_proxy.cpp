// Clearing the desktop's proxy setting on Linux: GNOME's through gsettings (kept in
// a private keyfile store for the test), KDE's through kwriteconfig (a recording
// stand-in on PATH shows the exact arguments).
#include "logic/platform/system_proxy.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QTest>

// Runs the proxy clearing against a real gsettings tool and fake KDE commands, then compares what
// each side ended up with. The set-up redirects the environment before anything is launched,
// because child processes inherit it, and the test slot depends on that. One helper turns a
// gsettings call into a string, and two others form a pair: one writes a fake command, the other
// reads back the arguments it saw.
class TestSystemProxy : public QObject {
    Q_OBJECT

private:
    // Holds the fake commands, the settings store and the recorded arguments; the directory is
    // removed with the test object.
    QTemporaryDir _tmp;
    QString _gsettings;

    QString gsettings(const QStringList &arguments)
    {
        QProcess p;
        p.start(_gsettings, arguments);
        // A failed start, a timeout and a non-zero exit all give text starting with "<", which
        // initTestCase looks for.
        if (!p.waitForFinished(10000) || p.exitCode() != 0)
            return QStringLiteral("<failed: %1>").arg(QString::fromLocal8Bit(p.readAllStandardError()));
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }

    void installRecorder(const QString &name)
    {
        const QString bin = _tmp.filePath(QStringLiteral("bin"));
        QDir().mkpath(bin);
        QFile script(bin + QLatin1Char('/') + name);
        QVERIFY(script.open(QIODevice::WriteOnly));
        // Quoting "$@" keeps an argument with spaces, such as "Proxy Settings", on one line. The
        // file is overwritten on each run, so only the last call can be read.
        script.write(QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"%1/%2.args\"\n")
                         .arg(_tmp.path(), name)
                         .toUtf8());
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    QStringList recorded(const QString &name)
    {
        QFile file(_tmp.filePath(name + QStringLiteral(".args")));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        // Skipping empty parts drops the piece after the final newline, but would also hide an
        // empty argument.
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(_tmp.isValid());
        // A private settings store: the tool and this test see the same keyfile.
        qputenv("XDG_CONFIG_HOME", _tmp.filePath(QStringLiteral("config")).toUtf8());
        qputenv("GSETTINGS_BACKEND", "keyfile");
        installRecorder(QStringLiteral("kwriteconfig5"));
        installRecorder(QStringLiteral("dbus-send"));
        // The fakes go first so that they win over installed tools, while gsettings is still found
        // further along.
        qputenv("PATH", _tmp.filePath(QStringLiteral("bin")).toUtf8() + ':' + qgetenv("PATH"));

        _gsettings = QStandardPaths::findExecutable(QStringLiteral("gsettings"));
        // scripts/install-deps installs both: their absence is a broken set-up, not a pass.
        QVERIFY2(!_gsettings.isEmpty(), "gsettings is not installed (package libglib2.0-bin)");
        QVERIFY2(!gsettings({QStringLiteral("list-keys"), QStringLiteral("org.gnome.system.proxy")}).startsWith(QLatin1Char('<')),
                 "schema org.gnome.system.proxy is not installed (package gsettings-desktop-schemas)");
    }

    void clearResetsGnomeAndKde()
    {
        const QStringList key{QStringLiteral("org.gnome.system.proxy"), QStringLiteral("mode")};
        // A successful set prints nothing, hence the empty string.
        QCOMPARE(gsettings(QStringList{QStringLiteral("set")} + key + QStringList{QStringLiteral("manual")}), QString());
        QCOMPARE(gsettings(QStringList{QStringLiteral("get")} + key), QStringLiteral("'manual'"));

        std::unique_ptr<SystemProxy> proxy(SystemProxy::create(nullptr));
        // The checks below do not poll, so the commands must have finished when this returns.
        QCoro::waitFor(proxy->clear());

        QCOMPARE(gsettings(QStringList{QStringLiteral("get")} + key), QStringLiteral("'none'"));
        QCOMPARE(recorded(QStringLiteral("kwriteconfig5")),
                 QStringList({QStringLiteral("--file"), QStringLiteral("kioslaverc"), QStringLiteral("--group"),
                              QStringLiteral("Proxy Settings"), QStringLiteral("--key"), QStringLiteral("ProxyType"),
                              QStringLiteral("0")}));
        // value(1) is the second argument, or an empty string if nothing was recorded, which fails
        // the comparison instead of reading out of range.
        QCOMPARE(recorded(QStringLiteral("dbus-send")).value(1), QStringLiteral("/KIO/Scheduler"));
    }
};

QTEST_GUILESS_MAIN(TestSystemProxy)
#include "test_system_proxy.moc"
