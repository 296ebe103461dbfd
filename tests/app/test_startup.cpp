/*
 * Checks how the main window is placed, shaped and brought to the front, and how the program
 * behaves at start-up. The window tests call WindowSetup in this process, while the start-up tests
 * run built programs as child processes, because an exit code and output can only be judged from
 * outside. Those programs are found through ORVANE_BIN_DIR, which must be set. Slots ending in
 * _data supply the rows for the slot of the same name. No state is shared: each test builds its
 * own windows or processes.
 */
#include "app/window_setup.h"

#include <QGuiApplication>
#include <QProcess>
#include <QQuickView>
#include <QScreen>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QTest>

class StartupTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void centring_data();
    void centring();
    void mainWindowHasItsFixedShape();
    void bringToFrontRestoresAMinimisedWindow();
    void secondCopyExitsWithZero();
    void failedStartUpIsToldAndEndsTheProcess_data();
    void failedStartUpIsToldAndEndsTheProcess();
};

// The expected corner is the area's own corner plus half of what the 550 by 750 window leaves
// free. For the primary display that is (1920 - 550) / 2 = 685 and (1040 - 750) / 2 = 145.
void StartupTest::centring_data()
{
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QPoint>("topLeft");
    QTest::newRow("primary") << QRect(0, 0, 1920, 1040) << QPoint(685, 145);
    // The display's offset has to be added: 1920 + (1280 - 550) / 2 = 2285.
    QTest::newRow("second display to the right") << QRect(1920, 0, 1280, 1024) << QPoint(2285, 137);
    // Coordinates above the primary display are negative: -900 + (900 - 750) / 2 = -825.
    QTest::newRow("display above, with an offset panel") << QRect(100, -900, 1600, 900) << QPoint(625, -825);
    // A window too large for the area stays centred and sticks out by 25 on every side; it is not
    // moved to the area's corner.
    QTest::newRow("display smaller than the window") << QRect(0, 0, 500, 700) << QPoint(-25, -25);
}

void StartupTest::centring()
{
    QFETCH(QRect, available);
    QFETCH(QPoint, topLeft);
    const QRect r = WindowSetup::centredIn(available, WindowSetup::kWindowSize);
    QCOMPARE(r.topLeft(), topLeft);
    // Compared with plain numbers, not kWindowSize, so that a change to the constant is noticed.
    QCOMPARE(r.size(), QSize(550, 750));
}

void StartupTest::mainWindowHasItsFixedShape()
{
    // The test never calls show(), so createMainWindow() has to show the window itself.
    std::unique_ptr<QQuickView> view(WindowSetup::createMainWindow());
    QVERIFY(QTest::qWaitForWindowExposed(view.get()));
    QCOMPARE(view->size(), QSize(550, 750));
    QCOMPARE(view->minimumSize(), QSize(550, 750));
    QCOMPARE(view->maximumSize(), QSize(550, 750)); // not resizable
    QVERIFY(view->flags() & Qt::FramelessWindowHint);
    QCOMPARE(view->title(), QStringLiteral("Orvane")); // the taskbar entry's name
    // The mask strips hints such as the frameless one and leaves the window type, which must be a
    // plain window, not a tool or popup.
    QCOMPARE(view->flags() & Qt::WindowType_Mask, Qt::Window); // keeps its taskbar entry
    QCOMPARE(view->windowStates(), Qt::WindowNoState);
    // The window is expected on the pointer's screen, so the pointer must not change screens
    // between the creation above and this line.
    QScreen *screen = WindowSetup::screenAt(QCursor::pos());
    QVERIFY(screen);
    QCOMPARE(view->position(), WindowSetup::centredIn(screen->availableGeometry(), {550, 750}).topLeft());
}

void StartupTest::bringToFrontRestoresAMinimisedWindow()
{
    std::unique_ptr<QQuickView> view(WindowSetup::createMainWindow());
    // Hidden and minimised at once, so bringToFront() has to undo both; show() alone could leave
    // the window minimised.
    view->hide();
    view->setWindowStates(Qt::WindowMinimized);
    WindowSetup::bringToFront(view.get());
    QVERIFY(view->isVisible());
    QVERIFY(!(view->windowStates() & Qt::WindowMinimized));
}

void StartupTest::secondCopyExitsWithZero()
{
    const QString app = qEnvironmentVariable("ORVANE_BIN_DIR") + "/orvane";
    QVERIFY(QFile::exists(app));
    // Both copies share this scratch home and runtime directory, so they can find each other
    // without meeting a copy the user is running. Declared before the processes, it outlives them.
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home.path());
    env.insert("XDG_RUNTIME_DIR", home.path());
    env.insert("XDG_DATA_HOME", home.filePath("data"));
    env.insert("QT_QPA_PLATFORM", "offscreen");

    QProcess first;
    first.setProcessEnvironment(env);
    first.setProcessChannelMode(QProcess::MergedChannels);
    first.start(app, {});
    QVERIFY(first.waitForStarted());
    // The first copy is up once it has logged its region detection.
    QByteArray output;
    // The text may arrive in pieces, so the output is collected and searched as a whole. The 30
    // seconds apply to each wait, and a copy that exits early ends the loop with a failure showing
    // its output.
    while (!output.contains("location: ")) {
        QVERIFY2(first.waitForReadyRead(30000), output.constData());
        output += first.readAll();
    }

    QProcess second;
    second.setProcessEnvironment(env);
    second.setProcessChannelMode(QProcess::MergedChannels);
    second.start(app, {});
    QVERIFY(second.waitForFinished(30000));
    // An exit code means something only after a normal exit, so a crash is ruled out first.
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    QVERIFY(second.readAll().contains("App is already running"));

    QCOMPARE(first.state(), QProcess::Running); // unaffected
    first.terminate();
    if (!first.waitForFinished(10000))
        first.kill();
}

void StartupTest::failedStartUpIsToldAndEndsTheProcess_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("exitCode");
    QTest::newRow("fails") << "fail" << 1;
    QTest::newRow("succeeds") << "succeed" << 0;
}

// The probe prints what the user would be told to standard output and logs to standard error, so
// the two can be checked apart. A failure must give its reason in both and end with 1.
void StartupTest::failedStartUpIsToldAndEndsTheProcess()
{
    QFETCH(QString, mode);
    QFETCH(int, exitCode);
    QProcess probe;
    probe.start(qEnvironmentVariable("ORVANE_BIN_DIR") + "/startup_guard_probe", {mode});
    QVERIFY(probe.waitForFinished(30000));
    QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
    QCOMPARE(probe.exitCode(), exitCode);
    const QString told = QString::fromUtf8(probe.readAllStandardOutput());
    const QString log = QString::fromUtf8(probe.readAllStandardError());
    // After a successful start nobody may be told anything; the log is not examined.
    if (exitCode == 0) {
        QVERIFY2(told.isEmpty(), qPrintable(told));
        return;
    }
    QVERIFY2(told.contains("told: Orvane could not start.") && told.contains("the region detector is gone"),
             qPrintable(told));
    QVERIFY2(log.contains("start-up failed: the region detector is gone"), qPrintable(log));
}

QTEST_MAIN(StartupTest)
#include "test_startup.moc"
