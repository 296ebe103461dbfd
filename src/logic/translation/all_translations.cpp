/*
 * Answers text requests from one table that is built on first use from the static locale data and
 * not changed afterwards. A request passes the active locale name to the lookup, which normalises
 * it on each call, so setting another name redirects later requests without rebuilding anything.
 * Both the free functions and the Qt translator go this way. Installing sets the active name, adds
 * the table's translator and then at most one catalogue of the toolkit.
 */
#include "logic/translation/all_translations.h"

#include "logic/translation/all_translations_data.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QRegularExpression>

namespace {

// Copies the UTF-16 literals into owned strings. When a key occurs twice in the data, insert()
// replaces, so the last text stays.
QHash<QString, QString> toMap(const TranslationData::LocaleTable &table)
{
    QHash<QString, QString> map;
    map.reserve(int(table.size()));
    for (const auto &e : table)
        map.insert(QString::fromUtf16(e.key), QString::fromUtf16(e.text));
    return map;
}

// Handed out by reference, so that setter and readers share one string. As a function-local static
// it is constructed on first use, whatever the order of static initialisation elsewhere.
QString &activeLocaleName()
{
    // Process-wide, as the Qt translators installed for the same language are.
    static QString name = QStringLiteral("en_US");
    return name;
}

} // namespace

TranslationTable::TranslationTable()
{
    using namespace TranslationData;
    // The order carries meaning: zh_CN, zh_TW and zh_HK share the language "zh", so zh_HK, the
    // last of them, serves a name such as "zh_SG" that has no table of its own.
    const std::pair<const char *, const LocaleTable *> tables[] = {
        {"zh_CN", &zhCN}, {"en_US", &enUS}, {"ru_RU", &ruRU}, {"vi_VN", &viVN},
        {"zh_TW", &zhTW}, {"zh_HK", &zhHK}, {"ja_JP", &jaJP},
    };
    for (const auto &[name, table] : tables) {
        const QString locale = QString::fromLatin1(name);
        _locales << locale;
        _keys.insert(locale, toMap(*table));
        // A later locale of the same language replaces an earlier one.
        _byLanguage.insert(locale.section(QLatin1Char('_'), 0, 0), _keys.value(locale));
    }
}

const TranslationTable &TranslationTable::instance()
{
    static const TranslationTable table;
    return table;
}

// An empty name, or one made of separators alone such as "_", gives an empty pair.
std::pair<QString, QString> TranslationTable::normalise(const QString &localeName)
{
    static const QHash<QString, QString> languages = {
        {"iw", "he"}, {"in", "id"}, {"ji", "yi"}, {"jw", "jv"}, {"mo", "ro"}, {"tl", "fil"},
    };
    static const QHash<QString, QString> countries = {
        {"BU", "MM"}, {"DD", "DE"}, {"FX", "FR"}, {"TP", "TL"}, {"YD", "YE"}, {"ZR", "CD"},
    };
    // "de_DE.UTF-8@euro" → "de_DE"; "zh-Hant-TW" → language zh, country TW.
    QString name = localeName.section(QLatin1Char('.'), 0, 0).section(QLatin1Char('@'), 0, 0);
    const QStringList parts = name.split(QRegularExpression(QStringLiteral("[_-]")), Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return {};
    QString language = parts.first().toLower();
    QString country;
    // Searches from the end and stops before index 0, the language. A four-letter script such as
    // "Hant" fits neither length, so "zh-Hant" leaves the country empty, while "es-419" yields the
    // numeric region 419.
    for (qsizetype i = parts.size() - 1; i >= 1; --i) {
        const QString &p = parts[i];
        if (p.size() == 2 || (p.size() == 3 && p.front().isDigit())) {
            country = p.toUpper();
            break;
        }
    }
    // Codes are replaced after the case folding, because the map keys have one fixed case: "IW_il"
    // gives he and IL. A code that is not in a map passes through unchanged.
    return {languages.value(language, language), countries.value(country, country)};
}

QString TranslationTable::lookup(const QString &key, const QString &localeName) const
{
    const auto [language, country] = normalise(localeName);
    // Without a country this looks for a name like "zh_", which no table has, and the language
    // step takes over. A key missing from a found locale falls through in the same way.
    const auto exact = _keys.constFind(language + QLatin1Char('_') + country);
    if (exact != _keys.cend()) {
        const auto it = exact->constFind(key);
        if (it != exact->cend())
            return *it;
    }
    const auto sameLanguage = _byLanguage.constFind(language);
    if (sameLanguage != _byLanguage.cend()) {
        const auto it = sameLanguage->constFind(key);
        if (it != sameLanguage->cend())
            return *it;
    }
    // On a const QHash operator[] returns a value; the reference keeps it alive while the iterator
    // into it is used.
    const auto &english = _keys[QStringLiteral("en_US")];
    const auto it = english.constFind(key);
    return it != english.cend() ? *it : key;
}

void setActiveLocale(const QString &localeName) { activeLocaleName() = localeName; }

QString activeLocale() { return activeLocaleName(); }

QString translate(const QString &key) { return TranslationTable::instance().lookup(key, activeLocaleName()); }

QString nodeRegionKey(const QString &nodeName)
{
    // Tested before the split, so this mark wins over whatever region stands before the hyphen. A
    // name without a hyphen is returned whole.
    if (nodeName.contains(QStringLiteral("影音")))
        return QStringLiteral("中国大陆");
    return nodeName.section(QLatin1Char('-'), 0, 0);
}

QString nodeTitle(const QString &nodeName) { return translate(nodeRegionKey(nodeName)); }

QString TableTranslator::translate(const char *, const char *sourceText, const char *, int) const
{
    // A null QString tells Qt that this translator has no answer.
    if (!sourceText)
        return {};
    // The leading :: reaches the free function; a plain name would find this member instead.
    return ::translate(QString::fromUtf8(sourceText));
}

QStringList toolkitCatalogues(const QString &localeName)
{
    const auto [language, country] = TranslationTable::normalise(localeName);
    if (language.isEmpty())
        return {};
    if (language == QLatin1String("zh")) {
        static const QStringList traditional = {QStringLiteral("TW"), QStringLiteral("HK"), QStringLiteral("MO")};
        // The script is read from the raw name, because normalise() drops it: "zh-Hant" has no
        // country and still gets the traditional catalogue.
        const bool hant = traditional.contains(country) || localeName.contains(QLatin1String("Hant"), Qt::CaseInsensitive);
        return {hant ? QStringLiteral("qt_zh_TW") : QStringLiteral("qt_zh_CN")};
    }
    QStringList names;
    if (!country.isEmpty())
        names << QStringLiteral("qt_") + language + QLatin1Char('_') + country;
    names << QStringLiteral("qt_") + language;
    return names;
}

InstalledTranslators installTranslators(QCoreApplication &app, const QString &localeName, const QString &folder)
{
    // Set before installing, because installTranslator() sends a LanguageChange event and texts
    // requested in response must already see the new locale.
    setActiveLocale(localeName);
    InstalledTranslators installed;
    installed.table = new TableTranslator(&app);
    QCoreApplication::installTranslator(installed.table);

    const QString dir = folder.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : folder;
    for (const QString &name : toolkitCatalogues(localeName)) {
        auto *toolkit = new QTranslator(&app);
        if (toolkit->load(name, dir)) {
            QCoreApplication::installTranslator(toolkit); // installed last, asked first
            installed.toolkit = toolkit;
            break;
        }
        delete toolkit;
    }
    return installed;
}
