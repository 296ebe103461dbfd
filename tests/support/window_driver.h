#pragma once

#include "quick_items.h"

#include "app/window_setup.h"
#include "logic/base/timeouts.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QQuickView>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include <memory>

// The real main window, shown and exposed; null, with the errors logged, when its QML
// does not load.
inline std::unique_ptr<QQuickView> openMainWindow()
{
    // A pushed page is in place at once: no suite looks at the slide, and at a
    // software renderer's pace it costs most of a second per page.
    Timeouts::current().pageTransition = std::chrono::milliseconds(1);
    auto view = std::make_unique<QQuickView>();
    WindowSetup::prepareEngine(view->engine());
    view->setSource(QUrl(QStringLiteral("qrc:/Orvane/root/MainWindow.qml")));
    if (view->status() != QQuickView::Ready) {
        qWarning() << view->errors();
        return nullptr;
    }
    view->show();
    if (!QTest::qWaitForWindowExposed(view.get()))
        return nullptr;
    return view;
}

// A person at the window: finds items by name, scrolls them into sight with the wheel,
// clicks them and types into them.
class WindowDriver {
public:
    explicit WindowDriver(QQuickWindow *window = nullptr) : _window(window) {}
    void setWindow(QQuickWindow *window) { _window = window; }

    QQuickItem *item(const char *name) const { return findItem(_window->contentItem(), QLatin1String(name)); }
    bool shown(const char *name) const
    {
        QQuickItem *found = item(name);
        return found && found->isVisible();
    }

    // Waits for the next frame: positioners lay out newly shown items only then, and
    // until they do, two items just made visible can lie on top of each other.
    bool settle()
    {
        QSignalSpy swapped(_window, &QQuickWindow::frameSwapped);
        _window->update();
        return swapped.wait(2000);
    }

    bool click(const char *name)
    {
        settle();
        QQuickItem *target = item(name);
        if (!target || !target->isVisible() || !reveal(target) || !holdsStill(scrollerOf(target)))
            return false;
        QTest::mouseClick(_window, Qt::LeftButton, {}, centreOf(target));
        return true;
    }

    // The view that scrolls `target`, if any.
    static QQuickItem *scrollerOf(QQuickItem *target)
    {
        QQuickItem *scroller = target->parentItem();
        while (scroller && !scroller->inherits("QQuickFlickable"))
            scroller = scroller->parentItem();
        return scroller;
    }

    // Waits until `scroller` (if any) rests: its position the same over a frame and not
    // moving. A view still moving takes a press as "stop" and gives its content none, and
    // a wheel step or a change of the content's height may set it moving only at its
    // next animation tick, on a loaded machine some frames later.
    bool holdsStill(QQuickItem *scroller)
    {
        if (!scroller)
            return true;
        return QTest::qWaitFor([&] {
            const QPointF before(scroller->property("contentX").toReal(), scroller->property("contentY").toReal());
            settle();
            const QPointF after(scroller->property("contentX").toReal(), scroller->property("contentY").toReal());
            return before == after && !scroller->property("moving").toBool();
        }, 3000);
    }

    // Scrolls the page with the mouse wheel until `target` is inside the window.
    bool reveal(QQuickItem *target)
    {
        QQuickItem *scroller = scrollerOf(target);
        for (int step = 0; step < 30; ++step) {
            const QRectF at = target->mapRectToScene(QRectF(0, 0, target->width(), target->height()));
            const QRectF area = scroller ? scroller->mapRectToScene(scroller->boundingRect())
                                         : QRectF(QPointF(0, 0), QSizeF(_window->size()));
            if (at.top() >= area.top() && at.bottom() <= area.bottom())
                return true;
            if (!scroller)
                return false;
            const QPoint over = area.center().toPoint();
            QWheelEvent wheel(over, _window->mapToGlobal(over), QPoint(),
                              QPoint(0, at.bottom() > area.bottom() ? -120 : 120), Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false);
            QGuiApplication::sendEvent(_window, &wheel);
            if (!holdsStill(scroller))
                return false;
        }
        return false;
    }

    // Clicks into a field, clears it with the keyboard and types `text`.
    bool type(const char *field, const QString &text)
    {
        if (!click(field))
            return false;
        QTest::keyClick(_window, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(_window, Qt::Key_Delete);
        for (const QChar c : text) {
            if (c.unicode() >= 0x20 && c.unicode() < 0x7f)
                QTest::keyClick(_window, c.toLatin1());
            else // what a keyboard layout of its own would type
                QTest::sendKeyEvent(QTest::Click, _window, Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
        return item(field)->property("text").toString() == text;
    }

    // Clicks into a field and pastes `text` (what cannot be typed: NUL, long texts).
    bool paste(const char *field, const QString &text)
    {
        if (!click(field))
            return false;
        QGuiApplication::clipboard()->setText(text);
        QTest::keyClick(_window, Qt::Key_V, Qt::ControlModifier);
        return !item(field)->property("text").toString().isEmpty() || text.isEmpty();
    }

    QString text(const char *name) const
    {
        QQuickItem *found = item(name);
        return found ? found->property("text").toString() : QString();
    }

private:
    QQuickWindow *_window;
};

// The real main window as every screen, journey and accessibility suite starts from it:
// opened as start-up opens it, a person at it (the driver's finding, clicking and
// typing), and what the suites read off it.
class MainWindowFixture : public WindowDriver {
public:
    // False, with the QML errors logged, when the window does not load or show.
    bool open()
    {
        view = openMainWindow();
        setWindow(view.get());
        return view != nullptr;
    }
    // Opened and holding the keyboard, as the window a person works in.
    bool openActive()
    {
        if (!open())
            return false;
        view->requestActivate();
        return QTest::qWaitForWindowActive(view.get());
    }
    void close()
    {
        setWindow(nullptr);
        view.reset();
    }

    // Dialogs and notices live in the window's overlay, under the root object.
    QObject *popup(const char *name) const { return view->rootObject()->findChild<QObject *>(QLatin1String(name)); }
    bool opened(const char *name) const
    {
        QObject *found = popup(name);
        return found && found->property("opened").toBool();
    }
    bool stackAtRest() const
    {
        QQuickItem *stack = item("pageStack");
        return stack && !stack->property("busy").toBool();
    }
    template <typename State> State *state() const { return view->rootObject()->findChild<State *>(); }

    void clickAt(QPoint at) { QTest::mouseClick(view.get(), Qt::LeftButton, {}, at); }
    QColor pixelAt(QPoint at) const { return QColor(view->grabWindow().pixel(at)); }
    void screenshot(const QString &name) { saveScreenshot(*view, name); }

    std::unique_ptr<QQuickView> view;
};
