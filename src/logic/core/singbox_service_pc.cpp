/*
 * Runs the native core for the desktop client: it makes the directories, loads the library, hands
 * the core its set-up, and later starts and stops it. Blocking library calls are packed into a
 * std::function holding copies of what they need and awaited through CoreWorker. The status port
 * opened during set-up feeds one decoded stream that the watchers share. A count of stop calls
 * that have not returned ties stopping to starting: while it is above zero, start() raises an
 * error.
 */
#include "logic/core/singbox_service_pc.h"

#include "logic/prefs/pref_keys.h"
#include "logic/prefs/sp_util.h"
#include "logic/core/native_library.h"
#include "logic/model/event.h"
#include "logic/platform/system_proxy.h"
#include "logic/core/clash_api_service.h"
#include "logic/core/core_error.h"
#include "logic/core/core_status.h"
#include "logic/core/core_worker.h"
#include "logic/core/receive_port.h"
#include "logic/translation/all_translations.h"
#include "logic/base/app_events.h"
#include "logic/base/logger.h"
#include "logic/base/shared_task.h"
#include "logic/base/timeouts.h"
#include "logic/model/toasts.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTimer>
#include <QStandardPaths>
#include <nlohmann/json.hpp>
#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotimer.h>

#include <optional>

namespace {

// Waits at least `duration`: a coarse timer may fire a little early.
QCoro::Task<void> settleFor(std::chrono::milliseconds duration)
{
    QElapsedTimer clock;
    clock.start();
    // With a 300 ms wait, a timer that fires at 299 leaves elapsed() below the target, so another
    // is armed for the last 1 ms. A zero duration returns without suspending.
    while (clock.elapsed() < duration.count()) {
        QTimer timer;
        timer.setTimerType(Qt::PreciseTimer);
        timer.setSingleShot(true);
        timer.start(duration - std::chrono::milliseconds(clock.elapsed()));
        co_await timer;
    }
}

} // namespace

SingBoxServicePc *SingBoxServicePc::create(QObject *parent, Options options)
{
    auto *service = new SingBoxServicePc(parent, std::move(options));
    // A QCoro task starts running at once, so the paths are set and the directories tried before
    // create() returns. Dropping the task object does not end the coroutine.
    service->init(); // runs on by itself; waitForInit() tells when it ended
    return service;
}

// _options is declared before _systemProxy, so it already holds the caller's values when the proxy
// is picked from it.
SingBoxServicePc::SingBoxServicePc(QObject *parent, Options options)
    : CoreService(parent), _options(std::move(options)),
      _systemProxy(_options.systemProxy ? _options.systemProxy : SystemProxy::create(this))
{
    _systemProxy->setParent(this);
}

QCoro::Task<CoreService *> SingBoxServicePc::init()
{
    // The guard lives in the coroutine's frame, not in the service, so it can still be read after
    // an await during which the service was destroyed.
    QPointer<SingBoxServicePc> self(this);

    _appSupportDir = _options.appSupportDir.isEmpty()
                         ? QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
                         : _options.appSupportDir;
    const QDir appSupport(_appSupportDir);
    _baseDir = appSupport.filePath(QStringLiteral("Core"));
    _workingDir = appSupport.filePath(QStringLiteral("Working"));
    _tempDir = appSupport.filePath(QStringLiteral("Tmp"));
    logger.info(QStringLiteral("baseDir directory: ") + _baseDir);
    logger.info(QStringLiteral("workingDir directory: ") + _workingDir);
    logger.info(QStringLiteral("tempDir directory: ") + _tempDir);
    // "Core" is the core's own: its path is handed over, the client does not create it.
    for (const QString &dir : {_appSupportDir, _workingDir, _tempDir}) {
        // mkpath() also creates missing parents and succeeds for a directory that exists. A
        // failure is only logged and init() goes on.
        if (!QDir().mkpath(dir))
            logger.error(QStringLiteral("cannot create directory ") + dir);
    }

    co_await _initCore();
    if (!self)
        co_return nullptr;
    try {
        // With no library loaded, box() raises inside this call. The error is logged and init()
        // still ends, so waiters are released.
        co_await setUp();
    } catch (const CoreError &e) {
        logger.error(QStringLiteral("setUp: ") + e.text());
    }
    if (!self)
        co_return nullptr;
    // Set before the signal: a slot that calls waitForInit() then returns at once instead of
    // waiting for a signal that has already gone out.
    _initDone = true;
    Q_EMIT initFinished();
    co_return this;
}

QCoro::Task<void> SingBoxServicePc::_initCore()
{
    QPointer<SingBoxServicePc> self(this);
    logger.info(NativeLibrary::fileName());
    const QString path = _options.libraryPath.isEmpty() ? NativeLibrary::defaultPath() : _options.libraryPath;
    using Loaded = std::pair<std::shared_ptr<NativeLibrary>, QString>;
    // Runs on the worker's thread, so it captures the path by value and does not touch the
    // service; the error text travels back beside the library.
    std::function<Loaded()> load = [path]() -> Loaded {
        QString error;
        auto library = NativeLibrary::open(path, &error);
        return {library, error};
    };
    Loaded loaded = co_await CoreWorker::run(std::move(load));
    if (!self)
        co_return;
    if (!loaded.first) {
        logger.error(loaded.second);
        co_return;
    }
    _box = loaded.first;
}

QCoro::Task<void> SingBoxServicePc::setUp()
{
    // Opened before box() can raise, so watchConnectionStatus() has a port even without a library.
    // A repeated setUp() keeps the same port and its listeners.
    if (!_statusReceiver)
        _statusReceiver = new ReceivePort(QStringLiteral("service status receiver"), this);
    auto library = box();
    const QString base = _baseDir, working = _workingDir, temp = _tempDir;
    const qint64 port = _statusReceiver->nativePort();
    std::function<QString()> call = [library, base, working, temp, port] {
        // setupOnce comes first, so the core has the posting function before setup gives it a port
        // to post to. The cast is needed because setupOnce takes a pointer to non-const void.
        library->setupOnce(const_cast<OrvaneMessagingApi *>(ReceivePort::messagingApi()));
        return library->setup(base, working, temp, port, 1); // the answer carries nothing the client needs
    };
    co_await CoreWorker::run(std::move(call));
}

std::shared_ptr<NativeLibrary> SingBoxServicePc::box() const
{
    if (!_box)
        throw CoreError(QStringLiteral("the core library is not loaded"));
    return _box;
}

QCoro::Task<void> SingBoxServicePc::waitForInit()
{
    if (!_initDone)
        co_await qCoro(this, &SingBoxServicePc::initFinished);
}

ConnectionStatusStream *SingBoxServicePc::watchConnectionStatus()
{
    logger.debug(QStringLiteral("watching stats"));
    // The port exists only once setUp() has begun, so a caller that comes earlier gets null and
    // has to ask again, for instance after waitForInit().
    if (!_statusReceiver)
        return nullptr;
    if (!_statusStream) {
        // The port is read here once; everyone shares the decoded stream.
        _statusStream = new ConnectionStatusStream(this);
        connect(_statusReceiver, &ReceivePort::message, _statusStream,
                [stream = _statusStream](const QString &message) { Q_EMIT stream->status(CoreStatus::statusFieldOf(message)); });
    }
    return _statusStream;
}

QCoro::Task<bool> SingBoxServicePc::start()
{
    QPointer<SingBoxServicePc> self(this);
    co_await SpUtil::getInstance();
    const QString config = SpUtil::getData<QString>(PrefKeys::currentConfig);
    if (config.isEmpty()) {
        Toasts::toastKey(Toasts::Kind::Info, QStringLiteral("节点加载出错，请联系客服"));
        co_return false;
    }
    // The lambda below shares ownership of the library, so the object outlives the core's call
    // even if the service is destroyed meanwhile.
    auto library = box();
    // The core runs its calls one at a time: a start would wait behind a stop that hangs.
    if (stopUnderWay())
        throw CoreError(QStringLiteral("the core's last stop has not returned yet"));

    co_await setConfig(config); // an objection here does not stop the start
    if (!self)
        co_return false;

    const QByteArray content = config.toUtf8();
    std::function<QString()> call = [library, content] { return library->startWithContent(content, 1); };
    const QString result = co_await CoreWorker::run(std::move(call));
    // An empty text from the core means success; anything else is its error message.
    if (!result.isEmpty()) {
        logger.error(QStringLiteral("startWithContent: ") + result);
        co_return false;
    }
    co_await setSystemProxy();
    co_return true;
}

// The text is taken by value because a coroutine may outlive the caller's string. The result is
// false when the core objects, while a missing library raises CoreError.
QCoro::Task<bool> SingBoxServicePc::setConfig(QString config)
{
    auto library = box();
    const QByteArray options = config.toUtf8();
    std::function<QString()> call = [library, options] { return library->changeConfigOptions(options); };
    const QString result = co_await CoreWorker::run(std::move(call));
    if (!result.isEmpty())
        logger.warning(QStringLiteral("changeConfigOptions: ") + result);
    co_return result.isEmpty();
}

QCoro::Task<void> SingBoxServicePc::stop()
{
    QPointer<SingBoxServicePc> self(this);
    // Kept aside because co_await is not allowed inside a catch handler, and the clean-up below
    // has to be awaited.
    std::optional<CoreError> failure;
    try {
        // A stop call that hangs is not waited for past its limit: the proxy is cleared
        // and the stop ends as failed; the call itself returns when the core lets it.
        const std::chrono::milliseconds limit = Timeouts::current().coreStopLimit;
        // Only the waiting ends at the limit; stopCore() itself runs on. Its entry in _stopCalls
        // stays until the core returns, and start() raises meanwhile.
        const QFuture<bool> stopping = SharedTask::start(stopCore());
        if (co_await SharedTask::finishedWithin(stopping, limit))
            stopping.result(); // raises the core's error
        else
            throw CoreError(QStringLiteral("the core's stop did not return within %1 ms").arg(limit.count()));
    } catch (const CoreError &e) {
        failure = e; // raised after the stop has ended in "Stopped"
    }
    if (self)
        co_await clearSystemProxy();
    // Waited out after a failure too, so the caller hears of the error only once the settling time
    // is over.
    co_await settleFor(Timeouts::current().coreStopSettle);
    if (failure)
        throw *failure;
}

QCoro::Task<bool> SingBoxServicePc::stopCore()
{
    QPointer<SingBoxServicePc> self(this);
    auto library = box();
    std::function<QString()> call = [library] { return library->stop(); };
    // A count, not a flag, since a second stop may be issued while the first hangs: two calls give
    // 2, and the first return leaves 1, which still blocks start(). Raised after box(), so a
    // missing library leaves it untouched.
    ++_stopCalls;
    QString result;
    try {
        result = co_await CoreWorker::run(std::move(call));
    } catch (const CoreError &) {
        // Lowered on the error path as well; otherwise one failed call would block later starts
        // for good.
        if (self)
            --_stopCalls;
        throw;
    }
    if (self)
        --_stopCalls;
    logger.debug(QStringLiteral("stop: ") + result);
    co_return result.isEmpty();
}

QCoro::Task<void> SingBoxServicePc::setSystemProxy()
{
    // The operating system's proxy is the core's to apply under its configuration;
    // here the client only reports that the proxy is up.
    Q_EMIT proxyStateReported(true, QStringLiteral("Started"));
    // Makes the function a coroutine, which it needs to be to yield a Task without awaiting
    // anything.
    co_return;
}

QCoro::Task<void> SingBoxServicePc::clearSystemProxy()
{
    QPointer<SingBoxServicePc> self(this);
    QPointer<SystemProxy> systemProxy(_systemProxy);
    // The clearing is awaited before "Stopped" is reported, so listeners do not hear it while the
    // proxy is still being cleared.
    if (systemProxy)
        co_await systemProxy->clear();
    if (self)
        Q_EMIT proxyStateReported(false, QStringLiteral("Stopped"));
}

QCoro::Task<bool> SingBoxServicePc::selectOutbound(QString group, QString name)
{
    // The controller switches the selector "select", whatever group the caller names:
    // the log line says what was switched.
    if (group != QLatin1String("select"))
        logger.warning(QStringLiteral("selectOutbound: only the selector \"select\" can be switched, not ") + group);
    // The group is not passed on: a call with group "auto" and name "node-1" still switches
    // "select" to "node-1".
    const bool accepted = co_await ClashApiService::changeSelect(name);
    logger.debug(QStringLiteral("selectOutbound select ") + name +
                 QStringLiteral(" -> response val: ") + (accepted ? QStringLiteral("true") : QStringLiteral("false")));
    co_return accepted;
}
