/*
 * Builds the node screen's header and region rows from the catalogue, the measured delays and the
 * current choice. Completion of the view starts loadData, which fills _regions and then has both
 * parts rebuilt. A tap goes through choose to switchTo, which moves _currentTag only after the
 * switch succeeds. Both coroutines can outlive the object, so they check a QPointer after waiting.
 */
#include "ui/pages/change_proxy/change_proxy_state.h"

#include "logic/prefs/pref_keys.h"
#include "logic/base/service_registry.h"
#include "logic/base/theme_manager.h"
#include "logic/catalogue/proxy_node_controller.h"
#include "logic/connection/connection_control.h"
#include "logic/connection/global.h"
#include "logic/prefs/sp_util.h"
#include "logic/translation/all_translations.h"
#include "logic/model/toasts.h"

using namespace DelayDisplay;


ChangeProxyState::ChangeProxyState(QObject *parent)
    : QObject(parent), _global(ServiceRegistry::find<GlobalService>()),
      _nodes(ServiceRegistry::find<ProxyNodeController>()),
      _random(QRandomGenerator::global()->generate())
{
    connect(&_switch, &NodeSwitch::loginRequested, this, &ChangeProxyState::loginRequested);
    if (_global) {
        // New delays rebuild the header alone; the region rows keep their figures until the next
        // rebuild, which would draw new random ones.
        connect(_global, &GlobalService::nodeDelaysChanged, this, &ChangeProxyState::rebuildHeader);
        connect(_global, &GlobalService::connectionStatusChanged, this,
                &ChangeProxyState::operationInProgressChanged);
    }
    // The screen is built again with the theme, the region figures with it.
    if (auto *theme = ServiceRegistry::find<ThemeManager>())
        connect(theme, &ThemeManager::themeChanged, this, &ChangeProxyState::rebuild);
    // Gives the view a header before the catalogue is loaded; the region rows wait for loadData.
    rebuildHeader();
}

ChangeProxyState::~ChangeProxyState() = default;

void ChangeProxyState::componentComplete() { loadData(); }

bool ChangeProxyState::isOperationInProgress() const { return ConnectionControl::isOperationInProgress(); }

QColor ChangeProxyState::signalColor() const { return QColor::fromRgba(toneArgb(Tone::Green)); }

QColor ChangeProxyState::unlitSignalColor() { return QColor::fromRgba(0x33000000); }

QCoro::Task<void> ChangeProxyState::loadData()
{
    // The object may be destroyed while the fetch is suspended. This pointer then turns null, and
    // no member may be touched before it is checked.
    QPointer<ChangeProxyState> self(this);
    QList<ProxyNode> nodes;
    if (_nodes) {
        co_await _nodes->fetchProxyInfo(false);
        if (!self || !_nodes)
            co_return;
        _nodes->sortBySource(); // the controller's own list, as the screen shows it
        nodes = _nodes->nodes();
    }
    if (!self)
        co_return;

    // Must precede both rebuilds, since row() compares each key with _currentTag. The present
    // value serves as the fallback.
    _currentTag = SpUtil::getData<QString>(PrefKeys::currentProxyName, _currentTag);
    addRegions(_regions, std::move(nodes));
    rebuildHeader();
    rebuild();
    // Announced after the first load only, once the rows are in place; later refreshes leave the
    // flag set.
    if (!_loaded) {
        _loaded = true;
        Q_EMIT loadedChanged();
    }
    if (_global)
        _global->refreshNodeDelays(); // started, not awaited
}

void ChangeProxyState::refresh()
{
    loadData(); // started, not awaited
    Toasts::toast(QStringLiteral("节点刷新完成"));
}

void ChangeProxyState::choose(const QString &groupKey)
{
    // The header row is not part of _rows, so its key is matched separately. An unknown key does
    // nothing.
    const RegionRow *chosen = groupKey == autoTag ? &_headerRow : _rows.find(groupKey);
    if (!chosen)
        return;
    switchTo(chosen->displayName, chosen->tag, chosen->delay); // started, not awaited
}

// The parameters are taken by value so that they live in the coroutine's frame: the row they came
// from may be replaced by a rebuild during the wait.
QCoro::Task<void> ChangeProxyState::switchTo(QString displayName, QString tag, int delay)
{
    QPointer<ChangeProxyState> self(this);
    const bool switched = co_await _switch.switchTo(displayName, tag, delay);
    if (!self || !switched)
        co_return;
    _currentTag = tag;
    rebuildHeader();
    rebuild();
}

// Title, tone, colour and bars all derive from the one delay, so they cannot disagree within a
// row.
RegionRow ChangeProxyState::row(const QString &groupKey, const QString &tag, const QString &displayName,
                                int delay) const
{
    const Tone tone = delayTone(delay);
    return RegionRow{groupKey,
                     tag,
                     displayName,
                     delay,
                     delayTitle(delay),
                     int(tone),
                     QColor::fromRgba(toneArgb(tone)),
                     signalLevel(delay),
                     isRowSelected(_currentTag, groupKey)};
}

void ChangeProxyState::rebuildHeader()
{
    const QMap<QString, int> delays = _global ? _global->nodeDelays() : QMap<QString, int>{};
    _headerRow = row(autoTag, autoTag, translate(QStringLiteral("智能链接")), delays.value(autoTag, headerFallbackDelay));
    // The map is a copy and must be renewed before the signal, or the view would read the previous
    // header.
    _header = _headerRow.toMap();
    Q_EMIT headerChanged();
}

void ChangeProxyState::rebuild()
{
    const QMap<QString, int> delays = _global ? _global->nodeDelays() : QMap<QString, int>{};
    std::vector<RegionRow> rows;
    rows.reserve(_regions.size());
    for (const Region &region : _regions) {
        const QString tag = regionTag(region.source);
        // Looking the entry up, rather than reading a default, tells a missing delay from a stored
        // 0; only a missing one gets a random figure.
        const auto measured = delays.constFind(tag);
        const int delay = measured != delays.cend() ? *measured : randomDelay(_random);
        rows.push_back(row(region.source, tag, regionDisplayName(region.title, region.source), delay));
    }
    // The rows go in before rowsChanged, which is also the notification for currentTag; a changed
    // choice reaches bindings through it.
    _rows.reset(std::move(rows));
    Q_EMIT rowsChanged();
}
