// What the client costs in CPU once start-up is over, the real program against the
// development service, dark theme stored (so the home page's dark animated layers
// exist), each figure its CPU time (user + system, all threads, from /proc/<pid>/stat)
// per second of wall time:
// - in the tray: started with "--tray" (window hidden) with a real tray host (trayer),
//   over 60 s. Goal: at most 0.5 % of one core, an absolute limit with no reference.
// - window shown on the home screen, stopped; then connected: the connect button
//   pressed with the X pointer, the development core (libcore.so beside the client)
//   started, and its controller on 127.0.0.1:13564 answering; each over 10 s.
//   Reference: the bare animated 550 × 750 window of bench_ui_backdrop_cpu, under the
//   same X server for as long, just before the client starts and just after it ends
//   (the mean of the two). Goal: at most 2× of it.
// Memory (resident, VmRSS) at the end of each stretch: hidden in the tray (started
// there: no window built yet) against at most 0.5× the bare window's, the home screen shown
// against at most 1.3×. The tray's world has seen the window once before the tray start
// (warm caches, as a user's has). Then a click on the tray icon (the X pointer on
// trayer's icon) to the first frame of the window built for the first time, against
// the bare window's first frame on a second start in one world: at most 1.3×. Then the
// window closed to the tray with its title strip's button, opened again once released
// (15 s), timed the same; closed again and left past the trim of its working set (at
// least 40 s): resident memory against the same 0.5×; and opened again, timed the same.
// Threads that used CPU time and their wake-ups are listed, to tell what ticks. Prints
// figures and a ROW line per goal (bench_row.h); never fails.
//
//   bench_ui_tray_idle [--seconds N] [--shown-seconds M]   (default 60 and 10)
// Each client runs under its own Xvfb, in a world of its own (HOME, XDG folders,
// runtime folder, TMPDIR, no session bus). BENCH_VERBOSE=1 passes the children's logs
// through; BENCH_SHOTS=<folder> saves the screen after each shown stretch (ImageMagick's
// import), to see what was measured. The connected case needs the controller and local proxy ports 13564 and
// 13565 free.
#include "bench_row.h"
#include "bench_world.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QProcess>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>

namespace {

using namespace bench;

constexpr double kHiddenLimitPercent = 0.5;
constexpr double kShownGoalRatio = 2.0;
constexpr double kHiddenMemoryRatio = 0.5;
constexpr double kShownMemoryRatio = 1.3;
constexpr double kTrayFrameRatio = 1.3;
constexpr int kControllerPort = 13564;
constexpr int kLocalProxyPort = 13565;
// The connect button's centre in the 550 × 750 window: the page area (x 70 to 542,
// bottom edge at 742) holds at its foot, 10 px in, a column of the 260 px button, a
// 60 px gap and the 165 px node card. BENCH_CONNECT_AT=x,y overrides it.
constexpr int kButtonX = 306;
constexpr int kButtonY = 377;

// Start-up ends with the location question to the IP-information services.
bool askedForLocation(const QJsonArray &journal)
{
    return std::any_of(journal.begin(), journal.end(), [](const QJsonValue &entry) {
        return ipListeners().contains(entry.toObject().value(QStringLiteral("listener")).toString());
    });
}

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

QByteArray xdotool(const QString &display, const QStringList &args)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    QProcess p;
    p.setProcessEnvironment(env);
    p.setStandardErrorFile(QProcess::nullDevice());
    p.start(QStringLiteral("xdotool"), args);
    p.waitForFinished(5000);
    return p.readAllStandardOutput();
}

// The client's windows named like the main window ("Orvane"), with their widths: the
// main window and its tray icon, a small window of the same name.
QList<std::pair<QString, int>> namedWindows(const QString &display, qint64 pid, bool onlyVisible)
{
    QStringList args{QStringLiteral("search"), QStringLiteral("--pid"), QString::number(pid), QStringLiteral("--name"),
                     QStringLiteral("^Orvane$")};
    if (onlyVisible)
        args.insert(1, QStringLiteral("--onlyvisible"));
    QList<std::pair<QString, int>> windows;
    for (const QByteArray &id : xdotool(display, args).split('\n')) {
        if (id.trimmed().isEmpty())
            continue;
        const QByteArray geometry = xdotool(display, {QStringLiteral("getwindowgeometry"), QString::fromLatin1(id.trimmed())});
        const qsizetype at = geometry.indexOf("Geometry: ");
        windows.append({QString::fromLatin1(id.trimmed()), at >= 0 ? geometry.mid(at + 10).split('x').value(0).toInt() : 0});
    }
    return windows;
}

// The client's main window if it is on screen (xdotool asks the X server).
QString mainWindow(const QString &display, qint64 pid)
{
    for (const auto &[id, width] : namedWindows(display, pid, true)) {
        if (width >= 100)
            return id;
    }
    return {};
}

// The whole X screen into BENCH_SHOTS/<name>.png, when that folder is given.
void saveScreen(const QString &display, const QString &name)
{
    const QString dir = qEnvironmentVariable("BENCH_SHOTS");
    if (dir.isEmpty())
        return;
    QProcess p;
    p.setStandardErrorFile(QProcess::nullDevice());
    p.start(QStringLiteral("import"), {QStringLiteral("-display"), display, QStringLiteral("-window"), QStringLiteral("root"),
                                       dir + QLatin1Char('/') + name + QStringLiteral(".png")});
    p.waitForFinished(10000);
}

qint64 nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// VmRSS of `pid` in MiB, or -1.
// One "Name:   123 kB" line of /proc/<pid>/status, in MiB; -1 when absent.
double statusMiB(qint64 pid, const QByteArray &name)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray key = name + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return -1;
}

double residentMiB(qint64 pid)
{
    return statusMiB(pid, "VmRSS");
}

// The proportional set size: each resident page divided by the processes that map it
// (the X server maps the same software renderer), in MiB; -1 when unknown.
double proportionalMiB(qint64 pid)
{
    QFile rollup(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    if (!rollup.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : rollup.readAll().split('\n')) {
        if (line.startsWith("Pss:"))
            return line.mid(4).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return -1;
}

// The steady-clock stamp a child wrote on its first frame (ORVANE_FIRST_FRAME_STAMP),
// waited for at most `limitMs`; 0 when none came.
qint64 waitForStamp(const QString &path, QProcess &child, int limitMs)
{
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < limitMs && !child.waitForFinished(2)) {
        QFile stamp(path);
        if (stamp.open(QIODevice::ReadOnly)) {
            if (const qint64 at = stamp.readAll().trimmed().toLongLong())
                return at;
        }
    }
    return 0;
}

// How long the window is left hidden again: past its release (10 s) and the trim of
// its working set (20 s later) in every run.
double hiddenAgainSeconds(double hiddenSeconds)
{
    return std::max(40.0, hiddenSeconds * 2 / 3);
}

// Long enough for the release, well before the trim.
constexpr int kBackSoonMs = 15000;

struct Figure {
    double cpuPercent = -1;
    double residentMiB = -1;
    double wakeupsPerSecond = 0;
    double framesPerSecond = -1; // the bare window's only
    double seconds = 0;
    bool visible = false;
};

// The client in a fresh world under an X server of its own, with the dark theme
// stored; "--tray" starts it hidden beside a tray host. Ready once start-up is over:
// the location question asked, then 3 s to settle.
class ClientRun {
public:
    // `beforeLaunch` runs on the X server before the client starts.
    ClientRun(const char *label, bool tray, DevService &service,
              const std::function<void(const QString &display)> &beforeLaunch = {})
        : _label(label)
        , _service(service)
        , _x(_world.env())
    {
        if (_x.display().isEmpty()) {
            std::printf("%s: Xvfb did not start\n", label);
            return;
        }
        if (beforeLaunch)
            beforeLaunch(_x.display());
        QProcessEnvironment env = _world.env();
        env.insert(QStringLiteral("DISPLAY"), _x.display());
        env.insert(QStringLiteral("ORVANE_FIRST_FRAME_STAMP"), stampPath());
        if (tray && !startTrayHost(env))
            return;

        const QString prefsDir = _world.dataHome() + QStringLiteral("/Orvane");
        QDir().mkpath(prefsDir);
        QFile prefs(prefsDir + QStringLiteral("/preferences.json"));
        if (prefs.open(QIODevice::WriteOnly))
            prefs.write(R"({"version":1,"entries":{"theme_mode":{"kind":"int","value":2}}})");
        prefs.close();

        // "Warm caches": the tray's world has seen the window once, as a user's has;
        // otherwise the first opening would pay for compiling every shader.
        if (tray && !(launch(env, {}) && stopWarmUp()))
            return;
        _ready = launch(env, tray ? QStringList{QStringLiteral("--tray")} : QStringList{});
    }

    // Starts the client and waits until start-up is over (the location question asked,
    // then 3 s): whether it is still running then.
    bool launch(const QProcessEnvironment &env, const QStringList &args)
    {
        _service.control("POST", QStringLiteral("/reset"));
        _client.setProcessEnvironment(env);
        quietOrForwarded(_client);
        if (!verbose())
            _client.setStandardOutputFile(QProcess::nullDevice());
        _client.start(QCoreApplication::applicationDirPath() + QStringLiteral("/orvane"), args);
        if (!_client.waitForStarted()) {
            std::printf("%s: the client did not start\n", _label);
            return false;
        }
        QElapsedTimer startup;
        startup.start();
        bool asked = false;
        while (!asked && startup.elapsed() < 30000 && !_client.waitForFinished(100))
            asked = askedForLocation(_service.journal());
        if (_client.state() != QProcess::Running) {
            std::printf("%s: the client ended during start-up (exit code %d)\n", _label, _client.exitCode());
            return false;
        }
        if (!asked)
            std::printf("%s: no location question within 30 s; measuring anyway\n", _label);
        _client.waitForFinished(3000);
        return _client.state() == QProcess::Running;
    }

    bool stopWarmUp()
    {
        stop(_client);
        if (_client.state() == QProcess::NotRunning)
            return true;
        std::printf("%s: the warm-up start did not end\n", _label);
        return false;
    }

    ~ClientRun()
    {
        stop(_client);
        stop(_host);
    }

    bool ready() const { return _ready; }
    QString stampPath() const { return _world.path() + QStringLiteral("/first-frame"); }
    QString display() const { return _x.display(); }
    const World &world() const { return _world; }
    QProcess &client() { return _client; }

    // CPU of the client over `seconds`, thread by thread.
    Figure measure(const char *label, double seconds, DevService &service)
    {
        Figure f;
        const int requestsAtStart = int(service.journal().size());
        const qint64 pid = _client.processId();
        const double tick = double(sysconf(_SC_CLK_TCK));
        const auto before = threadsOf(pid);
        const qint64 ticks0 = ticksOf(statFields(QStringLiteral("/proc/%1/stat").arg(pid)));
        QElapsedTimer wall;
        wall.start();
        _client.waitForFinished(int(seconds * 1000));
        const qint64 ticks1 = ticksOf(statFields(QStringLiteral("/proc/%1/stat").arg(pid)));
        const auto after = threadsOf(pid);
        const double elapsed = double(wall.nsecsElapsed()) / 1e9;
        const int requestsAtEnd = int(service.journal().size());
        f.visible = !mainWindow(_x.display(), pid).isEmpty();
        if (_client.state() != QProcess::Running) {
            std::printf("%s: the client ended while measured\n", label);
            return f;
        }
        f.cpuPercent = 100.0 * double(ticks1 - ticks0) / tick / elapsed;
        f.residentMiB = residentMiB(pid);
        f.seconds = elapsed;
        qint64 switches = 0;
        std::printf("%s: %.1f s measured, window %s, %d service requests during it, %.1f MiB resident at the end "
                    "(%.1f MiB heap and other anonymous pages, %.1f MiB of mapped files; %.1f MiB proportional)\n",
                    label, elapsed, f.visible ? "on screen" : "not on screen", requestsAtEnd - requestsAtStart,
                    f.residentMiB, statusMiB(pid, "RssAnon"), statusMiB(pid, "RssFile"), proportionalMiB(pid));
        for (const auto &[tid, s] : after) {
            const auto was = before.find(tid);
            const qint64 dt = s.ticks - (was == before.end() ? 0 : was->second.ticks);
            const qint64 ds = s.switches - (was == before.end() ? 0 : was->second.switches);
            switches += ds;
            if (dt > 0 || ds > elapsed) // used CPU, or woke more than once a second
                std::printf("    thread %-16s %6.2f %% CPU  %7.1f wake-ups/s\n", s.name.constData(),
                            100.0 * dt / tick / elapsed, ds / elapsed);
        }
        std::fflush(stdout);
        f.wakeupsPerSecond = switches / elapsed;
        return f;
    }

private:
    bool startTrayHost(const QProcessEnvironment &env)
    {
        _host.setProcessEnvironment(env);
        _host.setStandardOutputFile(QProcess::nullDevice());
        _host.setStandardErrorFile(QProcess::nullDevice());
        _host.start(QStringLiteral("trayer"), {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                                               QStringLiteral("right"), QStringLiteral("--widthtype"), QStringLiteral("pixel"),
                                               QStringLiteral("--width"), QStringLiteral("120"), QStringLiteral("--height"),
                                               QStringLiteral("32")});
        if (_host.waitForStarted())
            return true;
        std::printf("%s: trayer did not start\n", _label);
        return false;
    }

    const char *_label;
    DevService &_service;
    World _world;
    Xvfb _x;
    QProcess _host;
    QProcess _client;
    bool _ready = false;
};

// The controller's secret from the configuration the client stored ("current_config"
// in its preferences: experimental.clash_api.secret); empty until there is one.
QString storedControllerSecret(const World &world)
{
    QFile file(world.dataHome() + QStringLiteral("/Orvane/preferences.json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QJsonObject entry =
        QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("entries")).toObject().value(QStringLiteral("current_config")).toObject();
    const QJsonObject config = QJsonDocument::fromJson(entry.value(QStringLiteral("value")).toString().toUtf8()).object();
    return config.value(QStringLiteral("experimental"))
        .toObject()
        .value(QStringLiteral("clash_api"))
        .toObject()
        .value(QStringLiteral("secret"))
        .toString();
}

// Whether the core's controller answers GET /proxies/select with that secret.
bool controllerAnswers(QNetworkAccessManager &nam, const QString &secret)
{
    QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/proxies/select").arg(kControllerPort)));
    request.setRawHeader("Authorization", "Bearer " + secret.toUtf8());
    request.setTransferTimeout(2000);
    QNetworkReply *reply = nam.get(request);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    reply->deleteLater();
    return reply->error() == QNetworkReply::NoError &&
           reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200;
}

// Presses the connect button with the X pointer and waits (at most 30 s) for the
// core's controller to answer; then 3 s for what follows a connection (the selector
// switch, the delay test, the traffic stream) to settle.
bool connectByPointer(ClientRun &run)
{
    if (!portsFree({kControllerPort, kLocalProxyPort}, 60)) {
        std::printf("connected: the ports %d and %d stayed in use (a test run, a client?): not measured\n",
                    kControllerPort, kLocalProxyPort);
        return false;
    }
    const QString window = mainWindow(run.display(), run.client().processId());
    if (window.isEmpty()) {
        std::printf("connected: the client's window is not on screen\n");
        return false;
    }
    int x = kButtonX;
    int y = kButtonY;
    if (const QStringList at = qEnvironmentVariable("BENCH_CONNECT_AT").split(QLatin1Char(',')); at.size() == 2) {
        x = at[0].toInt();
        y = at[1].toInt();
    }
    xdotool(run.display(), {QStringLiteral("mousemove"), QStringLiteral("--window"), window, QString::number(x),
                            QString::number(y), QStringLiteral("click"), QStringLiteral("1")});
    QNetworkAccessManager nam;
    nam.setProxy(QNetworkProxy::NoProxy);
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 30000 && !run.client().waitForFinished(200)) {
        const QString secret = storedControllerSecret(run.world());
        if (!secret.isEmpty() && controllerAnswers(nam, secret)) {
            std::printf("connected: the controller answered %.1f s after the press\n", waited.elapsed() / 1000.0);
            run.client().waitForFinished(3000);
            return run.client().state() == QProcess::Running;
        }
    }
    std::printf("connected: no answer from the controller within 30 s of the press at (%d, %d)\n", x, y);
    return false;
}

// The bare animated window (bench_ui_backdrop_cpu's reference scene) on `display` for
// `seconds`, after its own second to settle.
Figure measureBare(const QString &display, double seconds)
{
    Figure f;
    World world;
    QProcessEnvironment env = world.env();
    env.insert(QStringLiteral("DISPLAY"), display);
    QProcess child;
    child.setProcessEnvironment(env);
    quietOrForwarded(child);
    child.start(QCoreApplication::applicationDirPath() + QStringLiteral("/bench_ui_backdrop_cpu"),
                {QStringLiteral("--run"), QStringLiteral("bare"), QString::number(seconds)});
    if (!child.waitForStarted()) {
        std::printf("bare window: bench_ui_backdrop_cpu did not start\n");
        return f;
    }
    const auto line = [&child] {
        while (!child.canReadLine() && child.state() == QProcess::Running)
            child.waitForReadyRead(-1);
        return child.readLine().trimmed();
    };
    if (line() != "ready") {
        std::printf("bare window: it did not come up\n");
        stop(child);
        return f;
    }
    QElapsedTimer wall;
    wall.start();
    const double cpu0 = cpuSecondsOf(child.processId());
    const QByteArray done = line();
    const double cpu1 = cpuSecondsOf(child.processId());
    f.residentMiB = residentMiB(child.processId());
    const double elapsed = double(wall.nsecsElapsed()) / 1e9;
    child.closeWriteChannel();
    if (!child.waitForFinished(5000))
        stop(child);
    if (!done.startsWith("frames "))
        return f;
    f.cpuPercent = 100.0 * (cpu1 - cpu0) / elapsed;
    f.framesPerSecond = done.mid(7).toDouble() / elapsed;
    f.seconds = elapsed;
    f.visible = true;
    return f;
}

struct Figures {
    Figure hidden, hiddenAgain, stopped, connected, bare;
    double trayClickToFrameMs = -1;    // the first opening after a tray start
    double trayBackSoonToFrameMs = -1; // opened again soon after its release
    double trayRebuildToFrameMs = -1;  // opened again after the working set's trim
    double bareFirstFrameMs = -1; // on a second start
};

// The client's tray icon.
QString trayIcon(const QString &display, qint64 pid)
{
    // Shown ones only: the hidden helper and menu windows share the name.
    for (const auto &[id, width] : namedWindows(display, pid, true)) {
        if (width > 0 && width < 100)
            return id;
    }
    return {};
}

// A left click on the tray icon, timed to the first frame of the window it shows.
double trayClickToFrame(ClientRun &run, const char *what)
{
    const QString icon = trayIcon(run.display(), run.client().processId());
    if (icon.isEmpty()) {
        std::printf("tray click: no tray icon found\n");
        return -1;
    }
    QFile::remove(run.stampPath());
    const qint64 clicked = nowNs();
    xdotool(run.display(), {QStringLiteral("mousemove"), QStringLiteral("--window"), icon, QStringLiteral("8"),
                            QStringLiteral("8"), QStringLiteral("click"), QStringLiteral("1")});
    const qint64 framed = waitForStamp(run.stampPath(), run.client(), 20000);
    if (!framed) {
        std::printf("tray click: no frame within 20 s (clicked window %s)\n", qPrintable(icon));
        return -1;
    }
    const double ms = double(framed - clicked) / 1e6;
    std::printf("tray click to the first frame of the %s: %.1f ms\n", what, ms);
    run.client().waitForFinished(2000);
    saveScreen(run.display(), QStringLiteral("tray_idle_after_click"));
    return ms;
}

// The bare window's start to its first frame, the second of two starts (warm caches).
double bareFirstFrame(const QString &display)
{
    double ms = -1;
    World world; // both starts in it: the second finds the caches the first filled
    for (int round = 0; round < 2; ++round) {
        QFile::remove(world.path() + QStringLiteral("/first-frame"));
        QProcessEnvironment env = world.env();
        env.insert(QStringLiteral("DISPLAY"), display);
        const QString stamp = world.path() + QStringLiteral("/first-frame");
        env.insert(QStringLiteral("ORVANE_FIRST_FRAME_STAMP"), stamp);
        QProcess child;
        child.setProcessEnvironment(env);
        quietOrForwarded(child);
        const qint64 started = nowNs();
        child.start(QCoreApplication::applicationDirPath() + QStringLiteral("/bench_ui_first_frame"),
                    {QStringLiteral("--bare")});
        if (!child.waitForStarted())
            return -1;
        const qint64 framed = waitForStamp(stamp, child, 20000);
        ms = framed ? double(framed - started) / 1e6 : -1;
        stop(child);
    }
    std::printf("bare window, start to first frame (second start): %.1f ms\n", ms);
    return ms;
}

// The bare window before and after: its CPU varies from run to run by more than ours,
// so the reference is the mean of the two stretches that bracket ours.
Figure meanOf(const Figure &a, const Figure &b)
{
    if (a.cpuPercent < 0 || b.cpuPercent < 0)
        return a.cpuPercent < 0 ? b : a;
    std::printf("bare animated window before and after: %.2f %% and %.2f %% of a core\n", a.cpuPercent, b.cpuPercent);
    Figure f = b;
    f.cpuPercent = (a.cpuPercent + b.cpuPercent) / 2;
    f.framesPerSecond = (a.framesPerSecond + b.framesPerSecond) / 2;
    f.seconds = a.seconds + b.seconds;
    return f;
}

// The window shown on the home screen, stopped and then connected, with the bare
// window before and after it, all under one X server.
void measureShown(Figures &figures, double seconds, DevService &service)
{
    Figure bareBefore;
    ClientRun run("window shown", false, service,
                  [&](const QString &display) { bareBefore = measureBare(display, seconds); });
    if (!run.ready())
        return;
    figures.stopped = run.measure("window shown, stopped", seconds, service);
    saveScreen(run.display(), QStringLiteral("tray_idle_shown_stopped"));
    if (connectByPointer(run)) {
        figures.connected = run.measure("window shown, connected", seconds, service);
        saveScreen(run.display(), QStringLiteral("tray_idle_shown_connected"));
    }
    stop(run.client());
    figures.bare = meanOf(bareBefore, measureBare(run.display(), seconds));
}

void printSummary(const Figures &f, double hiddenSeconds)
{
    std::printf("\n%-30s %8s %14s\n", "", "CPU", "wake-ups/s");
    const auto line = [](const char *label, const Figure &x) {
        if (x.cpuPercent < 0)
            std::printf("%-30s %8s\n", label, "-");
        else if (x.framesPerSecond >= 0)
            std::printf("%-30s %6.2f %% %14s   (%.0f s, %.1f frames/s)\n", label, x.cpuPercent, "", x.seconds,
                        x.framesPerSecond);
        else
            std::printf("%-30s %6.2f %% %14.1f   (%.0f s)\n", label, x.cpuPercent, x.wakeupsPerSecond, x.seconds);
    };
    line("in the tray, window hidden", f.hidden);
    line("hidden again after opened", f.hiddenAgain);
    line("window shown, stopped", f.stopped);
    line("window shown, connected", f.connected);
    line("bare animated window", f.bare);
    if (f.hidden.visible)
        std::printf("note: the window was on screen in the tray case\n");
    if (f.hidden.cpuPercent < 0)
        std::printf("goal missed: no figure for the hidden window\n");
    else
        std::printf("hidden in the tray: %.2f %% of one core over %.0f s, goal ≤ %.1f %%: %s\n", f.hidden.cpuPercent,
                    hiddenSeconds, kHiddenLimitPercent, f.hidden.cpuPercent <= kHiddenLimitPercent ? "goal met" : "goal missed");
    for (const auto &[label, x] : {std::pair{"shown, stopped", &f.stopped}, std::pair{"shown, connected", &f.connected}}) {
        if (x->cpuPercent >= 0 && f.bare.cpuPercent > 0)
            std::printf("%s against the bare window: %.2f×, goal ≤ %.1f×: %s\n", label, x->cpuPercent / f.bare.cpuPercent,
                        kShownGoalRatio, x->cpuPercent / f.bare.cpuPercent <= kShownGoalRatio ? "goal met" : "goal missed");
    }
}

int printRows(const Figures &f, double hiddenSeconds, double shownSeconds)
{
    const std::string shown = " (" + numberText(shownSeconds) + " s each)";
    // A window that was not on screen did not draw: its figure says nothing here.
    const auto onScreen = [](const Figure &x) { return x.visible ? x.cpuPercent : -1.0; };
    ratioRow("CPU, dark home screen shown, stopped, vs bare animated window" + shown, onScreen(f.stopped),
             onScreen(f.bare), "% of a core", kShownGoalRatio);
    ratioRow("CPU, dark home screen shown, connected, vs bare animated window" + shown, onScreen(f.connected),
             onScreen(f.bare), "% of a core", kShownGoalRatio);
    limitRow("CPU hidden in the tray for " + numberText(hiddenSeconds) + " s (no reference)",
             f.hidden.visible ? -1.0 : f.hidden.cpuPercent, "% of a core", kHiddenLimitPercent);
    ratioRow("resident memory hidden in the tray for " + numberText(hiddenSeconds) + " s vs bare animated window",
             f.hidden.visible ? -1.0 : f.hidden.residentMiB, f.bare.residentMiB, "MiB", kHiddenMemoryRatio);
    ratioRow("resident memory hidden again for " + numberText(hiddenAgainSeconds(hiddenSeconds)) +
                 " s after being opened vs bare animated window",
             f.hiddenAgain.visible || f.hiddenAgain.cpuPercent < 0 ? -1.0 : f.hiddenAgain.residentMiB, f.bare.residentMiB,
             "MiB", kHiddenMemoryRatio);
    ratioRow("resident memory, dark home screen shown, stopped, vs bare animated window", onScreen(f.stopped) >= 0 ? f.stopped.residentMiB : -1.0,
             f.bare.residentMiB, "MiB", kShownMemoryRatio);
    ratioRow("tray click to the rebuilt window's first frame vs bare window's start (warm)", f.trayBackSoonToFrameMs,
             f.bareFirstFrameMs, "ms", kTrayFrameRatio);
    ratioRow("the same, rebuilt after its working set was trimmed (hidden " +
                 numberText(hiddenAgainSeconds(hiddenSeconds)) + " s)",
             f.trayRebuildToFrameMs, f.bareFirstFrameMs, "ms", kTrayFrameRatio);
    ratioRow("the same, first opening after a tray start", f.trayClickToFrameMs, f.bareFirstFrameMs, "ms",
             kTrayFrameRatio);
    return 0;
}

} // namespace

// The window opened from the tray closed again with its title strip's close button
// (the strip's first button, 10 px in, centred in the 30 px strip under 6 px of
// padding), then left alone past its release: what the client holds then.
// Closes the window to the tray with its title strip's button.
bool closeToTray(ClientRun &run)
{
    const QString window = mainWindow(run.display(), run.client().processId());
    if (window.isEmpty()) {
        std::printf("hidden again: no window to close\n");
        return false;
    }
    // The tray click opened the tray menu too, which holds the pointer: a click on the
    // bare screen (its lower left corner) closes it first.
    xdotool(run.display(), {QStringLiteral("mousemove"), QStringLiteral("5"), QStringLiteral("1000"),
                            QStringLiteral("click"), QStringLiteral("1")});
    xdotool(run.display(), {QStringLiteral("mousemove"), QStringLiteral("--window"), window, QStringLiteral("18"),
                            QStringLiteral("21"), QStringLiteral("click"), QStringLiteral("1")});
    return true;
}

// Opened again soon after its release, then closed and left past the trim: the memory
// then, and the opening after it.
void reopenings(ClientRun &run, double seconds, DevService &service, Figures &figures)
{
    if (!closeToTray(run))
        return;
    run.client().waitForFinished(kBackSoonMs);
    figures.trayBackSoonToFrameMs = trayClickToFrame(run, "window rebuilt soon after its release");
    if (figures.trayBackSoonToFrameMs < 0 || !closeToTray(run))
        return;
    figures.hiddenAgain = run.measure("hidden again after being opened", seconds, service);
    if (!figures.hiddenAgain.visible && figures.hiddenAgain.cpuPercent >= 0)
        figures.trayRebuildToFrameMs = trayClickToFrame(run, "window rebuilt after its working set was trimmed");
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    const auto option = [&args](const QString &name, double fallback) {
        const qsizetype at = args.indexOf(name);
        return at > 0 && at + 1 < args.size() ? std::max(1.0, args.at(at + 1).toDouble()) : fallback;
    };
    const double seconds = option(QStringLiteral("--seconds"), 60);
    const double shownSeconds = option(QStringLiteral("--shown-seconds"), 10);
    Figures figures;
    if (!QFile::exists(QCoreApplication::applicationDirPath() + QStringLiteral("/orvane"))) {
        std::printf("the client is not built; build the orvane and orvane-devservice targets first\n");
        return printRows(figures, seconds, shownSeconds);
    }

    World serviceWorld;
    DevService service(serviceWorld.env());
    if (!service.ready()) {
        std::printf("the development service did not start (is another one running?)\n");
        return printRows(figures, seconds, shownSeconds);
    }
    std::printf("client's CPU time per second of wall time, dark theme, once start-up is over\n");
    {
        ClientRun run("in the tray, window hidden", true, service);
        if (run.ready()) {
            figures.hidden = run.measure("in the tray, window hidden", seconds, service);
            figures.trayClickToFrameMs = trayClickToFrame(run, "window built for the first time");
            reopenings(run, hiddenAgainSeconds(seconds), service, figures);
            figures.bareFirstFrameMs = bareFirstFrame(run.display());
        }
    }
    measureShown(figures, shownSeconds, service);
    printSummary(figures, seconds);
    return printRows(figures, seconds, shownSeconds);
}
