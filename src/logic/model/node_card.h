#pragma once

#include <QString>

// What the home screen's node card shows for the stored choice ("currentProxy":
// display name, tag and delay joined by ",").
struct NodeCard {
    enum class Icon {
        Generic, // the automatic choice: the network picture
        Flag,    // a region group: the flag of `flagCode`
    };

    QString title = QStringLiteral("智能节点"); // a translation key
    QString tag = QStringLiteral("ALL");
    Icon icon = Icon::Generic;
    QString flagCode; // two letters, upper case as stored; empty for Generic

    // Anything but exactly three parts is no choice: the automatic one.
    static NodeCard fromStored(const QString &currentProxy);

    // The line under "切换节点" (a translation key): "中国大陆" for the film-and-TV
    // groups, else the name before its first "-".
    static QString getTitle(const QString &name);
};
