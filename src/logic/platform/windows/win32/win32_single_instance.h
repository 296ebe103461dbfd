#pragma once

#include <functional>
#include <memory>
#include <string>

namespace win32 {

// One copy of the program per name in the user's session. The first copy holds a
// named mutex for as long as its guard lives and hears, through a named event, each
// time a later copy starts; a later copy sets that event and holds nothing. The system
// releases both objects when the process ends, so a crash never blocks the next start.
class SingleInstanceGuard {
public:
    // `name` identifies the application and its user.
    explicit SingleInstanceGuard(const std::wstring &name);
    ~SingleInstanceGuard();
    SingleInstanceGuard(const SingleInstanceGuard &) = delete;
    SingleInstanceGuard &operator=(const SingleInstanceGuard &) = delete;

    // True when this process is the first copy: from then on `onActivation` runs, on a
    // thread of the guard's own, each time a later copy starts, until the guard is
    // destroyed. A later copy asks the first to come forward and gets false. When the
    // system cannot tell, true: better to run than to refuse. Asked again, the first
    // answer.
    bool claim(std::function<void()> onActivation);

    // The kernel object names for `name` in the session's namespace. A backslash, which
    // such names cannot hold past the namespace, becomes "_".
    static std::wstring mutexName(const std::wstring &name);
    static std::wstring activationName(const std::wstring &name);

private:
    struct State;
    std::unique_ptr<State> _state;
};

} // namespace win32
