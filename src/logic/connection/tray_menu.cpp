/*
 * Builds the tray menu as a list of items and carries out presses on them. The list is replaced
 * whole, on each proxyActiveChanged and after a press on Start, and rebuilt() then tells the tray
 * to draw it again. Presses are coroutines that catch standard exceptions from the core and log
 * them.
 */
#include "logic/connection/tray_menu.h"

#include "logic/core/core_service.h"
#include "logic/connection/global.h"
#include "logic/translation/all_translations.h"
#include "logic/base/logger.h"

#include <QPointer>

#include <stdexcept>

TrayMenu::TrayMenu(GlobalService *global, std::function<void()> showWindow, std::function<void()> endProgram,
                   QObject *parent)
    : QObject(parent), _global(global), _showWindow(std::move(showWindow)), _endProgram(std::move(endProgram))
{
    if (_global)
        connect(_global, &GlobalService::proxyActiveChanged, this, &TrayMenu::rebuild);
    // Assigned directly instead of through rebuild(), as nobody can be connected to rebuilt()
    // during construction.
    _items = build(_global && _global->proxyActive());
}

QList<TrayMenu::Item> TrayMenu::build(bool active)
{
    return {
        // While the proxy is active the state reads "Started", not "Starting".
        {Id::State, translate(active ? QStringLiteral("Started") : QStringLiteral("Stopped")), false},
        {Id::Separator, {}, false},
        {Id::Start, translate(QStringLiteral("Start")), true, true, active},
        {Id::Separator, {}, false},
        {Id::Open, translate(QStringLiteral("Open"))},
        {Id::Quit, translate(QStringLiteral("Quit"))},
    };
}

void TrayMenu::rebuild()
{
    _items = build(_global && _global->proxyActive());
    Q_EMIT rebuilt();
}

CoreService *TrayMenu::core() const { return _global ? _global->coreService() : nullptr; }

QCoro::Task<void> TrayMenu::press(Id id)
{
    // The menu may be destroyed while the core call is suspended; what follows the await checks
    // this pointer before using members.
    QPointer<TrayMenu> self(this);
    switch (id) {
    case Id::Start: {
        CoreService *service = core();
        // A missing service is thrown inside the try, so it is logged the same way as a failed
        // start or stop.
        try {
            if (!service)
                throw std::runtime_error("the core service is not there");
            if (_global->proxyActive()) {
                // Noted before the stop is awaited, so the note is in place before the core starts
                // going down.
                _global->noteUserStop();
                co_await service->stop();
            } else {
                co_await service->start();
            }
        } catch (const std::exception &e) {
            logger.error(QStringLiteral("tray: ") + QString::fromUtf8(e.what()));
        }
        // Needed after a failure too: proxyActive then has not changed and sends no signal, and
        // the rebuild sets the tick to the real state.
        if (self)
            rebuild();
        break;
    }
    case Id::Open:
        if (_showWindow)
            _showWindow();
        break;
    case Id::Quit: {
        if (CoreService *service = core()) {
            if (_global)
                _global->noteUserStop();
            // Stop and proxy clearing have separate try blocks, so a failed stop does not skip the
            // clearing.
            try {
                co_await service->stop();
            } catch (const std::exception &e) {
                logger.error(QStringLiteral("quit: stop: ") + QString::fromUtf8(e.what()));
            }
            try {
                co_await service->clearSystemProxy();
            } catch (const std::exception &e) {
                logger.error(QStringLiteral("quit: clearing the system proxy: ") + QString::fromUtf8(e.what()));
            }
        }
        if (self && _endProgram)
            _endProgram();
        break;
    }
    case Id::State:
    case Id::Separator:
        break;
    }
}
