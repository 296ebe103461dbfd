/*
 * Holds the state of the one message overlay and signals each change to the views. Requests from
 * the event bus and direct calls both end in show(), which replaces the current message and sets
 * or stops the shared timer.
 */
#include "ui/root/toast.h"

#include "logic/model/event.h"
#include "logic/base/event_bus.h"
#include "logic/base/timeouts.h"

#include <QQmlEngine>

Toast::Toast()
{
    _timer.setSingleShot(true);
    connect(&_timer, &QTimer::timeout, this, &Toast::dismiss);
}

Toast *Toast::instance()
{
    // The window's one overlay: made with the first window, kept until the process ends.
    static Toast *toast = new Toast();
    return toast;
}

Toast *Toast::create(QQmlEngine *, QJSEngine *)
{
    // The static instance must outlast any engine, so QML is told not to take ownership and delete
    // it.
    QQmlEngine::setObjectOwnership(instance(), QQmlEngine::CppOwnership);
    return instance();
}

void Toast::configure()
{
    // Dark style: white indicator and text on black at 90 % opacity.
    _background = QColor::fromRgba(0xE6000000);
    _foreground = Qt::white;
    _indicatorSize = 45;
    _radius = 10;
    Q_EMIT styleChanged();
}

void Toast::follow(EventBus &bus)
{
    bus.subscribe<ToastRequest>(this, [this](const ToastRequest &request) {
        switch (request.kind) {
        case ToastRequest::Kind::Plain:
            showToast(request.text);
            break;
        case ToastRequest::Kind::Info:
            showInfo(request.text);
            break;
        case ToastRequest::Kind::Error:
            showError(request.text);
            break;
        case ToastRequest::Kind::Loading:
            showLoading(request.text);
            break;
        case ToastRequest::Kind::Dismiss:
            // Only a spinner is taken down by a request. If an error has already replaced it, a
            // late Dismiss leaves that message to its full time.
            if (_kind == Kind::Loading)
                dismiss();
            break;
        }
    });
}

void Toast::showLoading(const QString &text) { show(Kind::Loading, text, false); }
void Toast::showToast(const QString &text) { show(Kind::Plain, text, true); }
void Toast::showInfo(const QString &text) { show(Kind::Info, text, true); }
void Toast::showError(const QString &text) { show(Kind::Error, text, true); }

void Toast::dismiss()
{
    // Stopped first, so that an early dismissal leaves no timeout pending for a later message.
    _timer.stop();
    if (_kind == Kind::None)
        return;
    _kind = Kind::None;
    _text.clear();
    Q_EMIT changed();
}

void Toast::show(Kind kind, const QString &text, bool timed)
{
    // Kind and text share one signal, so both are set before it is emitted.
    _kind = kind;
    _text = text;
    // Starting a running timer restarts it, giving a new message its full time; a spinner stops
    // it, or the previous toast's timeout would remove the spinner.
    if (timed)
        _timer.start(Timeouts::current().toastDuration);
    else
        _timer.stop();
    Q_EMIT changed();
}
