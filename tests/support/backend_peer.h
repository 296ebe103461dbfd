#pragma once

#include <QString>

#include <nlohmann/json.hpp>

#include <map>
#include <optional>
#include <string>
#include <vector>

// One request as the backend received it; the path is relative to "/api".
struct RecordedRequest {
    std::string method;
    std::string path;
    std::vector<std::pair<std::string, std::string>> headers; // names lowercased
    std::string body;

    bool hasHeader(const std::string &name) const;
    std::string header(const std::string &name) const;
    // The body as JSON; null when empty or not JSON.
    nlohmann::ordered_json json() const;
};

// The backend the account flows run against: the in-process fake here, or the
// development service, whose control path ("/_control": journal, faults, last
// verification code) can serve each operation below.
class BackendPeer {
public:
    virtual ~BackendPeer() = default;

    // Origin + "/api".
    virtual QString apiBase() const = 0;
    // What the backend received, in order.
    virtual std::vector<RecordedRequest> journal() const = 0;
    virtual void clearJournal() = 0;
    // The next `count` answers to `path` carry `code` (and `message` when given) with
    // the data they would have carried anyway. Only for codes whose answers the client
    // reads no data from (not 0 or 1503): the development service replaces the whole answer.
    virtual void forceCode(const std::string &path, int code, std::optional<std::string> message = std::nullopt,
                           int count = 1) = 0;
    // An e-mail account that logs in with the MD5 hex digest of its password.
    virtual void addEmailAccount(const std::string &email, const std::string &passwordDigest) = 0;
    // A device that signed in before with `identifier` and holds no session now: the
    // backend knows its account, so its next device login answers 1503 with the record.
    virtual void addDeviceAccount(const std::string &identifier) = 0;
    // Signs the device account of `identifier` in from as many other devices as one
    // account may have, which pushes out the session the client holds: its requests on
    // "/v1/auth/..." paths then answer 1507 until it logs out.
    virtual void signInFromOtherDevices(const std::string &identifier) = 0;
    // The verification code the backend last sent to `address`; "" when none.
    virtual std::string verificationCode(const std::string &address) = 0;

    std::vector<RecordedRequest> requestsTo(const std::string &path) const
    {
        std::vector<RecordedRequest> out;
        for (auto &r : journal()) {
            if (r.path == path)
                out.push_back(r);
        }
        return out;
    }
};
