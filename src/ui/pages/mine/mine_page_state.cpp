/*
 * Keeps the account page in step with the session: whether account deletion is offered, whether
 * the client links show, and the spinner held while the user record loads. rebuild works the
 * deletion flag out afresh and runs at construction, on a theme change, on a log-in event and when
 * the links appear. componentComplete starts both requests without waiting and then subscribes to
 * log-in events, which repeat the announcement request. Both coroutines check after their wait
 * that the page still exists.
 */
#include "ui/pages/mine/mine_page_state.h"

#include "build_settings.h"
#include "logic/model/event.h"
#include "logic/platform/link_opener.h"
#include "logic/connection/client_version.h"
#include "logic/connection/global.h"
#include "logic/connection/review_service.h"
#include "logic/account/user_controller.h"
#include "logic/translation/all_translations.h"
#include "logic/base/app_events.h"
#include "logic/base/logger.h"
#include "logic/base/service_registry.h"
#include "logic/base/theme_manager.h"
#include "logic/model/toasts.h"

namespace {


} // namespace

MinePageState::MinePageState(QObject *parent)
    : QObject(parent), _global(ServiceRegistry::find<GlobalService>()), _user(ServiceRegistry::find<UserController>())
{
    if (ThemeManager *theme = ServiceRegistry::find<ThemeManager>())
        connect(theme, &ThemeManager::themeChanged, this, &MinePageState::rebuild);
    rebuild();
}

MinePageState::~MinePageState()
{
    // The subscription is made in componentComplete, so a page that was never completed has none
    // to give back.
    if (_global && _loginEvents)
        _global->eventBus.unsubscribe(_loginEvents);
    // _loading marks a spinner that loadData has shown and not yet dismissed. Either this line or
    // the end of loadData closes it, so showing and dismissing stay paired.
    if (_loading)
        Toasts::dismissSpinner(); // loadData still held it
}

void MinePageState::componentComplete()
{
    // A QCoro task runs at once up to its first wait, so the spinner is already requested when
    // loadConfig starts.
    loadData(); // started, not awaited
    loadConfig();
    if (_global) {
        _loginEvents = _global->eventBus.subscribe<LoginEvent>(this, [this](const LoginEvent &) {
            loadConfig();
            rebuild();
        });
    }
}

void MinePageState::rebuild()
{
    const bool show = _user && _user->isLogin() && !_user->loginInfo().isLoginUid;
    // Many of the calls change nothing, a theme change for one, so the signal is kept for a real
    // difference.
    if (show == _showDeletion)
        return;
    _showDeletion = show;
    Q_EMIT showDeletionChanged();
}

void MinePageState::showClientLinks()
{
    // The links are revealed once and not hidden again here; announcements fetched after later
    // log-in events stop at this test.
    if (!_hideClientLinks)
        return;
    _hideClientLinks = false;
    Q_EMIT hideClientLinksChanged();
    rebuild();
}

QCoro::Task<void> MinePageState::loadData()
{
    QPointer<MinePageState> self(this);
    _loading = true;
    Toasts::showSpinner();
    // Without a controller there is nothing to wait for, and the spinner is shown and dismissed
    // within the same call.
    if (QPointer<UserController> user = _user)
        co_await user->getUserInfo(true); // a failure keeps or empties the record: the controller's rule
    if (!self)
        co_return; // the page's end closed the overlay
    _loading = false;
    Toasts::dismissSpinner();
}

QCoro::Task<void> MinePageState::loadConfig()
{
    QPointer<MinePageState> self(this);
    const bool announced = co_await ClientVersion::fetchAnnouncement();
    if (self && announced)
        showClientLinks();
}

void MinePageState::openCustomerService()
{
    // The same address as the home screen's link to the web site.
    const QString url = QString::fromLatin1(BuildSettings::webSiteUrl);
    openLink(url, QStringLiteral("the web site"));
}

void MinePageState::rate() { RateUtils::jump(); }

void MinePageState::deletionTapped()
{
    // The session is tested at the tap itself, so a user who is not logged in gets a message in
    // place of the confirmation.
    if (!_user || !_user->isLogin()) {
        Toasts::toast(QStringLiteral("未登录账号"));
        return;
    }
    Q_EMIT deletionConfirmationRequested();
}

void MinePageState::confirmDeletion()
{
    // Tested again because the confirmation is only requested by a signal and its answer comes in
    // a separate, later call.
    if (_user)
        _user->deleteAccount(); // started; runs to its end even when the page goes
}
