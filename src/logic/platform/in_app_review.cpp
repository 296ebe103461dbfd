/*
 * Supplies the desktop's answer about a review prompt: one shared object that reports none
 * available and returns an error text if asked anyway.
 */
#include "logic/platform/in_app_review.h"

namespace {

class NoInAppReview : public InAppReview {
public:
    QCoro::Task<bool> isAvailable() override { co_return false; }
    QCoro::Task<std::optional<QString>> requestReview() override
    {
        co_return QStringLiteral("no in-app review on this platform");
    }
};

} // namespace

InAppReview *InAppReview::platformDefault()
{
    static NoInAppReview none; // holds no state of a run
    return &none;
}
