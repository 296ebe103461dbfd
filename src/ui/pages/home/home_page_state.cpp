/*
 * Feeds the home screen from the stored node choice, the global connection status and a stream of
 * traffic rates. Construction fills the node card at once; componentComplete then starts the
 * announcement request, the status subscription and the first stream. A status change that reads
 * as Started opens a new stream, so calls of listenTraffic can overlap, and _trafficRequest
 * decides which of them may keep its result. The coroutines are started without being awaited and
 * hold a QPointer to the page, which may be gone when they resume.
 */
#include "ui/pages/home/home_page_state.h"

#include "build_settings.h"
#include "logic/prefs/pref_keys.h"
#include "logic/prefs/sp_util.h"
#include "logic/model/node_card.h"
#include "logic/platform/link_opener.h"
#include "logic/core/clash_api_service.h"
#include "logic/connection/client_version.h"
#include "logic/connection/connection_control.h"
#include "logic/connection/global.h"
#include "logic/translation/all_translations.h"
#include "logic/catalogue/flag_picture.h"
#include "logic/base/logger.h"
#include "logic/base/service_registry.h"

HomePageState::HomePageState(QObject *parent)
    : QObject(parent), _global(ServiceRegistry::find<GlobalService>()), _control(new ConnectionControl(this))
{
    // The control is a child of this object and ends with it. Its log-in request is passed on as
    // this object's own signal, so opening the page is left to the view.
    connect(_control, &ConnectionControl::loginRequested, this, &HomePageState::loginRequested);
    refreshNodeCard();
}

HomePageState::~HomePageState() = default; // closes the traffic stream

void HomePageState::componentComplete()
{
    loadConfig();
    subEvent();
    listenTraffic();
}

QString HomePageState::connectionStatus() const
{
    return _global ? _global->connectionStatus() : QStringLiteral("Stopped");
}

QString HomePageState::connectionNameKey() const
{
    const QString status = connectionStatus();
    if (status == QLatin1String("Starting"))
        return QStringLiteral("正在连接中，请稍候...");
    if (status == QLatin1String("Stopping"))
        return QStringLiteral("正在断开连接，请稍候...");
    if (status == QLatin1String("Started"))
        return QStringLiteral("断开连接");
    // Reached by "Stopped", which also stands in for an absent service, and by any status not
    // matched above.
    return QStringLiteral("智能路由");
}

void HomePageState::press() { _control->handlerConnect(); }

void HomePageState::refreshNodeCard()
{
    const NodeCard card = NodeCard::fromStored(SpUtil::getData<QString>(PrefKeys::currentProxy, QStringLiteral("auto")));
    // The translated text is what is stored, so it keeps the language of this call until
    // refreshNodeCard runs again.
    _nodeTitle = translate(NodeCard::getTitle(card.title));
    _nodeFlagUrl = card.icon == NodeCard::Icon::Flag ? FlagPicture::url(card.flagCode) : QString();
    Q_EMIT nodeCardChanged();
}

void HomePageState::openWebSite()
{
    const QString url = QString::fromLatin1(BuildSettings::webSiteUrl);
    openLink(url, QStringLiteral("the web site"));
}

QCoro::Task<void> HomePageState::loadConfig()
{
    QPointer<HomePageState> self(this);
    const bool announced = co_await ClientVersion::fetchAnnouncement();
    // self comes first because the page may have been destroyed during the wait, and reading a
    // member would then touch freed memory. Without an announcement the link stays hidden.
    if (self && announced && _hideDownloadLink) {
        _hideDownloadLink = false;
        Q_EMIT hideDownloadLinkChanged();
    }
}

void HomePageState::subEvent()
{
    if (!_global)
        return;
    connect(_global, &GlobalService::connectionStatusChanged, this, [this] {
        Q_EMIT connectionStatusChanged();
        // The slot takes no status from the signal, so it reads the current one back from the
        // service.
        if (_global && _global->connectionStatus() == QLatin1String("Started"))
            listenTraffic();
    });
}

QCoro::Task<void> HomePageState::listenTraffic()
{
    QPointer<HomePageState> self(this);
    // Numbers this call. If call 1 is still waiting when call 2 starts, _trafficRequest becomes 2;
    // call 1 then resumes holding 1, fails the comparison below and drops its stream.
    const quint64 request = ++_trafficRequest;
    // The old stream is given up before the wait, so _traffic is null until the new one has
    // opened. The last rates stay on show meanwhile.
    _traffic.reset();
    // Handler and task in statements of their own: g++ 12 mishandles temporaries with
    // destructors inside a co_await expression.
    TrafficSubscription::Handler onRates = [self](const QString &up, const QString &down) {
        // The handler is handed to the stream, not kept by the page, so it makes its own check
        // that the page still exists.
        if (!self)
            return;
        self->_upload = up;
        self->_download = down;
        Q_EMIT self->ratesChanged();
    };
    auto opening = ClashApiService::fetchTrafficStream(std::move(onRates));
    auto stream = co_await opening;
    // A later call (or the page's end) has taken over: this stream closes here.
    if (!self || request != _trafficRequest)
        co_return;
    _traffic = std::move(stream);
}
