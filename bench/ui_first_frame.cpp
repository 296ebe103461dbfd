// How long the client takes from being started to its first frame with content on
// screen, and its peak memory, against a bare 550 × 750 Qt Quick window running one
// animation (a rotating rectangle). Three cases side by side: the bare window, the
// client against the development service with every service answering, and the
// client with the four IP-information services holding their requests unanswered.
// Time: from just before the process is started (this process's steady clock) to the
// stamp the child writes on its first frame (ORVANE_FIRST_FRAME_STAMP, the same clock).
// Peak memory: VmHWM about 3 s after the first frame. Median of 5 runs each; the cases
// take turns (the load of a shared machine drifts), after one unmeasured round to warm
// the file cache. Each case twice: in a fresh world (empty shader and font caches),
// and on a second start in the same world (the first start unmeasured). Goals: first
// frame within 1.4× of the bare window's in a fresh world and 1.15× on a second
// start, peak memory within 1.3×, with the services answering and silent. Prints figures
// and a ROW line per goal (bench_row.h); never fails.
//
//   bench_ui_first_frame [runs]    the three cases (default 5 runs each)
//   bench_ui_first_frame --bare    the bare window (what the first case runs)
// Each case runs under its own Xvfb; each run in a world of its own (HOME, XDG
// folders, runtime folder, TMPDIR, no session bus). BENCH_VERBOSE=1 passes the
// children's logs through; BENCH_QML=<QML text> stands in for the bare window's scene
// (to find what a part of the client's frame costs).
#include "bench_row.h"
#include "bench_world.h"

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

using namespace bench;

const char *kBare = "import QtQuick\nRectangle { width: 550; height: 750; color: '#0A0E1A'\n"
                    " Rectangle { anchors.centerIn: parent; width: 100; height: 100; color: '#00E5FF'\n"
                    "  RotationAnimation on rotation { from: 0; to: 360; duration: 4000; loops: Animation.Infinite } } }\n";

qint64 nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The child's side: the bare window, stamping its first frame as the client does.
int runBare(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QQuickView view;
    QQmlComponent component(view.engine());
    const QByteArray experiment = qgetenv("BENCH_QML");
    component.setData(experiment.isEmpty() ? QByteArray(kBare) : experiment, QUrl());
    auto *root = qobject_cast<QQuickItem *>(component.create());
    if (!root) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return 1;
    }
    root->setParent(view.contentItem());
    root->setParentItem(view.contentItem());
    const QString stamp = qEnvironmentVariable("ORVANE_FIRST_FRAME_STAMP");
    QMetaObject::Connection first;
    first = QObject::connect(&view, &QQuickWindow::frameSwapped, &view, [&] {
        QObject::disconnect(first);
        QFile file(stamp);
        if (file.open(QIODevice::WriteOnly))
            file.write(QByteArray::number(nowNs()));
    });
    view.resize(550, 750);
    view.show();
    return QGuiApplication::exec();
}

// The four IP-information services take requests and never answer.
bool silenceIpServices(DevService &service)
{
    const QString paths[] = {QStringLiteral("/json"), QStringLiteral("/json"), QStringLiteral("/json"),
                             QStringLiteral("/cdn-cgi/trace")};
    bool ok = true;
    for (int i = 0; i < ipListeners().size(); ++i) {
        ok = ok && service.control("POST", QStringLiteral("/faults"),
                                   {{QStringLiteral("listener"), ipListeners()[i]},
                                    {QStringLiteral("path"), paths[i]},
                                    {QStringLiteral("no_answer"), true}})
                       .has_value();
    }
    return ok;
}

// VmHWM of `pid`, in KiB.
qint64 peakKiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

struct Run {
    double firstFrameMs = 0;
    qint64 peak = 0; // KiB
    bool ok = false;
};

// One start: the child in a fresh world on `display`, timed to its stamp, its peak
// memory read 3 s later, then stopped with SIGTERM.
Run runOnce(const QString &program, const QStringList &args, const QString &display, const World &world)
{
    QProcessEnvironment env = world.env();
    env.insert(QStringLiteral("DISPLAY"), display);
    const QString stampPath = world.path() + QStringLiteral("/first-frame");
    env.insert(QStringLiteral("ORVANE_FIRST_FRAME_STAMP"), stampPath);
    QFile::remove(stampPath); // a second start in the same world: not the first one's

    QProcess child;
    child.setProcessEnvironment(env);
    quietOrForwarded(child);
    if (!verbose())
        child.setStandardOutputFile(QProcess::nullDevice());
    Run run;
    const qint64 started = nowNs();
    child.start(program, args);
    if (!child.waitForStarted())
        return run;
    QFile stamp(stampPath);
    qint64 framed = 0;
    const qint64 deadline = started + 60'000'000'000LL;
    while (!framed && nowNs() < deadline) {
        // Waiting on the child doubles as the poll interval and notices an early exit.
        if (child.waitForFinished(2))
            break;
        if (stamp.open(QIODevice::ReadOnly)) {
            framed = stamp.readAll().trimmed().toLongLong(); // empty until written
            stamp.close();
        }
    }
    if (framed) {
        child.waitForFinished(3000); // the frame's aftermath: start-up requests, the first animation frames
        run.peak = peakKiB(child.processId());
        run.firstFrameMs = double(framed - started) / 1e6;
        run.ok = child.state() == QProcess::Running && run.peak > 0;
    }
    stop(child);
    return run;
}

template<typename T>
T median(std::vector<T> v)
{
    if (v.empty())
        return T{};
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// One of the three cases: what it starts, under its own X server, and what it measured.
struct Case {
    const char *label;
    QString program;
    QStringList args;
    std::function<void()> before; // prepares each start
    bool secondStart = false;     // measured on a second start in the same world
    std::unique_ptr<World> world = std::make_unique<World>();
    std::unique_ptr<Xvfb> x = std::make_unique<Xvfb>(world->env());
    std::vector<double> times;
    std::vector<qint64> peaks;

    double firstFrameMs() const { return median(times); }
    double peakMiB() const { return median(peaks) / 1024.0; }
    int good() const { return int(times.size()); }

    void runOnceMore(bool counted)
    {
        World world;
        if (secondStart) {
            before();
            runOnce(program, args, x->display(), world);
        }
        before();
        const Run r = runOnce(program, args, x->display(), world);
        if (!counted)
            return;
        if (!r.ok) {
            std::printf("  %-28s no first frame (or it ended early)\n", label);
            return;
        }
        std::printf("  %-28s first frame %7.1f ms  peak %6.1f MiB\n", label, r.firstFrameMs, r.peak / 1024.0);
        std::fflush(stdout);
        times.push_back(r.firstFrameMs);
        peaks.push_back(r.peak);
    }
};

void verdict(const char *what, double ratio, double goal)
{
    std::printf("  %-46s %5.2f×  goal ≤ %g×: %s\n", what, ratio, goal, ratio <= goal ? "goal met" : "goal missed");
}

constexpr double kMemoryGoalRatio = 1.3;
constexpr double kFreshGoalRatio = 1.4;
constexpr double kSecondStartGoalRatio = 1.15;

// Medians of the cases; negative where a case gave no figure.
struct Medians {
    double bareMs = -1, answeringMs = -1, silentMs = -1;
    double bareMiB = -1, answeringMiB = -1, silentMiB = -1;
    double bareSecondMs = -1, answeringSecondMs = -1, silentSecondMs = -1;
};

// The table's rows, every one of them even when nothing could be measured.
int printRows(const Medians &m)
{
    ratioRow("first frame, fresh world, client vs bare window (services answering)", m.answeringMs, m.bareMs, "ms",
             kFreshGoalRatio);
    ratioRow("first frame, fresh world, client vs bare window (IP services silent)", m.silentMs, m.bareMs, "ms",
             kFreshGoalRatio);
    ratioRow("first frame, second start, client vs bare window (services answering)", m.answeringSecondMs,
             m.bareSecondMs, "ms", kSecondStartGoalRatio);
    ratioRow("first frame, second start, client vs bare window (IP services silent)", m.silentSecondMs,
             m.bareSecondMs, "ms", kSecondStartGoalRatio);
    ratioRow("peak memory, client vs bare window (services answering)", m.answeringMiB, m.bareMiB, "MiB",
             kMemoryGoalRatio);
    ratioRow("peak memory, client vs bare window (IP services silent)", m.silentMiB, m.bareMiB, "MiB",
             kMemoryGoalRatio);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc >= 2 && QByteArray(argv[1]) == "--bare")
        return runBare(argc, argv);
    QCoreApplication app(argc, argv);
    const int runs = argc >= 2 ? std::max(1, QByteArray(argv[1]).toInt()) : 5;
    const QString self = QCoreApplication::applicationFilePath();
    const QString client = QCoreApplication::applicationDirPath() + QStringLiteral("/orvane");
    if (!QFile::exists(client)) {
        std::printf("%s not built; build the orvane and orvane-devservice targets first\n", qPrintable(client));
        return printRows({});
    }

    World serviceWorld;
    DevService service(serviceWorld.env());
    if (!service.ready()) {
        std::printf("the development service did not start (is another one running?)\n");
        return printRows({});
    }
    bool silenced = true;
    const auto answering = [&] { service.control("POST", QStringLiteral("/reset")); };
    const auto silencing = [&] {
        service.control("POST", QStringLiteral("/reset"));
        silenced = silenceIpServices(service) && silenced;
    };
    Case cases[] = {
        {"bare window", self, {QStringLiteral("--bare")}, [] {}},
        {"client, services answering", client, {}, answering},
        {"client, IP services silent", client, {}, silencing},
        {"bare window, second start", self, {QStringLiteral("--bare")}, [] {}, true},
        {"client, answering, 2nd start", client, {}, answering, true},
        {"client, silent, 2nd start", client, {}, silencing, true},
    };
    for (const Case &c : cases) {
        if (c.x->display().isEmpty()) {
            std::printf("Xvfb did not start\n");
            return printRows({});
        }
    }
    std::printf("start to first frame on screen, and peak memory (VmHWM ~3 s after it); median of %d runs each,\n"
                "the cases taking turns, after one unmeasured round\n", runs);
    int ipAnswered = 0;
    int ipHeld = 0;
    for (int round = 0; round <= runs; ++round) {
        for (Case &c : cases) {
            c.runOnceMore(round > 0);
            if (&c != &cases[1] && &c != &cases[2])
                continue;
            int asked = 0;
            for (const QString &l : ipListeners())
                asked += service.requestsTo(l);
            (&c == &cases[1] ? ipAnswered : ipHeld) = asked;
        }
    }
    const Case &bare = cases[0];
    const Case &answered = cases[1];
    const Case &silent = cases[2];

    std::printf("\n%-30s %12s %12s\n", "", "first frame", "peak memory");
    for (const Case &c : cases)
        std::printf("%-30s %9.1f ms %8.1f MiB   (%d good runs)\n", c.label, c.firstFrameMs(), c.peakMiB(), c.good());
    std::printf("IP-service requests in the last runs: %d answered, %d held unanswered%s\n", ipAnswered, ipHeld,
                silenced ? "" : " (a fault could not be set)");
    const auto ms = [](const Case &c) { return c.good() ? c.firstFrameMs() : -1.0; };
    const auto mib = [](const Case &c) { return c.good() ? c.peakMiB() : -1.0; };
    const Medians medians{ms(bare),      ms(answered),  ms(silent),    mib(bare),    mib(answered),
                          mib(silent),   ms(cases[3]),  ms(cases[4]),  ms(cases[5])};
    if (bare.good() == 0 || answered.good() == 0 || silent.good() == 0) {
        std::printf("goal missed: a case produced no figures\n");
        return printRows(medians);
    }
    std::printf("ratios against the bare window:\n");
    verdict("first frame, services answering", answered.firstFrameMs() / bare.firstFrameMs(), kFreshGoalRatio);
    verdict("first frame, IP services silent", silent.firstFrameMs() / bare.firstFrameMs(), kFreshGoalRatio);
    verdict("first frame, 2nd start, answering", ms(cases[4]) / ms(cases[3]), kSecondStartGoalRatio);
    verdict("first frame, 2nd start, silent", ms(cases[5]) / ms(cases[3]), kSecondStartGoalRatio);
    verdict("peak memory, services answering", answered.peakMiB() / bare.peakMiB(), kMemoryGoalRatio);
    verdict("peak memory, IP services silent", silent.peakMiB() / bare.peakMiB(), kMemoryGoalRatio);
    return printRows(medians);
}
