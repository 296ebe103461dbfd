#pragma once

#include <QString>

// What the backend client needs from the account session, which lives above it: the
// token for the "Authorization" header, and someone to carry out the forced log-out
// the backend orders. The app registers its UserController under this type.
class BackendSession {
public:
    virtual ~BackendSession() = default;
    // The session token, or "" without a session.
    virtual QString authorization() const = 0;
    // The backend has signed this device out (code 1507); `text` is for the person.
    virtual void forcedOffline(const QString &text) = 0;
};
