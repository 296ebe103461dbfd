// QtKeychain talks to the Secret Service over D-Bus on Linux and to the Credential
// Manager on Windows behind one job API, so this one implementation serves both.
#include "platform/secure_storage.h"

#include "utils/logger.h"
#include "utils/timeouts.h"


#include <QPointer>

#include <qcoro/qcorosignal.h>
#include <qt6keychain/keychain.h>

namespace {

const QString kService = QStringLiteral("Orvane");

SecureStorage *&installed()
{
    static SecureStorage *storage = nullptr;
    return storage;
}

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
        bool answered = false;
        QKeychain::Error error = QKeychain::OtherError;
        QString text;
        QString reason;
    };

    static Status toStatus(const Outcome &outcome)
    {
        if (!outcome.answered)
            return Status::Unavailable;
        switch (outcome.error) {
        case QKeychain::NoError: return Status::Ok;
        case QKeychain::EntryNotFound: return Status::NotFound;
        default: return Status::Unavailable;
        }
    }

    // Runs a job to its end or until the store has been silent too long. The job is
    // deleted once it has finished, also when we stopped waiting for it before. (It must
    // live until our wait has resumed: the wait is delivered through the job.)
    static QCoro::Task<Outcome> run(QKeychain::Job *job, QString what)
    {
        auto outcome = std::make_shared<Outcome>();
        job->setAutoDelete(false);
        job->setInsecureFallback(false); // never the plain-text settings file
        QObject::connect(job, &QKeychain::Job::finished, job, [outcome](QKeychain::Job *j) {
            outcome->answered = true;
            outcome->error = j->error();
            if (auto *read = qobject_cast<QKeychain::ReadPasswordJob *>(j); read && j->error() == QKeychain::NoError)
                outcome->text = read->textData();
            if (j->error() != QKeychain::NoError && j->error() != QKeychain::EntryNotFound)
                outcome->reason = j->errorString();
        });
        QPointer<QKeychain::Job> guard(job);
        job->start();
        if (!outcome->answered)
            co_await qCoro(job, &QKeychain::Job::finished, Timeouts::current().secretStoreAnswer);
        if (guard) {
            if (outcome->answered)
                guard->deleteLater();
            else
                QObject::connect(guard.data(), &QKeychain::Job::finished, guard.data(), &QObject::deleteLater);
        }
        if (!outcome->answered) {
            logger.warning(QStringLiteral("secure storage: %1 got no answer in time").arg(what));
        } else if (!outcome->reason.isEmpty()) {
            // The store's own reason only: key names and values stay out of the log.
            logger.debug(QStringLiteral("secure storage: %1 failed (%2: %3)")
                             .arg(what).arg(int(outcome->error)).arg(outcome->reason));
        }
        co_return *outcome;
    }
};

} // namespace

SecureStorage *SecureStorage::platformDefault()
{
    static KeychainSecureStorage storage;
    return &storage;
}

SecureStorage *SecureStorage::instance()
{
    return installed() ? installed() : platformDefault();
}

void SecureStorage::setInstance(SecureStorage *storage) { installed() = storage; }
