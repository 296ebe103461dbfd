#pragma once

#include <QString>

// Opens links the way the desktop does (a browser, a store application).
class LinkOpener {
public:
    virtual ~LinkOpener() = default;
    // Whether something on this machine can open `url`.
    virtual bool canOpen(const QString &url) const = 0;
    virtual void open(const QString &url) = 0;
    // Shows a folder of the program's own in the desktop's file manager.
    virtual bool openFolder(const QString &path) = 0;
};

// Opens `url` with the registered LinkOpener when it can; otherwise logs that there is
// no way to open `what` and returns false.
bool openLink(const QString &url, const QString &what);
