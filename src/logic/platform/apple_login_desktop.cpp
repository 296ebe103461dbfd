#include "logic/platform/apple_login.h"

#include "logic/base/service_registry.h"

namespace {

// Neither Linux nor Windows offers Sign in with Apple to a desktop program.
class NoAppleLogin : public AppleLogin {
public:
    QCoro::Task<Result> login() override { co_return Result{Outcome::Unavailable, {}, {}}; }
};

} // namespace

AppleLogin *AppleLogin::platformDefault()
{
    static NoAppleLogin none; // holds no state of a run
    return &none;
}
