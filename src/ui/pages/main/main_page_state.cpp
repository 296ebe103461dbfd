/*
 * Connects the main page to the services it takes from the registry: page switches and waiting
 * notices come in as their signals and go out as requests to the view. componentComplete fills the
 * page list, makes the connections and only then starts the periodic checks, so a notice raised by
 * a check finds its listener in place. Dialog requests made at the page's start are queued, and
 * maintenance notices also wait for a delay.
 */
#include "ui/pages/main/main_page_state.h"

#include "build_settings.h"
#include "logic/base/logger.h"
#include "logic/base/service_registry.h"
#include "logic/base/timeouts.h"
#include "logic/connection/notice_inbox.h"
#include "logic/connection/periodic_checks.h"
#include "logic/connection/version_check.h"
#include "logic/model/page_selection.h"
#include "logic/platform/link_opener.h"

#include <QTimer>

int MainPageState::transitionDuration() const { return int(Timeouts::current().pageTransition.count()); }

MainPageState::MainPageState(QObject *parent)
    : QObject(parent), _selection(&ServiceRegistry::instance<PageSelection>()),
      _version(&ServiceRegistry::instance<VersionCheck>()), _checks(&ServiceRegistry::instance<PeriodicChecks>()),
      _inbox(&ServiceRegistry::instance<NoticeInbox>())
{
}

void MainPageState::componentComplete()
{
    initData();
    initListener();
    _checks->start(); // once per run: a window built again finds them running
}

void MainPageState::initData() { _pages = {QStringLiteral("home"), QStringLiteral("mine")}; }

void MainPageState::initListener()
{
    connect(_selection, &PageSelection::switched, this, &MainPageState::onPageSwitched);
    connect(_version, &VersionCheck::hasNewVersionChanged, this, &MainPageState::noticeNewVersion);
    connect(_inbox, &NoticeInbox::arrived, this, &MainPageState::openWaitingNotices);
    // The connection above reports later changes only; this call picks up a version that was found
    // before the page existed.
    noticeNewVersion();
    // Queued: at the page's start the view's dialogs are not in the window yet.
    QMetaObject::invokeMethod(this, &MainPageState::openWaitingNotices, Qt::QueuedConnection);
}

void MainPageState::openWaitingNotices()
{
    // Runs both for the arrived signal and for the queued call from initListener, which covers
    // notices that came in before the connection was made. Empty texts open nothing.
    const NoticeInbox::Notices notices = _inbox->take();
    if (!notices.forcedOffline.isEmpty())
        Q_EMIT forcedOfflineNoticeRequested(notices.forcedOffline);
    openMaintenanceNotices(notices.maintenance);
}

void MainPageState::noticeNewVersion()
{
    // The claim is made before the request is queued, so a second call arriving in between has to
    // pass the same claim and cannot rely on the dialog being open.
    if (!_checks->claimNewVersionNotice())
        return;
    // Queued: at the page's start the view's dialogs are not in the window yet.
    QMetaObject::invokeMethod(this, &MainPageState::newVersionNoticeRequested, Qt::QueuedConnection);
}

void MainPageState::openMaintenanceNotices(const QStringList &texts)
{
    // Every timer gets the same delay, so several texts come due together, not one after another.
    // Each text is captured by value because the list may be gone when its timer fires.
    for (const QString &text : texts) {
        // The timer belongs to this page: a page gone by then opens nothing.
        QTimer::singleShot(Timeouts::current().serverMessageDelay, this,
                           [this, text] { Q_EMIT maintenanceNoticeRequested(text); });
    }
}

int MainPageState::currentIndex() const { return _selection->selected(); }

void MainPageState::onPageSwitched()
{
    // What lies on top is closed before the new index is announced, so the page just chosen is not
    // left covered by one pushed over the old page.
    Q_EMIT popToFirstRequested();
    Q_EMIT currentIndexChanged();
}

void MainPageState::openDownloadPage()
{
    const QString url = QString::fromLatin1(BuildSettings::downloadUrl);
    openLink(url, QStringLiteral("the download page"));
}

void MainPageState::maintenanceConfirmed() { logger.info(QStringLiteral("用户确认了维护提示")); }
