/*
 * Stores the page before signalling, so listeners read the new one.
 */
#include "logic/model/page_selection.h"

void PageSelection::setSelected(int page, bool force)
{
    const bool changed = page != _selected;
    _selected = page;
    if (changed)
        Q_EMIT switched();
    if (changed || force)
        Q_EMIT selectedChanged();
}
