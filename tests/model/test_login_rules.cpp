// The log-in and registration forms' checks: their order, the address and number
// patterns, and hostile text that must be refused without trouble.
#include "logic/model/login_rules.h"

#include <QTest>

using LoginRules::Form;

// Pins LoginRules to exact results with Qt Test tables: a _data slot builds the rows, and the slot
// of the same name runs once for each of them. The form checks return the message to show, and an
// empty one means that no problem was found. Messages are compared in full, so a reworded text
// fails here.
class LoginRulesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Values must be streamed in the order the columns are declared, with the types that login()
    // fetches. Together the first rows fix the order of the checks: consent, empty account,
    // address pattern, empty password.
    void login_data()
    {
        QTest::addColumn<int>("form");
        QTest::addColumn<bool>("agreed");
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("problem");
        // The form travels as an int, so the enum needs no metatype; login() casts it back.
        const int email = int(Form::Email), phone = int(Form::Phone);
        // Account and password are empty too, so this message can appear only if consent is tested
        // before them.
        QTest::newRow("e-mail without consent, even empty") << email << false << "" << "" << "请先阅读并且同意服务协议";
        // Only the e-mail form insists on consent; the phone rows further down leave it false as
        // well.
        QTest::newRow("phone without consent proceeds") << phone << false << "13800138000" << "pw" << "";
        QTest::newRow("empty account") << email << true << "" << "pw" << "请填写完整的信息";
        QTest::newRow("bad address before empty password") << email << true << "a@b" << "" << "邮件格式错误";
        QTest::newRow("empty password") << email << true << "a@example.com" << "" << "请填写完整的信息";
        QTest::newRow("good e-mail") << email << true << "first.last@example.co.uk" << "pw" << "";
        QTest::newRow("quoted local part") << email << true << "\"john doe\"@example.com" << "pw" << "";
        QTest::newRow("address in brackets") << email << true << "a@[192.168.0.1]" << "pw" << "";
        QTest::newRow("upper-case domain ending") << email << true << "a@EXAMPLE.COM" << "pw" << "";
        QTest::newRow("spaces are not trimmed") << email << true << " a@example.com" << "pw" << "邮件格式错误";
        QTest::newRow("8 digits") << phone << false << "12345678" << "pw" << "非法手机号";
        QTest::newRow("17 characters") << phone << false << "+86 138-0013-8000" << "pw" << "非法手机号";
        // The limit counts separators as well as digits: 4 characters for "+86 " and 12 for the
        // rest make 16. The row above has one dash more and is refused.
        QTest::newRow("plus, spaces and dashes, 16") << phone << false << "+86 1380013-8000" << "pw" << "";
        QTest::newRow("area code in brackets") << phone << false << "(010)62345678" << "pw" << "";
        QTest::newRow("letters") << phone << false << "1380013800a" << "pw" << "非法手机号";
        // 308 letters and the 12 characters of "@example.com" make 320.
        QTest::newRow("320-character address") << email << true << QString(308, u'a') + "@example.com" << "pw" << "";
        QTest::newRow("10,000 characters") << email << true << QString(10000, u'a') << "pw" << "邮件格式错误";
        QTest::newRow("long dotted local part") << email << true << QString("a.").repeated(5000) + "@" << "pw"
                                                << "邮件格式错误";
        // The pattern lets a NUL through in the local part: the backend has the last word.
        QTest::newRow("NUL inside") << email << true << QString::fromUtf8("a\0b@example.com", 15) << "pw" << "";
        QTest::newRow("markup") << email << true << "<script>@x.com" << "pw" << "邮件格式错误";
        QTest::newRow("SQL-like") << phone << false << "1' OR '1'='1" << "pw" << "非法手机号";
        QTest::newRow("right-to-left mark") << phone << false << "\u200F13800138000" << "pw" << "非法手机号";
        QTest::newRow("emoji") << email << true << "😀@example.com" << "pw" << "";
    }
    void login()
    {
        QFETCH(int, form);
        QFETCH(bool, agreed);
        QFETCH(QString, account);
        QFETCH(QString, password);
        QFETCH(QString, problem);
        QCOMPARE(LoginRules::loginProblem(Form(form), agreed, account, password), problem);
    }

    void registration_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("repeat");
        QTest::addColumn<QString>("problem");
        QTest::newRow("all there") << "123456" << "pw" << "pw" << "";
        QTest::newRow("no code") << "" << "pw" << "pw" << "请填写完整的信息";
        QTest::newRow("no repeat") << "123456" << "pw" << "" << "请填写完整的信息";
        QTest::newRow("differing") << "123456" << "pw" << "pW" << "两次密码不一致";
        QTest::newRow("7-digit code is the backend's to refuse") << "1234567" << "pw" << "pw" << "";
    }
    void registration()
    {
        QFETCH(QString, code);
        QFETCH(QString, password);
        QFETCH(QString, repeat);
        QFETCH(QString, problem);
        // A good account lets the row's own problem through. The second call repeats the row with
        // a two-digit number, whose message must win even where the code or the repeat is missing.
        QCOMPARE(LoginRules::registrationProblem(Form::Email, QStringLiteral("a@example.com"), code, password, repeat),
                 problem);
        // The account comes first: a bad one is named before anything else.
        QCOMPARE(LoginRules::registrationProblem(Form::Phone, QStringLiteral("12"), code, password, repeat),
                 QStringLiteral("非法手机号"));
    }

    void digestIsMd5OfUtf8()
    {
        QCOMPARE(LoginRules::passwordDigest(QStringLiteral("password")), QStringLiteral("5f933566e6a228758725650790720349"));
        // ASCII text has the same bytes in Latin-1 and UTF-8, so only this non-ASCII password
        // shows which encoding is hashed.
        QCOMPARE(LoginRules::passwordDigest(QStringLiteral("密码")), QStringLiteral("a827ee2c010a61c2c42047626973e60a"));
    }
};

QTEST_GUILESS_MAIN(LoginRulesTest)
#include "test_login_rules.moc"
