#pragma once

#include "logic/backend/base_response.h"

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

// One static operation per backend endpoint. Each sends one request through HttpUtils
// and hands back its envelope unchanged.

class UserRequest {
public:
    // POST "/v1/login". Logs out first (with the current token), then completes `body`
    // in place with "platform" and "device_id". `body` must stay alive until the
    // result arrives.
    static QCoro::Task<BaseResponse> login(nlohmann::ordered_json &body);
    // POST "/v1/auth/logout/1", no body.
    static QCoro::Task<BaseResponse> logout();
    // GET "/v1/auth/user": the user record; code 1400 means no valid session.
    static QCoro::Task<BaseResponse> getUserInfo();
    // POST "/v1/device_code" with {"email": ...} or {"phone": ...}.
    static QCoro::Task<BaseResponse> sendDeviceCode(nlohmann::ordered_json body);
    // POST "/v1/auth/user/bind". Completes `body` in place with "platform" and
    // "device_id", without logging out. `body` must stay alive until the result arrives.
    static QCoro::Task<BaseResponse> bindAccount(nlohmann::ordered_json &body);
    // POST "/v1/forget" with "account", "account_key", "account_type", "code".
    static QCoro::Task<BaseResponse> forget(nlohmann::ordered_json body);
    // POST "/v1/apple_login" with "code", "email", "bind_user_id".
    static QCoro::Task<BaseResponse> appleLogin(nlohmann::ordered_json body);
};

class CommonRequest {
public:
    // GET "/v2/config": the remote configuration list [{"name", "val"}].
    static QCoro::Task<BaseResponse> getConfig();
    // GET "/v1/version/Windows": {"version": dotted text}.
    static QCoro::Task<BaseResponse> getVersion();
    // POST "/v1/auth/get_config", no body: the catalogue mirror URL as text.
    static QCoro::Task<BaseResponse> getConfigPath();
};

class ProxyRequest {
public:
    // GET "/v2/proxy_all": the encrypted catalogue envelope {"encrypted", "iv"}.
    static QCoro::Task<BaseResponse> getProxyList();
};
