// The agreement addresses: the language rule over the stored "lan", and the address
// of each document kind.
#include "test_support.h"

#include "build_settings.h"
#include "logic/base/url_utils.h"

#include <QTest>

// Checks that the language stored under "lan" selects the Chinese or the English agreement
// addresses, and that the document kind selects terms or privacy policy. Each row writes "lan"
// into a fresh store, or leaves it out, and asks through both the named getters and
// agreementUrl(). The expected addresses are the BuildSettings constants themselves, so a separate
// test makes sure that those differ; if two were equal, a wrong choice could pass.
class UrlUtilsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FreshStore> _store;

private Q_SLOTS:
    void init()
    {
        _store = std::make_unique<FreshStore>();
        QCoro::waitFor(SpUtil::getInstance());
    }
    void cleanup() { _store.reset(); }

    void languagePicksTheDocuments_data()
    {
        QTest::addColumn<QVariant>("lan"); // invalid: nothing stored
        QTest::addColumn<bool>("chinese");
        QTest::newRow("nothing stored") << QVariant() << true;
        QTest::newRow("zh_CN") << QVariant(QStringLiteral("zh_CN")) << true;
        QTest::newRow("zh") << QVariant(QStringLiteral("zh")) << true;
        QTest::newRow("zh_TW") << QVariant(QStringLiteral("zh_TW")) << true;
        // Only the piece before the first underscore counts, and it must be exactly "zh": this row
        // gives "zh", while "zho_CN" gives "zho" and "_zh" gives an empty piece.
        QTest::newRow("zh_Hant_TW") << QVariant(QStringLiteral("zh_Hant_TW")) << true;
        // A stored empty text means English, unlike a missing value, which means Chinese.
        QTest::newRow("empty") << QVariant(QString()) << false;
        QTest::newRow("en") << QVariant(QStringLiteral("en")) << false;
        QTest::newRow("en_US") << QVariant(QStringLiteral("en_US")) << false;
        QTest::newRow("capitals") << QVariant(QStringLiteral("ZH_CN")) << false;
        QTest::newRow("hyphen, not underscore") << QVariant(QStringLiteral("zh-CN")) << false;
        QTest::newRow("leading underscore") << QVariant(QStringLiteral("_zh")) << false;
        QTest::newRow("longer first piece") << QVariant(QStringLiteral("zho_CN")) << false;
        // A value that is not text is treated like a missing one.
        QTest::newRow("stored as a number") << QVariant(qint64(7)) << true;
    }

    void languagePicksTheDocuments()
    {
        QFETCH(QVariant, lan);
        QFETCH(bool, chinese);
        if (lan.isValid())
            QVERIFY(QCoro::waitFor(SpUtil::setData(QStringLiteral("lan"), lan)));

        const QString terms = QString::fromLatin1(chinese ? BuildSettings::termsZhUrl : BuildSettings::termsEnUrl);
        const QString policy =
            QString::fromLatin1(chinese ? BuildSettings::privacyZhUrl : BuildSettings::privacyEnUrl);
        QCOMPARE(UrlUtils::getTeamOfServiceUrl(), terms);
        QCOMPARE(UrlUtils::getPolicyUrl(), policy);
        // Kind 1 is the terms and kind 2 the policy; both must agree with the named getters.
        QCOMPARE(UrlUtils::agreementUrl(1), terms);
        QCOMPARE(UrlUtils::agreementUrl(2), policy);
    }

    void unknownKindsHaveNoAddress_data()
    {
        QTest::addColumn<int>("kind");
        // The neighbours of the valid range 1 to 2, and a negative kind.
        QTest::newRow("0") << 0;
        QTest::newRow("3") << 3;
        QTest::newRow("-1") << -1;
    }

    void unknownKindsHaveNoAddress()
    {
        QFETCH(int, kind);
        QVERIFY(UrlUtils::agreementUrl(kind).isEmpty());
    }

    void fourDistinctAddresses()
    {
        const QStringList all{QString::fromLatin1(BuildSettings::termsZhUrl), QString::fromLatin1(BuildSettings::termsEnUrl),
                              QString::fromLatin1(BuildSettings::privacyZhUrl),
                              QString::fromLatin1(BuildSettings::privacyEnUrl)};
        // The set drops duplicates, so a size of 4 means that all are different.
        QCOMPARE(QSet<QString>(all.begin(), all.end()).size(), 4);
    }
};

QTEST_GUILESS_MAIN(UrlUtilsTest)
#include "test_url_utils.moc"
