/*
 * Maps the HTTP endpoints to calls on the account store, the live settings and the node catalogue,
 * and wraps their results in envelope answers. addRoutes ties each path to a handler. A handler
 * that takes a body checks field lengths first, then formats, and calls the store to change
 * something only after that, so a refused body changes nothing. Handlers that need a signed-in
 * account go through refuseSession before anything else. The object holds references to the store,
 * catalogue, settings and log, and the registered routes hold a pointer to the object, so all of
 * these must outlive the route table's use.
 */
#include "backend_api.h"

#include <algorithm>

#include "account_json.h"
#include "json_body.h"

namespace devservice {

namespace {

// Upper bounds handed to readTextFields with each field. A device login's key skips the
// 32-character digest check, so in this file maxKeyLength is the bound that applies to it.
constexpr size_t maxNameLength = 254;
constexpr size_t maxKeyLength = 128;
constexpr size_t maxDeviceIdLength = 128;
constexpr size_t maxCodeLength = 16;

// Shared by refuseSession and logout, so an unknown token reads the same from either.
const Wording sessionExpired{"登录已失效，请重新登录", "session expired, please sign in again"};
const Wording pushedOut{"您好，登录设备超出指定数量，该设备已被强制下线",
                        "too many devices are signed in to this account; this device was signed out"};
const Wording wrongCredentials{"账号或密码错误", "wrong account or password"};

// The header value is passed on whole. No scheme such as "Bearer " is cut off, so a client has to
// send the bare token or the prefix is looked up as part of it.
std::string tokenOf(const ApiRequest &request)
{
    return request.header("Authorization");
}

// Tests the form only: 32 characters, digits or a to f. Uppercase digits are refused, so one
// password cannot arrive in two spellings that would count as different credentials.
bool isPasswordDigest(const std::string &text)
{
    return text.size() == 32
        && std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

bool looksLikeEmail(const std::string &text)
{
    // Needs exactly one "@" with text on both sides: "a@b" passes (at is 1, and 2 < 3), while
    // "@b", "a@" and "a@b@c" fail. Blanks and control characters are refused, which also keeps
    // line breaks out of the log lines that quote the address. The unsigned char matters: with a
    // signed one, UTF-8 bytes would be negative and count as control characters.
    const size_t at = text.find('@');
    return at != std::string::npos && at > 0 && at + 1 < text.size() && text.find('@', at + 1) == std::string::npos
        && std::none_of(text.begin(), text.end(), [](unsigned char c) { return c <= ' ' || c == 0x7f; });
}

bool looksLikePhone(const std::string &text)
{
    // Separators are allowed but at least one digit is required, so "+1 (20) 30" passes and "+-()"
    // does not. The 32-character cap is tighter than maxNameLength. The text is not normalised
    // here: "12-3" and "123" go to the store as they were typed.
    static const std::string allowed = "0123456789+-() ./";
    return !text.empty() && text.size() <= 32
        && std::all_of(text.begin(), text.end(), [](char c) { return allowed.find(c) != std::string::npos; })
        && std::any_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Checks an e-mail or phone login name and its password digest.
std::optional<ApiError> checkNamedLogin(LoginKind kind, const std::string &name, const std::string &key)
{
    // The name is judged before the key, so a request with both wrong hears about the name.
    // Callers keep deviceUid away from here; a device identifier has no format to check.
    if (kind == LoginKind::email && !looksLikeEmail(name))
        return ApiError{ResultCode::badValue, "field \"account\" is not an e-mail address"};
    if (kind == LoginKind::phone && !looksLikePhone(name))
        return ApiError{ResultCode::badValue, "field \"account\" is not a phone number"};
    if (!isPasswordDigest(key))
        return ApiError{ResultCode::badValue,
                        "field \"account_key\" must be the 32-digit lowercase hexadecimal MD5 of the password"};
    return std::nullopt;
}

// loginKindFromText also accepts "APPLE_UID", but bind and forget work on a name confirmed by a
// code, so the device kind is refused together with unknown words. The empty optional must be
// tested before it is dereferenced.
Result<LoginKind> namedKind(const std::string &text)
{
    const auto kind = loginKindFromText(text);
    if (!kind || *kind == LoginKind::deviceUid)
        return ApiError{ResultCode::badValue, "field \"account_type\" must be \"email\" or \"phone\""};
    return *kind;
}

// Passes a refusal of the store on with its own code, in the wording that fits the request.
HttpAnswer answer(const Outcome &outcome, const ApiRequest &request)
{
    return envelope(outcome.code, localized(outcome.wording, request));
}

} // namespace

// The key is kept as given. Its length is first tested when nodeList seals the catalogue, not
// here.
BackendApi::BackendApi(AccountStore &accounts, const Catalogue &catalogue, LiveSettings &settings, ServiceLog &log,
                       std::string catalogueKey)
    : _accounts(accounts)
    , _catalogue(catalogue)
    , _settings(settings)
    , _log(log)
    , _catalogueKey(std::move(catalogueKey))
{
}

void BackendApi::addRoutes(RouteTable &table)
{
    // The stored lambda copies this and the handler pointer, because the parameters of route are
    // gone by the time a request arrives. Capturing by reference is fine for the outer lambda,
    // which runs only inside addRoutes. The prefix is put in front here, so "/v1/login" is
    // registered as "/api/v1/login".
    const auto route = [&](const char *method, const std::string &path, HttpAnswer (BackendApi::*handler)(const ApiRequest &)) {
        table.add(method, std::string(prefix) + path, [this, handler](const ApiRequest &r) { return (this->*handler)(r); });
    };
    route("POST", "/v1/login", &BackendApi::login);
    route("POST", "/v1/auth/logout/1", &BackendApi::logout);
    route("GET", "/v1/auth/user", &BackendApi::userRecord);
    route("POST", "/v1/device_code", &BackendApi::sendCode);
    route("POST", "/v1/auth/user/bind", &BackendApi::bind);
    route("POST", "/v1/forget", &BackendApi::forget);
    route("POST", "/v1/apple_login", &BackendApi::appleLogin);
    route("GET", "/v2/config", &BackendApi::remoteConfig);
    route("GET", "/v1/version/Windows", &BackendApi::version);
    route("POST", "/v1/auth/get_config", &BackendApi::configPath);
    route("GET", "/v2/proxy_all", &BackendApi::nodeList);
}

// Static, so the HTTP layer can build this answer without a BackendApi object and before any
// handler has run.
HttpAnswer BackendApi::refusal(const ApiRequest &request, int status, size_t maxBodyBytes)
{
    std::string message;
    switch (status) {
    case 404:
        // The path comes from the client and may be very long, so at most 200 characters are
        // echoed; substr returns a shorter path whole.
        message = "no such endpoint: " + request.method + " " + request.path.substr(0, 200);
        break;
    case 405:
        message = "method " + request.method + " is not allowed on " + request.path.substr(0, 200);
        break;
    case 413:
        message = "request body is larger than " + std::to_string(maxBodyBytes) + " bytes";
        break;
    case 400:
        message = "malformed request";
        break;
    default:
        message = "request refused";
        break;
    }
    // The status goes in twice: as the code in the body and as the HTTP status. A 404 therefore
    // shows 404 in both places, unlike the handlers' refusals, which leave the HTTP status as
    // envelope sets it.
    HttpAnswer out = envelope(status, message);
    out.status = status;
    return out;
}

// Fills lookup on each call, but the account in it is meant for use only when nullopt comes back.
// Callers return the answer at once if there is one.
std::optional<HttpAnswer> BackendApi::refuseSession(const ApiRequest &request, SessionLookup &lookup) const
{
    lookup = _accounts.session(tokenOf(request));
    switch (lookup.state) {
    case SessionState::valid:
        return std::nullopt;
    case SessionState::evicted:
        return envelope(ResultCode::tooManyDevices, localized(pushedOut, request));
    // Leaves the switch for the common return below, so the function also has an answer after the
    // last case.
    case SessionState::unknown:
        break;
    }
    return envelope(ResultCode::sessionInvalid, localized(sessionExpired, request));
}

// Checks run from cheap to costly: field presence and length, the login kind, empty values, the
// format of named logins, and last the store.
HttpAnswer BackendApi::login(const ApiRequest &request)
{
    const auto fields = readTextFields(request.body, {{"account", true, maxNameLength},
                                                      {"account_key", true, maxKeyLength},
                                                      {"account_type", true, 16},
                                                      {"platform", false, 32},
                                                      {"device_id", false, maxDeviceIdLength}});
    if (!fields.ok())
        return envelope(fields.error());
    const auto &f = fields.value();
    const auto kind = loginKindFromText(f.at("account_type"));
    if (!kind)
        return envelope(ResultCode::badValue, "field \"account_type\" must be \"email\", \"phone\" or \"APPLE_UID\"");
    // Named logins would fail their format check on empty text anyway, but device logins skip that
    // check, so this test is what stops an empty identifier from reaching the store.
    if (f.at("account").empty() || f.at("account_key").empty())
        return envelope(ResultCode::badValue, "fields \"account\" and \"account_key\" must not be empty");
    if (*kind != LoginKind::deviceUid) {
        if (const auto error = checkNamedLogin(*kind, f.at("account"), f.at("account_key")))
            return envelope(*error);
    }
    // The device limit counts devices: the body's identifier, else the header's.
    const std::string deviceKey = !f.at("device_id").empty() ? f.at("device_id") : request.header("X-Device-Id");

    auto result = _accounts.login(*kind, f.at("account"), f.at("account_key"), deviceKey);
    // Wrong credentials get one wording for name and password together, so the answer does not say
    // which was wrong. Other refusals, such as a full store, keep the store's own message.
    if (!result.ok())
        return result.error().code == ResultCode::wrongCredentials
            ? envelope(ResultCode::wrongCredentials, localized(wrongCredentials, request))
            : envelope(result.error());
    const SessionGrant &grant = result.value();
    // Logs the account id and the kind of login, but neither the name, the key nor the token.
    _log.line("signed in to account " + grant.account.id + " by " + f.at("account_type"));
    // This code differs from ok, yet the login has succeeded: the answer carries the same login
    // data, token included, as the normal one below.
    if (grant.knownDeviceAccount)
        return envelope(ResultCode::deviceAccountExists,
                        localized({"设备账号已存在，已登录", "device account exists; signed in"}, request),
                        loginInfoJson(grant));
    return envelope(ResultCode::ok, localized({"登录成功", "signed in"}, request), loginInfoJson(grant));
}

// Asks the store directly. refuseSession would turn an evicted session away with tooManyDevices
// instead of ending it.
HttpAnswer BackendApi::logout(const ApiRequest &request)
{
    // A session pushed out by newer devices may still sign out.
    if (!_accounts.logout(tokenOf(request)))
        return envelope(ResultCode::sessionInvalid, localized(sessionExpired, request));
    return envelope(ResultCode::ok, localized({"已退出登录", "signed out"}, request));
}

HttpAnswer BackendApi::userRecord(const ApiRequest &request)
{
    // The account comes from the same store call that judged the token, so no second lookup is
    // needed and the two cannot disagree.
    SessionLookup lookup;
    if (auto refused = refuseSession(request, lookup))
        return *refused;
    return success(userInfoJson(lookup.account));
}

HttpAnswer BackendApi::sendCode(const ApiRequest &request)
{
    const auto fields = readTextFields(request.body, {{"email", false, maxNameLength}, {"phone", false, maxNameLength}});
    if (!fields.ok())
        return envelope(fields.error());
    const std::string &email = fields.value().at("email");
    const std::string &phone = fields.value().at("phone");
    // Equal emptiness means both or neither were given. Neither yields missingField, both yield
    // badValue, and exactly one passes.
    if (email.empty() == phone.empty())
        return envelope(email.empty() ? ResultCode::missingField : ResultCode::badValue,
                        "give exactly one of the fields \"email\" and \"phone\"");
    const bool byEmail = !email.empty();
    if (byEmail ? !looksLikeEmail(email) : !looksLikePhone(phone))
        return envelope(ResultCode::badValue, byEmail ? "field \"email\" is not an e-mail address"
                                                      : "field \"phone\" is not a phone number");
    const std::string &address = byEmail ? email : phone;
    // The code is filed under kind and address, so bind or forget must later name the same kind
    // and the same spelling of the address. Nobody checks here whether an account uses the
    // address, and the answer below does not tell.
    const std::string code = _accounts.issueCode(byEmail ? LoginKind::email : LoginKind::phone, address);
    // No mail or text message leaves this machine: the log is where a person reads the code.
    _log.line(std::string("verification code for ") + (byEmail ? "e-mail " : "phone ") + address + ": " + code);
    return envelope(ResultCode::ok, localized({"验证码已发送", "verification code sent"}, request));
}

// The session is checked before the body, so a client with an expired session learns that first,
// even if its fields are wrong too.
HttpAnswer BackendApi::bind(const ApiRequest &request)
{
    SessionLookup lookup;
    if (auto refused = refuseSession(request, lookup))
        return *refused;
    const auto fields = readTextFields(request.body, {{"account", true, maxNameLength},
                                                      {"account_key", true, maxKeyLength},
                                                      {"account_type", true, 16},
                                                      {"code", true, maxCodeLength},
                                                      {"platform", false, 32},
                                                      {"device_id", false, maxDeviceIdLength}});
    if (!fields.ok())
        return envelope(fields.error());
    const auto &f = fields.value();
    const auto kind = namedKind(f.at("account_type"));
    if (!kind.ok())
        return envelope(kind.error());
    if (const auto error = checkNamedLogin(kind.value(), f.at("account"), f.at("account_key")))
        return envelope(*error);
    // The token is passed again, not the account found above. The store's lock is released between
    // the two calls, so the session may have ended meanwhile and the store's outcome still has to
    // be checked.
    const Outcome outcome = _accounts.bind(tokenOf(request), kind.value(), f.at("account"), f.at("account_key"),
                                           f.at("code"));
    if (!outcome.ok())
        return answer(outcome, request);
    _log.line("bound " + f.at("account_type") + " " + f.at("account") + " to account " + lookup.account.id);
    return envelope(ResultCode::ok, localized({"绑定成功", "bound"}, request));
}

// Asks for no session, since someone who forgot the password has no token to show. The code sent
// to the address takes that role, and the store compares it.
HttpAnswer BackendApi::forget(const ApiRequest &request)
{
    const auto fields = readTextFields(request.body, {{"account", true, maxNameLength},
                                                      {"account_key", true, maxKeyLength},
                                                      {"account_type", true, 16},
                                                      {"code", true, maxCodeLength}});
    if (!fields.ok())
        return envelope(fields.error());
    const auto &f = fields.value();
    const auto kind = namedKind(f.at("account_type"));
    if (!kind.ok())
        return envelope(kind.error());
    if (const auto error = checkNamedLogin(kind.value(), f.at("account"), f.at("account_key")))
        return envelope(*error);
    const Outcome outcome = _accounts.resetCredential(kind.value(), f.at("account"), f.at("account_key"), f.at("code"));
    if (!outcome.ok())
        return answer(outcome, request);
    return envelope(ResultCode::ok, localized({"密码已重置", "password changed"}, request));
}

// The body is still checked, so a malformed request gets its field error and a well-formed one
// gets notSupported.
HttpAnswer BackendApi::appleLogin(const ApiRequest &request)
{
    const auto fields = readTextFields(request.body, {{"code", true, 2048},
                                                      {"email", false, maxNameLength},
                                                      {"bind_user_id", false, 64}});
    if (!fields.ok())
        return envelope(fields.error());
    // There is no identity provider to check the authorization code against.
    return envelope(ResultCode::notSupported,
                    localized({"开发服务不支持 Apple 登录", "Apple sign-in is not available on the development service"},
                              request));
}

// Needs no session. The settings are read anew on each request, so a change shows in the next
// answer.
HttpAnswer BackendApi::remoteConfig(const ApiRequest &)
{
    return success(_settings.current().remoteConfig);
}

HttpAnswer BackendApi::version(const ApiRequest &)
{
    return success(Json{{"version", _settings.current().latestVersion}});
}

// Unlike remoteConfig and version, this one requires a valid session.
HttpAnswer BackendApi::configPath(const ApiRequest &request)
{
    SessionLookup lookup;
    if (auto refused = refuseSession(request, lookup))
        return *refused;
    return success(_settings.current().configPath);
}

// Seals the list anew per request, so two answers differ in "iv" and "encrypted" even when the
// nodes are the same. An exception from sealedEnvelope is not caught here.
HttpAnswer BackendApi::nodeList(const ApiRequest &)
{
    return success(_catalogue.sealedEnvelope(_catalogueKey));
}

} // namespace devservice
