// Accounts and sessions of the development service's backend, over real HTTP.

#include "devservice_test_support.h"

#include "build_settings.h"

using namespace devtest;
using devservice::AccountStore;
using devservice::LoginKind;
using devservice::ResultCode::sessionInvalid;
using devservice::ResultCode::tooManyDevices;

// Each test slot runs against a service of its own, so accounts, sessions, codes and changed
// settings never carry over to the next slot or data row. Most slots speak HTTP through the
// helpers below; a few reach into the service's AccountStore to set up or count what the API does
// not offer, and the last one builds a store of its own to control time.
class DevserviceAccountsTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<devservice::DevService> _service;
    int _port = 0;

    // Reads the code back through the service's control endpoint, standing in for the message a
    // user would receive. An empty string means the service reported no code, which makes the
    // binding that uses it fail.
    std::string lastCodeFor(const std::string &address)
    {
        const Reply reply = get(_port, "/_control/last_code?account=" + address);
        if (reply.code() != 0)
            return {};
        return reply.data().at("code").get<std::string>();
    }

    // A device session, then a code for the address and the binding; returns the token.
    std::string registerNamed(const std::string &type, const std::string &address, const std::string &password,
                              const std::string &device)
    {
        // The device login must come first because binding works on the account behind its token.
        // The code must be requested before the bind body is built, since lastCodeFor runs while
        // that body is put together.
        const Reply login = post(_port, "/api/v1/login", deviceLogin(device));
        const std::string token = login.data().at("token").get<std::string>();
        post(_port, "/api/v1/device_code", Json{{type, address}});
        const Reply bound = post(_port, "/api/v1/auth/user/bind",
                                 Json{{"account", address}, {"account_key", passwordDigest(password)},
                                      {"account_type", type}, {"code", lastCodeFor(address)},
                                      {"platform", "Windows"}, {"device_id", device}},
                                 bearer(token));
        // A failed binding only warns and the token is still returned, because QCOMPARE in a
        // helper would leave just the helper. The caller's own checks then fail, with this line in
        // the log as the explanation.
        if (bound.code() != 0)
            qWarning("binding failed: %s", bound.body.c_str());
        return token;
    }

    // Signs in with address and password alone; no session token is needed. Repeating a device id
    // or changing it is how the device limit tests steer which session gives way.
    Reply namedLogin(const std::string &type, const std::string &address, const std::string &password,
                     const std::string &device, const httplib::Headers &headers = {})
    {
        return post(_port, "/api/v1/login",
                    Json{{"account", address}, {"account_key", passwordDigest(password)}, {"account_type", type},
                         {"platform", "Windows"}, {"device_id", device}},
                    headers);
    }

private slots:
    // Runs before every slot and every data row. The check on _service comes before ports() is
    // read, because startService returns null when the start fails.
    void init()
    {
        _service = startService();
        QVERIFY(_service);
        _port = _service->ports().backend;
    }

    void cleanup() { _service.reset(); }

    // A repeated device login answers 1503 yet still carries a usable record: the same account id
    // with a new token. Callers therefore have to read the data for 1503 as well as for 0.
    void deviceLoginCreatesAccountThenAnswers1503()
    {
        const Reply first = post(_port, "/api/v1/login", deviceLogin("3f2a7c1e-0000-4000-8000-000000000001"));
        QCOMPARE(first.status, 200);
        QCOMPARE(first.code(), 0);
        const Json &record = first.data();
        QCOMPARE(record.at("is_login_uid").get<bool>(), true);
        QCOMPARE(record.at("account").get<std::string>(), "3f2a7c1e-0000-4000-8000-000000000001");
        QCOMPARE(record.at("token").get<std::string>().size(), size_t(64));
        QVERIFY(record.at("id").is_string());
        QVERIFY(record.at("device_count").is_number_integer());

        const Reply second = post(_port, "/api/v1/login", deviceLogin("3f2a7c1e-0000-4000-8000-000000000001"));
        QCOMPARE(second.code(), 1503);
        QCOMPARE(second.data().at("id"), record.at("id"));
        QCOMPARE(second.data().at("is_login_uid").get<bool>(), true);
        QVERIFY(second.data().at("token") != record.at("token"));
        // Counts in the store itself, which shows that the second login found the first account
        // and did not add another.
        QCOMPARE(_service->accounts().accountCount(), size_t(1));

        // The same identifier with another credential is not that device.
        Json impostor = deviceLogin("3f2a7c1e-0000-4000-8000-000000000001");
        impostor["account_key"] = "something-else";
        // For a device account the identifier doubles as the credential, so a differing
        // account_key is answered like a wrong password, with 1101.
        QCOMPARE(post(_port, "/api/v1/login", impostor).code(), 1101);
    }

    void registrationLoginAndReset_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("address");
        QTest::newRow("email") << "email" << "Reader@Example.org";
        QTest::newRow("phone") << "phone" << "+86 138-0000-0000";
    }

    // Walks one address through its whole life: code, binding, login, reset. The order matters, as
    // each step uses up or replaces what the one before left behind.
    void registrationLoginAndReset()
    {
        QFETCH(QString, type);
        QFETCH(QString, address);
        const std::string t = type.toStdString();
        const std::string a = address.toStdString();

        const Reply sent = post(_port, "/api/v1/device_code", Json{{t, a}});
        QCOMPARE(sent.code(), 0);
        const std::string code = lastCodeFor(a);
        QCOMPARE(code.size(), size_t(6));

        // The code was requested before this session existed, so a code belongs to the address and
        // not to the device that asks for it.
        const Reply device = post(_port, "/api/v1/login", deviceLogin("device-reg"));
        const std::string deviceToken = device.data().at("token").get<std::string>();
        const Json bindBody{{"account", a}, {"account_key", passwordDigest("first secret")}, {"account_type", t},
                            {"code", code}, {"platform", "Windows"}, {"device_id", "device-reg"}};
        QCOMPARE(post(_port, "/api/v1/auth/user/bind", bindBody, bearer(deviceToken)).code(), 0);
        // The code served once.
        QCOMPARE(post(_port, "/api/v1/auth/user/bind", bindBody, bearer(deviceToken)).code(), 1104);

        // The bound account now carries the name and the named account's speed.
        const Reply user = get(_port, "/api/v1/auth/user", bearer(deviceToken));
        // The name comes back exactly as typed, with its capitals or its spaces and dashes, even
        // though the e-mail login itself ignores letter case.
        QCOMPARE(user.data().at("username").get<std::string>(), a);
        QCOMPARE(user.data().at("is_only_phone").get<int>(), t == "phone" ? 1 : 0);

        const Reply login = namedLogin(t, a, "first secret", "device-reg");
        QCOMPARE(login.code(), 0);
        QCOMPARE(login.data().at("is_login_uid").get<bool>(), false);
        // Binding gives the device's existing account a name instead of creating a second one, so
        // both ways of signing in lead to the same id.
        QCOMPARE(login.data().at("id"), device.data().at("id"));
        QCOMPARE(namedLogin(t, a, "wrong secret", "device-reg").code(), 1101);

        // Password reset with a fresh code; the old password stops working.
        QCOMPARE(post(_port, "/api/v1/device_code", Json{{t, a}}).code(), 0);
        const Json forgetBody{{"account", a}, {"account_key", passwordDigest("second secret")}, {"account_type", t},
                              {"code", lastCodeFor(a)}};
        // The reset is sent without a token: the code for the address is the only proof asked for,
        // which lets someone without a session recover the account.
        QCOMPARE(post(_port, "/api/v1/forget", forgetBody).code(), 0);
        QCOMPARE(namedLogin(t, a, "first secret", "device-reg").code(), 1101);
        QCOMPARE(namedLogin(t, a, "second secret", "device-reg").code(), 0);
    }

    void emailLoginIgnoresLetterCase()
    {
        registerNamed("email", "Mixed.Case@Example.org", "pw", "device-case");
        QCOMPARE(namedLogin("email", "mixed.case@example.org", "pw", "device-case").code(), 0);
    }

    // Each row breaks one condition of a binding that would otherwise succeed and names the code
    // expected for it. The scenario strings are matched literally in bindRefusals, so a misspelt
    // one would send the unbroken request.
    void bindRefusals_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<int>("expected");
        QTest::newRow("no token") << "no token" << 1400;
        QTest::newRow("unknown token") << "unknown token" << 1400;
        QTest::newRow("wrong code") << "wrong code" << 1104;
        QTest::newRow("address of another account") << "taken" << 1103;
        QTest::newRow("second e-mail on one account") << "second email" << 1106;
        QTest::newRow("password not a digest") << "plain password" << 1003;
        QTest::newRow("device type") << "device type" << 1003;
        QTest::newRow("code missing") << "code missing" << 1001;
    }

    void bindRefusals()
    {
        QFETCH(QString, scenario);
        QFETCH(int, expected);
        registerNamed("email", "owner@example.org", "pw", "device-owner");
        const std::string token = post(_port, "/api/v1/login", deviceLogin("device-other")).data().at("token");
        std::string address = "new@example.org";
        if (scenario == "taken")
            address = "owner@example.org";
        if (scenario == "second email") {
            post(_port, "/api/v1/device_code", Json{{"email", "first@example.org"}});
            post(_port, "/api/v1/auth/user/bind",
                 Json{{"account", "first@example.org"}, {"account_key", passwordDigest("pw")},
                      {"account_type", "email"}, {"code", lastCodeFor("first@example.org")}},
                 bearer(token));
        }
        // Requested for the address this row really uses, so that the code is not the reason for a
        // refusal unless the row is about codes.
        post(_port, "/api/v1/device_code", Json{{"email", address}});
        Json body{{"account", address}, {"account_key", passwordDigest("pw")}, {"account_type", "email"},
                  {"code", lastCodeFor(address)}, {"platform", "Windows"}, {"device_id", "device-other"}};
        httplib::Headers headers = bearer(token);
        if (scenario == "no token")
            headers.clear();
        // Has the 64 characters of a real token, so the refusal comes from the token being unknown
        // and not from its length.
        if (scenario == "unknown token")
            headers = bearer(std::string(64, 'a'));
        // The wrong code must differ from the issued one: normally it is 000000, but if 000000
        // happens to be the issued code, 111111 is sent instead.
        if (scenario == "wrong code")
            body["code"] = body["code"].get<std::string>() == "000000" ? "111111" : "000000";
        if (scenario == "plain password")
            body["account_key"] = "pw";
        if (scenario == "device type")
            body["account_type"] = "APPLE_UID";
        if (scenario == "code missing")
            body.erase("code");
        const Reply reply = post(_port, "/api/v1/auth/user/bind", body, headers);
        // Refusals by the backend still travel as HTTP 200; the outcome is in the body's code, and
        // the message must not be empty.
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.code(), expected);
        QVERIFY(!reply.message().empty());
    }

    void userRecordNeedsValidToken()
    {
        const Reply login = post(_port, "/api/v1/login", deviceLogin("device-user"));
        const std::string token = login.data().at("token");
        // Sets values straight in the store, so that the record read over HTTP can be told apart
        // from one filled with defaults.
        QVERIFY(_service->accounts().updateAccount("device-user", {.netSpeed = 42, .source = "CN"}));

        const Reply user = get(_port, "/api/v1/auth/user", bearer(token));
        QCOMPARE(user.code(), 0);
        std::vector<std::string> keys;
        for (const auto &[key, value] : user.data().items())
            keys.push_back(key);
        const std::vector<std::string> expectedKeys{"id",         "username",        "is_vip",    "expiration_at",
                                                    "login_at",   "state",           "create_at", "update_at",
                                                    "show_id",    "is_ignore_check", "is_kol",    "net_speed",
                                                    "source",     "is_only_phone"};
        // Comparing vectors checks the order of the keys as well as their names. The expected list
        // is not alphabetical, so this passes only while Json keeps keys in insertion order.
        QCOMPARE(keys, expectedKeys);
        QCOMPARE(user.data().at("net_speed").get<int>(), 42);
        QCOMPARE(user.data().at("source").get<std::string>(), "CN");
        QCOMPARE(user.data().at("id"), login.data().at("id"));
        QVERIFY(user.data().at("login_at").is_string());

        QCOMPARE(get(_port, "/api/v1/auth/user").code(), sessionInvalid);
        // The token has to match as a whole: neither the "Bearer " prefix nor a token short of its
        // first character, 63 instead of 64, is accepted.
        QCOMPARE(get(_port, "/api/v1/auth/user", bearer("Bearer " + token)).code(), sessionInvalid);
        QCOMPARE(get(_port, "/api/v1/auth/user", bearer(token.substr(1))).code(), sessionInvalid);

        QCOMPARE(post(_port, "/api/v1/auth/logout/1", nullptr, bearer(token)).code(), 0);
        QCOMPARE(get(_port, "/api/v1/auth/user", bearer(token)).code(), sessionInvalid);
        // Signing out ends the session at once, so a second logout with the same token is refused
        // like any unknown one.
        QCOMPARE(post(_port, "/api/v1/auth/logout/1", nullptr, bearer(token)).code(), sessionInvalid);
    }

    // Shows the default limit of two devices and the two ways a session ends. A newer login from
    // the same device makes the old token invalid, while a login from a third device ends the
    // oldest session with tooManyDevices, so that the client can tell the user why.
    void deviceLimitPushesOutOldestSession()
    {
        registerNamed("email", "shared@example.org", "pw", "device-a");
        const std::string a = namedLogin("email", "shared@example.org", "pw", "device-a").data().at("token");
        const std::string b = namedLogin("email", "shared@example.org", "pw", "device-b").data().at("token");
        // Signing in again from a known device does not count as another device.
        const std::string b2 = namedLogin("email", "shared@example.org", "pw", "device-b").data().at("token");
        QCOMPARE(get(_port, "/api/v1/auth/user", bearer(a)).code(), 0);
        QCOMPARE(get(_port, "/api/v1/auth/user", bearer(b)).code(), sessionInvalid); // replaced by b2

        // The devices are now a and b, and c is one too many. Session a gives way although it was
        // used a moment ago, after b2 signed in, so the order of signing in decides and not the
        // last use.
        const std::string c = namedLogin("email", "shared@example.org", "pw", "device-c").data().at("token");
        const Reply pushedOut = get(_port, "/api/v1/auth/user", bearer(a));
        QCOMPARE(pushedOut.status, 200);
        QCOMPARE(pushedOut.code(), tooManyDevices);
        QVERIFY(!pushedOut.message().empty());
        // The reason is reported on other endpoints that need a session too, and reading it once
        // does not clear it; only the logout below does.
        QCOMPARE(post(_port, "/api/v1/auth/get_config", nullptr, bearer(a)).code(), tooManyDevices);
        QCOMPARE(get(_port, "/api/v1/auth/user", bearer(b2)).code(), 0);
        QCOMPARE(get(_port, "/api/v1/auth/user", bearer(c)).code(), 0);

        // The pushed-out device may still sign out; after that its token is simply unknown.
        QCOMPARE(post(_port, "/api/v1/auth/logout/1", nullptr, bearer(a)).code(), 0);
        QCOMPARE(get(_port, "/api/v1/auth/user", bearer(a)).code(), sessionInvalid);
    }

    // Lowers the limit before any session exists. With a limit of 1, the login from phone-b pushes
    // out phone-a straight away, and another login from phone-b still counts one device.
    void deviceLimitOfOneThroughControl()
    {
        QCOMPARE(post(_port, "/_control/settings", Json{{"device_limit", 1}}).code(), 0);
        registerNamed("phone", "13800000001", "pw", "phone-a");
        const std::string a = namedLogin("phone", "13800000001", "pw", "phone-a").data().at("token");
        const std::string b = namedLogin("phone", "13800000001", "pw", "phone-b").data().at("token");
        QCOMPARE(get(_port, "/api/v1/auth/user", bearer(a)).code(), tooManyDevices);
        QCOMPARE(get(_port, "/api/v1/auth/user", bearer(b)).code(), 0);
        QCOMPARE(namedLogin("phone", "13800000001", "pw", "phone-b").data().at("device_count").get<int>(), 1);
    }

    // Sends the same failing login twice with only the Content-Language header changed, so any
    // difference in the message comes from the header. The password is wrong on purpose, because a
    // refusal has a fixed text in each language.
    void messagesFollowContentLanguage()
    {
        registerNamed("email", "lang@example.org", "pw", "device-lang");
        const Reply zh = namedLogin("email", "lang@example.org", "bad", "d", {{"Content-Language", "zh_CN"}});
        const Reply en = namedLogin("email", "lang@example.org", "bad", "d", {{"Content-Language", "en_US"}});
        QCOMPARE(zh.message(), std::string("账号或密码错误"));
        QCOMPARE(en.message(), std::string("wrong account or password"));
    }

    void configurationVersionAndCatalogueLocation()
    {
        const Reply config = get(_port, "/api/v2/config");
        QCOMPARE(config.code(), 0);
        QVERIFY(config.data().is_array());
        // The configuration is a list of name and val pairs; indexing it by name keeps the checks
        // free of the order in which the service lists them.
        std::map<std::string, Json> byName;
        for (const auto &item : config.data())
            byName[item.at("name").get<std::string>()] = item.at("val");
        QCOMPARE(byName.at("show_client_version").get<std::string>(), std::string(BuildSettings::appVersion));
        QCOMPARE(byName.at("show_server_msg").get<std::string>(), std::string());

        QCOMPARE(get(_port, "/api/v1/version/Windows").data().at("version").get<std::string>(),
                 std::string(BuildSettings::appVersion));

        const std::string token = post(_port, "/api/v1/login", deviceLogin("device-cfg")).data().at("token");
        const Reply path = post(_port, "/api/v1/auth/get_config", nullptr, bearer(token));
        QCOMPARE(path.code(), 0);
        // The default location points to the service's own first mirror. Its port differs from run
        // to run, so the expected address is built from ports() and not written out.
        QCOMPARE(path.data().get<std::string>(),
                 "http://127.0.0.1:" + std::to_string(_service->ports().mirror1) + "/server2.json");
        QCOMPARE(post(_port, "/api/v1/auth/get_config", nullptr).code(), sessionInvalid);

        // Settings posted to the control endpoint apply to the running service at once. A null
        // config_path is a real value here and makes get_config succeed with null data, while
        // remote_config takes a whole list, whose single entry is read back as element 0.
        const Json changed{{"latest_version", "1.0.10"},
                           {"config_path", nullptr},
                           {"remote_config", Json::array({Json{{"name", "show_server_msg"}, {"val", "维护中"}}})}};
        QCOMPARE(post(_port, "/_control/settings", changed).code(), 0);
        QCOMPARE(get(_port, "/api/v1/version/Windows").data().at("version").get<std::string>(), "1.0.10");
        QVERIFY(post(_port, "/api/v1/auth/get_config", nullptr, bearer(token)).data().is_null());
        QCOMPARE(get(_port, "/api/v2/config").data().at(0).at("val").get<std::string>(), "维护中");
    }

    void appleSignInIsRefusedPolitely()
    {
        const Reply reply = post(_port, "/api/v1/apple_login",
                                 Json{{"code", "auth-code"}, {"email", nullptr}, {"bind_user_id", ""}});
        QCOMPARE(reply.status, 200);
        // Only a code other than 0 is required, so the service may change which refusal it gives
        // without breaking this test.
        QVERIFY(reply.code() != 0);
        QVERIFY(!reply.message().empty());
    }

    // Code lifetime and attempts, with the store's clock under the test's control.
    void verificationCodesExpireAndWearOut()
    {
        auto now = std::chrono::system_clock::now();
        // The clock is a lambda holding a reference to now, so adding to now moves the store's
        // time without any waiting. For the same reason now has to be declared before the store
        // and outlive it.
        AccountStore store({}, [] { return std::string("US"); }, [&now] { return now; });
        const std::string token = store.login(LoginKind::deviceUid, "dev", "dev", "dev").value().token;
        const std::string digest = passwordDigest("pw");

        std::string code = store.issueCode(LoginKind::email, "late@example.org");
        // Eleven minutes is too late here and nine minutes is still in time at the end, so the
        // lifetime is bracketed between the two and its exact limit is left open.
        now += std::chrono::minutes(11);
        QCOMPARE(store.bind(token, LoginKind::email, "late@example.org", digest, code).code, 1104);

        code = store.issueCode(LoginKind::email, "late@example.org");
        const std::string wrong = code == "000000" ? "111111" : "000000";
        // Expired, wrong and worn-out codes all answer 1104, so the loop looks the same on each
        // pass; the effect of the five tries shows only when the right code is refused after it.
        for (int i = 0; i < 5; ++i)
            QCOMPARE(store.bind(token, LoginKind::email, "late@example.org", digest, wrong).code, 1104);
        // Five wrong tries void the code, even the right one fails now.
        QCOMPARE(store.bind(token, LoginKind::email, "late@example.org", digest, code).code, 1104);

        // A fresh code starts with a clean count of tries, so the failures above do not lock the
        // address. The token from the start still works, 20 minutes later by the store's clock.
        code = store.issueCode(LoginKind::email, "late@example.org");
        now += std::chrono::minutes(9);
        QCOMPARE(store.bind(token, LoginKind::email, "late@example.org", digest, code).code, 0);
    }
};

QTEST_GUILESS_MAIN(DevserviceAccountsTest)
#include "test_devservice_accounts.moc"
