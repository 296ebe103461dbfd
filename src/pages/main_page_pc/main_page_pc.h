#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

// The main page's state: which page of the navigation is shown, and the notices the
// main page opens. Switching to another page first closes everything pushed on top of
// the main page; selecting the page already shown closes nothing.
class MainPagePC : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int currentIndex READ currentIndex NOTIFY currentIndexChanged)

public:
    // Listens to the app's TipsInfoEvents from its creation on.
    explicit MainPagePC(QObject *parent = nullptr);

    int currentIndex() const { return _currentIndex; }

    // The page switch for a new value of GlobalService.selectedPage.
    Q_INVOKABLE void onDestinationSelected(int index);

Q_SIGNALS:
    // Close every page and dialog opened on top of the main page.
    void popToFirstRequested();
    void currentIndexChanged();
    // Open the forced-off-line notice with `text`.
    void forcedOfflineNoticeRequested(const QString &text);

private:
    int _currentIndex = 0;
};
