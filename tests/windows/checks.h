#pragma once

// Checks for the Windows test programs, which run under Wine without a test
// framework: every failed check prints where it is and what it saw, each case prints
// its verdict, and the exit code is non-zero when any check failed.
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace checks {

inline int &failedChecks()
{
    static int count = 0;
    return count;
}

inline bool report(bool ok, const std::string &what, const char *file, int line)
{
    if (!ok) {
        ++failedChecks();
        std::printf("    check failed at %s:%d: %s\n", file, line, what.c_str());
        std::fflush(stdout);
    }
    return ok;
}

inline std::string text(const std::string &s) { return '"' + s + '"'; }
inline std::string text(const char *s) { return text(std::string(s)); }
inline std::string text(const std::wstring &s)
{
    std::string narrow;
    for (wchar_t c : s)
        narrow += c < 128 ? static_cast<char>(c) : '?';
    return text(narrow);
}
inline std::string text(const wchar_t *s) { return text(std::wstring(s)); }
inline std::string text(bool b) { return b ? "true" : "false"; }
template <class T>
std::string text(const T &value)
{
    return std::to_string(value);
}

template <class T>
std::string text(const std::vector<T> &values)
{
    std::string all = "[";
    for (const T &value : values)
        all += (all.size() > 1 ? ", " : "") + text(value);
    return all + "]";
}

// Each side is evaluated once, so a call with effects is made once.
template <class Actual, class Expected>
bool checkEqual(const Actual &actual, const Expected &expected, const char *what, const char *file, int line)
{
    return report(actual == expected,
                  std::string(what) + ": got " + text(actual) + ", expected " + text(expected), file, line);
}

struct Case {
    std::string name;
    std::function<void()> body;
};

// Runs every case; 0 when all checks held, 1 otherwise.
inline int run(const char *suite, const std::vector<Case> &cases)
{
    int failedCases = 0;
    for (const Case &c : cases) {
        const int before = failedChecks();
        std::printf("%s: %s\n", suite, c.name.c_str());
        std::fflush(stdout);
        c.body();
        const bool ok = failedChecks() == before;
        failedCases += ok ? 0 : 1;
        std::printf("  %s\n", ok ? "ok" : "FAILED");
        std::fflush(stdout);
    }
    std::printf("%s: %d of %zu cases failed\n", suite, failedCases, cases.size());
    return failedCases == 0 ? 0 : 1;
}

} // namespace checks

#define CHECK(condition) checks::report(static_cast<bool>(condition), #condition, __FILE__, __LINE__)
#define CHECK_EQ(actual, expected)                                                                                 \
    checks::checkEqual((actual), (expected), #actual " == " #expected, __FILE__, __LINE__)
