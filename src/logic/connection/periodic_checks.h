#pragma once

#include <QObject>
#include <QStringList>
#include <QTimer>

#include <cstdint>

#include <qcoro/qcorotask.h>

// The run's periodic checks, kept while the window comes and goes: every
// mainDaemonPeriod the region delay tests, the review policy after a connection, the
// published version and the maintenance notices; at the start a delay test and the
// review policy at once, and the review policy again after reviewAtStart. Nothing is
// awaited, so a slow tick may overlap the next one. The registry's instance.
class PeriodicChecks : public QObject {
    Q_OBJECT
public:
    explicit PeriodicChecks(QObject *parent = nullptr);

    // Starts the checks; later calls change nothing.
    void start();
    bool started() const { return _daemon.isActive(); }

    // Asks the remote configuration for maintenance notices and tells the non-blank
    // ones (maintenanceNotices).
    QCoro::Task<void> checkMaintenance();

    // True once per run, the first time it is asked while a newer version is known:
    // the new-version notice opens once, however often the window is built.
    bool claimNewVersionNotice();

Q_SIGNALS:
    void maintenanceNotices(const QStringList &texts);

private:
    void tick();
    // The registry was cleared since start() (a new test world): stops for good.
    bool worldEnded();
    static QCoro::Task<void> reviewAfterConnection();
    static QCoro::Task<void> reviewAtStart();

    QTimer _daemon;
    QTimer _reviewAtStart;
    bool _newVersionNoticed = false;
    std::uint64_t _generation = 0;
};
