#pragma once

#include "logic/platform/link_opener.h"

// Web links through the desktop's default browser; the program's folders through its
// file manager.
class DesktopLinkOpener : public LinkOpener {
public:
    // A web address (http or https with a host) on a desktop that can open one.
    bool canOpen(const QString &url) const override;
    void open(const QString &url) override;
    bool openFolder(const QString &path) override;
};
