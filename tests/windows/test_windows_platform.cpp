// The Win32 side of the client's Windows facilities, run under Wine: clearing the
// per-user proxy, the single-instance guard with its activation, the dark-mode
// setting and the user's name. Each case sets up the registry values or the kernel
// objects it needs in the prefix the test runs in, and removes them afterwards.
#include "checks.h"

#include "logic/platform/windows/win32/win32_autostart.h"
#include "logic/platform/windows/win32/win32_dark_mode.h"
#include "logic/platform/windows/win32/win32_single_instance.h"
#include "logic/platform/windows/win32/win32_system_proxy.h"
#include "logic/platform/windows/win32/win32_user_identity.h"

#include "logic/platform/windows/win32/windows_api.h"
#include <wininet.h>

#include <cwchar>
#include <optional>
#include <string>
#include <vector>

namespace {

// ---- registry ----

constexpr wchar_t internetSettings[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
constexpr wchar_t personalize[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";

// RegSetKeyValueW creates the key if it is missing, so the cases also work in a fresh prefix.
void setDword(const wchar_t *key, const wchar_t *name, DWORD value)
{
    CHECK_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, key, name, REG_DWORD, &value, sizeof(value)), ERROR_SUCCESS);
}

void setText(const wchar_t *key, const wchar_t *name, const std::wstring &value)
{
    const DWORD bytes = static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t));
    CHECK_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, key, name, REG_SZ, value.c_str(), bytes), ERROR_SUCCESS);
}

// A value that is not there counts as removed, so the cases can use this both to prepare and to
// tidy up.
void removeValue(const wchar_t *key, const wchar_t *name)
{
    const LSTATUS rc = RegDeleteKeyValueW(HKEY_CURRENT_USER, key, name);
    CHECK(rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND);
}

// The type filter makes RegGetValueW refuse a value of another type, so nullopt means absent or
// not a number.
std::optional<DWORD> readDword(const wchar_t *key, const wchar_t *name)
{
    DWORD value = 0;
    DWORD size = sizeof(value);
    if (RegGetValueW(HKEY_CURRENT_USER, key, name, RRF_RT_REG_DWORD, nullptr, &value, &size) != ERROR_SUCCESS)
        return std::nullopt;
    return value;
}

std::optional<std::wstring> readText(const wchar_t *key, const wchar_t *name)
{
    // The size passed is in bytes, 2048 for these 1024 characters. A longer text fails the call
    // and reads as nullopt; RegGetValueW sees to the closing zero of what it does return.
    wchar_t value[1024];
    DWORD size = sizeof(value);
    if (RegGetValueW(HKEY_CURRENT_USER, key, name, RRF_RT_REG_SZ, nullptr, value, &size) != ERROR_SUCCESS)
        return std::nullopt;
    return std::wstring(value);
}

// ---- the default connection's WinINet settings ----

struct ConnectionProxy {
    DWORD flags = 0;
    std::wstring server;
    std::wstring script;
};

// WinINet allocates the texts it returns and leaves the caller to free them with GlobalFree, so
// the text is copied first and then released. A null pointer, for an option that is not set,
// becomes an empty text.
std::wstring takeText(wchar_t *value)
{
    std::wstring text = value ? value : L"";
    if (value)
        GlobalFree(value);
    return text;
}

// Asks for the flags, the proxy server and the script address in one query. The array is zeroed,
// so an option that is not filled in stays a null pointer for takeText(), and the results are read
// back by the same indexes.
std::optional<ConnectionProxy> readConnection()
{
    INTERNET_PER_CONN_OPTIONW options[3]{};
    options[0].dwOption = INTERNET_PER_CONN_FLAGS;
    options[1].dwOption = INTERNET_PER_CONN_PROXY_SERVER;
    options[2].dwOption = INTERNET_PER_CONN_AUTOCONFIG_URL;
    // pszConnection stays null, which selects the default (LAN) connection rather than a named
    // dial-up one.
    INTERNET_PER_CONN_OPTION_LISTW list{};
    list.dwSize = sizeof(list);
    list.dwOptionCount = 3;
    list.pOptions = options;
    DWORD size = sizeof(list);
    if (!InternetQueryOptionW(nullptr, INTERNET_OPTION_PER_CONNECTION_OPTION, &list, &size))
        return std::nullopt;
    ConnectionProxy proxy;
    proxy.flags = options[0].Value.dwValue;
    proxy.server = takeText(options[1].Value.pszValue);
    proxy.script = takeText(options[2].Value.pszValue);
    return proxy;
}

// Sets all three options in one call, so an empty text clears what was stored before. The copies
// exist because pszValue is not const; they live until the call has returned.
bool writeConnection(DWORD flags, const std::wstring &server, const std::wstring &script)
{
    std::wstring serverCopy = server, scriptCopy = script;
    INTERNET_PER_CONN_OPTIONW options[3]{};
    options[0].dwOption = INTERNET_PER_CONN_FLAGS;
    options[0].Value.dwValue = flags;
    options[1].dwOption = INTERNET_PER_CONN_PROXY_SERVER;
    options[1].Value.pszValue = serverCopy.data();
    options[2].dwOption = INTERNET_PER_CONN_AUTOCONFIG_URL;
    options[2].Value.pszValue = scriptCopy.data();
    INTERNET_PER_CONN_OPTION_LISTW list{};
    list.dwSize = sizeof(list);
    list.dwOptionCount = 3;
    list.pOptions = options;
    return InternetSetOptionW(nullptr, INTERNET_OPTION_PER_CONNECTION_OPTION, &list, sizeof(list));
}

// The registry values go last, because writing the connection settings may itself store values
// under that key. Running this before and after a case keeps one row's proxy out of the next.
void resetProxySettings()
{
    CHECK(writeConnection(PROXY_TYPE_DIRECT, L"", L""));
    for (const wchar_t *name : {L"ProxyEnable", L"ProxyServer", L"AutoConfigURL"})
        removeValue(internetSettings, name);
}

// ---- cases ----

constexpr wchar_t proxyAddress[] = L"127.0.0.1:7890";
constexpr wchar_t scriptAddress[] = L"http://wpad.test/proxy.pac";

struct ProxyRow {
    const char *name;
    bool registryProxy;     // ProxyEnable=1 and ProxyServer written straight to the registry
    DWORD connectionFlags;  // set through InternetSetOptionW, 0 for none
    bool script;            // AutoConfigURL set as well
};

// Wine takes no global INTERNET_OPTION_REFRESH (it wants a handle) and keeps no
// automatic settings per connection; what it does not keep cannot be checked here.
bool underWine() { return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr; }

// rfind with position 0 matches at the beginning only, so further text after the code does not
// matter. Outside Wine no problem is excused.
bool expectedProblem(const std::string &problem)
{
    return underWine() && problem.rfind("refreshing the settings failed (error 12018)", 0) == 0;
}

// Sets up the row's proxy, takes a picture of the connection, clears, and compares with that
// picture. The manual proxy must be gone from both the registry and the connection, while the
// automatic settings stay as they were.
void clearsManualProxyKeepingAutomatic(const ProxyRow &row)
{
    resetProxySettings();
    if (row.registryProxy) {
        setDword(internetSettings, L"ProxyEnable", 1);
        setText(internetSettings, L"ProxyServer", proxyAddress);
    }
    // With flags 0 the connection keeps the direct setting from the reset, so the registry alone
    // carries the proxy in the first row.
    if (row.connectionFlags != 0)
        CHECK(writeConnection(row.connectionFlags, proxyAddress, row.script ? scriptAddress : L""));
    if (row.script)
        setText(internetSettings, L"AutoConfigURL", scriptAddress);
    // The later comparison uses what was really stored, not what the row asked for, because Wine
    // does not keep the automatic settings.
    const auto before = readConnection();
    CHECK(before.has_value());
    if (!before)
        return;
    // The set-up took: otherwise the rest proves nothing.
    const bool manualProxy = row.registryProxy || (row.connectionFlags & PROXY_TYPE_PROXY);
    // A proxy written only to the registry must also show up in the connection's flags, so both
    // ways of setting it are expected to read the same here.
    CHECK_EQ(bool(before->flags & PROXY_TYPE_PROXY), manualProxy);

    for (const std::string &problem : win32::clearUserProxy()) {
        if (!expectedProblem(problem))
            checks::report(false, "clearing reported: " + problem, __FILE__, __LINE__);
    }

    // 99 stands in for an absent value, so ProxyEnable has to exist and be 0; a value that was
    // merely deleted fails.
    CHECK_EQ(readDword(internetSettings, L"ProxyEnable").value_or(99), DWORD(0));
    CHECK(!readText(internetSettings, L"ProxyServer"));
    if (row.script)
        CHECK_EQ(readText(internetSettings, L"AutoConfigURL").value_or(L"(absent)"), std::wstring(scriptAddress));
    const auto after = readConnection();
    CHECK(after.has_value());
    if (after) {
        CHECK_EQ(after->flags & PROXY_TYPE_PROXY, DWORD(0));
        CHECK_EQ(after->server, std::wstring());
        // Whatever automatic settings the connection held, it still holds.
        const DWORD automatic = PROXY_TYPE_AUTO_DETECT | PROXY_TYPE_AUTO_PROXY_URL;
        // Only the two automatic bits are compared. Where all four flags were kept, 15 before and
        // 13 after both give 12 under the mask.
        CHECK_EQ(after->flags & automatic, before->flags & automatic);
        CHECK_EQ(after->script, before->script);
    }
    resetProxySettings();
}

// The rule is to drop the manual flag, set the direct one and leave the others: manual with
// auto-detection, 2 | 8, becomes 1 | 8. Flags without any bit also become direct.
void manualProxyFlagGoesOthersStay()
{
    struct Row {
        DWORD before;
        DWORD after;
    };
    const Row rows[] = {
        {PROXY_TYPE_PROXY, PROXY_TYPE_DIRECT},
        {PROXY_TYPE_DIRECT | PROXY_TYPE_PROXY, PROXY_TYPE_DIRECT},
        {PROXY_TYPE_PROXY | PROXY_TYPE_AUTO_DETECT, PROXY_TYPE_DIRECT | PROXY_TYPE_AUTO_DETECT},
        {PROXY_TYPE_DIRECT | PROXY_TYPE_PROXY | PROXY_TYPE_AUTO_PROXY_URL | PROXY_TYPE_AUTO_DETECT,
         PROXY_TYPE_DIRECT | PROXY_TYPE_AUTO_PROXY_URL | PROXY_TYPE_AUTO_DETECT},
        {PROXY_TYPE_DIRECT | PROXY_TYPE_AUTO_PROXY_URL, PROXY_TYPE_DIRECT | PROXY_TYPE_AUTO_PROXY_URL},
        {0, PROXY_TYPE_DIRECT},
    };
    for (const Row &row : rows)
        CHECK_EQ(win32::withoutManualProxy(row.before), static_cast<unsigned long>(row.after));
}

// number is written as a DWORD for Number and as decimal digits for Text; for Absent nothing is
// written and it is ignored.
struct DarkRow {
    const char *name;
    enum { Absent, Number, Text } kind;
    DWORD number;
    bool dark;
};

// Removes the value first, so that the Absent row really finds none. The Text row stores "0",
// which would be dark as a number, and so shows that the value's type counts.
void readsAppsTheme(const DarkRow &row)
{
    removeValue(personalize, L"AppsUseLightTheme");
    if (row.kind == DarkRow::Number)
        setDword(personalize, L"AppsUseLightTheme", row.number);
    else if (row.kind == DarkRow::Text)
        setText(personalize, L"AppsUseLightTheme", std::to_wstring(row.number));
    CHECK_EQ(win32::appsUseDarkTheme(), row.dark);
    removeValue(personalize, L"AppsUseLightTheme");
}

// Signalled by the first copy's activation call-back.
struct Activation {
    // An auto-reset event that starts unsignalled: a wait that succeeds also consumes the signal,
    // so each heard() needs an activation of its own.
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    ~Activation() { CloseHandle(event); }
    // The call-back holds the handle itself and not this object, but the handle is closed by the
    // destructor. An Activation therefore has to be declared before the guard that uses it, so
    // that it is destroyed after it.
    std::function<void()> callback() const
    {
        return [e = event] { SetEvent(e); };
    }
    // With 0 this only looks and does not wait, which is how a case checks that nothing has been
    // signalled yet.
    bool heard(DWORD withinMs) const { return WaitForSingleObject(event, withinMs) == WAIT_OBJECT_0; }
};

// An upper limit, not a delay: the wait ends as soon as the event is set.
constexpr DWORD activationLimitMs = 10000;

// The process id keeps runs at the same time from meeting on one name: process 42 with "child"
// gives orvane-checks-42-child. A child process has another id, so it must be given the finished
// name.
std::wstring uniqueName(const wchar_t *what)
{
    return L"orvane-checks-" + std::to_wstring(GetCurrentProcessId()) + L"-" + what;
}

// This program again, claiming `name`: 0 when it was first, 1 when refused.
std::optional<DWORD> claimInChildProcess(const std::wstring &name)
{
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    // Both parts are quoted because the path may contain spaces. CreateProcessW may write to its
    // command line, so it gets the string's own buffer and not a literal.
    std::wstring command = L"\"" + std::wstring(self) + L"\" --claim \"" + name + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(self, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return std::nullopt;
    std::optional<DWORD> result;
    DWORD code = 0;
    // If the child does not end within 60 seconds the result stays empty, which the caller can
    // tell from both exit codes.
    if (WaitForSingleObject(process.hProcess, 60000) == WAIT_OBJECT_0 && GetExitCodeProcess(process.hProcess, &code))
        result = code;
    // The process and thread handles belong to the caller of CreateProcessW and are closed whether
    // or not the wait succeeded.
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return result;
}

struct InstanceRow {
    const char *name;
    const wchar_t *baseName;
    bool secondInChildProcess;
};

void secondCopyIsRefusedAndWakesTheFirst(const InstanceRow &row)
{
    const std::wstring name = uniqueName(row.baseName);
    Activation activation;
    {
        // The inner braces end this guard's life before the last check, which needs the name to be
        // free again.
        win32::SingleInstanceGuard first(name);
        CHECK(first.claim(activation.callback()));
        // Claiming the name as the first copy must not trigger the first copy's own call-back.
        CHECK(!activation.heard(0));
        if (row.secondInChildProcess) {
            // 99 marks a child that did not start or did not finish, so only a real refusal
            // passes.
            CHECK_EQ(claimInChildProcess(name).value_or(99), DWORD(1));
        } else {
            win32::SingleInstanceGuard second(name);
            CHECK(!second.claim(nullptr));
            CHECK(!second.claim(nullptr)); // asked again, the same answer
        }
        // The event holds a single signal however often it is set, so the two refused claims above
        // need to be heard only once.
        CHECK(activation.heard(activationLimitMs));
        CHECK(first.claim(nullptr)); // the first stays first
    }
    // Gone with its guard: the next copy is first again.
    win32::SingleInstanceGuard next(name);
    CHECK(next.claim(nullptr));
}

// The first guard stays alive over three rounds and each round uses up its signal, so the case
// fails if the first copy listens only once.
void eachLaterCopyWakesTheFirstAgain()
{
    const std::wstring name = uniqueName(L"again");
    Activation activation;
    win32::SingleInstanceGuard first(name);
    CHECK(first.claim(activation.callback()));
    for (int copy = 0; copy < 3; ++copy) {
        win32::SingleInstanceGuard later(name);
        CHECK(!later.claim(nullptr));
        CHECK(activation.heard(activationLimitMs));
    }
}

void objectNamesStayInTheSession()
{
    // Windows allows a backslash in a kernel object's name only behind the namespace prefix, so
    // the one between domain and user has to become an underscore. "Local\" keeps the object
    // within the session.
    CHECK_EQ(win32::SingleInstanceGuard::mutexName(L"orvane-CORP\\ann"), std::wstring(L"Local\\orvane-CORP_ann"));
    CHECK_EQ(win32::SingleInstanceGuard::activationName(L"orvane-ann"), std::wstring(L"Local\\orvane-ann-activate"));
    const std::wstring longName = win32::SingleInstanceGuard::mutexName(std::wstring(5000, L'x'));
    // Object names are limited to MAX_PATH characters, so a very long base name has to be
    // shortened.
    CHECK(longName.size() < MAX_PATH);
}

void userNameIsTheAccountName()
{
    const std::wstring name = win32::currentUserName();
    CHECK(!name.empty());
    // No backslash means that the name comes without a domain in front.
    CHECK_EQ(name.find(L'\\'), std::wstring::npos);
    wchar_t environment[512];
    const DWORD length = GetEnvironmentVariableW(L"USERNAME", environment, 512);
    // The call returns the length without the closing zero, 0 if the variable is not set, or the
    // size needed if the buffer is too small. Only 1 to 511 therefore means that the buffer holds
    // the name.
    if (length > 0 && length < 512)
        CHECK_EQ(name, std::wstring(environment, length));
}

// ---- starting with the session ----

constexpr wchar_t runKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// The Run value appears with the switch, holds the quoted program and "--tray", is
// replaced on a second switch-on, and goes with the switch; other programs' values stay.
void runValueFollowsTheSwitch()
{
    removeValue(runKey, L"Orvane");
    // A neighbour under the same key, read again at the end to show that switching on and off
    // touches only the named value.
    setText(runKey, L"Other", L"C:\\other.exe");
    CHECK(!win32::autostart::command(L"Orvane"));
    const std::wstring line = win32::autostart::trayCommandLine(L"C:\\Program Files\\Orvane\\orvane.exe");
    // The quotes keep the path with its space together as one program name, and the option stands
    // outside them.
    CHECK_EQ(line, std::wstring(L"\"C:\\Program Files\\Orvane\\orvane.exe\" --tray"));
    CHECK(win32::autostart::add(L"Orvane", line));
    // Read both directly and through command(), so that a mistake shared by add() and command()
    // cannot hide.
    CHECK_EQ(readText(runKey, L"Orvane").value_or(L""), line);
    CHECK_EQ(win32::autostart::command(L"Orvane").value_or(L""), line);
    CHECK(win32::autostart::add(L"Orvane", L"\"D:\\orvane.exe\" --tray"));
    CHECK_EQ(win32::autostart::command(L"Orvane").value_or(L""), std::wstring(L"\"D:\\orvane.exe\" --tray"));
    CHECK(win32::autostart::remove(L"Orvane"));
    CHECK(!readText(runKey, L"Orvane"));
    CHECK(win32::autostart::remove(L"Orvane")); // already gone: still done
    CHECK_EQ(readText(runKey, L"Other").value_or(L""), std::wstring(L"C:\\other.exe"));
    removeValue(runKey, L"Other");
}

// The child's side of claimInChildProcess(). The result becomes the exit code, and the guard is
// released on return, so a child that was first does not keep the name.
int claimAndReport(const std::wstring &name)
{
    win32::SingleInstanceGuard guard(name);
    return guard.claim(nullptr) ? 0 : 1;
}

} // namespace

int wmain(int argc, wchar_t **argv)
{
    // Has to come before the check for Wine, because the child is started without
    // --change-my-settings. It only claims a name and changes no settings.
    if (argc == 3 && std::wcscmp(argv[1], L"--claim") == 0)
        return claimAndReport(argv[2]);
    // The cases rewrite the user's proxy and theme settings: fine in Wine's throw-away
    // prefix, not on someone's desktop unless asked for.
    if (!underWine() && !(argc == 2 && std::wcscmp(argv[1], L"--change-my-settings") == 0)) {
        std::printf("SKIPPED: this changes the user's proxy and theme settings; outside Wine, "
                    "run it with --change-my-settings\n");
        // 77 is the exit code that Automake's test driver, among others, reads as "skipped" rather
        // than failed.
        return 77;
    }

    std::vector<checks::Case> cases;
    // The rows cover each way a manual proxy can be set, alone and beside automatic settings, and
    // the two states in which there is none to clear.
    const ProxyRow proxyRows[] = {
        {"manual proxy written to the registry", true, 0, false},
        {"manual proxy in the connection settings", false, PROXY_TYPE_DIRECT | PROXY_TYPE_PROXY, false},
        {"manual proxy beside auto-detection and a script", true,
         PROXY_TYPE_DIRECT | PROXY_TYPE_PROXY | PROXY_TYPE_AUTO_DETECT | PROXY_TYPE_AUTO_PROXY_URL, true},
        {"script only, no manual proxy", false, PROXY_TYPE_DIRECT | PROXY_TYPE_AUTO_PROXY_URL, true},
        {"nothing set", false, 0, false},
    };
    // Each row becomes a case of its own, so a failure is reported under its name. The lambda
    // copies the row, since the cases run after this loop is over.
    for (const ProxyRow &row : proxyRows)
        cases.push_back({std::string("clearing the proxy: ") + row.name, [row] { clearsManualProxyKeepingAutomatic(row); }});
    cases.push_back({"clearing the proxy: only the manual flag changes", manualProxyFlagGoesOthersStay});

    const InstanceRow instanceRows[] = {
        {"second guard in this process", L"in-process", false},
        {"second copy of the program", L"child", true},
        {"a name holding a backslash", L"CORP\\ann", false},
    };
    for (const InstanceRow &row : instanceRows)
        cases.push_back({std::string("single instance: ") + row.name, [row] { secondCopyIsRefusedAndWakesTheFirst(row); }});
    cases.push_back({"single instance: each later copy wakes the first again", eachLaterCopyWakesTheFirstAgain});
    cases.push_back({"single instance: object names", objectNamesStayInTheSession});

    // Only a DWORD of 0 means dark. The other rows pin down that anything else, a missing value
    // included, falls back to light.
    const DarkRow darkRows[] = {
        {"AppsUseLightTheme 0 is dark", DarkRow::Number, 0, true},
        {"AppsUseLightTheme 1 is light", DarkRow::Number, 1, false},
        {"any other number is light", DarkRow::Number, 2, false},
        {"absent is light", DarkRow::Absent, 0, false},
        {"a text instead of a number is light", DarkRow::Text, 0, false},
    };
    for (const DarkRow &row : darkRows)
        cases.push_back({std::string("dark mode: ") + row.name, [row] { readsAppsTheme(row); }});

    cases.push_back({"user identity: the account name", userNameIsTheAccountName});
    cases.push_back({"autostart: the Run value follows the switch", runValueFollowsTheSwitch});
    return checks::run("windows platform", cases);
}
