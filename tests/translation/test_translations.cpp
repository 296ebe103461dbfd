// The translation table: locale resolution, fallbacks, node titles and the integrity of
// the per-locale data.
#include "translation/all_translations.h"

#include <QSet>
#include <QTest>

namespace {

const QString kTimeout = QStringLiteral("连接超时，请重试");
const QString kMoscow = QStringLiteral("莫斯科");

QSet<QString> keySet(const QString &locale)
{
    const auto &map = MyTranslations::instance().keys().value(locale);
    return {map.keyBegin(), map.keyEnd()};
}

} // namespace

class TstTranslations : public QObject {
    Q_OBJECT

    QString _savedLocale;

private slots:
    void init() { _savedLocale = activeLocale(); }
    void cleanup() { setActiveLocale(_savedLocale); }

    void localesInTableOrder()
    {
        QCOMPARE(MyTranslations::instance().locales(),
                 QStringList({"zh_CN", "en_US", "ru_RU", "vi_VN", "zh_TW", "zh_HK", "ja_JP"}));
    }

    // Rows whose text is fixed in every locale; "" marks a locale without an entry.
    void fixedRows_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("text");

        const QStringList locales = MyTranslations::instance().locales();
        struct Row {
            const char *key;
            QStringList texts; // in table order
        };
        const Row rows[] = {
            {"智能路由", {"智能路由", "Smart Routing", "Умный маршрут", "Định tuyến", "智能路由", "智能路由", "スマート転送"}},
            {"bind_email", {"绑定邮箱", "bind_email", "Привязать почту", "Liên kết email", "綁定信箱", "綁定電郵", "メールを紐づける"}},
            {"连接超时，请重试", {"连接超时，请重试", "Connection timeout, please retry", "", "", "連接超時，請重試", "連接超時，請重試", "接続タイムアウト。再試行してください"}},
            {"中国大陆", {"中国大陆", "Mainland China", "Китай", "Trung Quốc đại lục", "中國大陸", "中國大陸", "中国本土"}},
            {"莫斯科", {"莫斯科", "Moscow", "", "", "莫斯科", "莫斯科", "モスクワ"}},
            {"节点刷新完成", {"刷新完成", "Refresh completed"}},
            {"智能链接", {"智能链接", " Smart Link"}},
            {"断开连接失败", {"断开连接失败", "Failed to disconnect", "Не удалось отключиться", "Ngắt kết nối thất bại", "中斷連線失敗", "中斷連接失敗", "切断に失敗しました"}},
            {"上次断开连接尚未完成，请稍后再试", {"上次断开连接尚未完成，请稍后再试", "The last disconnection has not finished yet, please try again later", "Предыдущее отключение ещё не завершено, повторите попытку позже", "Lần ngắt kết nối trước chưa hoàn tất, vui lòng thử lại sau", "上次中斷連線尚未完成，請稍後再試", "上次中斷連接尚未完成，請稍後再試", "前回の切断がまだ完了していません。しばらくしてからもう一度お試しください"}},
            {"正在登录，请稍候...", {"正在登录，请稍候...", "Signing in, please wait...", "Выполняется вход, подождите...", "Đang đăng nhập, vui lòng đợi...", "正在登入，請稍候...", "正在登入，請稍候...", "ログイン中です。しばらくお待ちください..."}},
        };
        for (const auto &row : rows) {
            for (qsizetype i = 0; i < row.texts.size(); ++i) {
                const QString key = QString::fromUtf8(row.key);
                QTest::addRow("%s %s", qPrintable(locales[i]), row.key) << locales[i] << key << row.texts[i];
            }
        }
    }
    void fixedRows()
    {
        QFETCH(QString, locale);
        QFETCH(QString, key);
        QFETCH(QString, text);
        const auto &map = MyTranslations::instance().keys().value(locale);
        if (text.isEmpty()) {
            QVERIFY2(!map.contains(key), qPrintable(locale + " must not hold " + key));
        } else {
            QVERIFY(map.contains(key));
            QCOMPARE(map.value(key), text);
            QCOMPARE(MyTranslations::instance().lookup(key, locale), text);
        }
    }

    void lookup_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");

        // A locale's missing key falls back to English.
        QTest::newRow("ru_RU timeout") << "ru_RU" << kTimeout << "Connection timeout, please retry";
        QTest::newRow("ru_RU moscow") << "ru_RU" << kMoscow << "Moscow";
        QTest::newRow("vi_VN timeout") << "vi_VN" << kTimeout << "Connection timeout, please retry";
        QTest::newRow("ru_RU own text") << "ru_RU" << "取消" << "Отмена";
        // A language without its country uses the last table locale of that language.
        QTest::newRow("ru alone") << "ru" << "bind_email" << "Привязать почту";
        QTest::newRow("ru_UA") << "ru_UA" << kTimeout << "Connection timeout, please retry";
        QTest::newRow("ja") << "ja" << kMoscow << "モスクワ";
        // Chinese locales outside the table are served from zh_HK, which differs from zh_TW here.
        QTest::newRow("zh_SG email") << "zh_SG" << "bind_email" << "綁定電郵";
        QTest::newRow("zh_SG network") << "zh_SG" << "网络设置" << "網絡設定";
        QTest::newRow("zh_MO refresh done") << "zh_MO" << "节点刷新完成" << "刷新完成";
        QTest::newRow("zh_SG unknown key") << "zh_SG" << "Update New Version？" << "Update New Version？";
        // The exact locale wins over the language map.
        QTest::newRow("zh_TW email") << "zh_TW" << "bind_email" << "綁定信箱";
        QTest::newRow("zh_CN email") << "zh_CN" << "bind_email" << "绑定邮箱";
        QTest::newRow("zh_CN refresh done") << "zh_CN" << "节点刷新完成" << "刷新完成";
        // No table for the language: English, or the key as written.
        QTest::newRow("de_DE cancel") << "de_DE" << "取消" << "Cancel";
        QTest::newRow("de_DE moscow") << "de_DE" << kMoscow << "Moscow";
        QTest::newRow("de_DE email") << "de_DE" << "bind_email" << "bind_email";
        QTest::newRow("de_DE no entry") << "de_DE" << "连接失败，请重试" << "连接失败，请重试";
        QTest::newRow("de_DE plain text") << "de_DE" << "Server says hello" << "Server says hello";
        QTest::newRow("en_GB smart link") << "en_GB" << "智能链接" << " Smart Link";
        QTest::newRow("empty key") << "ja_JP" << "" << "";
        // Deprecated and decorated locale names.
        QTest::newRow("iw_IL") << "iw_IL" << "确定" << "Confirm";
        QTest::newRow("in_ID") << "in_ID" << "确定" << "Confirm";
        QTest::newRow("posix decorated") << "de_DE.UTF-8@euro" << "关闭" << "Close";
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
        QCOMPARE(MyTranslations::instance().lookup(key, locale), expected);
    }

    void normalise_data()
    {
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
        const auto [l, c] = MyTranslations::normalise(name);
        QCOMPARE(l, language);
        QCOMPARE(c, country);
    }

    void translateUsesActiveLocale()
    {
        setActiveLocale(QStringLiteral("ru_RU"));
        QCOMPARE(translate(kTimeout), QStringLiteral("Connection timeout, please retry"));
        QCOMPARE(translate(QStringLiteral("刷新")), QStringLiteral("Обновить"));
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
        QTest::newRow("en only first dash") << "en_US" << "美国-洛杉矶-3" << "United States";
        QTest::newRow("en no dash") << "en_US" << "新加坡" << "Singapore";
        QTest::newRow("en media") << "en_US" << "香港影音-02" << "Mainland China";
        QTest::newRow("zh media") << "zh_CN" << "影音专线" << "中国大陆";
        QTest::newRow("ru media") << "ru_RU" << "日本影音-1" << "Китай";
        QTest::newRow("ru moscow falls back") << "ru_RU" << "莫斯科-1" << "Moscow";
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
        QCOMPARE(translator.translate("AnyContext", "关闭"), QStringLiteral("閉じる"));
        QCOMPARE(translator.translate("AnyContext", nullptr), QString());
        QVERIFY(!translator.isEmpty());
    }

    // The keys the program looks up without giving them an entry read the same everywhere.
    void keysWithoutEntry()
    {
        const QStringList keys = {
            "Update New Version？", "连接失败，请重试", "点击体验其他客户端", "正在连接中，请稍候...",
            "正在断开连接，请稍候...", "启动VPN失败", "连接超时，请检查网络后重试",
            "请在系统设置中允许VPN权限", "VPN配置错误，请重新设置", "确认注销", "注销后将清除所有数据，确定要注销吗？",
            "注销成功", "未登录账号", "Starting", "Stopped", "Start", "Open", "Quit", "Network error, please try again",
        };
        const auto &table = MyTranslations::instance();
        for (const QString &locale : table.locales()) {
            for (const QString &key : keys) {
                QVERIFY2(!table.keys().value(locale).contains(key), qPrintable(locale + " holds " + key));
                QCOMPARE(table.lookup(key, locale), key);
            }
        }
    }

    // Every locale uses only the keys zh_CN defines; ru_RU and vi_VN leave out exactly the
    // time-out message and Moscow, the others leave out nothing; no text is empty.
    void localeKeySets()
    {
        const auto &table = MyTranslations::instance();
        const QSet<QString> all = keySet(QStringLiteral("zh_CN"));
        QVERIFY(!all.isEmpty());
        const QSet<QString> ruViMissing = {kTimeout, kMoscow};
        for (const QString &locale : table.locales()) {
            const QSet<QString> own = keySet(locale);
            QSet<QString> extra = own;
            extra.subtract(all);
            QVERIFY2(extra.isEmpty(), qPrintable(locale + " has unknown keys: " + QStringList(extra.values()).join(", ")));
            QSet<QString> missing = all;
            missing.subtract(own);
            const bool fallsBack = locale == QLatin1String("ru_RU") || locale == QLatin1String("vi_VN");
            QCOMPARE(missing, fallsBack ? ruViMissing : QSet<QString>());
            for (auto it = table.keys().value(locale).cbegin(); it != table.keys().value(locale).cend(); ++it)
                QVERIFY2(!it.value().trimmed().isEmpty(), qPrintable(locale + " has an empty text for " + it.key()));
        }
    }
};

QTEST_GUILESS_MAIN(TstTranslations)
#include "test_translations.moc"
