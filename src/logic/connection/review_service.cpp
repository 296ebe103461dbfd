/*
 * Decides whether to show the platform's rating prompt and records how each request ended.
 * checkAndRequestReview() passes through the gates in order, and the first that fails ends the
 * check without writing anything. A request that goes through updates the time and count that
 * later checks read, while a failed one goes to _handleRejection() and raises the failure count.
 * Since this state is in the preferences, the limits hold across runs.
 */
#include "logic/connection/review_service.h"

#include "build_settings.h"
#include "logic/prefs/pref_keys.h"
#include "logic/platform/platform_facility.h"
#include "logic/prefs/sp_util.h"
#include "logic/platform/in_app_review.h"
#include "logic/platform/link_opener.h"
#include "logic/base/logger.h"
#include "logic/base/service_registry.h"

#include <QDateTime>

namespace {

// 86,400,000 milliseconds, the divisor that turns a time difference into whole days.
constexpr qint64 dayMs = 24LL * 60 * 60 * 1000;

InAppReview *review()
{
    return platformFacility<InAppReview>();
}

qint64 nowMs()
{
    // The environment is read at each call, so a clock replaced between two checks takes effect at
    // the next one.
    const auto &clock = ReviewService::environment().nowMs;
    return clock ? clock() : QDateTime::currentMSecsSinceEpoch();
}

} // namespace

QString reviewTriggerText(ReviewTrigger trigger)
{
    switch (trigger) {
    case ReviewTrigger::general: return QStringLiteral("ReviewTrigger.general");
    case ReviewTrigger::afterSuccessfulConnection: return QStringLiteral("ReviewTrigger.afterSuccessfulConnection");
    }
    // Reached only by a value outside the enumerators; it keeps every path returning a text.
    return QStringLiteral("ReviewTrigger.general");
}

ReviewService::Environment &ReviewService::environment() { return ServiceRegistry::instance<Environment>(); }

QCoro::Task<void> ReviewService::checkAndRequestReview(bool isQualifiedUser, ReviewTrigger trigger)
{
    if (!co_await review()->isAvailable()) {
        logger.debug(QStringLiteral("当前设备不支持应用内评分"));
        co_return;
    }
    // Awaited before the first getData, which hands back its value without waiting.
    co_await SpUtil::getInstance();
    if (SpUtil::getData<bool>(PrefKeys::hasRated, false)) {
        logger.debug(QStringLiteral("用户已评分，跳过请求"));
        co_return;
    }
    if (!co_await _shouldRequestReview(isQualifiedUser))
        co_return;
    if (!co_await _isOptimalTiming(trigger))
        co_return;
    // Awaited in a statement of its own: the request writes the preferences, which
    // suspends, and g++ 12 mishandles a discarded co_await of a task that does.
    auto requesting = _requestReviewWithFeedback();
    co_await requesting;
}

QCoro::Task<void> ReviewService::recordVpnStarted()
{
    co_await SpUtil::getInstance();
    auto storingHasStartedVpn = SpUtil::setData(PrefKeys::hasStartedVpn, true);
    co_await storingHasStartedVpn;
}

QCoro::Task<bool> ReviewService::_shouldRequestReview(bool isQualifiedUser)
{
    // A caller that vouches for the user passes true and skips the stored flag. The check at start
    // passes the default false, so it goes on only if recordVpnStarted() has stored the flag.
    if (!isQualifiedUser && !SpUtil::getData<bool>(PrefKeys::hasStartedVpn, false))
        co_return false;
    // Counts requests that went through: with a limit of 3, stored counts of 0, 1 and 2 pass and 3
    // stops.
    if (SpUtil::getData<qint64>(PrefKeys::reviewCount, 0) >= requestLimit) {
        logger.debug(QStringLiteral("已达到年度请求次数限制"));
        co_return false;
    }
    if (SpUtil::getData<qint64>(PrefKeys::consecutiveRejections, 0) >= failureLimit) {
        logger.debug(QStringLiteral("用户连续拒绝次数过多，暂停请求"));
        co_return false;
    }
    // Read as a QVariant to tell "never requested" from a stored time; without a stored time the
    // interval gate is skipped. A request 29 days and 23 hours ago counts as 29 days and is
    // refused, one exactly 30 days ago passes. A stored time later than now gives zero or a
    // negative number and is refused too.
    const QVariant last = SpUtil::getDynamic(PrefKeys::lastReviewRequestTime);
    if (last.isValid()) {
        const qint64 days = (nowMs() - last.toLongLong()) / dayMs; // whole days, truncated
        if (days < minimumIntervalDays) {
            logger.debug(QStringLiteral("距离上次请求时间过短"));
            co_return false;
        }
    }
    co_return true;
}

QCoro::Task<bool> ReviewService::_isOptimalTiming(ReviewTrigger trigger)
{
    // A check after a successful connection is well timed by itself; the others ask
    // whether the person has been active lately, which they always have.
    if (trigger == ReviewTrigger::afterSuccessfulConnection)
        co_return true;
    co_return co_await _hasUserBeenActiveRecently();
}

QCoro::Task<bool> ReviewService::_hasUserBeenActiveRecently() { co_return true; }

QCoro::Task<void> ReviewService::_requestReviewWithFeedback()
{
    // An empty optional means the request went through; otherwise it holds the error text.
    std::optional<QString> error = co_await review()->requestReview();
    if (!error) {
        // Both values are written before either result is judged. If one write fails, the request
        // is handled like a failed prompt, although the prompt itself succeeded, and the failure
        // count goes up.
        const bool storedTime = co_await SpUtil::setData(PrefKeys::lastReviewRequestTime, nowMs());
        const qint64 count = SpUtil::getData<qint64>(PrefKeys::reviewCount, 0);
        const bool storedCount = co_await SpUtil::setData(PrefKeys::reviewCount, count + 1);
        if (storedTime && storedCount) {
            logger.debug(QStringLiteral("已请求应用内评分"));
            co_return;
        }
        error = QStringLiteral("the preferences store could not be written");
    }
    logger.debug(QStringLiteral("请求评分失败: ") + *error);
    auto rejecting = _handleRejection();
    co_await rejecting;
}

QCoro::Task<void> ReviewService::_handleRejection()
{
    // The first failure takes the count from 0 to 1, which still passes the gate; the second makes
    // it 2, which equals failureLimit and stops further requests.
    const qint64 rejections = SpUtil::getData<qint64>(PrefKeys::consecutiveRejections, 0);
    auto storingConsecutiveRejections = SpUtil::setData(PrefKeys::consecutiveRejections, rejections + 1);
    co_await storingConsecutiveRejections;
    auto storingLastRejectedTime = SpUtil::setData(PrefKeys::lastRejectedTime, nowMs());
    co_await storingLastRejectedTime;
}

QCoro::Task<void> RateUtils::jump()
{
    // Nothing here suspends, so the link has been handed to openLink before the caller gets the
    // task back.
    const QString link = QString::fromLatin1(BuildSettings::storeReviewUrl);
    openLink(link, QStringLiteral("the store's review page"));
    co_return;
}
