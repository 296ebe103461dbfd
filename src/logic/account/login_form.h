#pragma once

#include "logic/model/login_rules.h"
#include "logic/account/account_form.h"

// The e-mail or the phone form of the log-in page, in its three modes: log-in ("0"),
// registration of the current anonymous account ("1"), password reset ("2"). The
// e-mail form needs the consent to log in and shows its checks' messages as plain
// toasts; the phone form ignores the consent and shows them as error toasts.
class LoginForm : public AccountForm {
    Q_OBJECT
    Q_PROPERTY(bool emailForm READ emailForm WRITE setEmailForm NOTIFY emailFormChanged)
    Q_PROPERTY(bool agreed READ agreed WRITE setAgreed NOTIFY agreedChanged)

public:
    explicit LoginForm(QObject *parent = nullptr);

    bool emailForm() const { return _form == LoginRules::Form::Email; }
    // Another kind of form starts afresh: its countdown is stopped.
    void setEmailForm(bool email);
    bool agreed() const { return _agreed; }
    void setAgreed(bool agreed);

    // The main button in `mode`, with the fields as typed (code and repeat are not
    // read in log-in mode).
    Q_INVOKABLE void submit(const QString &mode, const QString &account, const QString &code,
                            const QString &password, const QString &repeat);
    // The send-code button.
    Q_INVOKABLE void sendCode(const QString &account);

    // Each answers whether the page should close.
    QCoro::Task<bool> login(QString account, QString password);
    QCoro::Task<bool> registerAccount(QString account, QString code, QString password, QString repeat);
    QCoro::Task<bool> resetPassword(QString account, QString code, QString password, QString repeat);

Q_SIGNALS:
    void emailFormChanged();
    void agreedChanged();

private:
    // A check's message, as this form shows it.
    void refuse(const QString &key) const;
    QString accountType() const;

    LoginRules::Form _form = LoginRules::Form::Email;
    bool _agreed = false;
};
