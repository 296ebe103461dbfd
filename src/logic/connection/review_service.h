#pragma once

#include <QString>

#include <functional>
#include <qcoro/qcorotask.h>

class InAppReview;
class LinkOpener;

// The moment on whose behalf a review check runs.
enum class ReviewTrigger { general, afterSuccessfulConnection };

// "ReviewTrigger.general", "ReviewTrigger.afterSuccessfulConnection".
QString reviewTriggerText(ReviewTrigger trigger);

// When to ask for a store rating: only when every gate passes (available, not rated,
// used or vouched for, fewer than three requests, fewer than two failures, 30 days
// since the last request). All its state is in the preferences store.
class ReviewService {
public:
    // What the policy needs from outside: the platform's prompt and the clock
    // (milliseconds since the epoch). The registry holds the process's one set; tests
    // replace its members.
    struct Environment {
        std::function<qint64()> nowMs; // empty: the machine's clock
    };
    static Environment &environment();

    static constexpr int requestLimit = 3;
    static constexpr int failureLimit = 2;
    static constexpr int minimumIntervalDays = 30;

    static QCoro::Task<void> checkAndRequestReview(bool isQualifiedUser = false,
                                                   ReviewTrigger trigger = ReviewTrigger::general);
    static QCoro::Task<void> recordVpnStarted();

    static QCoro::Task<bool> _shouldRequestReview(bool isQualifiedUser);
    static QCoro::Task<bool> _isOptimalTiming(ReviewTrigger trigger);
    static QCoro::Task<bool> _hasUserBeenActiveRecently();
    static QCoro::Task<void> _requestReviewWithFeedback();
    static QCoro::Task<void> _handleRejection();
};

// The explicit path to a rating: the store's write-review page, without any policy.
class RateUtils {
public:
    // The registered LinkOpener opens the build setting's write-review link when it
    // can; otherwise (or without an opener) nothing happens.
    static QCoro::Task<void> jump();
};
