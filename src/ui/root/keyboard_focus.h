#pragma once

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;
class QQuickItem;

// Where keyboard users are (the singleton "KeyboardFocus"): whether the focus was last
// moved with the keyboard, so the views draw their focus ring only then (a pointer
// press hides it again), and the scrolling that keeps a control reached with Tab in
// sight.
class KeyboardFocus : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool visible READ visible NOTIFY visibleChanged)

public:
    explicit KeyboardFocus(QObject *parent = nullptr);
    static KeyboardFocus *create(QQmlEngine *engine, QJSEngine *);

    // True from a Tab or Backtab press until the next pointer press.
    bool visible() const { return _visible; }

    // Scrolls the nearest scrolling area holding `item` by the least amount that shows
    // it whole (with a small margin for the ring), within the area's bounds.
    Q_INVOKABLE void reveal(QQuickItem *item) const;

    // The item with the keyboard focus in the window of `anyItem` (null without one).
    Q_INVOKABLE QQuickItem *focusedItem(QQuickItem *anyItem) const;
    // Gives the keyboard focus back to `item` when it is still shown.
    Q_INVOKABLE void restore(QQuickItem *item) const;

Q_SIGNALS:
    void visibleChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setVisible(bool visible);

    bool _visible = false;
};
