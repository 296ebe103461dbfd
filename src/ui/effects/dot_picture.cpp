/*
 * Reads an SVG in one pass over its XML tokens, collecting circles and the picture's size. A stack
 * holds the combined opacity of the open elements, so a circle's opacity already includes its
 * ancestors'.
 */
#include "ui/effects/dot_picture.h"

#include <QXmlStreamReader>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// A missing attribute or one that isn't a plain number, such as "12px", gives the fallback.
double number(const QXmlStreamAttributes &attributes, QLatin1StringView name, double fallback)
{
    bool ok = false;
    const double value = attributes.value(name).toDouble(&ok);
    return ok ? value : fallback;
}

// The element's own opacity: "opacity" times "fill-opacity", each 1 when absent.
double ownOpacity(const QXmlStreamAttributes &attributes)
{
    return std::clamp(number(attributes, "opacity"_L1, 1), 0.0, 1.0)
           * std::clamp(number(attributes, "fill-opacity"_L1, 1), 0.0, 1.0);
}

QSizeF sizeOf(const QXmlStreamAttributes &attributes)
{
    const QList<QStringView> box = attributes.value("viewBox"_L1).split(u' ', Qt::SkipEmptyParts);
    // The last two of the four numbers are the width and height; any other count falls back to the
    // attributes.
    if (box.size() == 4)
        return QSizeF(box[2].toDouble(), box[3].toDouble());
    return QSizeF(number(attributes, "width"_L1, 0), number(attributes, "height"_L1, 0));
}

} // namespace

DotPicture DotPicture::parse(const QByteArray &svg)
{
    DotPicture picture;
    QXmlStreamReader xml(svg);
    std::vector<double> opacities{1}; // of the open elements, outermost first
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::EndElement) {
            if (opacities.size() > 1)
                opacities.pop_back();
        } else if (token == QXmlStreamReader::StartElement) {
            const QXmlStreamAttributes attributes = xml.attributes();
            const double opacity = opacities.back() * ownOpacity(attributes);
            // Pushed for ignored elements too, so each end tag pops its own entry. A circle at 0.4
            // in a group at 0.5 gets 0.2.
            opacities.push_back(opacity);
            // Two entries mean the root element, so a nested svg can't replace the size.
            if (xml.name() == u"svg" && opacities.size() == 2) {
                picture.size = sizeOf(attributes);
            } else if (xml.name() == u"circle") {
                const double r = number(attributes, "r"_L1, 0);
                if (r > 0)
                    picture.dots.push_back({QPointF(number(attributes, "cx"_L1, 0), number(attributes, "cy"_L1, 0)), r, opacity});
            }
        }
    }
    // Discards dots gathered before the error.
    if (xml.hasError())
        return {};
    return picture;
}
