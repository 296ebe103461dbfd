// The connect button's whole road against the development service and the development
// core, in process: from the press (ConnectionControl::handlerConnect) to "Started"
// with the stored choice selected in the core's selector. Each start is from "Stopped"
// and is followed by a stop that is not timed. Then each part of the road on its own,
// as many times: account refresh, catalogue fetch, configuration generation, core
// start until "Started", and the first select on a freshly started core.
// Goal: the whole under 300 ms (median). Then as many presses again beside a load like
// a parallel build (a compiling and file-writing process per core), with the event
// loop's longest stall measured by a 2 ms timer. Goal: under 50 ms. Prints figures and
// its ROW lines (bench_row.h); never fails.
//
//   bench_connect_sequence [connects]   (default 20)
// Runs in a world of its own (HOME, XDG folders, runtime folder, TMPDIR, no session
// bus). Uses the fixed controller and local proxy ports: run nothing else that needs
// them at the same time (the test suite among them).
#include "bench_row.h"
#include "bench_world.h"
#include "dev_service.h"

#include "logic/backend/http_utils.h"
#include "logic/prefs/sp_util.h"
#include "logic/platform/system_proxy.h"
#include "logic/catalogue/catalogue_backend.h"
#include "logic/core/clash_api_service.h"
#include "logic/connection/connection_control.h"
#include "logic/core/core_service.h"
#include "logic/connection/global.h"
#include "logic/catalogue/proxy_node_controller.h"
#include "logic/core/singbox_service_pc.h"
#include "logic/account/user_controller.h"
#include "logic/prefs/cache_utils.h"
#include "logic/core/controller_secret.h"
#include "logic/catalogue/geo_detector.h"
#include "logic/catalogue/region_question.h"
#include "logic/base/service_registry.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <qcoro/qcoronetworkreply.h>
#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotimer.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr double goalMs = 300;
constexpr double stallGoalMs = 50;

// The table's row: the median of the presses that reached "Started"; the goal is met
// only when every press did.
void printRow(double medianMs, int presses, int failed = 0)
{
    std::string what = "connect: press to \"Started\" with the choice selected, median of " + std::to_string(presses);
    if (failed)
        what += " (" + std::to_string(failed) + " failed)";
    bench::printRow(what, medianMs, -1, "ms", -1, "< 300 ms", medianMs >= 0 && medianMs < goalMs && failed == 0);
}

// A throwaway folder holding the home, the XDG folders and the temporary folder, set in
// the environment before anything reads it; removed at the end.
class World {
public:
    World()
    {
        const char *base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/orvane-bench-XXXXXX";
        if (!mkdtemp(pattern.data()))
            return;
        _root = pattern;
        const std::string home = _root + "/home";
        const std::pair<const char *, std::string> dirs[] = {{"HOME", home},
                                                             {"XDG_CONFIG_HOME", home + "/.config"},
                                                             {"XDG_DATA_HOME", home + "/.local/share"},
                                                             {"XDG_STATE_HOME", home + "/.local/state"},
                                                             {"XDG_CACHE_HOME", home + "/.cache"},
                                                             {"XDG_RUNTIME_DIR", _root + "/run"},
                                                             {"TMPDIR", _root + "/tmp"}};
        for (const auto &[name, path] : dirs) {
            std::filesystem::create_directories(path);
            setenv(name, path.c_str(), 1);
        }
        std::filesystem::permissions(_root + "/run", std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace);
        // An address where nothing listens: no session bus, so no real secret store either.
        setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + _root + "/no-bus").c_str(), 1);
        for (const char *name : {"DBUS_SESSION_BUS_PID", "DBUS_STARTER_ADDRESS", "DBUS_STARTER_BUS_TYPE",
                                 "GNOME_KEYRING_CONTROL", "SSH_AUTH_SOCK"})
            unsetenv(name);
    }
    ~World()
    {
        std::error_code ignored;
        if (!_root.empty())
            std::filesystem::remove_all(_root, ignored);
    }
    bool ok() const { return !_root.empty(); }
    QString path(const char *sub) const { return QString::fromStdString(_root) + QLatin1Char('/') + QLatin1String(sub); }

private:
    std::string _root;
};

// What a parallel build does to the machine: per core a process that computes for a
// while, then writes an 8 MiB file and syncs it to disk, over and over. Ends with it.
class BuildLikeLoad {
public:
    explicit BuildLikeLoad(const QString &folder)
    {
        const long cores = std::max(1L, sysconf(_SC_NPROCESSORS_ONLN));
        // Made before forking: a child of a threaded process must not allocate.
        _block.assign(8 << 20, 'o');
        for (long i = 0; i < cores; ++i) {
            const std::string file = (folder + QStringLiteral("/load-%1.o").arg(i)).toStdString();
            const pid_t pid = fork();
            if (pid == 0)
                work(file.c_str(), _block);
            if (pid > 0)
                _children.push_back(pid);
        }
    }
    ~BuildLikeLoad()
    {
        for (pid_t pid : _children) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    int processes() const { return int(_children.size()); }

private:
    [[noreturn]] static void work(const char *file, const std::vector<char> &block)
    {
        volatile unsigned long sink = 0;
        for (;;) {
            for (unsigned long n = 0; n < 60'000'000UL; ++n)
                sink = sink + n * 2654435761UL;
            const int fd = open(file, O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (fd >= 0) {
                (void)!write(fd, block.data(), block.size());
                fsync(fd);
                close(fd);
            }
        }
    }
    std::vector<char> _block;
    std::vector<pid_t> _children;
};

// The longest the event loop went without serving a 2 ms timer, beyond its 2 ms.
class StallWatch {
public:
    StallWatch()
    {
        _timer.setTimerType(Qt::PreciseTimer);
        _timer.setInterval(2);
        QObject::connect(&_timer, &QTimer::timeout, [this] {
            _longest = std::max(_longest, msSinceLast() - 2.0);
            _last.restart();
        });
        _last.start();
        _timer.start();
    }
    double longestMs() { return std::max(_longest, msSinceLast() - 2.0); }

private:
    double msSinceLast() const { return _last.nsecsElapsed() / 1e6; }
    QTimer _timer;
    QElapsedTimer _last;
    double _longest = 0;
};

class QuietSystemProxy : public SystemProxy {
public:
    using SystemProxy::SystemProxy;
    QCoro::Task<void> clear() override { co_return; }
};

QString origin(int port) { return QStringLiteral("http://127.0.0.1:%1").arg(port); }

double msSince(const QElapsedTimer &clock) { return clock.nsecsElapsed() / 1e6; }

struct Figures {
    std::vector<double> ms;
    double median() const
    {
        if (ms.empty())
            return 0;
        std::vector<double> s = ms;
        std::sort(s.begin(), s.end());
        const std::size_t n = s.size();
        return n % 2 ? s[n / 2] : (s[n / 2 - 1] + s[n / 2]) / 2;
    }
    double min() const { return ms.empty() ? 0 : *std::min_element(ms.begin(), ms.end()); }
    double max() const { return ms.empty() ? 0 : *std::max_element(ms.begin(), ms.end()); }
};

void print(const char *name, const Figures &f)
{
    std::printf("  %-34s median %8.1f  min %8.1f  max %8.1f ms  (%zu runs)\n", name, f.median(), f.min(), f.max(),
                f.ms.size());
}

// Until connectionStatus reads `status`, woken by its change signal (no polling, so the
// wait adds nothing to a timed stretch); false after `limitMs`.
QCoro::Task<bool> statusBecomes(GlobalService *global, QString status, int limitMs)
{
    QElapsedTimer clock;
    clock.start();
    while (global->connectionStatus() != status) {
        const qint64 left = limitMs - clock.elapsed();
        if (left <= 0)
            co_return false;
        co_await qCoro(global, &GlobalService::connectionStatusChanged, std::chrono::milliseconds(left));
    }
    co_return true;
}

// Waits, without measuring, for `done` to hold; false after `limitMs`.
QCoro::Task<bool> eventually(std::function<bool()> done, int limitMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > limitMs)
            co_return false;
        co_await QCoro::sleepFor(std::chrono::milliseconds(10));
    }
    co_return true;
}

// The selector's current member as the core's controller reports it.
QCoro::Task<QString> selectorNow()
{
    QNetworkAccessManager client;
    client.setProxy(QNetworkProxy::NoProxy);
    QNetworkRequest request(QUrl(ClashApiService::controllerOrigin() + QStringLiteral("/proxies/select")));
    request.setRawHeader("Authorization", "Bearer " + ControllerSecret::current().toUtf8());
    std::unique_ptr<QNetworkReply> reply(client.get(request));
    auto wrapper = qCoro(reply.get());
    auto waiting = wrapper.waitForFinished();
    co_await waiting;
    const auto answer = nlohmann::json::parse(reply->readAll().toStdString(), nullptr, false);
    co_return answer.is_object() && answer.contains("now") && answer["now"].is_string()
        ? QString::fromStdString(answer["now"].get<std::string>())
        : QString();
}

struct Bench {
    GlobalService *global = nullptr;
    UserController *user = nullptr;
    ProxyNodeController *nodes = nullptr;
    ConnectionControl *control = nullptr;
    int connects = 20;
    int problems = 0;

    void problem(const QString &text)
    {
        ++problems;
        std::printf("problem: %s\n", qPrintable(text));
    }

    // One press from "Stopped"; the time to the end of the press's task, or < 0.
    QCoro::Task<double> oneConnect()
    {
        if (global->connectionStatus() != QLatin1String("Stopped")) {
            problem(QStringLiteral("not stopped before a press: ") + global->connectionStatus());
            co_return -1.0;
        }
        QElapsedTimer clock;
        clock.start();
        co_await control->handlerConnect();
        const double ms = msSince(clock);
        if (global->connectionStatus() != QLatin1String("Started")) {
            problem(QStringLiteral("the press ended in ") + global->connectionStatus());
            co_return -1.0;
        }
        const QString wanted = CacheUtils::getCurrentProxyName();
        const QString now = co_await selectorNow();
        if (now != wanted) {
            problem(QStringLiteral("the selector holds \"%1\", not \"%2\"").arg(now, wanted));
            co_return -1.0;
        }
        co_return ms;
    }

    QCoro::Task<void> stop()
    {
        co_await control->stopVpn();
        if (global->connectionStatus() != QLatin1String("Stopped"))
            problem(QStringLiteral("the stop ended in ") + global->connectionStatus());
    }

    // Each timed part starts from a quiet process, as a press does after a stop's pause:
    // back to back, one run's leftovers (replies being deleted, the core's workers)
    // would be counted in the next.
    static QCoro::Task<void> idle() { co_await QCoro::sleepFor(std::chrono::milliseconds(200)); }

    QCoro::Task<void> run()
    {
        auto choosing = SpUtil::setData(QStringLiteral("currentProxyName"), QStringLiteral("auto"));
        co_await choosing;

        // Warm-up, not counted: first requests, first start of the core, first files.
        co_await oneConnect();
        co_await stop();

        Figures whole;
        for (int i = 0; i < connects; ++i) {
            const double ms = co_await oneConnect();
            if (ms >= 0)
                whole.ms.push_back(ms);
            co_await stop();
        }

        // The same presses beside a build-like load, the event loop watched meanwhile.
        double longestStall = -1;
        int loadProcesses = 0;
        int loadedPresses = 0;
        {
            BuildLikeLoad load(QString::fromLocal8Bit(qgetenv("TMPDIR")));
            loadProcesses = load.processes();
            co_await QCoro::sleepFor(std::chrono::milliseconds(500)); // the load under way
            StallWatch watch;
            for (int i = 0; i < connects; ++i) {
                loadedPresses += co_await oneConnect() >= 0;
                co_await stop();
            }
            longestStall = watch.longestMs();
        }

        Figures account, fetch, generate, start, select;
        const std::optional<AccountRecord> record =
            ServiceRegistry::find<UserSource>() ? ServiceRegistry::find<UserSource>()->currentUser() : std::nullopt;
        QList<ProxyNode> fetched;
        for (int i = 0; i < connects; ++i) {
            co_await idle();
            QElapsedTimer clock;
            clock.start();
            co_await user->getUserInfo(true);
            account.ms.push_back(msSince(clock));
        }
        for (int i = 0; i < connects; ++i) {
            co_await idle();
            QElapsedTimer clock;
            clock.start();
            fetched = co_await nodes->fetchProxyInfo(true);
            fetch.ms.push_back(msSince(clock));
            if (fetched.isEmpty())
                problem(QStringLiteral("the catalogue fetch gave no nodes"));
        }
        for (int i = 0; i < connects; ++i) {
            co_await idle();
            QElapsedTimer clock;
            clock.start();
            auto generating = nodes->generatorGlobalPerConfig(fetched, record.value_or(AccountRecord{}));
            const NodeListResult result = co_await generating;
            generate.ms.push_back(msSince(clock));
            if (!result.ok())
                problem(QStringLiteral("generation: ") + result.error);
        }
        CoreService *core = global->coreService();
        for (int i = 0; i < connects; ++i) {
            QElapsedTimer clock;
            clock.start();
            // Each awaited task in a statement of its own: g++ 12 mishandles temporaries
            // with destructors inside a co_await expression.
            auto starting = core->start();
            bool started = co_await starting;
            if (started) {
                auto reaching = statusBecomes(global, QStringLiteral("Started"), 20000);
                started = co_await reaching;
            }
            if (!started) {
                problem(QStringLiteral("the core did not start"));
            } else {
                start.ms.push_back(msSince(clock));
                clock.restart();
                auto selecting = core->selectOutbound(QStringLiteral("select"), QStringLiteral("auto"));
                const bool selected = co_await selecting;
                select.ms.push_back(msSince(clock));
                if (!selected)
                    problem(QStringLiteral("the first select was refused"));
            }
            co_await core->stop();
        }

        std::printf("connect sequence against the development service and core (%lld catalogue nodes), %d presses "
                    "(after one warm-up)\n",
                    static_cast<long long>(fetched.size()), connects);
        print("whole: press to Started + selected", whole);
        std::printf("parts, each on its own:\n");
        print("account refresh", account);
        print("catalogue fetch", fetch);
        print("configuration generation", generate);
        print("core start to Started", start);
        print("first select on a started core", select);
        const double parts = account.median() + fetch.median() + generate.median() + start.median() + select.median();
        std::printf("sum of the parts' medians %.1f ms; whole %.1f ms; not in a part %.1f ms\n", parts, whole.median(),
                    whole.median() - parts);
        if (problems)
            std::printf("%d problem(s) on the way: the figures may not mean much\n", problems);
        std::printf("goal: whole under %.0f ms (median) %s\n", goalMs,
                    !whole.ms.empty() && whole.median() < goalMs ? "goal met" : "goal missed");
        printRow(whole.ms.empty() ? -1.0 : whole.median(), connects, connects - int(whole.ms.size()));
        std::printf("beside a build-like load (%d processes): %d of %d presses reached Started; the event loop's "
                    "longest stall %.1f ms\n",
                    loadProcesses, loadedPresses, connects, longestStall);
        bench::printRow("event loop's longest stall over " + std::to_string(connects) +
                            " connects beside a build-like load",
                        longestStall, -1, "ms", -1, "< 50 ms",
                        longestStall >= 0 && longestStall < stallGoalMs && loadedPresses == connects);
    }
};

int benchMain(int argc, char *argv[], const World &world)
{
    QCoreApplication app(argc, argv);
    const int connects = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;

    // Test suites hold these ports for a while at a time: wait a little for them.
    if (!bench::portsFree({13564, 13565}, 60)) {
        std::printf("the controller port 13564 or the local proxy port 13565 is in use: stop what runs there "
                    "(a client, a test run) and try again\ngoal missed (not measured)\n");
        printRow(-1, connects);
        return 0;
    }
    const QString library = QCoreApplication::applicationDirPath() + QStringLiteral("/libcore.so");
    if (!QFile::exists(library)) {
        std::printf("%s not found: build the devcore target\ngoal missed (not measured)\n", qPrintable(library));
        printRow(-1, connects);
        return 0;
    }

    QCoro::waitFor(SpUtil::getInstance());
    devservice::ServiceOptions options;
    options.portBase = 0;
    options.verbosity = devservice::ServiceLog::Verbosity::silent;
    devservice::DevService service(options);
    std::string error;
    if (!service.start(error)) {
        std::printf("development service: %s\ngoal missed (not measured)\n", error.c_str());
        printRow(-1, connects);
        return 0;
    }
    const devservice::ServicePorts ports = service.ports();
    HttpUtils::getInstance()->setBaseUrl(origin(ports.backend) + QStringLiteral("/api"));
    GeoDetector::setOrigins({origin(ports.ipApi), origin(ports.ipInfo), origin(ports.ipApiCo), origin(ports.cloudflareTrace)});
    RegionQuestion::setLocaleNameForTesting(QStringLiteral("en_US"));

    Bench bench;
    bench.connects = connects;
    SingBoxServicePc::Options coreOptions;
    coreOptions.appSupportDir = world.path("support");
    coreOptions.libraryPath = library;
    coreOptions.systemProxy = new QuietSystemProxy;
    bench.global = new GlobalService(&app, [coreOptions](QObject *parent) { return SingBoxServicePc::create(parent, coreOptions); });
    ServiceRegistry::put(bench.global);
    QCoro::waitFor(bench.global->listenCoreConnection());

    bench.user = new UserController(&app);
    ServiceRegistry::put(bench.user);
    ServiceRegistry::put<BackendSession>(bench.user);
    QCoro::waitFor(bench.user->init());
    if (!QCoro::waitFor(eventually([&bench] { return bench.user->isLogin(); }, 10000))) {
        std::printf("no device account signed in\ngoal missed (not measured)\n");
        printRow(-1, connects);
        service.stop();
        return 0;
    }
    bench.nodes = new ProxyNodeController(&app);
    ServiceRegistry::put(bench.nodes);
    bench.nodes->setMirrorUrls(QString::fromStdString(service.firstMirrorUrl()), origin(ports.mirror2) + QStringLiteral("/"));
    bench.control = new ConnectionControl(&app);

    QCoro::waitFor(bench.run());

    if (bench.global->coreService())
        QCoro::waitFor(bench.global->coreService()->stopCore());
    service.stop();
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    const World world; // first: nothing may read the real session's folders or bus
    if (!world.ok()) {
        std::printf("no temporary folder\ngoal missed (not measured)\n");
        printRow(-1, argc > 1 ? std::max(1, std::atoi(argv[1])) : 20);
        return 0;
    }
    return benchMain(argc, argv, world);
}
