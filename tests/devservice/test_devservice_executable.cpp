// The real orvane-devservice program: ready line, answers, clean exit, bad options.

#include <QProcess>
#include <QTcpServer>

#include <csignal>

#include "devservice_test_support.h"

using namespace devtest;

namespace {

// The tests run the built program, so ORVANE_BIN_DIR must name the directory that holds it.
QString programPath()
{
    return qEnvironmentVariable("ORVANE_BIN_DIR") + "/orvane-devservice";
}

} // namespace

// Unlike the in-process tests, these see only what a caller of the program sees: its output
// streams, its exit code and its ports. A good start prints one JSON line on standard output, and
// the tests take the port numbers from it. A failed start prints nothing there, explains itself on
// standard error and exits with 2 for a bad command line or 1 for a service that cannot start.
class DevserviceExecutableTest : public QObject {
    Q_OBJECT

private slots:
    void readyLineNamesEveryPort_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
    }

    void readyLineNamesEveryPort()
    {
        QFETCH(int, signal);
        QProcess process;
        // Standard error is kept apart so that log text cannot end up in front of the ready line.
        process.setProcessChannelMode(QProcess::SeparateChannels);
        // Port base 0 avoids fixed ports, so runs do not collide. The country is given in lower
        // case on purpose; the answer checked below must have it in upper case.
        process.start(programPath(), {"--port-base", "0", "--quiet", "--country", "cn"});
        QVERIFY2(process.waitForStarted(10000), qPrintable(programPath()));
        QVERIFY(process.waitForReadyRead(20000));
        const QByteArray line = process.readLine().trimmed();
        const Json ready = Json::parse(line.toStdString(), nullptr, false);
        QVERIFY2(ready.is_object(), line.constData());
        QCOMPARE(ready.at("ready").get<bool>(), true);
        // The exact number of nodes in the shipped file, so this has to change together with it.
        QCOMPARE(ready.at("nodes").get<int>(), 12);
        for (const char *name : devservice::DevService::listenerNames)
            QVERIFY2(ready.contains(name) && ready.at(name).get<int>() > 0, name);

        QCOMPARE(get(ready.at("backend"), "/generate_204").status, 204);
        QCOMPARE(get(ready.at("ipApiCo"), "/json").json.at("country").get<std::string>(), "CN");
        QCOMPARE(get(ready.at("mirror1"), "/server2.json").status, 200);

        ::kill(static_cast<pid_t>(process.processId()), signal);
        // A signal that is not handled would end the process as a crash. A normal exit with code 0
        // shows that the program caught it and shut down by itself.
        QVERIFY(process.waitForFinished(20000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);
    }

    void refusesBadStartUps_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        QTest::newRow("unknown option") << QStringList{"--verbose"} << 2 << "unknown option --verbose";
        QTest::newRow("bad port base") << QStringList{"--port-base", "70000"} << 2 << "--port-base";
        QTest::newRow("missing value") << QStringList{"--country"} << 2 << "--country needs a value";
        QTest::newRow("bad country") << QStringList{"--country", "USA"} << 2 << "two-letter";
        QTest::newRow("bad limit") << QStringList{"--device-limit", "-1"} << 2 << "--device-limit";
        // The command line is valid here and only the start fails, hence exit code 1 instead of 2.
        QTest::newRow("missing node file") << QStringList{"--port-base", "0", "--nodes", "/nonexistent.json"} << 1
                                           << "/nonexistent.json";
    }

    void refusesBadStartUps()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        QProcess process;
        process.start(programPath(), arguments);
        QVERIFY(process.waitForFinished(20000));
        QCOMPARE(process.exitCode(), exitCode);
        QVERIFY(process.readAllStandardOutput().isEmpty()); // no ready line
        const QString errors = QString::fromUtf8(process.readAllStandardError());
        QVERIFY2(errors.contains(message), qPrintable(errors));
    }

    void portInUseIsReported()
    {
        // Occupy a port, then ask for it as the port base (the backend's port).
        QTcpServer occupant;
        // The system picks a free port, and occupant holds it until the test ends, so the program
        // cannot get it.
        QVERIFY(occupant.listen(QHostAddress::LocalHost, 0));
        QProcess process;
        process.start(programPath(), {"--port-base", QString::number(occupant.serverPort())});
        QVERIFY(process.waitForFinished(20000));
        QCOMPARE(process.exitCode(), 1);
        QVERIFY(QString::fromUtf8(process.readAllStandardError()).contains("cannot listen"));
    }
};

QTEST_GUILESS_MAIN(DevserviceExecutableTest)
#include "test_devservice_executable.moc"
