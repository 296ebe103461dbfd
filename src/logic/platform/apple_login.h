#pragma once

#include <QString>

#include <optional>
#include <qcoro/qcorotask.h>

// The platform's Sign in with Apple service, asked for an Apple ID credential with the
// scopes e-mail and full name. Linux and Windows have no such service: their
// implementation answers Unavailable at once.
class AppleLogin {
public:
    enum class Outcome {
        Signed,      // the credential is there
        Cancelled,   // the person closed the sign-in
        Unavailable, // no such service on this platform
        Failed,      // the service answered with an error
    };
    struct Credential {
        QString authorizationCode;
        std::optional<QString> email; // may be withheld
        QString givenName;
        QString familyName;
    };
    struct Result {
        Outcome outcome = Outcome::Unavailable;
        Credential credential; // only with Signed
        QString error;         // only with Failed, for the log
    };

    virtual ~AppleLogin() = default;
    virtual QCoro::Task<Result> login() = 0;

    // The one in use is platformFacility<AppleLogin>().
    static AppleLogin *platformDefault();
};
