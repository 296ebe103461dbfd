#pragma once

#include <QObject>
#include <QRectF>
#include <QtQml/qqmlregistration.h>

class QQuickItem;

// Where a link of a rich text lies (the singleton "TextLinkGeometry"): a text item
// tells which link is under a point, not where a link is, and the keyboard focus ring
// and screen readers need the place of each link.
class TextLinkGeometry : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // The box round every part of `text` that shows the link `href`, in the text's own
    // coordinates; empty when the link is not shown.
    Q_INVOKABLE QRectF linkRect(QQuickItem *text, const QString &href) const;
};
