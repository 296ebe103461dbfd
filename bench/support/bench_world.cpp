/*
 * Sets up the private surroundings for benchmarks that start other programs, and measures those
 * programs from outside. World prepares an environment with throwaway folders, and Xvfb and
 * DevService each start a process with the environment they are given. Both constructors block
 * until their process has reported its display number or its ready line, or has ended. The port in
 * that ready line is what control() talks to, and the journal calls go through control(). The
 * remaining helpers wait for ports and read CPU time from /proc.
 */
#include "bench_world.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QJsonDocument>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QTcpServer>
#include <QThread>

#include <unistd.h>

#include <algorithm>

namespace bench {

bool verbose() { return qEnvironmentVariableIntValue("BENCH_VERBOSE") != 0; }

// Only the copy in _env is changed; the benchmark's own process keeps its real environment, so a
// child is isolated only if it is started with _env.
World::World()
{
    const QString root = _dir.path();
    _env = QProcessEnvironment::systemEnvironment();
    const QString home = root + QStringLiteral("/home");
    const struct {
        const char *name;
        QString path;
    } dirs[] = {{"HOME", home},
                {"XDG_CONFIG_HOME", home + QStringLiteral("/.config")},
                {"XDG_DATA_HOME", home + QStringLiteral("/.local/share")},
                {"XDG_STATE_HOME", home + QStringLiteral("/.local/state")},
                {"XDG_CACHE_HOME", home + QStringLiteral("/.cache")},
                {"TMPDIR", root + QStringLiteral("/tmp")}};
    for (const auto &d : dirs) {
        QDir().mkpath(d.path);
        _env.insert(QString::fromLatin1(d.name), d.path);
    }
    const QString run = root + QStringLiteral("/run");
    QDir().mkpath(run);
    // The XDG rules want the runtime folder to be accessible to its owner alone, and programs may
    // refuse or complain about one that is not.
    QFile::setPermissions(run, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    _env.insert(QStringLiteral("XDG_RUNTIME_DIR"), run);
    // A set address where nothing listens also keeps D-Bus from finding a bus through X.
    _env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=") + root + QStringLiteral("/no-session-bus"));
    for (const char *name : {"DBUS_SESSION_BUS_PID", "DBUS_STARTER_ADDRESS", "DBUS_STARTER_BUS_TYPE",
                             "GNOME_KEYRING_CONTROL", "SSH_AUTH_SOCK", "WAYLAND_DISPLAY"})
        _env.remove(QString::fromLatin1(name));
    // Together with the removal of WAYLAND_DISPLAY, this makes Qt programs use an X display and
    // not the desktop's Wayland session.
    _env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
}

// Has to be called before the process starts, as the channel setup is applied at start. Either way
// standard output stays readable, which DevService needs for the ready line.
void quietOrForwarded(QProcess &p)
{
    if (verbose())
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    else
        p.setStandardErrorFile(QProcess::nullDevice());
}

// Asks politely first and kills after 5 seconds. The last wait has no limit, so on return the
// process has been reaped.
void stop(QProcess &p)
{
    if (p.state() == QProcess::NotRunning)
        return;
    p.terminate();
    if (!p.waitForFinished(5000)) {
        p.kill();
        p.waitForFinished(-1);
    }
}

Xvfb::Xvfb(const QProcessEnvironment &env)
{
    _p.setProcessEnvironment(env);
    _p.setStandardErrorFile(QProcess::nullDevice());
    // With -displayfd 1 the server picks a free display itself and writes its number to standard
    // output, so "99" becomes ":99". -noreset keeps it from resetting when the last client leaves.
    _p.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                      QStringLiteral("0"), QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                                      QStringLiteral("tcp"), QStringLiteral("-noreset")});
    if (!_p.waitForStarted())
        return;
    // The 10 seconds bound one wait, not the loop: it goes on until a line arrives or the server
    // ends.
    while (!_p.canReadLine() && _p.state() == QProcess::Running)
        _p.waitForReadyRead(10000);
    const QByteArray number = _p.readLine().trimmed();
    if (!number.isEmpty())
        _display = QStringLiteral(":") + QString::fromLatin1(number);
}

DevService::DevService(const QProcessEnvironment &env)
{
    _nam.setProxy(QNetworkProxy::NoProxy);
    _p.setProcessEnvironment(env);
    quietOrForwarded(_p);
    _p.start(QCoreApplication::applicationDirPath() + QStringLiteral("/orvane-devservice"), {QStringLiteral("--quiet")});
    if (!_p.waitForStarted())
        return;
    QByteArray line;
    // Lines before the ready line are read and dropped.
    while (_p.state() == QProcess::Running && !line.contains("\"ready\":true")) {
        if (_p.canReadLine())
            line = _p.readLine();
        else
            _p.waitForReadyRead(10000);
    }
    // A line that is not a JSON object, or has no such number, gives port 0.
    _backend = QJsonDocument::fromJson(line).object().value(QStringLiteral("backend")).toInt();
}

// A nested event loop makes the request look synchronous, so other events of this thread are
// served during the wait. A network or HTTP error gives nullopt; an answer without "data" gives an
// undefined value, not nullopt.
std::optional<QJsonValue> DevService::control(const QByteArray &method, const QString &path, const QJsonObject &body)
{
    QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/_control%2").arg(_backend).arg(path)));
    QNetworkReply *reply = nullptr;
    if (body.isEmpty()) {
        reply = _nam.sendCustomRequest(request, method);
    } else {
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        reply = _nam.sendCustomRequest(request, method, QJsonDocument(body).toJson(QJsonDocument::Compact));
    }
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    // Deletion waits for control to return to an event loop, so the reply can still be read below.
    reply->deleteLater();
    if (reply->error() != QNetworkReply::NoError)
        return std::nullopt;
    return QJsonDocument::fromJson(reply->readAll()).object().value(QStringLiteral("data"));
}

QJsonArray DevService::journal()
{
    const auto list = control("GET", QStringLiteral("/journal"));
    return list ? list->toArray() : QJsonArray();
}

// Here -1 tells a failed request from a count of zero, while journal() returns an empty array for
// both.
int DevService::requestsTo(const QString &listener)
{
    const auto list = control("GET", QStringLiteral("/journal?listener=") + listener);
    return list ? int(list->toArray().size()) : -1;
}

const QStringList &ipListeners()
{
    static const QStringList names = {QStringLiteral("ipApi"), QStringLiteral("ipInfo"), QStringLiteral("ipApiCo"),
                                      QStringLiteral("cloudflareTrace")};
    return names;
}

// Tests by listening on each port; the probe closes when it leaves the lambda, freeing the port
// again. There is at least one attempt, even with a wait of 0.
bool portsFree(const QList<quint16> &ports, int waitSeconds)
{
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        const bool free = std::all_of(ports.begin(), ports.end(), [](quint16 port) {
            QTcpServer probe;
            return probe.listen(QHostAddress::LocalHost, port);
        });
        if (free || waited.elapsed() >= waitSeconds * 1000LL)
            return free;
        QThread::msleep(500);
    }
}

// The name in parentheses may itself hold spaces and parentheses, so the split starts after the
// last ")". For "42 (a) b) S 1" the name is "a) b" and the fields begin with "S".
QList<QByteArray> statFields(const QString &path, QByteArray *name)
{
    QFile stat(path);
    if (!stat.open(QIODevice::ReadOnly))
        return {};
    const QByteArray text = stat.readAll();
    if (name)
        *name = text.mid(text.indexOf('(') + 1, text.lastIndexOf(')') - text.indexOf('(') - 1);
    return text.mid(text.lastIndexOf(')') + 2).split(' ');
}

// The list starts at the third field of the stat line, so 11 and 12 are user and system time
// (fields 14 and 15). Absent fields count as 0.
qint64 ticksOf(const QList<QByteArray> &fields) { return fields.value(11).toLongLong() + fields.value(12).toLongLong(); }

// With 100 ticks a second, 250 ticks give 2.5 s. A process that has gone also reads as 0.
double cpuSecondsOf(qint64 pid)
{
    return double(ticksOf(statFields(QStringLiteral("/proc/%1/stat").arg(pid)))) / double(sysconf(_SC_CLK_TCK));
}

} // namespace bench
