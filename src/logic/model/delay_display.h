#pragma once

#include "logic/model/proxy_node.h"

#include <QList>
#include <QRandomGenerator>
#include <QString>

#include <vector>

// How the node screen shows a region: its delay figure, the colour of the figure, the
// signal bars, the row's name, and which rows exist in which order. Delays are the
// figures of GlobalService::nodeDelays (one tenth of the measured milliseconds), shown
// as they are with the unit "ms".
namespace DelayDisplay {

// The tag of the automatic choice, which is also the header row's key.
inline const QString autoTag = QStringLiteral("auto");

// The colour of a delay figure. Secondary is the palette's secondary font colour
// (themed, chosen by the view); the others are fixed colours (toneArgb).
enum class Tone { Secondary = 0, Green = 1, Orange = 2, Red = 3 };

// The figure the header row shows while the automatic choice has no measured delay.
inline constexpr int headerFallbackDelay = 80;
// A region without a measured delay shows a figure drawn from this range (inclusive).
inline constexpr int randomDelayMin = 20;
inline constexpr int randomDelayMax = 60;
inline constexpr int maxSignalLevel = 5;

// "loading..." for 0, "-1" above 3000 (and for a negative figure, a failed
// measurement), seconds with one decimal above 1000, otherwise milliseconds.
QString delayTitle(int delay);

// Green below 200, orange to 499, red to 1199, secondary from 1200 on and for 0 (not
// measured yet) or a negative figure.
Tone delayTone(int delay);
// The fixed colour of a tone; 0 for Secondary, which the view takes from the palette.
unsigned int toneArgb(Tone tone);

// Lit bars out of five: 5 below 300, 4 to 599, 3 to 999, 2 to 1499, 1 from 1500 on;
// none for 0 or a negative figure.
int signalLevel(int delay);

// The outbound tag of a region's automatic group.
QString regionTag(const QString &source);

// The name of a region row: a node title up to its first "-". A title that gives no
// name (absent, or beginning with "-") falls back to the source.
QString regionDisplayName(const QString &title, const QString &source);

// A figure for a region without a measured delay, from 20 to 60 inclusive.
int randomDelay(QRandomGenerator &generator);

// Whether a row is lit for the stored choice `currentTag`: the header when the
// automatic choice is stored, a region row when its own group is.
bool isRowSelected(const QString &currentTag, const QString &groupKey);

// One region row's entry: the source and the title of the first node met with it.
struct Region {
    QString source;
    QString title;
    bool operator==(const Region &other) const = default;
};

// Adds the sources of `nodes` not yet in `regions`, in the order met once the nodes
// are sorted by source (by character codes; nodes of one source keep their order), each
// with that first node's title. Rows already present keep their place, so a source
// that is new at a later load comes after them. Nodes without a source, or with an
// empty one, give no row (no group carries them).
void addRegions(std::vector<Region> &regions, QList<ProxyNode> nodes);

} // namespace DelayDisplay
