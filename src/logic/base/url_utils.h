#pragma once

#include <QString>

// The addresses of the service's two legal documents, each published in Chinese and
// in English; the preference "lan" picks the language.
class UrlUtils {
public:
    // Document kinds as the agreement page receives them.
    enum Kind { TermsOfService = 1, PrivacyPolicy = 2 };

    static QString getTeamOfServiceUrl();
    static QString getPolicyUrl();
    // The address of a document kind for the current language; "" for an unknown kind.
    static QString agreementUrl(int kind);

    // Whether `lan` asks for the Chinese document: its part before the first "_" is
    // exactly "zh". An empty value asks for English.
    static bool wantsChinese(const QString &lan);
};
