#pragma once

#include <QObject>
#include <QTimer>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <chrono>

class QQuickView;

// Owns the main window and lets go of it while nobody looks: once the window has been
// hidden (to the tray) for a while, the window, its QML scene, pages, images and
// graphics context are destroyed; a window minimised for a while keeps its native
// window (and taskbar entry) and lets go of its scene. The freed memory goes back to
// the system; if the window stays away longer, so do the pages of the libraries it
// used (a window opened again soon finds them still loaded). Everything the window
// showed lives in the services, which keep running; the next show() builds the
// window again from them.
class MainWindowHost : public QObject {
    Q_OBJECT
public:
    explicit MainWindowHost(QUrl source, QObject *parent = nullptr);
    ~MainWindowHost() override;

    // Builds the window (hidden) when there is none. False when its QML did not load;
    // the errors are in errors().
    bool load();
    QString errors() const { return _errors; }

    // Start-up is over without a window: a start in the tray builds nothing it does
    // not draw (no scene, no graphics stack); the first show() builds it.
    void startHidden();

    // Built again if released, then shown, raised and focused. Before start-up has
    // reached the window (load() or startHidden()) it only asks for it to show then.
    void show();
    void hide();
    // Built if need be, then shown minimised: a start in the tray on a desktop without one.
    void showMinimized();

    // Resumes once the window shown has put its first frame on screen, or after `limit`
    // (a desktop that never draws it); at once when no window is shown or its frame
    // is already there. Start-up waits on it, so that what follows cannot hold the
    // first frame up.
    QCoro::Task<void> firstFramePresented(std::chrono::milliseconds limit);

    // The window, or null while released (a minimised one stays, without its scene).
    QQuickView *window() const { return _window; }
    // Released and still away: the working set is trimmed when this runs out.
    bool trimDue() const { return _trimTimer.isActive(); }

Q_SIGNALS:
    // The window (or a minimised one's scene) was let go of.
    void released();
    // Away longer still: the working set was trimmed.
    void trimmed();
    // The window built last put its first frame on screen.
    void framePresented();

private:
    void watch(QQuickView *window);
    void watchFirstFrame(QQuickView *window);
    void release();
    void afterRelease();

    QUrl _source;
    QQuickView *_window = nullptr;
    QTimer _releaseTimer;
    QTimer _trimTimer;
    QString _errors;
    bool _sceneUnloaded = false;
    bool _startedUp = false; // start-up has reached the window
    bool _showWhenBuilt = false;
    QMetaObject::Connection _firstFrameWatch;
    bool _framePresented = false; // by the window built last
};
