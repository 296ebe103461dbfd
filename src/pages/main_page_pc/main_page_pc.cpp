#include "pages/main_page_pc/main_page_pc.h"

void MainPagePC::onDestinationSelected(int index)
{
    if (index == _currentIndex)
        return;
    Q_EMIT popToFirstRequested();
    _currentIndex = index;
    Q_EMIT currentIndexChanged();
}
