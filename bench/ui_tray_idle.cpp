// What the client costs while it waits in the tray: started with "--tray" (window
// hidden) against the development service, with a real tray host (trayer) and the
// dark theme stored (so the home page's dark animated layers exist behind the hidden
// window). Once start-up is over, its CPU time (user + system, all threads, from
// /proc/<pid>/stat) over the measured stretch, per second of wall time. Goal: at most
// 0.5 % of one core. For comparison, the same figure with the window shown, over
// 10 s. Threads that used CPU time and their wake-ups are listed, to tell what ticks.
// Prints figures; never fails.
//
//   bench_ui_tray_idle [--seconds N]   the hidden stretch (default 60 s)
// Each case runs under its own Xvfb, in a world of its own (HOME, XDG folders,
// runtime folder, TMPDIR, no session bus). BENCH_VERBOSE=1 passes the children's
// logs through.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QProcess>
#include <QTemporaryDir>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>

namespace {

bool verbose() { return qEnvironmentVariableIntValue("BENCH_VERBOSE") != 0; }

// A folder of its own for each case: nothing read from or left in the real session.
class World {
public:
    World()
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
        QFile::setPermissions(run, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        _env.insert(QStringLiteral("XDG_RUNTIME_DIR"), run);
        // A set address where nothing listens also keeps D-Bus from finding a bus through X.
        _env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=") + root + QStringLiteral("/no-session-bus"));
        for (const char *name : {"DBUS_SESSION_BUS_PID", "DBUS_STARTER_ADDRESS", "DBUS_STARTER_BUS_TYPE",
                                 "GNOME_KEYRING_CONTROL", "SSH_AUTH_SOCK", "WAYLAND_DISPLAY"})
            _env.remove(QString::fromLatin1(name));
        _env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    }
    QString path() const { return _dir.path(); }
    QString dataHome() const { return _env.value(QStringLiteral("XDG_DATA_HOME")); }
    QProcessEnvironment env() const { return _env; }

private:
    QTemporaryDir _dir;
    QProcessEnvironment _env;
};

void quietOrForwarded(QProcess &p)
{
    if (verbose()) {
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    } else {
        p.setStandardErrorFile(QProcess::nullDevice());
    }
}

// Asks nicely, then insists.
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

// An X server of its own on a free display (it reports the number it took).
class Xvfb {
public:
    explicit Xvfb(const QProcessEnvironment &env)
    {
        _p.setProcessEnvironment(env);
        _p.setStandardErrorFile(QProcess::nullDevice());
        _p.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                          QStringLiteral("0"), QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                                          QStringLiteral("tcp")});
        if (!_p.waitForStarted())
            return;
        while (!_p.canReadLine() && _p.state() == QProcess::Running)
            _p.waitForReadyRead(10000);
        const QByteArray number = _p.readLine().trimmed();
        if (!number.isEmpty())
            _display = QStringLiteral(":") + QString::fromLatin1(number);
    }
    ~Xvfb() { stop(_p); }
    QString display() const { return _display; }

private:
    QProcess _p;
    QString _display;
};

// The development service on its fixed loopback ports, and its test control.
class DevService {
public:
    explicit DevService(const QProcessEnvironment &env)
    {
        _nam.setProxy(QNetworkProxy::NoProxy);
        _p.setProcessEnvironment(env);
        quietOrForwarded(_p);
        _p.start(QCoreApplication::applicationDirPath() + QStringLiteral("/orvane-devservice"), {QStringLiteral("--quiet")});
        if (!_p.waitForStarted())
            return;
        QByteArray line;
        while (_p.state() == QProcess::Running && !line.contains("\"ready\":true")) {
            if (_p.canReadLine())
                line = _p.readLine();
            else
                _p.waitForReadyRead(10000);
        }
        _backend = QJsonDocument::fromJson(line).object().value(QStringLiteral("backend")).toInt();
    }
    ~DevService() { stop(_p); }
    bool ready() const { return _backend > 0; }

    // `data` of the control answer, or nothing when the call failed.
    std::optional<QJsonValue> control(const QByteArray &method, const QString &path)
    {
        QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/_control%2").arg(_backend).arg(path)));
        QNetworkReply *reply = _nam.sendCustomRequest(request, method);
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        reply->deleteLater();
        if (reply->error() != QNetworkReply::NoError)
            return std::nullopt;
        return QJsonDocument::fromJson(reply->readAll()).object().value(QStringLiteral("data"));
    }

    QJsonArray journal()
    {
        const auto list = control("GET", QStringLiteral("/journal"));
        return list ? list->toArray() : QJsonArray();
    }

private:
    QProcess _p;
    QNetworkAccessManager _nam;
    int _backend = 0;
};

// Start-up ends with the location question to the IP-information services.
bool askedForLocation(const QJsonArray &journal)
{
    return std::any_of(journal.begin(), journal.end(), [](const QJsonValue &entry) {
        const QString listener = entry.toObject().value(QStringLiteral("listener")).toString();
        return listener == QLatin1String("ipApi") || listener == QLatin1String("ipInfo") ||
               listener == QLatin1String("ipApiCo") || listener == QLatin1String("cloudflareTrace");
    });
}

// Fields of /proc/<...>/stat after the command name (which may hold spaces); [0] is
// field 3, the state.
QList<QByteArray> statFields(const QString &path, QByteArray *name = nullptr)
{
    QFile stat(path);
    if (!stat.open(QIODevice::ReadOnly))
        return {};
    const QByteArray text = stat.readAll();
    if (name)
        *name = text.mid(text.indexOf('(') + 1, text.lastIndexOf(')') - text.indexOf('(') - 1);
    return text.mid(text.lastIndexOf(')') + 2).split(' ');
}

// utime + stime in clock ticks: fields 14 and 15.
qint64 ticksOf(const QList<QByteArray> &fields) { return fields.value(11).toLongLong() + fields.value(12).toLongLong(); }

qint64 switchesOf(const QString &statusPath)
{
    QFile status(statusPath);
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    qint64 n = 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("voluntary_ctxt_switches:") || line.startsWith("nonvoluntary_ctxt_switches:"))
            n += line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
    }
    return n;
}

struct ThreadSample {
    QByteArray name;
    qint64 ticks = 0;
    qint64 switches = 0;
};

std::map<qint64, ThreadSample> threadsOf(qint64 pid)
{
    std::map<qint64, ThreadSample> threads;
    const QString taskDir = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString &tid : QDir(taskDir).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        ThreadSample s;
        s.ticks = ticksOf(statFields(taskDir + QLatin1Char('/') + tid + QStringLiteral("/stat"), &s.name));
        s.switches = switchesOf(taskDir + QLatin1Char('/') + tid + QStringLiteral("/status"));
        threads[tid.toLongLong()] = s;
    }
    return threads;
}

// Whether the client's main window is on screen (xdotool asks the X server); its tray
// icon, a small window of the same name, does not count.
bool windowVisible(const QString &display, qint64 pid)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    const auto xdotool = [&env](const QStringList &args) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.setStandardErrorFile(QProcess::nullDevice());
        p.start(QStringLiteral("xdotool"), args);
        p.waitForFinished(5000);
        return p.readAllStandardOutput();
    };
    const QList<QByteArray> ids = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                                           QString::number(pid), QStringLiteral("--name"), QStringLiteral("^Orvane$")})
                                      .split('\n');
    for (const QByteArray &id : ids) {
        if (id.trimmed().isEmpty())
            continue;
        const QByteArray geometry = xdotool({QStringLiteral("getwindowgeometry"), QString::fromLatin1(id.trimmed())});
        const qsizetype at = geometry.indexOf("Geometry: ");
        if (at >= 0 && geometry.mid(at + 10).split('x').value(0).toInt() >= 100)
            return true;
    }
    return false;
}

struct Figure {
    double cpuPercent = -1;
    double wakeupsPerSecond = 0;
    bool visible = false;
};

// The client in a fresh world with the dark theme stored: waits for start-up to end
// (the location question, then 3 s to settle), then measures `seconds`.
Figure measure(const char *label, bool tray, double seconds, DevService &service)
{
    World world;
    Figure f;
    Xvfb x(world.env());
    if (x.display().isEmpty()) {
        std::printf("%s: Xvfb did not start\n", label);
        return f;
    }
    QProcessEnvironment env = world.env();
    env.insert(QStringLiteral("DISPLAY"), x.display());

    QProcess host;
    if (tray) {
        host.setProcessEnvironment(env);
        host.setStandardOutputFile(QProcess::nullDevice());
        host.setStandardErrorFile(QProcess::nullDevice());
        host.start(QStringLiteral("trayer"), {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                                              QStringLiteral("right"), QStringLiteral("--widthtype"), QStringLiteral("pixel"),
                                              QStringLiteral("--width"), QStringLiteral("120"), QStringLiteral("--height"),
                                              QStringLiteral("32")});
        if (!host.waitForStarted()) {
            std::printf("%s: trayer did not start\n", label);
            return f;
        }
    }

    const QString prefsDir = world.dataHome() + QStringLiteral("/Orvane");
    QDir().mkpath(prefsDir);
    QFile prefs(prefsDir + QStringLiteral("/preferences.json"));
    if (prefs.open(QIODevice::WriteOnly))
        prefs.write(R"({"version":1,"entries":{"theme_mode":{"kind":"int","value":2}}})");
    prefs.close();

    service.control("POST", QStringLiteral("/reset"));
    QProcess client;
    client.setProcessEnvironment(env);
    quietOrForwarded(client);
    if (!verbose())
        client.setStandardOutputFile(QProcess::nullDevice());
    client.start(QCoreApplication::applicationDirPath() + QStringLiteral("/orvane"),
                 tray ? QStringList{QStringLiteral("--tray")} : QStringList{});
    if (!client.waitForStarted()) {
        std::printf("%s: the client did not start\n", label);
        stop(host);
        return f;
    }
    QElapsedTimer startup;
    startup.start();
    bool asked = false;
    while (!asked && startup.elapsed() < 30000 && !client.waitForFinished(100))
        asked = askedForLocation(service.journal());
    if (client.state() != QProcess::Running) {
        std::printf("%s: the client ended during start-up (exit code %d)\n", label, client.exitCode());
        stop(host);
        return f;
    }
    if (!asked)
        std::printf("%s: no location question within 30 s; measuring anyway\n", label);
    client.waitForFinished(3000);
    const int requestsAtStart = int(service.journal().size());

    const qint64 pid = client.processId();
    const double tick = double(sysconf(_SC_CLK_TCK));
    const auto before = threadsOf(pid);
    const qint64 ticks0 = ticksOf(statFields(QStringLiteral("/proc/%1/stat").arg(pid)));
    QElapsedTimer wall;
    wall.start();
    client.waitForFinished(int(seconds * 1000));
    const qint64 ticks1 = ticksOf(statFields(QStringLiteral("/proc/%1/stat").arg(pid)));
    const auto after = threadsOf(pid);
    const double elapsed = double(wall.nsecsElapsed()) / 1e9;
    const int requestsAtEnd = int(service.journal().size());
    f.visible = windowVisible(x.display(), pid);
    const bool running = client.state() == QProcess::Running;
    stop(client);
    stop(host);
    if (!running) {
        std::printf("%s: the client ended while measured\n", label);
        return f;
    }

    f.cpuPercent = 100.0 * double(ticks1 - ticks0) / tick / elapsed;
    qint64 switches = 0;
    std::printf("%s: %.1f s measured, window %s, %d service requests during it\n", label, elapsed,
                f.visible ? "on screen" : "not on screen", requestsAtEnd - requestsAtStart);
    for (const auto &[tid, s] : after) {
        const auto was = before.find(tid);
        const qint64 dt = s.ticks - (was == before.end() ? 0 : was->second.ticks);
        const qint64 ds = s.switches - (was == before.end() ? 0 : was->second.switches);
        switches += ds;
        if (dt > 0 || ds > elapsed) // used CPU, or woke more than once a second
            std::printf("    thread %-16s %6.2f %% CPU  %7.1f wake-ups/s\n", s.name.constData(), 100.0 * dt / tick / elapsed,
                        ds / elapsed);
    }
    f.wakeupsPerSecond = switches / elapsed;
    return f;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    double seconds = 60;
    const QStringList args = QCoreApplication::arguments();
    const qsizetype at = args.indexOf(QStringLiteral("--seconds"));
    if (at > 0 && at + 1 < args.size())
        seconds = std::max(1.0, args.at(at + 1).toDouble());
    const double shownSeconds = 10;
    if (!QFile::exists(QCoreApplication::applicationDirPath() + QStringLiteral("/orvane"))) {
        std::printf("the client is not built; build the orvane and orvane-devservice targets first\n");
        return 0;
    }

    World serviceWorld;
    DevService service(serviceWorld.env());
    if (!service.ready()) {
        std::printf("the development service did not start (is another one running?)\n");
        return 0;
    }
    std::printf("client's CPU time per second of wall time, dark theme, once start-up is over\n");
    const Figure hidden = measure("in the tray, window hidden", true, seconds, service);
    const Figure shown = measure("window shown", false, shownSeconds, service);

    std::printf("\n%-30s %8s %14s\n", "", "CPU", "wake-ups/s");
    if (hidden.cpuPercent >= 0)
        std::printf("%-30s %6.2f %% %14.1f   (%.0f s)\n", "in the tray, window hidden", hidden.cpuPercent,
                    hidden.wakeupsPerSecond, seconds);
    if (shown.cpuPercent >= 0)
        std::printf("%-30s %6.2f %% %14.1f   (%.0f s)\n", "window shown", shown.cpuPercent, shown.wakeupsPerSecond,
                    shownSeconds);
    if (hidden.cpuPercent < 0) {
        std::printf("goal missed: no figure for the hidden window\n");
        return 0;
    }
    if (hidden.visible)
        std::printf("note: the window was on screen in the tray case\n");
    std::printf("hidden in the tray: %.2f %% of one core, goal ≤ 0.5 %%: %s\n", hidden.cpuPercent,
                hidden.cpuPercent <= 0.5 ? "goal met" : "goal missed");
    return 0;
}
