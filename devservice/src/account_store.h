#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "envelope.h"
#include "secrets.h"

namespace devservice {

using TimePoint = std::chrono::system_clock::time_point;

// How an account is signed in to: by e-mail, by phone, or by the device identifier.
enum class LoginKind { email, phone, deviceUid };
std::optional<LoginKind> loginKindFromText(std::string_view text); // "email", "phone", "APPLE_UID"

// A copy of one account's fields, taken under the store's lock, for building answers.
struct AccountView {
    std::string id;
    std::string showId;
    std::string username;
    int isVip = 0;
    std::optional<TimePoint> expirationAt;
    int state = 1;
    TimePoint createAt;
    TimePoint updateAt;
    std::optional<TimePoint> loginAt;
    int isIgnoreCheck = 0;
    int isKol = 0;
    int netSpeed = 0;
    std::string source;
    bool hasEmail = false;
    bool hasPhone = false;
    int deviceLimit = 0; // 0: unlimited
};

// A new session handed out by a login.
struct SessionGrant {
    AccountView account;
    std::string loginName; // the name this login used
    std::string token;
    bool isLoginUid = false;       // the session comes from a device login
    bool knownDeviceAccount = false; // a device login of an identifier seen before
};

enum class SessionState { unknown, valid, evicted };

struct SessionLookup {
    SessionState state = SessionState::unknown;
    AccountView account;
};

// A refusal of the store: its result code and wording. Code 0 means done.
struct Outcome {
    int code = ResultCode::ok;
    Wording wording{"成功", "success"};
    bool ok() const { return code == ResultCode::ok; }
};

// Fields of an account that the test control may change; absent ones stay.
struct AccountPatch {
    std::optional<int> netSpeed;
    std::optional<std::string> source;
    std::optional<int> isVip;
    std::optional<std::optional<TimePoint>> expirationAt;
    std::optional<int> isKol;
    std::optional<int> deviceLimit; // 0 restores the service-wide limit
};

struct SentCode {
    std::string channel; // "email" or "phone"
    std::string address;
    std::string code;
};

// Accounts, sessions and verification codes, all in memory behind one lock.
// Credentials and tokens are kept only as digests.
class AccountStore {
public:
    using Clock = std::function<TimePoint()>;

    struct Settings {
        int deviceLimit = 2;           // devices per account; 0 = unlimited
        int deviceNetSpeed = 10;       // Mbit/s of a device account
        int namedNetSpeed = 30;        // Mbit/s once an e-mail or phone is bound
        std::chrono::minutes codeLifetime{10};
        int codeAttempts = 5;          // wrong tries before a code is void
    };

    AccountStore(Settings settings, std::function<std::string()> regionTag, Clock clock = {});

    // Device logins create the account on first use; e-mail and phone logins need a
    // bound account. deviceKey identifies the device for the device limit ("" = unknown).
    // Refusals: wrongCredentials, or notSupported when the store is full.
    Result<SessionGrant> login(LoginKind kind, const std::string &name, const std::string &credential,
                               const std::string &deviceKey);
    SessionLookup session(const std::string &token) const;
    // Ends a valid or evicted session; false when the token is unknown.
    bool logout(const std::string &token);

    std::string issueCode(LoginKind channel, const std::string &address);
    std::optional<SentCode> lastCode(const std::string &address = {}) const;

    // Adds an e-mail or phone login to the session's account (registration, binding).
    Outcome bind(const std::string &token, LoginKind kind, const std::string &name, const std::string &credential,
                 const std::string &code);
    // Sets a new credential for an e-mail or phone login (password reset).
    Outcome resetCredential(LoginKind kind, const std::string &name, const std::string &credential,
                            const std::string &code);

    std::optional<AccountView> updateAccount(const std::string &loginName, const AccountPatch &patch);
    void setDeviceLimit(int limit);
    int deviceLimit() const;
    size_t accountCount() const;
    // Back to the state at start: no accounts, sessions or codes; the start-up device limit.
    void reset();

private:
    struct Login {
        std::string name;
        Secrets::StoredCredential credential;
    };
    struct Account {
        AccountView view;
        std::map<LoginKind, Login> logins;
        bool namedUsername = false;
        std::optional<int> deviceLimitOverride;
    };
    struct Session {
        std::string accountId;
        std::string deviceKey;
        uint64_t order = 0;
        bool evicted = false;
    };
    struct CodeEntry {
        std::string code;
        TimePoint expiresAt;
        int attemptsLeft = 0;
    };

    static std::string indexKey(LoginKind kind, const std::string &name);
    Account *findAccount(LoginKind kind, const std::string &name);
    AccountView snapshot(const Account &account) const;
    bool consumeCode(LoginKind channel, const std::string &address, const std::string &code);
    std::string openSession(Account &account, const std::string &deviceKey);
    void enforceDeviceLimit(const Account &account);
    void dropOldestSession();
    int limitFor(const Account &account) const;
    TimePoint now() const;

    const Settings _settings;
    const std::function<std::string()> _regionTag;
    const Clock _clock;

    mutable std::mutex _mutex;
    int _deviceLimit;
    uint64_t _nextAccountNumber = 100001;
    uint64_t _nextSessionOrder = 1;
    std::map<std::string, Account> _accounts;             // by id
    std::map<std::string, std::string> _loginIndex;       // kind:name -> id
    std::unordered_map<std::string, Session> _sessions;   // token digest -> session
    std::map<std::string, CodeEntry> _codes;              // kind:address -> code
    std::optional<SentCode> _lastCode;
    std::vector<SentCode> _sentCodes;
};

} // namespace devservice
