#pragma once

#include <QString>

#include <optional>
#include <qcoro/qcorotask.h>

// The platform's in-app review prompt. The desktop platforms have none: isAvailable
// answers no there, so the review policy stops at its first step.
class InAppReview {
public:
    virtual ~InAppReview() = default;
    virtual QCoro::Task<bool> isAvailable() = 0;
    // Shows the prompt; nullopt once the request has been handed over, else the error.
    virtual QCoro::Task<std::optional<QString>> requestReview() = 0;

    // The platform's (not available on Linux and Windows).
    static InAppReview *platformDefault();
};
