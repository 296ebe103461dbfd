// The account card's name masking, counted in UTF-16 code units.
#include "logic/model/user_name.h"

#include <QTest>

// Checks UserName::masked against a table of names and expected texts. Names of up to 26 units
// come back unchanged; longer ones keep their first 10 and last 8 units around three asterisks.
class UserNameTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void masking_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("shown");
        const QString alphabet = QStringLiteral("abcdefghijklmnopqrstuvwxyz0");
        QTest::newRow("26: whole") << alphabet.left(26) << alphabet.left(26);
        // One unit over the limit: units 11 to 19, k to s, give way to the asterisks.
        QTest::newRow("27: 1-10, ***, 20-27") << alphabet << QStringLiteral("abcdefghij***tuvwxyz0");
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("e-mail of 40") << QStringLiteral("someone.with.a.long.name@example.com.cn")
                                      << QStringLiteral("someone.wi***e.com.cn");
        // An emoji is two code units: 13 of them make 26 and show whole.
        QTest::newRow("13 emoji") << QString(13, QChar(0xD83D)).replace(QChar(0xD83D), QStringLiteral("😀"))
                                  << QString(13, QChar(0xD83D)).replace(QChar(0xD83D), QStringLiteral("😀"));
    }
    void masking()
    {
        QFETCH(QString, name);
        QFETCH(QString, shown);
        QCOMPARE(UserName::masked(name), shown);
        // A masked name has a fixed size whatever went in: 10 + 3 + 8 = 21.
        if (name.size() > 26)
            QCOMPARE(UserName::masked(name).size(), 21);
    }
};

QTEST_GUILESS_MAIN(UserNameTest)
#include "test_user_name.moc"
