#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

// Where the session token and the device identifier rest: the operating system's
// secret store when one answers, otherwise the owner-only preferences file (the
// callers keep them there; a warning is logged once per process). The preferences
// file holds no copy while the secret store works.
//
// A store that is there but has not answered (a locked keyring whose owner has not
// typed the password yet, a refusal, a failure) is "unknown", never "empty": callers
// must not generate, overwrite or replace a secret on the strength of such a read.
class SessionSecrets {
public:
    static inline const QString deviceIdKey = QStringLiteral("glimmer_uuid");
    static inline const QString tokenKey = QStringLiteral("session_token");

    enum class Answer {
        Found,   // the store holds `value`
        Absent,  // the store answered: nothing under the key
        NoStore, // there is no secret store here; the preferences file is the only place
        Unknown, // a store is there but has not said; ask again later
    };

    struct Loaded {
        Answer answer = Answer::Unknown;
        QString value;
    };

    // Removes the owner-only file's copy of a value the secret store now holds; called
    // with that value, so a copy that has changed since is left alone.
    using DropFileCopy = void (*)(QString value);

    // True when the secret store kept the value; false means the caller keeps it in
    // the preferences file instead. Nothing is written before a read has been answered
    // by the store in this process: until then the store's content is not known.
    // A write that outlives the time limit goes on: when it lands after all, and no
    // clean-up came in between, `dropFileCopy` removes the copy the caller kept.
    static QCoro::Task<bool> store(QString key, QString value, DropFileCopy dropFileCopy = nullptr);

    // Reads `key`, waiting at most the secret-store time limit. A read that outlives
    // the limit goes on: a later load() of the same key joins it instead of asking
    // (and prompting) again. After a refusal the store is not asked again for a while.
    static QCoro::Task<Loaded> load(QString key);

    // True while a read has not been answered by the store (one that outlived its
    // limit included): a keyring prompt the person has not answered yet, say.
    static bool readUnderWay();

    // Completes once no read is waiting for the store's answer.
    static QCoro::Task<void> readsAnswered();

    // Removes both secrets from the secret store (started, not awaited; the store runs
    // its calls in order, so a later store() lands after the removal) and counts one
    // more clean-up, which tells memory copies to drop what they hold.
    static void eraseAll();

    // Grows by one with every eraseAll().
    static quint64 epoch();

    // Logs the fallback warning the first time it is needed in this process (saying
    // so when the preferences file cannot be written either).
    static void warnFallback();

    // Forgets reads under way, refusals and the warning (tests only).
    static void resetForTesting();
};
