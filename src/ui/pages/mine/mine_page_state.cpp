#include "ui/pages/mine/mine_page_state.h"

#include "logic/backend/api.h"
#include "build_settings.h"
#include "logic/model/event.h"
#include "logic/platform/link_opener.h"
#include "logic/core/core_service.h"
#include "logic/connection/global.h"
#include "logic/connection/review_service.h"
#include "logic/account/user_controller.h"
#include "logic/translation/all_translations.h"
#include "logic/base/app_events.h"
#include "logic/base/logger.h"
#include "logic/base/service_registry.h"
#include "logic/base/theme_manager.h"
#include "logic/base/version_com.h"

#include <QCoreApplication>

#include <exception>

namespace {

void showOverlay() { AppEvents::publish(ToastRequest{ToastRequest::Kind::Loading, {}}); }
void dismissOverlay() { AppEvents::publish(ToastRequest{ToastRequest::Kind::Dismiss, {}}); }

// The log-out stops the core; a core that never loaded has nothing to stop.
QCoro::Task<void> stopCore(QPointer<GlobalService> global)
{
    CoreService *core = global ? global->coreService() : nullptr;
    if (!core)
        co_return;
    try {
        co_await core->stop();
    } catch (const std::exception &e) {
        logger.error(QStringLiteral("stop on log-out: ") + QString::fromUtf8(e.what()));
    }
}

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
    if (_global && _loginEvents)
        _global->eventBus.unsubscribe(_loginEvents);
    if (_loading)
        dismissOverlay(); // loadData still held it
}

void MinePageState::componentComplete()
{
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
    if (show == _showDeletion)
        return;
    _showDeletion = show;
    Q_EMIT showDeletionChanged();
}

void MinePageState::showClientLinks()
{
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
    showOverlay();
    if (QPointer<UserController> user = _user)
        co_await user->getUserInfo(true); // a failure keeps or empties the record: the controller's rule
    if (!self)
        co_return; // the page's end closed the overlay
    _loading = false;
    dismissOverlay();
}

QCoro::Task<void> MinePageState::loadConfig()
{
    QPointer<MinePageState> self(this);
    const BaseResponse answer = co_await CommonRequest::getConfig();
    if (!self || answer.code != BaseResponse::success)
        co_return;
    if (announcesNewerClient(answer.data, QCoreApplication::applicationVersion()))
        showClientLinks();
}

bool MinePageState::announcesNewerClient(const nlohmann::ordered_json &data, const QString &installed)
{
    if (!data.is_array())
        return false;
    for (const auto &entry : data) {
        if (!entry.is_object() || entry.value("name", nlohmann::ordered_json()) != "show_client_version")
            continue;
        const auto val = entry.find("val");
        if (val == entry.end() || !val->is_string()) {
            logger.warning(QStringLiteral("show_client_version: the value is not text"));
            return false;
        }
        const QString announced = QString::fromStdString(val->get<std::string>());
        if (announced.isEmpty() || installed.isEmpty())
            continue;
        try {
            if (VersionCom::parse(installed).compareTo(VersionCom::parse(announced)) < 0)
                return true;
        } catch (const VersionCom::FormatError &e) {
            logger.warning(QStringLiteral("show_client_version: ") + QString::fromUtf8(e.what()));
            return false;
        }
    }
    return false;
}

void MinePageState::openCustomerService()
{
    // The same address as the home screen's link to the web site.
    const QString url = QString::fromLatin1(BuildSettings::webSiteUrl);
    LinkOpener *opener = ServiceRegistry::find<LinkOpener>();
    if (opener && opener->canOpen(url))
        opener->open(url);
    else
        logger.warning(QStringLiteral("no way to open the web site"));
}

void MinePageState::rate() { RateUtils::jump(); }

void MinePageState::deletionTapped()
{
    if (!_user || !_user->isLogin()) {
        AppEvents::publish(ToastRequest{ToastRequest::Kind::Plain, translate(QStringLiteral("未登录账号"))});
        return;
    }
    Q_EMIT deletionConfirmationRequested();
}

void MinePageState::confirmDeletion() { deleteAccount(); }

QCoro::Task<void> MinePageState::logOut()
{
    showOverlay();
    // Its answer is not looked at, and the backend client closes the overlay when it
    // comes: a failed request does not keep the session here.
    co_await UserRequest::logout();
    if (UserController *user = ServiceRegistry::find<UserController>())
        user->resetLogin(); // started, not awaited
    stopCore(ServiceRegistry::find<GlobalService>()); // likewise
}

QCoro::Task<void> MinePageState::deleteAccount()
{
    // Deleting the account here means what the confirmation says: nothing of it stays
    // on this machine. The backend offers no deletion of its own.
    co_await logOut();
    AppEvents::publish(ToastRequest{ToastRequest::Kind::Plain, translate(QStringLiteral("注销成功"))});
}
