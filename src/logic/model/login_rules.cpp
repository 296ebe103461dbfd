/*
 * Checks the log-in and registration forms and answers with the first problem found. Both checks
 * pass the account through formatProblem(), which picks the e-mail or phone pattern by form; an
 * empty answer means no rule failed, so callers must test for emptiness.
 */
#include "logic/model/login_rules.h"

#include <QCryptographicHash>
#include <QRegularExpression>

namespace LoginRules {

bool isEmail(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral(
        R"(^(([^<>()[\]\\.,;:\s@"]+(\.[^<>()[\]\\.,;:\s@"]+)*)|(".+"))@((\[[0-9]{1,3}\.[0-9]{1,3}\.[0-9]{1,3}\.[0-9]{1,3}\])|(([a-zA-Z\-0-9]+\.)+[a-zA-Z]{2,}))$)"));
    return pattern.match(text).hasMatch();
}

bool isPhone(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral(R"(^[+]*[(]{0,1}[0-9]{1,4}[)]{0,1}[-\s\./0-9]*$)"));
    // The pattern alone would accept a single digit, so the length is tested apart from it.
    return text.size() >= 9 && text.size() <= 16 && pattern.match(text).hasMatch();
}

QString passwordDigest(const QString &password)
{
    return QString::fromLatin1(QCryptographicHash::hash(password.toUtf8(), QCryptographicHash::Md5).toHex());
}

namespace {

QString formatProblem(Form form, const QString &account)
{
    const bool valid = form == Form::Email ? isEmail(account) : isPhone(account);
    if (valid)
        return {};
    return form == Form::Email ? QStringLiteral("邮件格式错误") : QStringLiteral("非法手机号");
}

const QString incomplete = QStringLiteral("请填写完整的信息");

} // namespace

QString loginProblem(Form form, bool agreed, const QString &account, const QString &password)
{
    if (form == Form::Email && !agreed)
        return QStringLiteral("请先阅读并且同意服务协议");
    // Comes before the format check, so a blank account asks for complete details instead of
    // reporting a bad format.
    if (account.isEmpty())
        return incomplete;
    if (const QString problem = formatProblem(form, account); !problem.isEmpty())
        return problem;
    if (password.isEmpty())
        return incomplete;
    return {};
}

QString registrationProblem(Form form, const QString &account, const QString &code, const QString &password,
                            const QString &repeat)
{
    if (account.isEmpty())
        return incomplete;
    if (const QString problem = formatProblem(form, account); !problem.isEmpty())
        return problem;
    if (code.isEmpty() || password.isEmpty() || repeat.isEmpty())
        return incomplete;
    if (password != repeat)
        return QStringLiteral("两次密码不一致");
    return {};
}

} // namespace LoginRules
