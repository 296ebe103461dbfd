/*
 * Splits the stored choice into the card's fields, starting from the defaults so that a rejected
 * text leaves them whole. "US,US-auto,35" gives title "US" and flag "US"; the delay is not kept.
 */
#include "logic/model/node_card.h"

#include <QStringList>

NodeCard NodeCard::fromStored(const QString &currentProxy)
{
    NodeCard card;
    const QStringList parts = currentProxy.split(QLatin1Char(','));
    // A title that itself contains a comma makes four parts and so counts as no choice.
    if (!currentProxy.isEmpty() && parts.size() == 3) {
        card.title = parts.at(0);
        card.tag = parts.at(1);
    }
    if (card.tag == QLatin1String("auto") || card.tag == QLatin1String("ALL"))
        return card;
    card.icon = Icon::Flag;
    // A region group ("US-auto") shows its country; any other tag the mainland's flag.
    card.flagCode = card.tag.contains(QLatin1String("auto")) ? card.tag.section(QLatin1Char('-'), 0, 0)
                                                              : QStringLiteral("CN");
    return card;
}

QString NodeCard::getTitle(const QString &name)
{
    if (name.contains(QStringLiteral("影音")))
        return QStringLiteral("中国大陆");
    return name.section(QLatin1Char('-'), 0, 0);
}
