/*
 * Picks the Chinese or English address of the terms and the privacy policy by the stored language,
 * read anew at each call; an unknown kind gives an empty string.
 */
#include "logic/base/url_utils.h"

#include "build_settings.h"
#include "logic/prefs/pref_keys.h"
#include "logic/prefs/sp_util.h"

namespace {

// With no language stored the Chinese document is the one shown.
bool currentLanguageIsChinese()
{
    return UrlUtils::wantsChinese(SpUtil::getData<QString>(PrefKeys::language, QStringLiteral("zh_CN")));
}

} // namespace

bool UrlUtils::wantsChinese(const QString &lan)
{
    if (lan.isEmpty())
        return false;
    // Compares the part before the first underscore: "zh_CN" and "zh" both give "zh" and match,
    // while "en_US" gives "en" and does not.
    return lan.section(QLatin1Char('_'), 0, 0) == QLatin1String("zh");
}

QString UrlUtils::getTeamOfServiceUrl()
{
    return QString::fromLatin1(currentLanguageIsChinese() ? BuildSettings::termsZhUrl : BuildSettings::termsEnUrl);
}

QString UrlUtils::getPolicyUrl()
{
    return QString::fromLatin1(currentLanguageIsChinese() ? BuildSettings::privacyZhUrl : BuildSettings::privacyEnUrl);
}

QString UrlUtils::agreementUrl(int kind)
{
    switch (kind) {
    case TermsOfService:
        return getTeamOfServiceUrl();
    case PrivacyPolicy:
        return getPolicyUrl();
    default:
        return {};
    }
}
