#pragma once

#include "logic/account/account_form.h"

// The e-mail binding form: attaches an address and a password to the current session
// (typically a device session), which then counts as a named account. Every message is
// a plain toast.
class BindForm : public AccountForm {
    Q_OBJECT

public:
    explicit BindForm(QObject *parent = nullptr);

    // The main button ("提交").
    Q_INVOKABLE void submit(const QString &email, const QString &code, const QString &password,
                            const QString &repeat);
    // The send-code button: a refusal is not shown.
    Q_INVOKABLE void sendCode(const QString &email);

    // Answers whether the page should close.
    QCoro::Task<bool> bind(QString email, QString code, QString password, QString repeat);
};
