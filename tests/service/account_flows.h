/*
 * Declares one set of Qt Test cases that runs against whichever backend the given factory builds.
 * Qt Test calls init() before and cleanup() after each test function, once per data row, and a
 * function ending in _data supplies the rows for its namesake. The peer and the client world are
 * members, so they outlast the test body.
 */
#pragma once

#include "backend_peer.h"

#include <QObject>

#include <functional>
#include <memory>

class ClientWorld;

// The account flows, written against any backend peer: the in-process fake
// (test_account_flows) or the development service (test_account_flows_devservice).
class AccountFlows : public QObject {
    Q_OBJECT
public:
    using PeerFactory = std::function<std::unique_ptr<BackendPeer>()>;
    explicit AccountFlows(PeerFactory factory);
    ~AccountFlows() override;

private Q_SLOTS:
    void init();
    void cleanup();

    void firstStartWithoutData_data();
    void firstStartWithoutData();
    void deviceLoginAnswers_data();
    void deviceLoginAnswers();
    void storedSessionWithoutToken_data();
    void storedSessionWithoutToken();
    void storedSessionWithToken();
    void userInfoCachedUnlessForced();
    void forcedLogout_data();
    void forcedLogout();
    void newIdentifierAfterForcedLogout_data();
    void newIdentifierAfterForcedLogout();
    void identifierIsSingleFlight();
    void silentSecretStoreKeepsTheSession_data();
    void silentSecretStoreKeepsTheSession();
    void lateWriteLeavesNoFileCopy_data();
    void lateWriteLeavesNoFileCopy();
    void unsavableSettingsSaidOnce();
    void periodicRefresh();
    void secretsNeverLogged_data();
    void secretsNeverLogged();

private:
    void startWorld(bool secretStore);
    // Starts a controller and waits for its device session.
    void startDeviceSession();

    PeerFactory _factory;
    std::unique_ptr<BackendPeer> _peer;
    // Declared after _peer and so destroyed before it. ClientWorld is incomplete here, so the
    // destructor must be defined where the type is complete.
    std::unique_ptr<ClientWorld> _world;
};
