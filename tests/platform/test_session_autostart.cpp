// Starting with the desktop session on Linux: the XDG autostart entry the switch writes
// (in the test world's own config folder), its Exec quoting, and what turns it off.
#include "test_support.h"

#include "logic/platform/linux/autostart_entry.h"
#include "logic/platform/session_autostart.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

namespace {

QString entryPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/autostart/com.orvane.Orvane.desktop");
}

QString read(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

class SessionAutostartTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each case starts without the folder (the launcher's world is the suite's).
    void init()
    {
        const QString folder = QFileInfo(entryPath()).path();
        QDir(folder).removeRecursively();
        QFile::remove(folder);
    }

    void execArgumentQuoting_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("written");
        QTest::newRow("plain path") << "/usr/bin/orvane" << "/usr/bin/orvane";
        QTest::newRow("a blank") << "/opt/My Apps/orvane" << "\"/opt/My Apps/orvane\"";
        QTest::newRow("dollar, quote, backtick")
            << "/home/a$b/\"q\"/`c`" << "\"/home/a\\\\$b/\\\\\"q\\\\\"/\\\\`c\\\\`\"";
        QTest::newRow("a backslash") << "/odd\\dir/orvane" << "\"/odd\\\\\\\\dir/orvane\"";
        QTest::newRow("a percent sign is no field code") << "/opt/100%/orvane" << "/opt/100%%/orvane";
        QTest::newRow("a line break stays in one line") << "/opt/odd\nname/orvane" << "\"/opt/odd\\nname/orvane\"";
    }
    void execArgumentQuoting()
    {
        QFETCH(QString, argument);
        QFETCH(QString, written);
        QCOMPARE(AutostartEntry::execArgument(argument), written);
    }

    // The entry appears with the switch, runs this program hidden ("--tray"), is what the
    // desktop's validator accepts, and goes with the switch.
    void entryFollowsTheSwitch()
    {
        TestWorld world;
        SessionAutostart *autostart = SessionAutostart::platformDefault();
        QVERIFY(!autostart->isEnabled());
        QVERIFY(autostart->setEnabled(true));
        QVERIFY(autostart->isEnabled());
        const QString text = read(entryPath());
        QVERIFY2(text.contains(QStringLiteral("\nExec=") + QCoreApplication::applicationFilePath() +
                               QStringLiteral(" --tray\n")),
                 qPrintable(text));
        QCOMPARE(QProcess::execute(QStringLiteral("desktop-file-validate"), {entryPath()}), 0);
        QVERIFY(autostart->setEnabled(true)); // again: replaced, not doubled
        QCOMPARE(read(entryPath()), text);
        QVERIFY(autostart->setEnabled(false));
        QVERIFY(!QFile::exists(entryPath()));
        QVERIFY(!autostart->isEnabled());
        QVERIFY(autostart->setEnabled(false)); // nothing to remove: done all the same
    }

    // The desktop's own settings turn an entry off in its text: the switch shows it off.
    void entryTurnedOffByTheDesktop_data()
    {
        QTest::addColumn<QString>("line");
        QTest::newRow("Hidden") << "Hidden=true";
        QTest::newRow("GNOME's switch") << "X-GNOME-Autostart-enabled=false";
    }
    void entryTurnedOffByTheDesktop()
    {
        QFETCH(QString, line);
        TestWorld world;
        QVERIFY(SessionAutostart::platformDefault()->setEnabled(true));
        QString text = read(entryPath());
        text.replace(QStringLiteral("X-GNOME-Autostart-enabled=true\n"), line + QLatin1Char('\n'));
        QFile file(entryPath());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text.toUtf8());
        file.close();
        QVERIFY(!SessionAutostart::platformDefault()->isEnabled());
        QVERIFY(SessionAutostart::platformDefault()->setEnabled(true)); // switched on again: ours anew
        QVERIFY(SessionAutostart::platformDefault()->isEnabled());
    }

    // A folder that cannot be made: the switch says no, nothing half written.
    void unwritableFolderFails()
    {
        TestWorld world;
        const QString folder = QFileInfo(entryPath()).path();
        QDir().mkpath(QFileInfo(folder).path());
        QFile blocker(folder); // a file where the folder should be
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QVERIFY(!SessionAutostart::platformDefault()->setEnabled(true));
        QVERIFY(!SessionAutostart::platformDefault()->isEnabled());
    }
};

QTEST_GUILESS_MAIN(SessionAutostartTest)
#include "test_session_autostart.moc"
