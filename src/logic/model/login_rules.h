#pragma once

#include <QString>

// The log-in and registration forms' checks, in the order the forms apply them. Each
// answers the message key of the first rule that fails, or "" when the form may be
// sent. Texts are taken as typed: nothing is trimmed.
namespace LoginRules {

enum class Form { Email, Phone };

bool isEmail(const QString &text);
// 9 to 16 characters: digits, an optional leading "+" and area code in brackets,
// spaces, dashes, dots and slashes.
bool isPhone(const QString &text);

// The password as it leaves the client: the lowercase hex MD5 of its UTF-8 bytes.
QString passwordDigest(const QString &password);

// The main button in log-in mode. The e-mail form needs the consent first; the phone
// form does not look at it.
QString loginProblem(Form form, bool agreed, const QString &account, const QString &password);

// The main button in registration and reset modes.
QString registrationProblem(Form form, const QString &account, const QString &code, const QString &password,
                            const QString &repeat);

} // namespace LoginRules
