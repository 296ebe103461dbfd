#pragma once

#include "logic/connection/node_switch.h"
#include "logic/model/delay_display.h"
#include "ui/pages/change_proxy/region_rows.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QRandomGenerator>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include <vector>

class GlobalService;
class ProxyNodeController;

// The node selection screen's state: the region rows, the header row of the automatic
// choice and the stored choice; a tap on a row runs a NodeSwitch. Created inside the
// screen's view (ChangeProxyPage.qml), so it starts when the view is complete and is
// disposed with it. The rows are RegionRow records: the regions as a list model, the
// header as a map of the same fields.
class ChangeProxyState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(bool loaded READ loaded NOTIFY loadedChanged)
    Q_PROPERTY(QString currentTag READ currentTag NOTIFY rowsChanged)
    Q_PROPERTY(RegionRows *regions READ regions CONSTANT)
    Q_PROPERTY(QVariantMap header READ header NOTIFY headerChanged)
    Q_PROPERTY(bool isOperationInProgress READ isOperationInProgress NOTIFY operationInProgressChanged)
    Q_PROPERTY(QColor signalColor READ signalColor CONSTANT)
    Q_PROPERTY(QColor unlitSignalColor READ unlitSignalColor CONSTANT)

public:
    explicit ChangeProxyState(QObject *parent = nullptr);
    ~ChangeProxyState() override;

    // Reads the catalogue (the one in memory, fetched only when there is none), adds
    // its new regions, rebuilds the rows and starts a delay test.
    QCoro::Task<void> loadData();

    // The refresh button: reloads without waiting and says so at once.
    Q_INVOKABLE void refresh();
    // A tap on the row of `groupKey`, with the figure it shows now.
    Q_INVOKABLE void choose(const QString &groupKey);

    bool loaded() const { return _loaded; }
    QString currentTag() const { return _currentTag; }
    RegionRows *regions() { return &_rows; }
    QVariantMap header() const { return _header; }
    bool isOperationInProgress() const;
    // The lit signal bars: green; the others: black at 20 % opacity.
    QColor signalColor() const;
    static QColor unlitSignalColor();

    // Replaces the generator of the figures shown for regions without a measured delay.
    void setRandomGenerator(const QRandomGenerator &generator) { _random = generator; }

    void classBegin() override {}
    void componentComplete() override;

Q_SIGNALS:
    void loadedChanged();
    void rowsChanged();
    void headerChanged();
    void operationInProgressChanged();
    // The view opens the login page.
    void loginRequested();

private:
    // Runs the switch; the rows show the new choice once it is stored.
    QCoro::Task<void> switchTo(QString displayName, QString tag, int delay);
    // The region rows, each with a fresh random figure where no delay is measured.
    void rebuild();
    void rebuildHeader();
    RegionRow row(const QString &groupKey, const QString &tag, const QString &displayName, int delay) const;

    QPointer<GlobalService> _global;
    QPointer<ProxyNodeController> _nodes;
    NodeSwitch _switch;
    QRandomGenerator _random;
    bool _loaded = false;
    QString _currentTag = DelayDisplay::autoTag;
    std::vector<DelayDisplay::Region> _regions;
    RegionRows _rows;
    RegionRow _headerRow;
    QVariantMap _header; // _headerRow as the view reads it
};
