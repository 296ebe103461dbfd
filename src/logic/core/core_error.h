#pragma once

#include <QString>

#include <stdexcept>

// The error a core operation raises to its caller when the core cannot do its part:
// the library is absent or lacks an export. Thrown inside QCoro tasks, so it reaches
// whoever awaits the operation; the connection control catches it and shows its
// one message ("启动VPN失败" when connecting, "断开连接失败" when disconnecting).
// The text never carries a path, so it cannot match the connection control's
// message rules by accident.
class CoreError : public std::runtime_error {
public:
    explicit CoreError(const QString &text) : std::runtime_error(text.toStdString()) {}
    QString text() const { return QString::fromUtf8(what()); }
};
