/*
 * Drives the recurring checks from two timers: a repeating one that calls tick(), and a
 * single-shot one that asks the review policy once more after start(). Both paths first ask
 * worldEnded(), which compares the registry's generation with the one noted in start(), so a timer
 * that outlives a cleared registry stops instead of reaching for services.
 */
#include "logic/connection/periodic_checks.h"

#include "logic/account/user_controller.h"
#include "logic/base/service_registry.h"
#include "logic/base/timeouts.h"
#include "logic/connection/global.h"
#include "logic/connection/maintenance_notices.h"
#include "logic/connection/review_service.h"
#include "logic/connection/version_check.h"

#include <QPointer>

PeriodicChecks::PeriodicChecks(QObject *parent) : QObject(parent)
{
    // Very coarse timers keep only whole-second accuracy, which these checks can do with.
    _daemon.setTimerType(Qt::VeryCoarseTimer);
    connect(&_daemon, &QTimer::timeout, this, &PeriodicChecks::tick);
    _reviewAtStart.setSingleShot(true);
    connect(&_reviewAtStart, &QTimer::timeout, this, [this] {
        if (!worldEnded())
            reviewAtStart();
    });
}

void PeriodicChecks::start()
{
    // The running timer is itself the mark of having started, so a second call neither restarts
    // the period nor repeats the first checks.
    if (_daemon.isActive())
        return;
    _generation = ServiceRegistry::generation();
    _daemon.start(Timeouts::current().mainDaemonPeriod);
    _reviewAtStart.start(Timeouts::current().reviewAtStart);
    reviewAfterConnection();
    if (auto *global = ServiceRegistry::find<GlobalService>())
        global->refreshNodeDelays();
}

bool PeriodicChecks::worldEnded()
{
    if (ServiceRegistry::generation() == _generation)
        return false;
    _daemon.stop();
    _reviewAtStart.stop();
    return true;
}

void PeriodicChecks::tick()
{
    if (worldEnded())
        return;
    if (auto *global = ServiceRegistry::find<GlobalService>())
        global->refreshNodeDelays();
    reviewAfterConnection();
    ServiceRegistry::instance<VersionCheck>().checkVersion();
    checkMaintenance();
}

QCoro::Task<void> PeriodicChecks::checkMaintenance()
{
    // The object may be destroyed while the fetch is suspended, so the signal goes out through the
    // guarded pointer only.
    QPointer<PeriodicChecks> self(this);
    const QStringList texts = co_await MaintenanceNotices::fetch();
    if (self && !texts.isEmpty())
        Q_EMIT self->maintenanceNotices(texts);
}

bool PeriodicChecks::claimNewVersionNotice()
{
    // The claim is used up only when it succeeds: asking before a newer version is known returns
    // false and leaves it open for a later call.
    if (_newVersionNoticed || !ServiceRegistry::instance<VersionCheck>().hasNewVersion())
        return false;
    _newVersionNoticed = true;
    return true;
}

// The account record (the cached one, or fetched when none is held) makes the user
// one the review policy may ask.
QCoro::Task<void> PeriodicChecks::reviewAfterConnection()
{
    // This coroutine is static and touches no member, so it can finish even if the PeriodicChecks
    // object goes while it waits.
    if (auto *user = ServiceRegistry::find<UserController>())
        co_await user->getUserInfo();
    co_await ReviewService::checkAndRequestReview(true, ReviewTrigger::afterSuccessfulConnection);
}

QCoro::Task<void> PeriodicChecks::reviewAtStart() { co_await ReviewService::checkAndRequestReview(); }
