/*
 * Turns delay figures and node lists into what the rows show. The text, the colour and the bars
 * each have their own thresholds, so one figure can change colour without losing a bar: 250 is
 * orange but still has five bars. addRegions() folds nodes into the caller's list, and
 * isRowSelected() matches a stored tag against those rows by way of regionTag().
 */
#include "logic/model/delay_display.h"

#include <algorithm>

namespace DelayDisplay {

QString delayTitle(int delay)
{
    if (delay == 0)
        return QStringLiteral("loading...");
    if (delay > 3000 || delay < 0)
        return QStringLiteral("-1");
    // Strictly above, so 1000 still reads "1000ms" while 1500 reads "1.5s".
    if (delay > 1000)
        return QString::number(delay / 1000.0, 'f', 1) + QLatin1Char('s');
    return QString::number(delay) + QStringLiteral("ms");
}

Tone delayTone(int delay)
{
    if (delay <= 0)
        return Tone::Secondary;
    if (delay < 200)
        return Tone::Green;
    if (delay < 500)
        return Tone::Orange;
    if (delay < 1200)
        return Tone::Red;
    return Tone::Secondary;
}

unsigned int toneArgb(Tone tone)
{
    switch (tone) {
    case Tone::Green:
        return 0xFF22C55E;
    case Tone::Orange:
        return 0xFFF59E0B;
    case Tone::Red:
        return 0xFFEF4444;
    case Tone::Secondary:
        break;
    }
    return 0;
}

int signalLevel(int delay)
{
    if (delay <= 0)
        return 0;
    if (delay < 300)
        return 5;
    if (delay < 600)
        return 4;
    if (delay < 1000)
        return 3;
    if (delay < 1500)
        return 2;
    return 1;
}

QString regionTag(const QString &source) { return source + QStringLiteral("-auto"); }

QString regionDisplayName(const QString &title, const QString &source)
{
    // "US-01" gives "US"; "-01" gives an empty first section and so the source.
    const QString name = title.section(QLatin1Char('-'), 0, 0);
    return name.isEmpty() ? source : name;
}

// bounded() excludes its upper end, hence the + 1.
int randomDelay(QRandomGenerator &generator) { return generator.bounded(randomDelayMin, randomDelayMax + 1); }

bool isRowSelected(const QString &currentTag, const QString &groupKey)
{
    if (groupKey == autoTag)
        return currentTag == autoTag;
    return currentTag == regionTag(groupKey);
}

void addRegions(std::vector<Region> &regions, QList<ProxyNode> nodes)
{
    // QString's ordering compares UTF-16 code units: by character codes.
    std::stable_sort(nodes.begin(), nodes.end(), [](const ProxyNode &a, const ProxyNode &b) {
        // A missing source sorts as empty. The sort must be stable, as the first node of a source
        // supplies the row's title.
        return a.source.value_or(QString()) < b.source.value_or(QString());
    });
    for (const ProxyNode &node : nodes) {
        if (!node.source || node.source->isEmpty())
            continue;
        const QString &source = *node.source;
        // Looks at rows added earlier in this loop too, so a source repeated within `nodes` gives
        // one row.
        const bool known = std::any_of(regions.begin(), regions.end(),
                                       [&](const Region &r) { return r.source == source; });
        if (!known)
            regions.push_back(Region{source, node.title.value_or(QString())});
    }
}

} // namespace DelayDisplay
