// The store review policy's gates, with an injected clock and review prompt, and the
// explicit path to the store.
#include "log_recorder.h"
#include "test_support.h"

#include "logic/prefs/sp_util.h"
#include "logic/platform/in_app_review.h"
#include "logic/platform/link_opener.h"
#include "logic/connection/review_service.h"

#include <QTest>

namespace {

// Drives the review policy with a fake clock and a fake prompt, then reads its decisions from the
// prompt's request count, the stored preference keys and the debug log. Policy wires these
// together; a test moves `now`, calls check and inspects the outcome, so months pass without
// waiting. What one check stores decides the next, so the order of checks within a test matters.
// The last test leaves the policy aside and follows the explicit jump to the store link.
constexpr qint64 dayMs = 24LL * 60 * 60 * 1000;
constexpr qint64 start = 1'765'000'000'000; // a December 2025 afternoon

class FakeReview : public InAppReview {
public:
    bool available = true;
    // Consumed from the front, one per request; once the list is empty, requests succeed. An empty
    // optional means success, a text is the error.
    QList<bool> failures; // the answers of the next requests, true: fails
    int requests = 0;
    QCoro::Task<bool> isAvailable() override { co_return available; }
    QCoro::Task<std::optional<QString>> requestReview() override
    {
        ++requests;
        if (!failures.isEmpty() && failures.takeFirst())
            co_return QStringLiteral("the prompt was refused");
        co_return std::nullopt;
    }
};

class FakeOpener : public LinkOpener {
public:
    bool can = true;
    QStringList opened;
    bool canOpen(const QString &) const override { return can; }
    void open(const QString &url) override { opened << url; }
    bool openFolder(const QString &) override { return false; }
};

// The lambda set as the clock captures `this` and the registry holds the address of `review`, so a
// Policy has to stay where it was built.
struct Policy {
    FreshStore store;
    FakeReview review;
    qint64 now = start;
    LogRecorder log;

    Policy()
    {
        QCoro::waitFor(SpUtil::getInstance());
        ServiceRegistry::put<InAppReview>(&review);
        ReviewService::environment().nowMs = [this] { return now; };
        log.start();
    }
    void check(bool qualified = false) { QCoro::waitFor(ReviewService::checkAndRequestReview(qualified)); }
    // The default of -1 tells a key that was never written from a stored 0.
    qint64 number(const char *key) { return SpUtil::getData<qint64>(QString::fromLatin1(key), -1); }
    bool said(const QString &line) { return log.containsPrefix(QStringLiteral("debug: ") + line); }
};

} // namespace

class ReviewServiceTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void usageGateOpensAfterAStartedConnection();
    void vouchedForUserIsAskedWithoutUsage();
    void thirtyWholeDaysBetweenRequests();
    void threeRequestsAreTheLimit();
    void twoFailuresStopThePolicyForGood();
    void unavailablePromptWritesNothing();
    void ratedUserIsNotAsked();
    void jumpOpensTheLinkOnlyWhereItCan();
};

void ReviewServiceTest::usageGateOpensAfterAStartedConnection()
{
    Policy p;
    p.check();
    QCOMPARE(p.review.requests, 0);
    // A check stopped at the usage gate leaves the count unwritten, not set to 0.
    QCOMPARE(p.number("reviewCount"), -1);

    QCoro::waitFor(ReviewService::recordVpnStarted());
    p.check();
    QCOMPARE(p.review.requests, 1);
    QCOMPARE(p.number("reviewCount"), 1);
    QCOMPARE(p.number("lastReviewRequestTime"), start);
    QVERIFY(p.said(QStringLiteral("已请求应用内评分")));
}

void ReviewServiceTest::vouchedForUserIsAskedWithoutUsage()
{
    Policy p;
    QCoro::waitFor(ReviewService::checkAndRequestReview(true, ReviewTrigger::afterSuccessfulConnection));
    QCOMPARE(p.review.requests, 1);
    QCOMPARE(reviewTriggerText(ReviewTrigger::afterSuccessfulConnection),
             QStringLiteral("ReviewTrigger.afterSuccessfulConnection"));
}

void ReviewServiceTest::thirtyWholeDaysBetweenRequests()
{
    Policy p;
    p.check(true);
    QCOMPARE(p.review.requests, 1);

    // Elapsed time counts in whole days: 29 days and 23 hours count as 29, still below 30, while
    // exactly 30 days passes.
    p.now = start + 30 * dayMs - 60 * 60 * 1000; // 29 days and 23 hours
    p.check(true);
    QCOMPARE(p.review.requests, 1);
    QVERIFY(p.said(QStringLiteral("距离上次请求时间过短")));

    p.now = start + 30 * dayMs;
    p.check(true);
    // This also shows that the check refused an hour earlier did not restart the waiting period.
    QCOMPARE(p.review.requests, 2);
    QCOMPARE(p.number("lastReviewRequestTime"), start + 30 * dayMs);
}

void ReviewServiceTest::threeRequestsAreTheLimit()
{
    Policy p;
    for (int i = 0; i < 3; ++i) {
        // Days 0, 31 and 62 each clear the 30-day gap, so only the count can stop the fourth
        // check.
        p.now = start + i * 31 * dayMs;
        p.check(true);
    }
    QCOMPARE(p.number("reviewCount"), 3);
    // `dayMs` is 64-bit, which keeps this product, about 3.15e11 ms, from overflowing an int.
    p.now = start + 3650 * dayMs; // however much time passes
    p.check(true);
    QCOMPARE(p.review.requests, 3);
    QVERIFY(p.said(QStringLiteral("已达到年度请求次数限制")));
}

void ReviewServiceTest::twoFailuresStopThePolicyForGood()
{
    Policy p;
    // Day 0 fails, day 31 succeeds, day 62 fails. The success in between does not reset the
    // failure counter, so it reaches 2, and `reviewCount` is 1 because failed requests are not
    // counted there.
    p.review.failures = {true, false, true};
    for (int i = 0; i < 3; ++i) {
        p.now = start + i * 31 * dayMs;
        p.check(true);
    }
    QCOMPARE(p.review.requests, 3); // failed, succeeded, failed
    QCOMPARE(p.number("consecutiveRejections"), 2);
    QCOMPARE(p.number("lastRejectedTime"), start + 2 * 31 * dayMs);
    QCOMPARE(p.number("reviewCount"), 1);
    QVERIFY(p.said(QStringLiteral("请求评分失败: the prompt was refused")));

    // Day 400 is 338 days after the last failure, so the 30-day gap is long over and the failure
    // counter alone refuses.
    p.now = start + 400 * dayMs;
    p.check(true);
    QCOMPARE(p.review.requests, 3);
    QVERIFY(p.said(QStringLiteral("用户连续拒绝次数过多，暂停请求")));
}

void ReviewServiceTest::unavailablePromptWritesNothing()
{
    Policy p;
    p.review.available = false;
    // Both ways past the usage gate are open here, which leaves the missing prompt as the only
    // reason to refuse.
    QCoro::waitFor(ReviewService::recordVpnStarted());
    p.check(true);
    QCOMPARE(p.review.requests, 0);
    QVERIFY(p.said(QStringLiteral("当前设备不支持应用内评分")));
    for (const char *key : {"reviewCount", "lastReviewRequestTime", "consecutiveRejections", "lastRejectedTime"})
        QVERIFY2(!SpUtil::getDynamic(QString::fromLatin1(key)).isValid(), key);

    // The desktop platforms have no prompt at all.
    ServiceRegistry::put<InAppReview>(nullptr);
    // A null registration has to be handled like a prompt that reports itself unavailable: no
    // crash and still no count.
    p.check(true);
    QVERIFY(!SpUtil::getDynamic(QStringLiteral("reviewCount")).isValid());
}

void ReviewServiceTest::ratedUserIsNotAsked()
{
    Policy p;
    // The write is verified first, since a lost flag would make the check below ask for a review.
    QVERIFY(QCoro::waitFor(SpUtil::setData(QStringLiteral("hasRated"), true)));
    p.check(true);
    QCOMPARE(p.review.requests, 0);
    QVERIFY(p.said(QStringLiteral("用户已评分，跳过请求")));
}

void ReviewServiceTest::jumpOpensTheLinkOnlyWhereItCan()
{
    TestWorld world;
    QCoro::waitFor(RateUtils::jump()); // no opener registered: nothing, no failure
    FakeOpener opener;
    ServiceRegistry::put<LinkOpener>(&opener);
    opener.can = false;
    QCoro::waitFor(RateUtils::jump());
    // `canOpen` is consulted before `open`; the fake would record a link even while `can` is
    // false.
    QVERIFY(opener.opened.isEmpty());
    opener.can = true;
    QCoro::waitFor(RateUtils::jump());
    QCOMPARE(opener.opened.size(), 1);
    QVERIFY(opener.opened[0].contains(QLatin1String("review")));
}

QTEST_GUILESS_MAIN(ReviewServiceTest)
#include "test_review_service.moc"
