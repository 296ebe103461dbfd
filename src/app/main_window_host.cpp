#include "app/main_window_host.h"

#include "app/window_setup.h"
#include "logic/base/logger.h"
#include "logic/base/timeouts.h"
#include "logic/platform/memory_trim.h"

#include <qcoro/qcorotimer.h>
#include <QQmlEngine>
#include <QQuickView>

#include <utility>

MainWindowHost::MainWindowHost(QUrl source, QObject *parent) : QObject(parent), _source(std::move(source))
{
    _releaseTimer.setSingleShot(true);
    connect(&_releaseTimer, &QTimer::timeout, this, &MainWindowHost::release);
    _trimTimer.setSingleShot(true);
    connect(&_trimTimer, &QTimer::timeout, this, [this] {
        MemoryTrim::trimWorkingSet();
        Q_EMIT trimmed();
    });
}

MainWindowHost::~MainWindowHost() { delete _window; }

bool MainWindowHost::load()
{
    if (_window && !_sceneUnloaded)
        return true;
    _trimTimer.stop();
    QQuickView *window = _window ? _window : WindowSetup::createMainWindow(false);
    window->setSource(_source);
    if (window->status() == QQuickView::Error) {
        QStringList errors;
        for (const QQmlError &error : window->errors())
            errors << error.toString();
        _errors = errors.join(QLatin1Char('\n'));
        if (window != _window)
            delete window;
        return false;
    }
    _sceneUnloaded = false;
    _startedUp = true;
    if (window != _window) {
        _window = window;
        watch(window);
    }
    watchFirstFrame(window);
    if (std::exchange(_showWhenBuilt, false))
        WindowSetup::bringToFront(window);
    else if (!window->isVisible()) // built and not shown: let go of it in time too
        _releaseTimer.start(Timeouts::current().windowRelease);
    return true;
}

void MainWindowHost::watchFirstFrame(QQuickView *window)
{
    disconnect(std::exchange(_firstFrameWatch, {}));
    _framePresented = false;
    // Swapped on the render thread and noted on this one: a second swap can be queued
    // before the first is noted, so only the first of this window's counts.
    _firstFrameWatch = connect(window, &QQuickWindow::frameSwapped, this, [this, window] {
        if (!_firstFrameWatch || window != _window)
            return;
        disconnect(std::exchange(_firstFrameWatch, {}));
        _framePresented = true;
        WindowSetup::stampFirstFrame();
        Q_EMIT framePresented();
    });
}

QCoro::Task<void> MainWindowHost::firstFramePresented(std::chrono::milliseconds limit)
{
    if (!_window || !_window->isVisible() || _window->visibility() == QWindow::Minimized || _framePresented)
        co_return;
    // One timer of this wait's own ends it: at the limit, or brought forward by the
    // frame. A wait on the signal itself with a time limit could be resumed twice when
    // both come together, the second time after it is gone.
    QTimer over;
    over.setSingleShot(true);
    connect(this, &MainWindowHost::framePresented, &over, [&over] { over.start(0); });
    over.start(limit);
    co_await over;
}

void MainWindowHost::startHidden()
{
    _startedUp = true;
    if (std::exchange(_showWhenBuilt, false))
        show();
}

void MainWindowHost::show()
{
    if (!_window && !_startedUp) {
        // Asked (by a second start) before start-up reached the window: its services
        // are not there yet, so it shows once start-up is that far.
        _showWhenBuilt = true;
        return;
    }
    if (!load()) {
        logger.error(QStringLiteral("the window could not be built again: ") + _errors);
        return;
    }
    WindowSetup::bringToFront(_window);
}

void MainWindowHost::showMinimized()
{
    if (!load()) {
        logger.error(QStringLiteral("the window could not be built: ") + _errors);
        return;
    }
    _window->showMinimized();
}

void MainWindowHost::hide()
{
    if (_window)
        _window->hide();
}

void MainWindowHost::watch(QQuickView *window)
{
    connect(window, &QWindow::visibilityChanged, this, [this](QWindow::Visibility visibility) {
        const bool away = visibility == QWindow::Hidden || visibility == QWindow::Minimized;
        if (away) {
            _releaseTimer.start(Timeouts::current().windowRelease);
            return;
        }
        _releaseTimer.stop();
        if (_sceneUnloaded) // restored from the taskbar
            load();
    });
}

void MainWindowHost::release()
{
    if (!_window || _sceneUnloaded)
        return;
    if (_window->visibility() == QWindow::Minimized) {
        // The window stays, so its taskbar entry does: only its scene goes.
        logger.info(QStringLiteral("window minimised for a while: its scene is released"));
        _window->setSource(QUrl());
        _window->engine()->clearComponentCache();
        _window->releaseResources();
        _sceneUnloaded = true;
        afterRelease();
        return;
    }
    if (_window->isVisible())
        return;
    logger.info(QStringLiteral("window hidden for a while: it is released"));
    QQuickView *window = std::exchange(_window, nullptr);
    window->disconnect(this);
    // Destroyed from the event loop: the release may run inside one of its signals.
    connect(window, &QObject::destroyed, this, &MainWindowHost::afterRelease);
    window->deleteLater();
}

void MainWindowHost::afterRelease()
{
    MemoryTrim::returnFreedMemory();
    _trimTimer.start(Timeouts::current().workingSetTrim);
    Q_EMIT released();
}
