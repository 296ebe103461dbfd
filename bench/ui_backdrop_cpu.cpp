// What the home screen's animated backdrop costs: the dark layers animating in a
// 550 × 750 window against a bare window of the same size running one animation (a
// rotating rectangle). Each runs in a child process; this process reads the child's
// CPU time (user + system, all threads) from /proc/<pid>/stat over the measured
// stretch. Goal: the backdrop within 1.5× of the bare window. Prints figures and its
// ROW line (bench_row.h); never fails.
//
//   bench_ui_backdrop_cpu [seconds]            both, one after the other (default 10 s)
//   bench_ui_backdrop_cpu --run WHAT seconds   one of them (what the children run)
// BENCH_QML=<QML text> measures that scene in place of the backdrop (to find which
// layer costs what).
#include "bench_row.h"
#include "bench_world.h"
#include "logic/base/service_registry.h"
#include "logic/base/theme_manager.h"
#include "app/window_setup.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <unistd.h>

#include <cstdio>

Q_IMPORT_QML_PLUGIN(OrvanePlugin)

namespace {

const char *kBackdrop = "import QtQuick\nimport Orvane\nHomeBackdrop { width: 550; height: 750 }\n";
const char *kBare = "import QtQuick\nRectangle { width: 550; height: 750; color: '#0A0E1A'\n"
                    " Rectangle { anchors.centerIn: parent; width: 100; height: 100; color: '#00E5FF'\n"
                    "  RotationAnimation on rotation { from: 0; to: 360; duration: 4000; loops: Animation.Infinite } } }\n";

// The child: shows the scene, says "ready" after a second to settle, and after
// `seconds` more prints its frame count and waits, idle, for the parent to read its
// CPU time and close its input.
int runOne(const QByteArray &what, double seconds)
{
    ThemeManager theme(ThemeManager::Dark);
    ServiceRegistry::put(&theme);
    QQuickView view;
    WindowSetup::prepareEngine(view.engine());
    QQmlComponent component(view.engine());
    const QByteArray experiment = qgetenv("BENCH_QML");
    component.setData(!experiment.isEmpty() && what == "backdrop" ? experiment : QByteArray(what == "backdrop" ? kBackdrop : kBare), QUrl());
    auto *root = qobject_cast<QQuickItem *>(component.create());
    if (!root) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return 1;
    }
    root->setParent(view.contentItem());
    root->setParentItem(view.contentItem());
    view.resize(550, 750);
    view.show();
    int frames = 0;
    int frames0 = 0;
    QObject::connect(&view, &QQuickWindow::frameSwapped, &view, [&] { ++frames; }, Qt::DirectConnection);
    QTimer::singleShot(1000, &view, [&] {
        frames0 = frames;
        std::printf("ready\n");
        std::fflush(stdout);
    });
    QTimer::singleShot(int(1000 + seconds * 1000), &view, [&] {
        std::printf("frames %d\n", frames - frames0);
        std::fflush(stdout);
        char c;
        while (read(0, &c, 1) > 0) {
        }
        QGuiApplication::quit();
    });
    return QGuiApplication::exec();
}

struct Figure {
    double cpuPerSecond = 0;
    double framesPerSecond = 0;
};

Figure measure(const char *what, double seconds)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::SeparateChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--run"), QString::fromLatin1(what), QString::number(seconds)});
    child.waitForStarted();
    auto line = [&] {
        while (!child.canReadLine() && child.state() == QProcess::Running)
            child.waitForReadyRead(-1);
        return child.readLine().trimmed();
    };
    Figure f;
    if (line() != "ready")
        return f;
    QElapsedTimer wall;
    wall.start();
    const double cpu0 = bench::cpuSecondsOf(child.processId());
    const QByteArray done = line();
    const double cpu1 = bench::cpuSecondsOf(child.processId());
    const double elapsed = double(wall.nsecsElapsed()) / 1e9;
    child.closeWriteChannel();
    child.waitForFinished(-1);
    f.cpuPerSecond = (cpu1 - cpu0) / elapsed;
    f.framesPerSecond = done.mid(7).toDouble() / elapsed;
    return f;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc >= 4 && QByteArray(argv[1]) == "--run") {
        QGuiApplication app(argc, argv);
        return runOne(argv[2], QByteArray(argv[3]).toDouble());
    }
    QCoreApplication app(argc, argv);
    const double seconds = argc >= 2 ? QByteArray(argv[1]).toDouble() : 10;
    std::printf("550 x 750 window, %.0f s each, CPU time of the window's process per second of wall time\n", seconds);
    const Figure bare = measure("bare", seconds);
    std::printf("bare window, one rotating rectangle  CPU %6.1f %%  %6.1f frames/s\n", 100 * bare.cpuPerSecond, bare.framesPerSecond);
    const Figure backdrop = measure("backdrop", seconds);
    std::printf("home backdrop, dark                  CPU %6.1f %%  %6.1f frames/s\n", 100 * backdrop.cpuPerSecond,
                backdrop.framesPerSecond);
    if (bare.cpuPerSecond > 0)
        std::printf("ratio %.2f (goal: at most 1.5)\n", backdrop.cpuPerSecond / bare.cpuPerSecond);
    // A child that gave no figure reads as zero: no row may count that as a success.
    const auto percent = [](const Figure &f) { return f.cpuPerSecond > 0 ? 100 * f.cpuPerSecond : -1.0; };
    bench::ratioRow("CPU, home backdrop alone (dark) vs bare animated window", percent(backdrop), percent(bare),
                    "% of a core", 1.5);
    return 0;
}
