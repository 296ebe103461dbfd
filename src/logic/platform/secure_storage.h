#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

// The operating system's secret store, one text value per key. Calls never throw and
// take as long as the store takes (a locked keyring waits for its password prompt);
// SessionSecrets decides how long to wait and what a silence means.
class SecureStorage {
public:
    enum class Status {
        Ok,
        NotFound,    // the store answered, and holds nothing under the key
        Unavailable, // no store can be talked to (no backend, no session bus, failing)
        NoAnswer,    // a store is there but refused to answer (locked, access denied)
    };

    struct ReadResult {
        Status status = Status::Unavailable;
        QString value;
    };

    virtual ~SecureStorage() = default;

    virtual QCoro::Task<Status> write(QString key, QString value) = 0;
    virtual QCoro::Task<ReadResult> read(QString key) = 0;
    // Ok also when there was nothing to remove.
    virtual QCoro::Task<Status> remove(QString key) = 0;

    // The platform's store (created on first use, lives for the process: it holds no
    // state of a run). The store in use is platformFacility<SecureStorage>().
    static SecureStorage *platformDefault();
};
