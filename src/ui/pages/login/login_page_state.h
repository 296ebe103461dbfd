#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// The log-in page's own state: which form is shown, the mode both forms share, the
// consent, and what each mode shows. It lives as long as the page.
class LoginPageState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool agreed READ agreed WRITE setAgreed NOTIFY agreedChanged)
    Q_PROPERTY(bool emailMethod READ emailMethod WRITE setEmailMethod NOTIFY emailMethodChanged)
    Q_PROPERTY(QString mode READ mode WRITE setMode NOTIFY modeChanged)
    Q_PROPERTY(QString emailTabKey READ emailTabKey NOTIFY modeChanged)
    Q_PROPERTY(QString phoneTabKey READ phoneTabKey NOTIFY modeChanged)
    Q_PROPERTY(QString mainButtonKey READ mainButtonKey NOTIFY modeChanged)
    Q_PROPERTY(QString switchButtonKey READ switchButtonKey NOTIFY modeChanged)
    Q_PROPERTY(bool hasCodeFields READ hasCodeFields NOTIFY modeChanged)
    Q_PROPERTY(bool showsForgotLink READ showsForgotLink NOTIFY modeChanged)
    Q_PROPERTY(QVariantList backdropDots READ backdropDots CONSTANT)
    Q_PROPERTY(int entranceDuration READ entranceDuration CONSTANT)

public:
    using QObject::QObject;

    bool agreed() const { return _agreed; }
    void setAgreed(bool agreed);
    bool emailMethod() const { return _emailMethod; }
    void setEmailMethod(bool email);
    QString mode() const { return _mode; }
    // Only "0", "1" and "2" are modes; anything else is ignored.
    void setMode(const QString &mode);

    QString emailTabKey() const;
    QString phoneTabKey() const;
    QString mainButtonKey() const;
    QString switchButtonKey() const;
    bool hasCodeFields() const;
    bool showsForgotLink() const;
    // The dark theme's six dots: x and y as shares of the page, size, opacity.
    QVariantList backdropDots() const;
    // How long the content takes to fade and rise in, in milliseconds.
    int entranceDuration() const;

    Q_INVOKABLE void toggleAgreed() { setAgreed(!_agreed); }
    // The text button under the main button.
    Q_INVOKABLE void switchMode();
    // The forgotten-password link.
    Q_INVOKABLE void forgotPassword();
    // The Apple button.
    Q_INVOKABLE void loginByApple();

Q_SIGNALS:
    void agreedChanged();
    void emailMethodChanged();
    void modeChanged();

private:
    bool _agreed = false;
    bool _emailMethod = true;
    QString _mode = QStringLiteral("0");
};
