/*
 * Maps a mode, and for tabs the form, to text keys and visibility flags, without state. In
 * tabKey() and mainButtonKey() log-in is the fallthrough, so a text isMode() rejects gets the
 * log-in wording.
 */
#include "logic/model/login_modes.h"

namespace LoginModes {

bool isMode(const QString &mode) { return mode == login || mode == registration || mode == reset; }

QString tabKey(const QString &mode, bool email)
{
    if (mode == registration)
        return email ? QStringLiteral("邮箱注册") : QStringLiteral("手机注册");
    if (mode == reset)
        return email ? QStringLiteral("修改邮箱密码") : QStringLiteral("修改手机密码");
    return email ? QStringLiteral("邮箱登录") : QStringLiteral("手机登录");
}

QString mainButtonKey(const QString &mode)
{
    if (mode == registration)
        return QStringLiteral("注册");
    if (mode == reset)
        return QStringLiteral("提交");
    return QStringLiteral("登录");
}

// Tests the same condition as switchTarget(); the two must change together, or the button would
// name one mode and open another.
QString switchButtonKey(const QString &mode) { return mode == login ? QStringLiteral("注册") : QStringLiteral("登录"); }

QString switchTarget(const QString &mode) { return mode == login ? registration : login; }

bool hasCodeFields(const QString &mode) { return mode == registration || mode == reset; }

bool showsForgotLink(const QString &mode) { return mode == login; }

} // namespace LoginModes
