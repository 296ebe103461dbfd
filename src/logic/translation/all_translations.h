#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QTranslator>

class QCoreApplication;

// The translation table: for each supported locale a map from key (as a rule the
// Chinese wording) to the text shown.
class TranslationTable {
public:
    static const TranslationTable &instance();

    // Locale names in table order; the order decides which locale stands for a language.
    const QStringList &locales() const { return _locales; }
    const QHash<QString, QHash<QString, QString>> &keys() const { return _keys; }

    // The text of `key` for the locale `localeName` ("de_DE", "zh-Hant-TW", "iw_IL"...):
    // exact locale, then the last table locale of the same language, then en_US, then
    // the key itself.
    QString lookup(const QString &key, const QString &localeName) const;

    // Language and country of a locale name, with deprecated codes replaced.
    static std::pair<QString, QString> normalise(const QString &localeName);

private:
    TranslationTable();

    QStringList _locales;
    QHash<QString, QHash<QString, QString>> _keys;
    QHash<QString, QHash<QString, QString>> _byLanguage;
};

// The active locale for translate() and for QML's qsTr().
void setActiveLocale(const QString &localeName);
QString activeLocale();

// Looks a key up in the active locale.
QString translate(const QString &key);

// The region key of a node name (the part before the first "-"; "影音" names are the
// mainland) and its translated title.
QString nodeRegionKey(const QString &nodeName);
QString nodeTitle(const QString &nodeName);

// Serves qsTr() in QML from the table, whatever the context.
class TableTranslator : public QTranslator {
public:
    using QTranslator::QTranslator;
    QString translate(const char *context, const char *sourceText, const char *disambiguation = nullptr,
                      int n = -1) const override;
    bool isEmpty() const override { return false; }
};

// The toolkit's own catalogue names to try for a locale, best first ("qt_ru_RU", "qt_ru"):
// Chinese of Taiwan, Hong Kong and Macau reads the traditional-script catalogue, other
// Chinese the simplified one.
QStringList toolkitCatalogues(const QString &localeName);

// What installTranslators put in place; both belong to the application.
struct InstalledTranslators {
    TableTranslator *table = nullptr;
    QTranslator *toolkit = nullptr; // none when the toolkit has no catalogue for the language
};

// Makes `localeName` the active locale and installs the table's translator, then the
// toolkit's catalogue for that language from `folder` (the toolkit's translation folder
// when empty), so its own texts (standard buttons, dialogs) follow the language. The
// toolkit's is asked first: it answers only for the toolkit's own contexts, whereas the
// table answers every text.
InstalledTranslators installTranslators(QCoreApplication &app, const QString &localeName, const QString &folder = {});
