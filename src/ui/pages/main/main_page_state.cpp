#include "ui/pages/main/main_page_state.h"

#include "build_settings.h"
#include "logic/account/user_controller.h"
#include "logic/base/logger.h"
#include "logic/base/service_registry.h"
#include "logic/base/timeouts.h"
#include "logic/connection/global.h"
#include "logic/connection/maintenance_notices.h"
#include "logic/connection/review_service.h"
#include "logic/connection/version_check.h"
#include "logic/model/event.h"
#include "logic/model/page_selection.h"
#include "logic/platform/link_opener.h"

#include <QPointer>

namespace {

// The account record (the cached one, or fetched when none is held) makes the user
// one the review policy may ask.
QCoro::Task<void> reviewAfterConnection()
{
    if (auto *user = ServiceRegistry::find<UserController>())
        co_await user->getUserInfo();
    co_await ReviewService::checkAndRequestReview(true, ReviewTrigger::afterSuccessfulConnection);
}

QCoro::Task<void> reviewAtStart() { co_await ReviewService::checkAndRequestReview(); }

} // namespace

int MainPageState::transitionDuration() const { return int(Timeouts::current().pageTransition.count()); }

MainPageState::MainPageState(QObject *parent)
    : QObject(parent), _global(ServiceRegistry::find<GlobalService>()),
      _selection(&ServiceRegistry::instance<PageSelection>()), _version(&ServiceRegistry::instance<VersionCheck>())
{
    _daemon.setTimerType(Qt::VeryCoarseTimer);
    connect(&_daemon, &QTimer::timeout, this, &MainPageState::daemonTick);
    _reviewAtStart.setSingleShot(true);
    connect(&_reviewAtStart, &QTimer::timeout, this, [] { reviewAtStart(); });
}

void MainPageState::componentComplete()
{
    initData();
    initDaemon();
    initListener();
    _reviewAtStart.start(Timeouts::current().reviewAtStart);
}

void MainPageState::initData() { _pages = {QStringLiteral("home"), QStringLiteral("mine")}; }

void MainPageState::initDaemon()
{
    _daemon.start(Timeouts::current().mainDaemonPeriod);
    reviewAfterConnection();
    startDelayTest();
}

void MainPageState::daemonTick()
{
    startDelayTest();
    reviewAfterConnection();
    _version->checkVersion();
    checkHasServer();
}

void MainPageState::startDelayTest()
{
    if (_global)
        _global->refreshNodeDelays();
}

void MainPageState::initListener()
{
    connect(_selection, &PageSelection::switched, this, &MainPageState::onPageSwitched);
    connect(_version, &VersionCheck::hasNewVersionChanged, this, &MainPageState::noticeNewVersion);
    noticeNewVersion();
    if (!_global)
        return;
    _global->eventBus.subscribe<TipsInfoEvent>(
        this, [this](const TipsInfoEvent &event) { Q_EMIT forcedOfflineNoticeRequested(event.tipText); });
}

void MainPageState::noticeNewVersion()
{
    if (_newVersionNoticeOpened || !_version->hasNewVersion())
        return;
    _newVersionNoticeOpened = true;
    // Queued: at the page's start the view's dialogs are not in the window yet.
    QMetaObject::invokeMethod(this, &MainPageState::newVersionNoticeRequested, Qt::QueuedConnection);
}

QCoro::Task<void> MainPageState::checkHasServer()
{
    QPointer<MainPageState> self(this);
    const QStringList texts = co_await MaintenanceNotices::fetch();
    if (!self)
        co_return;
    for (const QString &text : texts) {
        // The timer belongs to this page: a page gone by then opens nothing.
        QTimer::singleShot(Timeouts::current().serverMessageDelay, this,
                           [this, text] { Q_EMIT maintenanceNoticeRequested(text); });
    }
}

int MainPageState::currentIndex() const { return _selection->selected(); }

void MainPageState::onPageSwitched()
{
    Q_EMIT popToFirstRequested();
    Q_EMIT currentIndexChanged();
}

void MainPageState::openDownloadPage()
{
    const QString url = QString::fromLatin1(BuildSettings::downloadUrl);
    openLink(url, QStringLiteral("the download page"));
}

void MainPageState::maintenanceConfirmed() { logger.info(QStringLiteral("用户确认了维护提示")); }
