#pragma once

#include <QAbstractListModel>
#include <QColor>
#include <QString>
#include <QVariantMap>

#include <vector>

// One row of the node screen, as the view shows it.
struct RegionRow {
    QString groupKey;    // "auto" or the region's source
    QString tag;         // the outbound the row selects
    QString displayName; // a translation key, or already translated for the header
    int delay = 0;
    QString delayTitle;
    int delayTone = 0;   // DelayDisplay::Tone
    QColor delayColor;   // the tone's fixed colour (the view takes the secondary one from the palette)
    int level = 0;       // lit signal bars
    bool selected = false;

    bool operator==(const RegionRow &) const = default;
    // The same as a map with the role names as keys (the header row's form).
    QVariantMap toMap() const;
};

// The region rows of the node screen, one role per field of RegionRow.
class RegionRows : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        GroupKey = Qt::UserRole + 1,
        Tag,
        DisplayName,
        Delay,
        DelayTitle,
        DelayTone,
        DelayColor,
        Level,
        Selected,
    };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const std::vector<RegionRow> &rows() const { return _rows; }
    // The row of `groupKey`, or null.
    const RegionRow *find(const QString &groupKey) const;
    // Replaces every row.
    void reset(std::vector<RegionRow> rows);

private:
    std::vector<RegionRow> _rows;
};
