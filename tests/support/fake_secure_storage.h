#pragma once

#include "logic/platform/secure_storage.h"

#include <QFuture>
#include <QPromise>

#include <chrono>
#include <map>
#include <optional>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotimer.h>

// An in-memory secret store that answers one event-loop turn later, like a real one,
// or answers "unavailable" like a session without a secret store. It can also be slow
// (a locked keyring waiting for its password), refuse reads (a prompt dismissed) or
// refuse writes. One
// instance for the whole process, so a task still waiting on it after a test never
// outlives it.
class FakeSecureStorage : public SecureStorage {
public:
    static FakeSecureStorage &instance()
    {
        static FakeSecureStorage *storage = new FakeSecureStorage();
        return *storage;
    }

    bool available = false;
    std::map<QString, QString> entries;
    int pending = 0;
    int writes = 0;
    std::chrono::milliseconds answerDelay{0};
    int refuseReads = 0; // the next this many reads answer NoAnswer; -1: every one
    bool refuseWrites = false; // writes answer NoAnswer

    // Writes from now on wait until releaseWrites(), then land (a keyring that takes
    // longer than the client waits).
    void holdWrites()
    {
        _writeGate.emplace();
        _writeGate->start();
    }
    void releaseWrites()
    {
        if (!_writeGate)
            return;
        _writeGate->finish();
        _writeGate.reset();
    }
    // Holds every answer until release(): a keyring prompt nobody has answered yet.
    void hold()
    {
        if (!_gate) {
            _gate.emplace();
            _gate->start();
        }
    }
    void release()
    {
        if (_gate) {
            _gate->finish();
            _gate.reset();
        }
    }

    void reset(bool isAvailable)
    {
        releaseWrites();
        release();
        available = isAvailable;
        entries.clear();
        writes = 0;
        answerDelay = std::chrono::milliseconds(0);
        refuseReads = 0;
        refuseWrites = false;
    }

    QCoro::Task<Status> write(QString key, QString value) override
    {
        co_await turn();
        if (_writeGate) {
            ++pending;
            QFuture<void> opened = _writeGate->future();
            co_await opened;
            --pending;
        }
        if (!available)
            co_return Status::Unavailable;
        if (refuseWrites)
            co_return Status::NoAnswer;
        ++writes;
        entries[key] = value;
        co_return Status::Ok;
    }

    QCoro::Task<ReadResult> read(QString key) override
    {
        co_await turn();
        if (!available)
            co_return ReadResult{Status::Unavailable, {}};
        if (refuseReads != 0) {
            if (refuseReads > 0)
                --refuseReads;
            co_return ReadResult{Status::NoAnswer, {}};
        }
        auto it = entries.find(key);
        if (it == entries.end())
            co_return ReadResult{Status::NotFound, {}};
        co_return ReadResult{Status::Ok, it->second};
    }

    QCoro::Task<Status> remove(QString key) override
    {
        co_await turn();
        if (!available)
            co_return Status::Unavailable;
        entries.erase(key);
        co_return Status::Ok;
    }

private:
    QCoro::Task<void> turn()
    {
        ++pending;
        if (_gate) {
            QFuture<void> opened = _gate->future();
            co_await opened;
        }
        co_await QCoro::sleepFor(answerDelay);
        --pending;
    }

    std::optional<QPromise<void>> _gate;
    std::optional<QPromise<void>> _writeGate;
};
