/*
 * Keeps accounts, sessions and verification codes in memory. A login name leads through an index
 * to an account id, and a token leads through its SHA-256 digest to a session that names its
 * account. Device limits are applied by marking the oldest sessions as evicted, which later
 * lookups report. Methods that take the mutex are the entry points; the helpers they call take no
 * lock and rely on the caller holding it.
 */
#include "account_store.h"

#include <algorithm>
#include <cctype>

namespace devservice {

namespace {

constexpr size_t tokenBytes = 32;
constexpr size_t codeDigits = 6;
// Bounds only the history that lastCode() searches; codes still waiting to be used have their own
// limit.
constexpr size_t sentCodesKept = 100;
// Bounds that keep a flood of requests from growing the store without end.
constexpr size_t maxAccounts = 100000;
constexpr size_t maxSessions = 100000;
constexpr size_t maxPendingCodes = 10000;

std::string lowercase(std::string text)
{
    // The parameter is unsigned char because std::tolower is undefined for negative values, which
    // a plain char may hold.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// These texts prefix the index keys and name the channel of a sent code. loginKindFromText() reads
// the same spellings, so both must change together.
const char *kindText(LoginKind kind)
{
    switch (kind) {
    case LoginKind::email:
        return "email";
    case LoginKind::phone:
        return "phone";
    case LoginKind::deviceUid:
        return "APPLE_UID";
    }
    return "";
}

} // namespace

std::optional<LoginKind> loginKindFromText(std::string_view text)
{
    if (text == "email")
        return LoginKind::email;
    if (text == "phone")
        return LoginKind::phone;
    if (text == "APPLE_UID")
        return LoginKind::deviceUid;
    return std::nullopt;
}

// Without a clock the system time is used. The configured device limit is copied, so
// setDeviceLimit() can change the copy while reset() still finds the starting value in the
// settings.
AccountStore::AccountStore(Settings settings, std::function<std::string()> regionTag, Clock clock)
    : _settings(settings)
    , _regionTag(std::move(regionTag))
    , _clock(clock ? std::move(clock) : Clock([] { return std::chrono::system_clock::now(); }))
    , _deviceLimit(settings.deviceLimit)
{
}

TimePoint AccountStore::now() const
{
    return _clock();
}

// The kind prefix keeps equal names of different kinds apart: "Ann" becomes "email:ann" as an
// e-mail name but "phone:Ann" as a phone name. Accounts and pending codes share this key form.
std::string AccountStore::indexKey(LoginKind kind, const std::string &name)
{
    // E-mail addresses are matched without regard to letter case, like mail servers do.
    return std::string(kindText(kind)) + ":" + (kind == LoginKind::email ? lowercase(name) : name);
}

AccountStore::Account *AccountStore::findAccount(LoginKind kind, const std::string &name)
{
    const auto it = _loginIndex.find(indexKey(kind, name));
    if (it == _loginIndex.end())
        return nullptr;
    const auto account = _accounts.find(it->second);
    return account == _accounts.end() ? nullptr : &account->second;
}

// An account's own limit wins over the shared one, so changing the shared limit leaves such
// accounts alone.
int AccountStore::limitFor(const Account &account) const
{
    return account.deviceLimitOverride.value_or(_deviceLimit);
}

// The two login flags and the device limit are worked out for each copy; the values in the stored
// view are not kept current, so callers should be given a snapshot and not the view itself.
AccountView AccountStore::snapshot(const Account &account) const
{
    AccountView view = account.view;
    view.hasEmail = account.logins.count(LoginKind::email) > 0;
    view.hasPhone = account.logins.count(LoginKind::phone) > 0;
    view.deviceLimit = limitFor(account);
    return view;
}

// Removing the device's earlier session before the limit is applied keeps one device from counting
// twice and pushing out another. With an empty device key nothing is replaced, so every login adds
// a session.
std::string AccountStore::openSession(Account &account, const std::string &deviceKey)
{
    // A device that signs in again replaces its own earlier session of this account.
    if (!deviceKey.empty()) {
        std::erase_if(_sessions, [&](const auto &entry) {
            return entry.second.accountId == account.view.id && entry.second.deviceKey == deviceKey;
        });
    }
    if (_sessions.size() >= maxSessions)
        dropOldestSession();
    std::string token = Secrets::randomHex(tokenBytes);
    // Only the digest is stored, so the token can be handed out just once, by this call. The
    // rising order number makes the new session the youngest, hence the last that
    // enforceDeviceLimit() would evict.
    _sessions[Secrets::sha256Hex(token)] = Session{account.view.id, deviceKey, _nextSessionOrder++, false};
    account.view.loginAt = now();
    enforceDeviceLimit(account);
    return token;
}

void AccountStore::dropOldestSession()
{
    // Sessions already pushed out go first, then the oldest of all.
    auto victim = _sessions.end();
    for (auto it = _sessions.begin(); it != _sessions.end(); ++it) {
        // An evicted session beats an active one, and the order number decides between equals.
        // With 3 active, 7 evicted and 9 evicted, the scan moves from 3 to 7 and stays there.
        if (victim == _sessions.end() || it->second.evicted > victim->second.evicted
            || (it->second.evicted == victim->second.evicted && it->second.order < victim->second.order))
            victim = it;
    }
    if (victim != _sessions.end())
        _sessions.erase(victim);
}

// Surplus sessions are marked rather than erased so that session() can tell an evicted token from
// an unknown one. Nothing clears the mark, so raising the limit later does not revive them. A
// limit of 0 or less means no limit.
void AccountStore::enforceDeviceLimit(const Account &account)
{
    const int limit = limitFor(account);
    if (limit <= 0)
        return;
    std::vector<Session *> active;
    for (auto &[digest, session] : _sessions) {
        if (session.accountId == account.view.id && !session.evicted)
            active.push_back(&session);
    }
    if (active.size() <= static_cast<size_t>(limit))
        return;
    std::sort(active.begin(), active.end(), [](const Session *a, const Session *b) { return a->order < b->order; });
    // With a limit of 2 and active orders 5, 8 and 9, the surplus is 1 and order 5 is evicted.
    const size_t surplus = active.size() - static_cast<size_t>(limit);
    for (size_t i = 0; i < surplus; ++i)
        active[i]->evicted = true; // its next request is told it was pushed out
}

// Only an unknown device identifier creates an account; e-mail and phone names must first be
// attached through bind(). An unknown name of those kinds gets the same result code as a wrong
// credential.
Result<SessionGrant> AccountStore::login(LoginKind kind, const std::string &name, const std::string &credential,
                                         const std::string &deviceKey)
{
    std::lock_guard lock(_mutex);
    Account *account = findAccount(kind, name);
    bool knownDevice = false;
    if (account) {
        // at() relies on each index entry having a matching login in its account; both are written
        // together here and in bind().
        const auto &login = account->logins.at(kind);
        if (!Secrets::matches(login.credential, credential))
            return ApiError{ResultCode::wrongCredentials, ""};
        knownDevice = kind == LoginKind::deviceUid;
    } else if (kind == LoginKind::deviceUid) {
        if (_accounts.size() >= maxAccounts)
            return ApiError{ResultCode::notSupported, "the service holds as many accounts as it can"};
        // The first login of a device identifier creates its anonymous account.
        Account created;
        const TimePoint at = now();
        created.view.id = std::to_string(_nextAccountNumber++);
        created.view.showId = "OV" + created.view.id;
        created.view.username = "guest_" + created.view.id;
        created.view.createAt = at;
        created.view.updateAt = at;
        created.view.netSpeed = _settings.deviceNetSpeed;
        created.view.source = _regionTag ? _regionTag() : std::string();
        created.logins[kind] = Login{name, Secrets::protect(credential)};
        // The id is copied first because the account is moved into the map below, and the pointer
        // must then refer to the stored account, not the local one.
        const std::string id = created.view.id;
        _loginIndex[indexKey(kind, name)] = id;
        account = &(_accounts[id] = std::move(created));
    } else {
        return ApiError{ResultCode::wrongCredentials, ""};
    }

    SessionGrant grant;
    // The session is opened before the snapshot is taken, so the grant already shows this login's
    // time.
    grant.token = openSession(*account, deviceKey);
    grant.account = snapshot(*account);
    grant.loginName = name;
    grant.isLoginUid = kind == LoginKind::deviceUid;
    grant.knownDeviceAccount = knownDevice;
    return grant;
}

SessionLookup AccountStore::session(const std::string &token) const
{
    std::lock_guard lock(_mutex);
    SessionLookup lookup;
    if (token.empty())
        return lookup;
    const auto it = _sessions.find(Secrets::sha256Hex(token));
    if (it == _sessions.end())
        return lookup;
    const auto account = _accounts.find(it->second.accountId);
    if (account == _accounts.end())
        return lookup;
    // An evicted session still comes with its account.
    lookup.state = it->second.evicted ? SessionState::evicted : SessionState::valid;
    lookup.account = snapshot(account->second);
    return lookup;
}

// An evicted session can be logged out too; a second call with the same token returns false.
bool AccountStore::logout(const std::string &token)
{
    std::lock_guard lock(_mutex);
    return !token.empty() && _sessions.erase(Secrets::sha256Hex(token)) > 0;
}

std::string AccountStore::issueCode(LoginKind channel, const std::string &address)
{
    std::lock_guard lock(_mutex);
    // Expired codes go first. Only if that frees nothing is the code closest to expiry given up,
    // and the map cannot be empty then.
    if (_codes.size() >= maxPendingCodes) {
        const TimePoint at = now();
        std::erase_if(_codes, [&](const auto &entry) { return entry.second.expiresAt <= at; });
        if (_codes.size() >= maxPendingCodes) {
            const auto soonest = std::min_element(_codes.begin(), _codes.end(), [](const auto &a, const auto &b) {
                return a.second.expiresAt < b.second.expiresAt;
            });
            _codes.erase(soonest);
        }
    }
    std::string code = Secrets::randomDigits(codeDigits);
    // A new code overwrites the pending one for the same channel and address, with a fresh
    // lifetime and full attempts.
    _codes[indexKey(channel, address)] = CodeEntry{code, now() + _settings.codeLifetime, _settings.codeAttempts};
    SentCode sent{kindText(channel), address, code};
    _lastCode = sent;
    _sentCodes.push_back(std::move(sent));
    if (_sentCodes.size() > sentCodesKept)
        _sentCodes.erase(_sentCodes.begin());
    return code;
}

// An empty address asks for the latest code sent to anyone. Otherwise the search runs from newest
// to oldest and compares the address exactly, including letter case. Codes already used remain
// listed.
std::optional<SentCode> AccountStore::lastCode(const std::string &address) const
{
    std::lock_guard lock(_mutex);
    if (address.empty())
        return _lastCode;
    for (auto it = _sentCodes.rbegin(); it != _sentCodes.rend(); ++it) {
        if (it->address == address)
            return *it;
    }
    return std::nullopt;
}

bool AccountStore::consumeCode(LoginKind channel, const std::string &address, const std::string &code)
{
    const auto it = _codes.find(indexKey(channel, address));
    if (it == _codes.end())
        return false;
    // A code is already expired at the very instant of its expiry time.
    if (now() >= it->second.expiresAt) {
        _codes.erase(it);
        return false;
    }
    if (it->second.code != code) {
        // With 3 attempts, two wrong tries leave 2 and then 1; the third reaches 0 and removes the
        // code, so even the right one fails afterwards.
        if (--it->second.attemptsLeft <= 0)
            _codes.erase(it);
        return false;
    }
    _codes.erase(it); // a code serves once
    return true;
}

// The session is checked before the code, so a call with a dead session does not spend an attempt.
// A correct code is used up even when a later check refuses the binding.
Outcome AccountStore::bind(const std::string &token, LoginKind kind, const std::string &name,
                           const std::string &credential, const std::string &code)
{
    std::lock_guard lock(_mutex);
    const auto session = token.empty() ? _sessions.end() : _sessions.find(Secrets::sha256Hex(token));
    if (session == _sessions.end())
        return {ResultCode::sessionInvalid, {"登录已失效，请重新登录", "session expired, please sign in again"}};
    if (session->second.evicted)
        return {ResultCode::tooManyDevices,
                {"您好，登录设备超出指定数量，该设备已被强制下线", "too many devices are signed in to this account"}};
    // at() holds because accounts are removed only by reset(), which clears the sessions as well.
    auto &account = _accounts.at(session->second.accountId);
    if (!consumeCode(kind, name, code))
        return {ResultCode::wrongCode, {"验证码错误或已过期", "wrong or expired verification code"}};
    if (const Account *owner = findAccount(kind, name); owner && owner != &account)
        return {ResultCode::accountTaken, {"该账号已被注册", "this account is already registered"}};
    if (account.logins.count(kind))
        return {ResultCode::alreadyBound, kind == LoginKind::email
                    ? Wording{"该账号已绑定邮箱", "this account already has an e-mail address"}
                    : Wording{"该账号已绑定手机号", "this account already has a phone number"}};

    account.logins[kind] = Login{name, Secrets::protect(credential)};
    _loginIndex[indexKey(kind, name)] = account.view.id;
    // The first name bound replaces the guest name, and the flag keeps a second binding from
    // replacing it: after an e-mail and then a phone, the e-mail stays.
    if (!account.namedUsername) {
        account.view.username = name;
        account.namedUsername = true;
    }
    // A speed that differs from the device default, such as one set through updateAccount(), is
    // kept.
    if (account.view.netSpeed == _settings.deviceNetSpeed)
        account.view.netSpeed = _settings.namedNetSpeed;
    account.view.updateAt = now();
    return {};
}

Outcome AccountStore::resetCredential(LoginKind kind, const std::string &name, const std::string &credential,
                                      const std::string &code)
{
    std::lock_guard lock(_mutex);
    // The code is checked before the account is looked up, so a caller without a valid code gets
    // the same answer whether or not the account exists.
    if (!consumeCode(kind, name, code))
        return {ResultCode::wrongCode, {"验证码错误或已过期", "wrong or expired verification code"}};
    Account *account = findAccount(kind, name);
    if (!account)
        return {ResultCode::unknownAccount, {"账号不存在", "no account with this name"}};
    account->logins.at(kind).credential = Secrets::protect(credential);
    account->view.updateAt = now();
    return {};
}

// The name is tried as e-mail, phone and device identifier in that order, then as an account id.
// Fields absent from the patch stay as they are.
std::optional<AccountView> AccountStore::updateAccount(const std::string &loginName, const AccountPatch &patch)
{
    std::lock_guard lock(_mutex);
    Account *account = nullptr;
    for (const LoginKind kind : {LoginKind::email, LoginKind::phone, LoginKind::deviceUid}) {
        if ((account = findAccount(kind, loginName)))
            break;
    }
    if (!account) {
        const auto byId = _accounts.find(loginName);
        if (byId == _accounts.end())
            return std::nullopt;
        account = &byId->second;
    }
    auto &view = account->view;
    if (patch.netSpeed)
        view.netSpeed = *patch.netSpeed;
    if (patch.source)
        view.source = *patch.source;
    if (patch.isVip)
        view.isVip = *patch.isVip;
    if (patch.expirationAt)
        view.expirationAt = *patch.expirationAt;
    if (patch.isKol)
        view.isKol = *patch.isKol;
    // A positive number becomes the account's own limit; 0 or less removes it, and the shared
    // limit applies again.
    if (patch.deviceLimit)
        account->deviceLimitOverride = *patch.deviceLimit > 0 ? std::optional<int>(*patch.deviceLimit) : std::nullopt;
    view.updateAt = now();
    enforceDeviceLimit(*account);
    return snapshot(*account);
}

void AccountStore::setDeviceLimit(int limit)
{
    std::lock_guard lock(_mutex);
    // Negative input is stored as 0, which means no limit.
    _deviceLimit = std::max(0, limit);
    for (const auto &[id, account] : _accounts)
        enforceDeviceLimit(account);
}

int AccountStore::deviceLimit() const
{
    std::lock_guard lock(_mutex);
    return _deviceLimit;
}

size_t AccountStore::accountCount() const
{
    std::lock_guard lock(_mutex);
    return _accounts.size();
}

// The counters for account numbers and session order are not rewound, so ids from before the reset
// are not given out again.
void AccountStore::reset()
{
    std::lock_guard lock(_mutex);
    _deviceLimit = _settings.deviceLimit;
    _accounts.clear();
    _loginIndex.clear();
    _sessions.clear();
    _codes.clear();
    _lastCode.reset();
    _sentCodes.clear();
}

} // namespace devservice
