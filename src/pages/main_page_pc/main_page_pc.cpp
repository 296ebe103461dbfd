/*
 * Keeps the selected page index and passes tips events on as notice requests.
 */
#include "pages/main_page_pc/main_page_pc.h"

#include "model/event.h"
#include "service/global.h"
#include "utils/service_registry.h"

MainPagePC::MainPagePC(QObject *parent) : QObject(parent)
{
    if (GlobalService *global = ServiceRegistry::find<GlobalService>()) {
        global->eventBus.subscribe<TipsInfoEvent>(
            this, [this](const TipsInfoEvent &event) { Q_EMIT forcedOfflineNoticeRequested(event.tipText); });
    }
}

void MainPagePC::onDestinationSelected(int index)
{
    if (index == _currentIndex)
        return;
    // Sent before the index changes, so directly connected slots still read the old currentIndex.
    Q_EMIT popToFirstRequested();
    _currentIndex = index;
    Q_EMIT currentIndexChanged();
}
