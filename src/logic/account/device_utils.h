#pragma once

#include "logic/model/login_info.h"

#include <QString>

#include <qcoro/qcorotask.h>

// The device identifier (a random version-4 UUID, one per installation until the next
// log-out clean-up) and the device login made with it. The identifier rests in the
// secret store under "glimmer_uuid" (the preference "glimmer_uuid" only where no
// secret store answers) and is held in memory for the synchronous header read.
class DeviceUtil {
public:
    // The identifier; generated and stored when there is none. Calls that overlap a
    // generation wait for it and get the same identifier. "" while the secret store
    // has not answered and the fallback copy holds none: nothing is generated then.
    static QCoro::Task<QString> getDeviceId();

    // The identifier without waiting; "" while there is none, in which case one is
    // generated in the background.
    static QString getDeviceIdFromCache();

    // Brings a stored identifier into memory without generating one (start-up). False
    // while the secret store has not answered, so the identifier is not known yet.
    static QCoro::Task<bool> restore();

    // True when the identifier is held, or the stores have said there is none.
    static bool isKnown();

    // Logs in with the identifier as login name and credential ("APPLE_UID"). Codes 0
    // and 1503 give the answer's record with isLoginUid true; anything else, or an
    // answer without a token, gives the empty record (isLoginUid false).
    static QCoro::Task<LoginInfo> deviceLogin();

    // Forgets the identifier held in memory (tests only).
    static void resetForTesting();
};
