#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

class UserController;

// The account card's state: the name it shows (masked when long) and copies, and
// whether its button logs in or out. Follows the user record and the session.
class HeaderViewState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString userName READ getUserName NOTIFY userChanged)
    Q_PROPERTY(QString shownName READ shownName NOTIFY userChanged)
    Q_PROPERTY(bool signedIn READ signedIn NOTIFY sessionChanged)

public:
    explicit HeaderViewState(QObject *parent = nullptr);

    // The user record's name, or "Rovan" when it has none.
    QString getUserName() const;
    // getUserName(), its middle cut out when it is long.
    QString shownName() const;
    // A signed-in named account: the button logs out. Otherwise (no session, or a
    // device session) it opens the log-in page.
    bool signedIn() const;

    // Puts the user record's name, whole, on the clipboard and says so; without a
    // name nothing happens.
    Q_INVOKABLE void copyUserName();
    // The button: asks for the log-in page or for the log-out confirmation.
    Q_INVOKABLE void handleButtonPress();
    // The log-out confirmation's answer: "1" logs out, anything else does nothing.
    Q_INVOKABLE void logoutAnswered(const QString &answer);

Q_SIGNALS:
    void userChanged();
    void sessionChanged();
    void loginPageRequested();
    void logoutConfirmationRequested();

private:
    QString recordName() const;

    QPointer<UserController> _user;
};
