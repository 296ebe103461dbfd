#pragma once

#include "backend_peer.h"

// The development service as the account flows' backend: one service per process,
// started in-process on ephemeral loopback ports, reset to its start-up state for each
// peer and driven through its test control ("/_control") and its public API, over real
// HTTP. (One service for all: stopping a service waits out the client's idle kept-alive
// connections.) The peer's own requests carry a marker header and are left out of
// journal(), so the flows see only what the client sent.
class DevServicePeer : public BackendPeer {
public:
    // Devices one account may have before its oldest session is pushed out.
    static constexpr int deviceLimit = 2;

    DevServicePeer();
    ~DevServicePeer() override;

    QString apiBase() const override;
    std::vector<RecordedRequest> journal() const override;
    void clearJournal() override;
    // A fault that replaces the whole answer with {"code", "message"?}: no data.
    void forceCode(const std::string &path, int code, std::optional<std::string> message = std::nullopt,
                   int count = 1) override;
    // How the next answer to a path fails to be usable.
    enum class Breakage {
        Garbage,     // status 200 with a body that is no envelope at all
        Cut,         // the request is carried out, then its answer stops halfway and the connection closes
        ServerError, // status 500, the request not carried out
    };
    void breakNextAnswer(const std::string &path, Breakage how);
    // Registers the address the way a person does: a device account binds it with the
    // code sent there, then signs out.
    void addEmailAccount(const std::string &email, const std::string &passwordDigest) override;
    void addDeviceAccount(const std::string &identifier) override;
    void signInFromOtherDevices(const std::string &identifier) override;
    std::string verificationCode(const std::string &address) override;

private:
    struct Answer {
        int status = 0; // 0: no answer
        nlohmann::ordered_json envelope;
        int code() const;
    };

    Answer call(const std::string &method, const std::string &path, const nlohmann::ordered_json &body = nullptr,
                const std::string &token = {}) const;
    // A control or setup call that must succeed with one of `codes`; a failed test otherwise.
    nlohmann::ordered_json expect(const std::string &what, const Answer &answer, std::initializer_list<int> codes = {0}) const;
    // Signs `identifier` in from the device `device`; the session's token.
    std::string deviceLogin(const std::string &identifier, const std::string &device, int expectedCode);

    int _port = 0;
    int _devicesMade = 0;
};
