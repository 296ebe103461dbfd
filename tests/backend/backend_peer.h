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
    // the data they would have carried anyway.
    virtual void forceCode(const std::string &path, int code, std::optional<std::string> message = std::nullopt,
                           int count = 1) = 0;
    // An e-mail account that logs in with the MD5 hex digest of its password.
    virtual void addEmailAccount(const std::string &email, const std::string &passwordDigest) = 0;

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
