// QtKeychain talks to the Secret Service over D-Bus on Linux and to the Credential
// Manager on Windows behind one job API, so this one implementation serves both.
#include "logic/platform/secure_storage.h"

#include "logic/base/logger.h"
#include "logic/base/service_registry.h"

#include <qcoro/qcorosignal.h>
#include <qt6keychain/keychain.h>

namespace {

const QString kService = QStringLiteral("Orvane");

class KeychainSecureStorage : public SecureStorage {
public:
    QCoro::Task<Status> write(QString key, QString value) override
    {
        auto *job = new QKeychain::WritePasswordJob(kService);
        job->setKey(key);
        job->setTextData(value);
        const Outcome outcome = co_await run(job, QStringLiteral("write"));
        co_return toStatus(outcome);
    }

    QCoro::Task<ReadResult> read(QString key) override
    {
        auto *job = new QKeychain::ReadPasswordJob(kService);
        job->setKey(key);
        const Outcome outcome = co_await run(job, QStringLiteral("read"));
        ReadResult result;
        result.status = toStatus(outcome);
        if (result.status == Status::Ok)
            result.value = outcome.text;
        co_return result;
    }

    QCoro::Task<Status> remove(QString key) override
    {
        auto *job = new QKeychain::DeletePasswordJob(kService);
        job->setKey(key);
        const Outcome outcome = co_await run(job, QStringLiteral("remove"));
        const Status status = toStatus(outcome);
        co_return status == Status::NotFound ? Status::Ok : status;
    }

private:
    struct Outcome {
        QKeychain::Error error = QKeychain::OtherError;
        QString text;
    };

    static Status toStatus(const Outcome &outcome)
    {
        switch (outcome.error) {
        case QKeychain::NoError: return Status::Ok;
        case QKeychain::EntryNotFound: return Status::NotFound;
        // A store that refuses (its owner dismissed the unlock prompt) is there and may
        // hold the value; anything else means no store can be talked to.
        case QKeychain::AccessDeniedByUser:
        case QKeychain::AccessDenied: return Status::NoAnswer;
        default: return Status::Unavailable;
        }
    }

    // Runs a job to its end, however long the store takes: a locked keyring answers
    // once its owner has typed the password.
    static QCoro::Task<Outcome> run(QKeychain::Job *job, QString what)
    {
        job->setAutoDelete(false);
        job->setInsecureFallback(false); // never the plain-text settings file
        bool finished = false;
        QObject::connect(job, &QKeychain::Job::finished, job, [&finished] { finished = true; });
        job->start();
        if (!finished)
            co_await qCoro(job, &QKeychain::Job::finished);
        Outcome outcome;
        outcome.error = job->error();
        if (auto *read = qobject_cast<QKeychain::ReadPasswordJob *>(job); read && job->error() == QKeychain::NoError)
            outcome.text = read->textData();
        if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound) {
            // The store's own reason only: key names and values stay out of the log.
            logger.debug(QStringLiteral("secure storage: %1 failed (%2: %3)")
                             .arg(what).arg(int(job->error())).arg(job->errorString()));
        }
        job->deleteLater();
        co_return outcome;
    }
};

} // namespace

SecureStorage *SecureStorage::platformDefault()
{
    static KeychainSecureStorage storage; // holds no state of a run
    return &storage;
}
