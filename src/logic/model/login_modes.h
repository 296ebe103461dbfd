#pragma once

#include <QString>

// What the log-in page shows in each of its modes: "0" log-in, "1" registration, "2"
// password reset. Texts are translation keys.
namespace LoginModes {

inline const QString login = QStringLiteral("0");
inline const QString registration = QStringLiteral("1");
inline const QString reset = QStringLiteral("2");

bool isMode(const QString &mode);

// The tab of the e-mail form ("邮箱登录", "邮箱注册", "修改邮箱密码") or of the phone form.
QString tabKey(const QString &mode, bool email);
// The main button: "登录", "注册", "提交".
QString mainButtonKey(const QString &mode);
// The text button under it, and the mode it switches to: "注册" → "1" in log-in mode,
// "登录" → "0" otherwise.
QString switchButtonKey(const QString &mode);
QString switchTarget(const QString &mode);
// The code and repeat fields, in registration and reset.
bool hasCodeFields(const QString &mode);
// The forgotten-password link, in log-in mode only.
bool showsForgotLink(const QString &mode);

} // namespace LoginModes
