/*
 * Exposes the rows to the view through model roles, and a single row as a map. Both forms share
 * one table of role names and one field lookup, so a delegate finds the same keys in either. A new
 * field needs an entry in both.
 */
#include "ui/pages/change_proxy/region_rows.h"

namespace {

QVariant field(const RegionRow &row, int role)
{
    switch (role) {
    case RegionRows::GroupKey: return row.groupKey;
    case RegionRows::Tag: return row.tag;
    case RegionRows::DisplayName: return row.displayName;
    case RegionRows::Delay: return row.delay;
    case RegionRows::DelayTitle: return row.delayTitle;
    case RegionRows::DelayTone: return row.delayTone;
    case RegionRows::DelayColor: return row.delayColor;
    case RegionRows::Level: return row.level;
    case RegionRows::Selected: return row.selected;
    default: return {};
    }
}

// Built once and returned by reference. toMap relies on that: its begin and end iterators come
// from separate calls and must belong to the same hash.
const QHash<int, QByteArray> &names()
{
    static const QHash<int, QByteArray> roles = {
        {RegionRows::GroupKey, "groupKey"},   {RegionRows::Tag, "tag"},
        {RegionRows::DisplayName, "displayName"}, {RegionRows::Delay, "delay"},
        {RegionRows::DelayTitle, "delayTitle"}, {RegionRows::DelayTone, "delayTone"},
        {RegionRows::DelayColor, "delayColor"}, {RegionRows::Level, "level"},
        {RegionRows::Selected, "selected"},
    };
    return roles;
}

} // namespace

QVariantMap RegionRow::toMap() const
{
    QVariantMap map;
    for (auto it = names().cbegin(); it != names().cend(); ++it)
        map.insert(QString::fromLatin1(it.value()), field(*this, it.key()));
    return map;
}

int RegionRows::rowCount(const QModelIndex &parent) const
{
    // A valid parent is a row, and rows in a flat list have no children.
    return parent.isValid() ? 0 : int(_rows.size());
}

QVariant RegionRows::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= int(_rows.size()))
        return {};
    return field(_rows[size_t(index.row())], role);
}

QHash<int, QByteArray> RegionRows::roleNames() const { return names(); }

// The first match wins. The pointer refers into _rows and is valid only until the next reset.
const RegionRow *RegionRows::find(const QString &groupKey) const
{
    for (const RegionRow &row : _rows) {
        if (row.groupKey == groupKey)
            return &row;
    }
    return nullptr;
}

void RegionRows::reset(std::vector<RegionRow> rows)
{
    // The swap must stay between these two calls, so that attached views discard their old indexes
    // and read the new rows.
    beginResetModel();
    _rows = std::move(rows);
    endResetModel();
}
