#pragma once

#include <QObject>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

// The agreement page's start: the browser is asked to open the document of `kind`
// (1 terms of service, 2 privacy policy) once, when the page is made.
class AgreementPageState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(int kind READ kind WRITE setKind NOTIFY kindChanged)

public:
    using QObject::QObject;

    int kind() const { return _kind; }
    void setKind(int kind);

    void classBegin() override {}
    void componentComplete() override;

Q_SIGNALS:
    void kindChanged();

private:
    int _kind = 0;
};
