#include "app/window_setup.h"

#include "ui/effects/picture_provider.h"
#include "ui/effects/resource_picture.h"
#include "ui/root/text_input_accessible.h"

#include <QCursor>
#include <QFile>
#include <QIcon>
#include <QPixmap>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickView>
#include <QScreen>

#include <chrono>

namespace WindowSetup {

QRect centredIn(const QRect &available, const QSize &size)
{
    const QPoint topLeft(available.x() + (available.width() - size.width()) / 2,
                         available.y() + (available.height() - size.height()) / 2);
    return QRect(topLeft, size);
}

QScreen *screenAt(const QPoint &cursor)
{
    QScreen *screen = QGuiApplication::screenAt(cursor);
    return screen ? screen : QGuiApplication::primaryScreen();
}

static void applyShape(QQuickView *view)
{
    // Whatever the last run left (full screen, maximised, minimised), start plain.
    view->setWindowStates(Qt::WindowNoState);
    view->setMinimumSize(kWindowSize);
    view->setMaximumSize(kWindowSize);
    view->resize(kWindowSize);
    if (QScreen *screen = screenAt(QCursor::pos())) {
        view->setScreen(screen);
        view->setPosition(centredIn(screen->availableGeometry(), kWindowSize).topLeft());
    }
}

void prepareEngine(QQmlEngine *engine)
{
    engine->addImportPath(QStringLiteral("qrc:/"));
    engine->addImageProvider(QStringLiteral("picture"), new PictureProvider);
    TextInputAccessible::install();
}

QQuickView *createMainWindow(bool show)
{
    // The scene graph packs small pictures into one shared texture, allocated whole
    // (1024 × 1024 pixels, 4 MiB, by default) at the first picture. The window's icons,
    // flags and shadows fill a fraction of a quarter of that. Someone's own setting
    // stays.
    for (const char *name : {"QSG_ATLAS_WIDTH", "QSG_ATLAS_HEIGHT"}) {
        if (!qEnvironmentVariableIsSet(name))
            qputenv(name, "512");
    }
    auto *view = new QQuickView();
    prepareEngine(view->engine());
    // Own title strip instead of the system's; stays a normal top-level window so it
    // keeps its taskbar entry.
    view->setFlags(Qt::Window | Qt::FramelessWindowHint);
    view->setTitle(QStringLiteral("Orvane"));
    view->setIcon(QIcon(QPixmap::fromImage(readResourcePicture(QStringLiteral(":/assets/images/icon.png")))));
    QSurfaceFormat format = view->format();
    format.setAlphaBufferSize(8);
    view->setFormat(format);
    view->setColor(Qt::transparent);
    view->setResizeMode(QQuickView::SizeRootObjectToView);
    applyShape(view);
    if (show) {
        view->show();
        view->requestActivate();
    }
    return view;
}

void stampFirstFrame()
{
    const QString path = qEnvironmentVariable("ORVANE_FIRST_FRAME_STAMP");
    if (path.isEmpty())
        return;
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(QByteArray::number(qint64(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count())));
}

void bringToFront(QQuickView *view)
{
    if (view->windowStates() & Qt::WindowMinimized)
        view->setWindowStates(Qt::WindowNoState);
    view->show();
    view->raise();
    view->requestActivate();
}

} // namespace WindowSetup
