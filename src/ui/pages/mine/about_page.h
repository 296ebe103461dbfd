#pragma once

#include <QObject>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

// The about page's version line and its diagnostics rows. Until the installed
// package's version is read the line shows "v1.0.3.12"; then "<version>.<build number>".
class AboutPageState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QString versionText READ versionText NOTIFY versionTextChanged)
    Q_PROPERTY(bool loaded READ loaded NOTIFY versionTextChanged)

public:
    using QObject::QObject;

    QString versionText() const;
    bool loaded() const { return _loaded; }

    // The package version and build number of an application version "1.0.3.12"; a
    // version of three parts has build number "0".
    static std::pair<QString, QString> packageInfo(const QString &applicationVersion);

    // Puts the diagnostics summary on the clipboard and says so.
    Q_INVOKABLE void copyDiagnostics();
    // Opens the folder of the diagnostics log in the desktop's file manager.
    Q_INVOKABLE void openLogFolder();

    void classBegin() override {}
    void componentComplete() override;

Q_SIGNALS:
    void versionTextChanged();

private:
    bool _loaded = false;
    QString _version;
    QString _buildNumber;
};
