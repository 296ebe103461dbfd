// The translation table: locale resolution, fallbacks, node titles and the integrity of
// the per-locale data.
#include "logic/translation/all_translations.h"
#include "logic/translation/all_translations_data.h"

#include "translation_keys_scanner.h"

#include <QCoreApplication>
#include <QFile>
#include <QLibraryInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QTest>

namespace {

// Checks what lookup(), normalise(), translate(), nodeTitle() and the Qt translators make of a
// locale and a key, and then the data they draw on, key by key. The _data functions supply rows,
// and the function of the same name runs once for each row. Functions that need an active locale
// set it themselves, and since that setting outlives a function, init() saves it and cleanup()
// puts it back. The integrity checks compare whole tables with each other, with the raw arrays and
// with the keys found in the source tree, so ORVANE_SOURCE_DIR must be set.
const QString kTimeout = QStringLiteral("连接超时，请重试");
const QString kMoscow = QStringLiteral("莫斯科");

QSet<QString> keySet(const QString &locale)
{
    // value() returns by value, and the const reference keeps that copy alive while the set is
    // built from its iterators. A locale outside the table yields an empty set.
    const auto &map = TranslationTable::instance().keys().value(locale);
    return {map.keyBegin(), map.keyEnd()};
}

} // namespace

class TstTranslations : public QObject {
    Q_OBJECT

    QString _savedLocale;

private slots:
    // QtTest calls init() and cleanup() around each data row, also when the row fails, so a locale
    // set in one row does not reach the next.
    void init() { _savedLocale = activeLocale(); }
    void cleanup() { setActiveLocale(_savedLocale); }

    void localesInTableOrder()
    {
        // The order carries meaning: fixedRows_data() pairs texts with locales by position, and a
        // locale outside the table gets the last entry of its language. With zh_HK after zh_TW,
        // zh_SG reads the zh_HK texts; swapping the two would change the zh_SG rows of
        // lookup_data().
        QCOMPARE(TranslationTable::instance().locales(),
                 QStringList({"zh_CN", "en_US", "ru_RU", "vi_VN", "zh_TW", "zh_HK", "ja_JP"}));
    }

    // Rows whose text is fixed, in table order of the locales.
    void fixedRows_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("text");

        const QStringList locales = TranslationTable::instance().locales();
        struct Row {
            const char *key;
            QStringList texts; // in table order
        };
        // Rows may stop early but must not hold more texts than there are locales. The eight full
        // rows give 56 cases and the four rows of two texts give 8, so 64 in all; a row of two
        // texts pins only zh_CN and en_US.
        const Row rows[] = {
            {"智能路由", {"智能路由", "Smart Routing", "Умный маршрут", "Định tuyến", "智能路由", "智能路由", "スマート転送"}},
            {"bind_email", {"绑定邮箱", "Bind Email", "Привязать почту", "Liên kết email", "綁定信箱", "綁定電郵", "メールを紐づける"}},
            {"连接超时，请重试", {"连接超时，请重试", "Connection timeout, please retry", "Время подключения истекло, попробуйте ещё раз", "Kết nối quá thời gian, vui lòng thử lại", "連接超時，請重試", "連接超時，請重試", "接続タイムアウト。再試行してください"}},
            {"中国大陆", {"中国大陆", "Mainland China", "Китай", "Trung Quốc đại lục", "中國大陸", "中國大陸", "中国本土"}},
            {"莫斯科", {"莫斯科", "Moscow", "Москва", "Moskva", "莫斯科", "莫斯科", "モスクワ"}},
            {"节点刷新完成", {"刷新完成", "Refresh completed"}},
            {"智能链接", {"智能链接", "Smart Link"}},
            {"Update New Version？", {"发现新版本，是否更新？", "Update New Version?"}},
            {"Network error, please try again", {"网络错误，请重试", "Network error, please try again"}},
            {"断开连接失败", {"断开连接失败", "Failed to disconnect", "Не удалось отключиться", "Ngắt kết nối thất bại", "中斷連線失敗", "中斷連接失敗", "切断に失敗しました"}},
            {"上次断开连接尚未完成，请稍后再试", {"上次断开连接尚未完成，请稍后再试", "The last disconnection has not finished yet, please try again later", "Предыдущее отключение ещё не завершено, повторите попытку позже", "Lần ngắt kết nối trước chưa hoàn tất, vui lòng thử lại sau", "上次中斷連線尚未完成，請稍後再試", "上次中斷連接尚未完成，請稍後再試", "前回の切断がまだ完了していません。しばらくしてからもう一度お試しください"}},
            {"正在登录，请稍候...", {"正在登录，请稍候...", "Signing in, please wait...", "Выполняется вход, подождите...", "Đang đăng nhập, vui lòng đợi...", "正在登入，請稍候...", "正在登入，請稍候...", "ログイン中です。しばらくお待ちください..."}},
        };
        for (const auto &row : rows) {
            for (qsizetype i = 0; i < row.texts.size(); ++i) {
                const QString key = QString::fromUtf8(row.key);
                // The tag joins locale and key, as in "en_US bind_email", so each case has its own
                // name in the report and can be run alone.
                QTest::addRow("%s %s", qPrintable(locales[i]), row.key) << locales[i] << key << row.texts[i];
            }
        }
    }
    void fixedRows()
    {
        QFETCH(QString, locale);
        QFETCH(QString, key);
        QFETCH(QString, text);
        const auto &map = TranslationTable::instance().keys().value(locale);
        // Asks the locale's own map first, because lookup() falls back to other locales and could
        // hide an entry that is absent here.
        QVERIFY(map.contains(key));
        QCOMPARE(map.value(key), text);
        QCOMPARE(TranslationTable::instance().lookup(key, locale), text);
    }

    void lookup_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");

        QTest::newRow("ru_RU timeout") << "ru_RU" << kTimeout << "Время подключения истекло, попробуйте ещё раз";
        QTest::newRow("ru_RU moscow") << "ru_RU" << kMoscow << "Москва";
        QTest::newRow("vi_VN timeout") << "vi_VN" << kTimeout << "Kết nối quá thời gian, vui lòng thử lại";
        QTest::newRow("ru_RU own text") << "ru_RU" << "取消" << "Отмена";
        // A language without its country uses the last table locale of that language.
        QTest::newRow("ru alone") << "ru" << "bind_email" << "Привязать почту";
        QTest::newRow("ru_UA") << "ru_UA" << kTimeout << "Время подключения истекло, попробуйте ещё раз";
        QTest::newRow("ja") << "ja" << kMoscow << "モスクワ";
        // Chinese locales outside the table are served from zh_HK, which differs from zh_TW here.
        QTest::newRow("zh_SG email") << "zh_SG" << "bind_email" << "綁定電郵";
        QTest::newRow("zh_SG network") << "zh_SG" << "网络设置" << "網絡設定";
        QTest::newRow("zh_MO refresh done") << "zh_MO" << "节点刷新完成" << "刷新完成";
        QTest::newRow("zh_SG new version") << "zh_SG" << "Update New Version？" << "發現新版本，是否更新？";
        // The exact locale wins over the language map.
        QTest::newRow("zh_TW email") << "zh_TW" << "bind_email" << "綁定信箱";
        QTest::newRow("zh_CN email") << "zh_CN" << "bind_email" << "绑定邮箱";
        QTest::newRow("zh_CN refresh done") << "zh_CN" << "节点刷新完成" << "刷新完成";
        // No table for the language: English, or the key as written.
        QTest::newRow("de_DE cancel") << "de_DE" << "取消" << "Cancel";
        QTest::newRow("de_DE moscow") << "de_DE" << kMoscow << "Moscow";
        QTest::newRow("de_DE email") << "de_DE" << "bind_email" << "Bind Email";
        QTest::newRow("de_DE connect failed") << "de_DE" << "连接失败，请重试" << "Connection failed, please retry";
        // Neither German nor English offers a text for this key, so the key itself comes back; the
        // cancel row above stops one step earlier, at English.
        QTest::newRow("de_DE no entry") << "de_DE" << "服务器说你好" << "服务器说你好";
        QTest::newRow("de_DE plain text") << "de_DE" << "Server says hello" << "Server says hello";
        QTest::newRow("en_GB smart link") << "en_GB" << "智能链接" << "Smart Link";
        QTest::newRow("empty key") << "ja_JP" << "" << "";
        // Deprecated and decorated locale names.
        QTest::newRow("iw_IL") << "iw_IL" << "确定" << "Confirm";
        // The old language code in is read as id, and iw above as he. The table holds neither
        // language, so both rows give the English text.
        QTest::newRow("in_ID") << "in_ID" << "确定" << "Confirm";
        QTest::newRow("posix decorated") << "de_DE.UTF-8@euro" << "关闭" << "Close";
        // The script part is dropped, which leaves zh and TW, an exact match for zh_TW rather than
        // the zh_HK fallback.
        QTest::newRow("bcp47 zh-Hant-TW") << "zh-Hant-TW" << "bind_email" << "綁定信箱";
        QTest::newRow("bcp47 zh-Hans-CN") << "zh-Hans-CN" << "节点刷新完成" << "刷新完成";
        QTest::newRow("ja_JP.UTF-8") << "ja_JP.UTF-8" << "关闭" << "閉じる";
        // Malformed names never crash and read as English.
        QTest::newRow("empty locale") << "" << "关闭" << "Close";
        QTest::newRow("C") << "C" << "关闭" << "Close";
        QTest::newRow("C.UTF-8") << "C.UTF-8" << "关闭" << "Close";
        QTest::newRow("xx") << "xx" << "关闭" << "Close";
        QTest::newRow("separators only") << "_-_.@" << "关闭" << "Close";
    }
    void lookup()
    {
        QFETCH(QString, locale);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        QCOMPARE(TranslationTable::instance().lookup(key, locale), expected);
    }

    void normalise_data()
    {
        // normalise() splits the name at _ or -, cuts off codeset and modifier, and fixes the case
        // of both parts. For example, de_DE.UTF-8@euro gives de and DE.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("country");

        QTest::newRow("plain") << "ru_RU" << "ru" << "RU";
        QTest::newRow("iw") << "iw_IL" << "he" << "IL";
        QTest::newRow("in") << "in_ID" << "id" << "ID";
        QTest::newRow("BU") << "en_BU" << "en" << "MM";
        QTest::newRow("lower-case country") << "zh_tw" << "zh" << "TW";
        QTest::newRow("upper-case language") << "ZH_CN" << "zh" << "CN";
        QTest::newRow("codeset and modifier") << "de_DE.UTF-8@euro" << "de" << "DE";
        QTest::newRow("bcp47 script") << "zh-Hant-TW" << "zh" << "TW";
        // A region of three digits is kept as the country, while the four letters of Hant in the
        // row above are passed over.
        QTest::newRow("numeric region") << "es_419" << "es" << "419";
        QTest::newRow("language only") << "xx" << "xx" << "";
        QTest::newRow("C") << "C" << "c" << "";
        QTest::newRow("empty") << "" << "" << "";
        QTest::newRow("separators only") << "_-" << "" << "";
    }
    void normalise()
    {
        QFETCH(QString, name);
        QFETCH(QString, language);
        QFETCH(QString, country);
        const auto [l, c] = TranslationTable::normalise(name);
        QCOMPARE(l, language);
        QCOMPARE(c, country);
    }

    void translateUsesActiveLocale()
    {
        setActiveLocale(QStringLiteral("ru_RU"));
        QCOMPARE(translate(kTimeout), QStringLiteral("Время подключения истекло, попробуйте ещё раз"));
        QCOMPARE(translate(QStringLiteral("刷新")), QStringLiteral("Обновить"));
        // The same key is asked again under another locale, so a result remembered from the first
        // call would fail here.
        setActiveLocale(QStringLiteral("zh_HK"));
        QCOMPARE(translate(kTimeout), QStringLiteral("連接超時，請重試"));
    }

    void nodeTitles_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("title");

        QTest::newRow("en japan") << "en_US" << "日本-01" << "Japan";
        QTest::newRow("zh japan") << "zh_CN" << "日本-01" << "日本";
        QTest::newRow("ja japan") << "ja_JP" << "日本-01" << "日本";
        // Only the part before the first dash counts: 美国-洛杉矶-3 is cut to 美国, which reads United
        // States in en_US.
        QTest::newRow("en only first dash") << "en_US" << "美国-洛杉矶-3" << "United States";
        QTest::newRow("en no dash") << "en_US" << "新加坡" << "Singapore";
        // A name holding 影音 takes the title of 中国大陆 whatever region stands before it: neither 香港
        // here nor 日本 in the Russian row below shows.
        QTest::newRow("en media") << "en_US" << "香港影音-02" << "Mainland China";
        QTest::newRow("zh media") << "zh_CN" << "影音专线" << "中国大陆";
        QTest::newRow("ru media") << "ru_RU" << "日本影音-1" << "Китай";
        QTest::newRow("ru moscow") << "ru_RU" << "莫斯科-1" << "Москва";
        QTest::newRow("unknown region") << "en_US" << "Atlantis-7" << "Atlantis";
        QTest::newRow("leading dash") << "en_US" << "-5" << "";
        QTest::newRow("empty") << "en_US" << "" << "";
    }
    void nodeTitles()
    {
        QFETCH(QString, locale);
        QFETCH(QString, name);
        QFETCH(QString, title);
        setActiveLocale(locale);
        QCOMPARE(nodeTitle(name), title);
    }

    void tableTranslatorServesQml()
    {
        setActiveLocale(QStringLiteral("ja_JP"));
        const TableTranslator translator;
        // The context plays no part: the source text alone is the key, so QML files of different
        // names get the same text.
        QCOMPARE(translator.translate("AnyContext", "关闭"), QStringLiteral("閉じる"));
        QCOMPARE(translator.translate("AnyContext", nullptr), QString());
        // A QTranslator without a loaded file counts as empty, and installTranslator() returns
        // false for an empty one, so the table translator must say that it is not.
        QVERIFY(!translator.isEmpty());
    }

    // Every key the program's code hands to the lookup, in C++ and in QML, has a text in
    // every locale: a key added to the code without its entries fails here.
    void everyKeyOfTheCodeIsInEveryLocale()
    {
        // Maps each key to the places that use it, which the report below prints. Were the folder
        // wrong, the scan would find nothing and the list of known keys would fail, so the test
        // cannot pass on an empty result.
        const QMap<QString, QStringList> used = KeyScanner::scan(qEnvironmentVariable("ORVANE_SOURCE_DIR") + QStringLiteral("/src"));
        // Keys from each way of handing them over, so the scanner itself is checked.
        for (const char *key : {"联系客服", "邮箱不存在", "当前设备不支持 Apple 登录", "Network error, please try again",
                                "Update New Version？", "bind_email", "Quit", "关闭", "首页", "登录即代表同意", "邮箱注册",
                                "连接超时，请重试", "您好，登录设备超出指定数量，该设备已被强制下线"})
            QVERIFY2(used.contains(QString::fromUtf8(key)), key);
        for (const char *notKey : {"影音", "权限", "我知道了", "请求异常: "})
            QVERIFY2(!used.contains(QString::fromUtf8(notKey)), notKey);

        const auto &table = TranslationTable::instance();
        QStringList missing;
        for (auto it = used.cbegin(); it != used.cend(); ++it) {
            for (const QString &locale : table.locales()) {
                if (!table.keys().value(locale).contains(it.key()))
                    missing << locale + QStringLiteral(": \"") + it.key() + QStringLiteral("\" (") + it.value().join(QStringLiteral(", ")) + QLatin1Char(')');
            }
        }
        QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("\n") + missing.join(QLatin1Char('\n'))));
    }

    // Every locale holds the same keys, each once (a key written twice would let the later
    // text win unseen), and no text is empty.
    void localeKeySets()
    {
        const auto &table = TranslationTable::instance();
        const QSet<QString> all = keySet(QStringLiteral("zh_CN"));
        // Without this, seven empty tables would agree with each other and pass.
        QVERIFY(!all.isEmpty());
        for (const QString &locale : table.locales()) {
            const QSet<QString> own = keySet(locale);
            // subtract() changes the set it is called on, hence the copies. If zh_CN held a and b
            // and another locale b and c, extra would be c and missing would be a; both must be
            // empty for the sets to be equal.
            QSet<QString> extra = own;
            extra.subtract(all);
            QVERIFY2(extra.isEmpty(), qPrintable(locale + " has unknown keys: " + QStringList(extra.values()).join(", ")));
            QSet<QString> missing = all;
            missing.subtract(own);
            QVERIFY2(missing.isEmpty(), qPrintable(locale + " lacks: " + QStringList(missing.values()).join(", ")));
            for (auto it = table.keys().value(locale).cbegin(); it != table.keys().value(locale).cend(); ++it)
                QVERIFY2(!it.value().trimmed().isEmpty(), qPrintable(locale + " has an empty text for " + it.key()));
        }
        using namespace TranslationData;
        // The maps cannot show a key written twice, since they hold each key once, so the raw
        // arrays are read. This list is kept by hand: a locale added to the table needs a line
        // here too, or its repeated keys go unnoticed.
        const std::pair<const char *, const LocaleTable *> raw[] = {
            {"zh_CN", &zhCN}, {"en_US", &enUS}, {"ru_RU", &ruRU}, {"vi_VN", &viVN},
            {"zh_TW", &zhTW}, {"zh_HK", &zhHK}, {"ja_JP", &jaJP},
        };
        for (const auto &[name, entries] : raw) {
            QSet<QString> seen;
            for (const Entry &e : *entries) {
                const QString key = QString::fromUtf16(e.key);
                QVERIFY2(!seen.contains(key), qPrintable(QString::fromLatin1(name) + " holds twice: " + key));
                seen.insert(key);
            }
        }
    }

    // Texts in the Latin and Cyrillic scripts read as written text: no identifier shown
    // as it is, no full-width punctuation, no stray blank at either end (except where the
    // agreement line joins its pieces to the document names).
    void latinTextsAreClean()
    {
        // These two sets hold keys, not texts. The text of the first may end with a blank and that
        // of the second may begin with one, and each is still checked at its other end.
        const QSet<QString> joinedAfter = {QStringLiteral("登录即代表同意")};
        const QSet<QString> joinedBefore = {QStringLiteral("等，接受免除或者限制责任、诉讼管辖约定等标示条款。")};
        // Needs at least one underscore between lower-case parts: bind_email matches, while Bind
        // Email and a single word such as email do not.
        static const QRegularExpression identifier(QStringLiteral("^[a-z0-9]+(_[a-z0-9]+)+$"));
        // Covers CJK punctuation and the full-width forms, such as ？ at U+FF1F, but not
        // ideographs.
        static const QRegularExpression wide(QStringLiteral("[\\x{3000}-\\x{303F}\\x{FF00}-\\x{FFEF}]"));
        const auto &table = TranslationTable::instance();
        QStringList faults;
        for (const char *locale : {"en_US", "ru_RU", "vi_VN"}) {
            const auto &map = table.keys().value(QString::fromLatin1(locale));
            for (auto it = map.cbegin(); it != map.cend(); ++it) {
                const QString &text = it.value();
                const QString where = QString::fromLatin1(locale) + QStringLiteral(" \"") + it.key() + QStringLiteral("\": \"") + text + QLatin1Char('"');
                if (identifier.match(text).hasMatch())
                    faults << where + QStringLiteral(" is an identifier");
                if (wide.match(text).hasMatch())
                    faults << where + QStringLiteral(" has full-width punctuation");
                // front() and back() need at least one character, so the loop relies on no text
                // being empty, which localeKeySets() checks.
                if (text.front().isSpace() && !joinedBefore.contains(it.key()))
                    faults << where + QStringLiteral(" begins with a blank");
                if (text.back().isSpace() && !joinedAfter.contains(it.key()))
                    faults << where + QStringLiteral(" ends with a blank");
            }
        }
        QVERIFY2(faults.isEmpty(), qPrintable(QStringLiteral("\n") + faults.join(QLatin1Char('\n'))));
    }

    void toolkitCatalogueNames_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("ru_RU") << "ru_RU" << QStringList{"qt_ru_RU", "qt_ru"};
        QTest::newRow("ja_JP") << "ja_JP" << QStringList{"qt_ja_JP", "qt_ja"};
        QTest::newRow("zh_CN") << "zh_CN" << QStringList{"qt_zh_CN"};
        // Here zh_SG gets the zh_CN catalogue, although the program's own texts for it come from
        // zh_HK. The Chinese rows also have no bare qt_zh to fall back on, unlike qt_ru and qt_ja.
        QTest::newRow("zh_SG") << "zh_SG" << QStringList{"qt_zh_CN"};
        QTest::newRow("zh_TW") << "zh_TW" << QStringList{"qt_zh_TW"};
        QTest::newRow("zh_HK") << "zh_HK" << QStringList{"qt_zh_TW"};
        QTest::newRow("zh-Hant") << "zh-Hant" << QStringList{"qt_zh_TW"};
        QTest::newRow("iw_IL") << "iw_IL" << QStringList{"qt_he_IL", "qt_he"};
        QTest::newRow("de") << "de" << QStringList{"qt_de"};
        QTest::newRow("empty") << "" << QStringList{};
    }
    void toolkitCatalogueNames()
    {
        QFETCH(QString, locale);
        QFETCH(QStringList, names);
        QCOMPARE(toolkitCatalogues(locale), names);
    }

    // The toolkit's own texts follow the language where it ships a catalogue, and the
    // table still serves the program's keys beside it.
    void toolkitTextsFollowTheLanguage_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<bool>("hasCatalogue");
        QTest::addColumn<QString>("close");
        QTest::newRow("ru_RU") << "ru_RU" << true << "Закрыть";
        QTest::newRow("ja_JP") << "ja_JP" << true << "閉じる";
        QTest::newRow("zh_HK") << "zh_HK" << true << "關閉";
        QTest::newRow("vi_VN: none shipped") << "vi_VN" << false << "Đóng";
    }
    void toolkitTextsFollowTheLanguage()
    {
        QFETCH(QString, locale);
        QFETCH(bool, hasCatalogue);
        QFETCH(QString, close);
        const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
        if (!QFile::exists(folder + QStringLiteral("/qtbase_ru.qm")))
            QFAIL(qPrintable("the toolkit's translations are not installed in " + folder + " (qt6-translations-l10n)"));

        // The baseline before anything is installed: an English answer shows that no translator is
        // left from the previous row.
        const QString cancel = QCoreApplication::translate("QPlatformTheme", "Cancel");
        QCOMPARE(cancel, QStringLiteral("Cancel"));
        const InstalledTranslators installed = installTranslators(*QCoreApplication::instance(), locale);
        // Runs on every way out, including the early return of a failed QCOMPARE; translators left
        // installed would spoil the baseline of the next row. The test owns both pointers, and for
        // vi_VN toolkit is null, which removeTranslator() and delete both accept.
        const auto remove = qScopeGuard([&] {
            QCoreApplication::removeTranslator(installed.toolkit);
            QCoreApplication::removeTranslator(installed.table);
            delete installed.toolkit;
            delete installed.table;
        });
        // installTranslators() also sets the active locale, which cleanup() undoes.
        QCOMPARE(activeLocale(), locale);
        QCOMPARE(installed.toolkit != nullptr, hasCatalogue);
        const QString translated = QCoreApplication::translate("QPlatformTheme", "Cancel");
        if (hasCatalogue) {
            QVERIFY2(translated != QLatin1String("Cancel"), qPrintable(translated));
            // Asking the toolkit translator directly ties the text to its catalogue, not just to
            // some change from the English.
            QCOMPARE(translated, installed.toolkit->translate("QPlatformTheme", "Cancel"));
        } else {
            QCOMPARE(translated, QStringLiteral("Cancel"));
        }
        QCOMPARE(QCoreApplication::translate("HomePage", "关闭"), close);
    }
};

QTEST_GUILESS_MAIN(TstTranslations)
#include "test_translations.moc"
