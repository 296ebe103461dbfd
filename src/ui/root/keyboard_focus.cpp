/*
 * Watches the application's events to tell keyboard use from pointer use, and gives the views
 * helpers to scroll to, find and refocus an item. The event filter only observes: key and pointer
 * events change one flag, whose signal tells the views to show or hide their focus ring.
 */
#include "ui/root/keyboard_focus.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <algorithm>

namespace {

// Room left between a revealed control and the edge of its scrolling area.
constexpr qreal kRevealMargin = 8;

QQuickItem *scrollingAreaOf(QQuickItem *item)
{
    // The search begins at the parent, so an item that scrolls itself is revealed within the area
    // around it.
    for (QQuickItem *p = item ? item->parentItem() : nullptr; p; p = p->parentItem()) {
        if (p->inherits("QQuickFlickable"))
            return p;
    }
    return nullptr;
}

} // namespace

KeyboardFocus::KeyboardFocus(QObject *parent) : QObject(parent)
{
    if (QCoreApplication::instance())
        QCoreApplication::instance()->installEventFilter(this);
}

KeyboardFocus *KeyboardFocus::create(QQmlEngine *engine, QJSEngine *) { return new KeyboardFocus(engine); }

bool KeyboardFocus::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Tab || key == Qt::Key_Backtab)
            setVisible(true);
        break;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::TouchBegin:
        setVisible(false);
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void KeyboardFocus::setVisible(bool visible)
{
    // One press can pass the filter several times, for the window and then for an item; only a
    // real change is signalled.
    if (_visible == visible)
        return;
    _visible = visible;
    Q_EMIT visibleChanged();
}

void KeyboardFocus::reveal(QQuickItem *item) const
{
    QQuickItem *area = scrollingAreaOf(item);
    if (!area)
        return;
    auto *content = area->property("contentItem").value<QQuickItem *>();
    if (!content)
        return;
    // Mapped into the content item, the rectangle uses the same coordinates as contentY and can be
    // compared with it directly.
    const QRectF at = item->mapRectToItem(content, QRectF(0, 0, item->width(), item->height()));
    const qreal viewHeight = area->height();
    const qreal contentY = area->property("contentY").toReal();
    // With a view 400 high at contentY 0, an item from 500 to 540 gives 540 + 8 - 400 = 148, while
    // one already inside with its margin leaves the position alone.
    qreal wanted = contentY;
    if (at.top() - kRevealMargin < contentY)
        wanted = at.top() - kRevealMargin;
    else if (at.bottom() + kRevealMargin > contentY + viewHeight)
        wanted = at.bottom() + kRevealMargin - viewHeight;
    // Within the area's own bounds: never past its first or last line.
    const qreal originY = area->property("originY").toReal();
    const qreal top = originY - area->property("topMargin").toReal();
    const qreal bottom = originY + area->property("contentHeight").toReal() +
                         area->property("bottomMargin").toReal() - viewHeight;
    // Content shorter than the view puts bottom above top, for example 200 - 400 = -200 against 0;
    // std::clamp needs ordered limits, so the area then stays at top.
    wanted = std::clamp(wanted, top, std::max(top, bottom));
    // qFuzzyCompare is of no use against zero, hence the 1 added to both sides.
    if (!qFuzzyCompare(wanted + 1, contentY + 1))
        area->setProperty("contentY", wanted);
}

QQuickItem *KeyboardFocus::focusedItem(QQuickItem *anyItem) const
{
    QQuickWindow *window = anyItem ? anyItem->window() : nullptr;
    return window ? window->activeFocusItem() : nullptr;
}

void KeyboardFocus::restore(QQuickItem *item) const
{
    if (item && item->isVisible() && item->window())
        item->forceActiveFocus(Qt::OtherFocusReason);
}
