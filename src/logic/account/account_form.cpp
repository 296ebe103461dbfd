/*
 * Runs a submission from busy to idle and reports success, provided the form outlives the wait.
 */
#include "logic/account/account_form.h"

#include <QPointer>

AccountForm::AccountForm(QObject *parent) : QObject(parent)
{
    connect(&_countdown, &CodeCountdown::changed, this, &AccountForm::countdownChanged);
}

QCoro::Task<void> AccountForm::settle(QCoro::Task<bool> submission)
{
    QPointer<AccountForm> self(this);
    const bool done = co_await std::move(submission);
    // Destroyed during the wait: neither the busy flag nor the signal may be touched.
    if (!self)
        co_return;
    setBusy(false);
    if (done)
        Q_EMIT finished();
}

void AccountForm::setBusy(bool busy)
{
    if (_busy == busy)
        return;
    _busy = busy;
    Q_EMIT busyChanged();
}
