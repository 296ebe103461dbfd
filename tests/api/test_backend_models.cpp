// Records and envelope reading: LoginInfo, UserInfo, date-times, BaseResponse, JSON bodies.
#include "logic/backend/base_response.h"
#include "logic/backend/json_body.h"
#include "logic/model/json_fields.h"
#include "logic/model/login_info.h"
#include "logic/model/user.h"

#include <QTest>
#include <QTimeZone>

#include <ctime>

using Json = nlohmann::ordered_json;

// Checks the readers on literal input, without any network. Several expected texts hold local
// times eight hours ahead of UTC, so the tests depend on the zone that main() sets.
class TestBackendModels : public QObject {
    Q_OBJECT
private Q_SLOTS:

    // Most valid rows describe the same instant, 08:30 UTC, in different notations. An invalid
    // QDateTime in the second column means that the parser must return nothing.
    void dateTimes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDateTime>("expected"); // invalid: none

        const QTimeZone utc(0);
        QTest::newRow("utc Z") << "2024-05-01T08:30:00Z" << QDateTime(QDate(2024, 5, 1), QTime(8, 30), utc);
        QTest::newRow("space separator") << "2024-05-01 08:30:00Z" << QDateTime(QDate(2024, 5, 1), QTime(8, 30), utc);
        // 16:30 at eight hours ahead is 08:30 UTC; in the next row, 03:30 at five hours behind is
        // the same instant.
        QTest::newRow("offset with colon")
            << "2024-05-01T16:30:00+08:00" << QDateTime(QDate(2024, 5, 1), QTime(8, 30), utc);
        QTest::newRow("offset without colon")
            << "2024-05-01T03:30:00-0500" << QDateTime(QDate(2024, 5, 1), QTime(8, 30), utc);
        // Digits beyond milliseconds are cut off: .123456789 becomes 123.
        QTest::newRow("nanoseconds") << "2024-05-01T08:30:00.123456789Z"
                                     << QDateTime(QDate(2024, 5, 1), QTime(8, 30, 0, 123), utc);
        // Without a zone the text is local time: 08:30 in the test's zone is 00:30 UTC, not 08:30
        // UTC.
        QTest::newRow("no zone is local")
            << "2024-05-01T08:30:00" << QDateTime(QDate(2024, 5, 1), QTime(8, 30), Qt::LocalTime);
        QTest::newRow("date alone") << "2024-05-01" << QDateTime(QDate(2024, 5, 1), QTime(0, 0), Qt::LocalTime);
        QTest::newRow("garbage") << "yesterday" << QDateTime();
        // A day that does not exist is refused, not rolled over into March.
        QTest::newRow("impossible date") << "2024-02-30T00:00:00Z" << QDateTime();
        QTest::newRow("impossible time") << "2024-02-01T25:00:00Z" << QDateTime();
    }

    void dateTimes()
    {
        QFETCH(QString, text);
        QFETCH(QDateTime, expected);
        const auto parsed = JsonFields::parseDateTime(text);
        QCOMPARE(parsed.has_value(), expected.isValid());
        if (parsed) {
            // Compares the instant, then the time spec separately, because two equal instants can
            // be held in different specs. Results must be in local time whatever zone the text
            // named.
            QCOMPARE(parsed->toMSecsSinceEpoch(), expected.toMSecsSinceEpoch());
            QCOMPARE(parsed->timeSpec(), Qt::LocalTime);
        }
    }

    // Fixes the defaults, the exact stored text and the way back. The writer uses "nickname" where
    // the reader expects "username", so a stored record does not return its name. The numeric id 7
    // becomes the text "7".
    void loginInfoDefaultsAndStoredForm()
    {
        const LoginInfo empty = LoginInfo::fromJson(Json::object());
        QCOMPARE(empty.status, 1);
        QCOMPARE(empty.deviceCount, 2);
        QCOMPARE(empty.isVip, 0);
        QVERIFY(!empty.isLoginUid);
        QVERIFY(!empty.expirationAt);
        QCOMPARE(QString::fromStdString(empty.toJson().dump()),
                 QStringLiteral(R"({"id":"","nickname":"","account":"","is_vip":0,"expiration_at":null,"status":1,)"
                                R"("create_at":null,"token":"","is_login_uid":false,"device_count":2})"));

        // A reply record: date-times in local time with milliseconds and no zone (Shanghai is +8).
        const LoginInfo info = LoginInfo::fromJson(Json::parse(R"({"token":"T","id":7,"username":"name",
            "account":"a@b.c","is_vip":1,"expiration_at":"2024-05-01T08:30:00Z","status":2,
            "create_at":"2024-01-02 03:04:05.678+08:00","is_login_uid":true,"device_count":5})"));
        QCOMPARE(QString::fromStdString(info.toJson().dump()),
                 QStringLiteral(R"({"id":"7","nickname":"name","account":"a@b.c","is_vip":1,)"
                                R"("expiration_at":"2024-05-01T16:30:00.000","status":2,)"
                                R"("create_at":"2024-01-02T03:04:05.678","token":"T","is_login_uid":true,"device_count":5})"));

        // The stored form read back: the reader looks for "username", so it comes back empty.
        const LoginInfo restored = LoginInfo::fromJson(info.toJson());
        QCOMPARE(restored.username, QString());
        QCOMPARE(restored.token, QStringLiteral("T"));
        // The stored text has no zone and is read as local time, so the same instant comes back as
        // long as the zone has not changed.
        QCOMPARE(restored.expirationAt, info.expirationAt);
        QVERIFY(restored.isLoginUid);
    }

    void loginInfoHostileValues()
    {
        // Every field has the wrong type or range and must fall back to its default, not be
        // converted: "1" does not become 1, and 1e300 does not fit an int, so status stays 1.
        const LoginInfo info = LoginInfo::fromJson(Json::parse(R"({"token":5.5,"is_vip":"1","status":1e300,
            "expiration_at":12,"is_login_uid":"yes","device_count":[1],"account":{"a":1}})"));
        QCOMPARE(info.token, QString());
        QCOMPARE(info.isVip, 0);
        QCOMPARE(info.status, 1);
        QVERIFY(!info.expirationAt);
        QVERIFY(!info.isLoginUid);
        QCOMPARE(info.deviceCount, 2);
        QCOMPARE(info.account, QString());
        // An array in place of the record also gives the defaults instead of an error.
        QCOMPARE(LoginInfo::fromJson(Json::array({1, 2})).deviceCount, 2);
    }

    // Optional fields stay unset when they are absent, while plain numbers fall back to 0, also
    // for an explicit null such as is_kol.
    void userInfoRecord()
    {
        const UserInfo empty = UserInfo::empty();
        QVERIFY(!empty.isHeld());
        QCOMPARE(empty.isOnlyPhone, 0);
        QVERIFY(!empty.id && !empty.username && !empty.isVip && !empty.state);

        const UserInfo info = UserInfo::fromJson(Json::parse(R"({"id":"42","username":"neo","is_vip":1,
            "login_at":"2024-05-01T08:30:00Z","net_speed":300,"source":"CN","is_only_phone":1,"is_kol":null})"));
        QVERIFY(info.isHeld());
        QCOMPARE(*info.username, QStringLiteral("neo"));
        QCOMPARE(info.netSpeed, 300);
        QCOMPARE(info.source, QStringLiteral("CN"));
        QCOMPARE(info.isKol, 0);
        QVERIFY(!info.expirationAt);
        QCOMPARE(QString::fromStdString(info.toJson()["login_at"].get<std::string>()),
                 QStringLiteral("2024-05-01T16:30:00.000"));
        const QVariantMap view = info.toVariantMap();
        QCOMPARE(view.value(QStringLiteral("username")).toString(), QStringLiteral("neo"));
        // A field that was not in the record is left out of the map, not added with an empty
        // value.
        QVERIFY(!view.contains(QStringLiteral("showId")));

        // An id that is present but empty does not count as a held user.
        QVERIFY(!UserInfo::fromJson(Json::parse(R"({"id":""})")).isHeld());
    }

    // In rows marked unreadable the last three columns are fillers, since the test stops before
    // comparing them.
    void envelopeReading_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QByteArray>("data");

        QTest::newRow("success") << QByteArray(R"({"code":0,"data":{"a":1}})") << true << 0 << "" << QByteArray(R"({"a":1})");
        QTest::newRow("no code") << QByteArray(R"({"data":1})") << true << 0 << "" << QByteArray("1");
        // An explicit null counts as absent: the code becomes 0 and the message empty.
        QTest::newRow("nulls") << QByteArray(R"({"code":null,"message":null})") << true << 0 << "" << QByteArray("null");
        QTest::newRow("refusal") << QByteArray(R"({"code":1001,"message":"no"})") << true << 1001 << "no" << QByteArray("null");
        QTest::newRow("negative code") << QByteArray(R"({"code":-3})") << true << -3 << "" << QByteArray("null");
        QTest::newRow("code as text") << QByteArray(R"({"code":"0"})") << false << 0 << "" << QByteArray();
        // 1.0 is refused although its value is whole: the code must be written as an integer.
        QTest::newRow("code as real") << QByteArray(R"({"code":1.0})") << false << 0 << "" << QByteArray();
        // 12345678901 is above 2147483647, the largest 32-bit int, and must be refused, not
        // wrapped.
        QTest::newRow("code too large") << QByteArray(R"({"code":12345678901})") << false << 0 << "" << QByteArray();
        QTest::newRow("code as bool") << QByteArray(R"({"code":true})") << false << 0 << "" << QByteArray();
        QTest::newRow("message as number") << QByteArray(R"({"message":5})") << false << 0 << "" << QByteArray();
        QTest::newRow("list") << QByteArray("[1,2]") << false << 0 << "" << QByteArray();
        QTest::newRow("text") << QByteArray("\"hi\"") << false << 0 << "" << QByteArray();
        QTest::newRow("page") << QByteArray("<html>oops</html>") << false << 0 << "" << QByteArray();
        QTest::newRow("empty") << QByteArray() << false << 0 << "" << QByteArray();
        // The byte ff cannot occur anywhere in UTF-8.
        QTest::newRow("bad utf-8") << QByteArray("{\"message\":\"\xff\"}") << false << 0 << "" << QByteArray();
        QTest::newRow("deep nesting") << (QByteArray("{\"data\":") + QByteArray(100000, '[') + QByteArray(100000, ']') + "}")
                                      << false << 0 << "" << QByteArray();
        // The 1,000 brackets are characters in a string, so a depth check has to skip text to let
        // this through.
        QTest::newRow("brackets inside text do not count")
            << (QByteArray("{\"data\":\"") + QByteArray(1000, '[') + "\"}") << true << 0 << ""
            << (QByteArray("\"") + QByteArray(1000, '[') + "\"");
    }

    void envelopeReading()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, readable);
        QFETCH(int, code);
        QFETCH(QString, message);
        QFETCH(QByteArray, data);

        const auto decoded = JsonBody::decode(body);
        // A body can fail at either stage: decode() gives nothing for broken JSON, and fromJson()
        // gives nothing for valid JSON of the wrong shape, such as a list.
        const auto envelope = decoded ? BaseResponse::fromJson(*decoded) : std::nullopt;
        QCOMPARE(envelope.has_value(), readable);
        if (!envelope)
            return;
        QCOMPARE(envelope->code, code);
        QCOMPARE(envelope->message, message);
        QCOMPARE(QByteArray::fromStdString(envelope->data.dump()), data);
    }

    // Fixes the exact text, including the underscored names and the compact JSON for data; null
    // data is written as the word null.
    void envelopeText()
    {
        BaseResponse r;
        r.code = 1507;
        r.message = QStringLiteral("M");
        r.data = Json::parse(R"({"a":1})");
        QCOMPARE(r.toString(), QStringLiteral(R"(BaseResponse{_status: 1507, _message: M, _data: {"a":1}})"));
        r.data = nullptr;
        QCOMPARE(r.toString(), QStringLiteral("BaseResponse{_status: 1507, _message: M, _data: null}"));
    }
};

// Written out instead of using the QTest macro, because the zone has to be set before the
// application object exists.
int main(int argc, char *argv[])
{
    // Local date-times are checked in a zone eight hours from UTC, whatever the machine's
    // own zone is; set before anything reads the local zone.
    qputenv("TZ", "Asia/Shanghai");
    // Makes the C library take up the changed TZ value.
    tzset();
    QCoreApplication app(argc, argv);
    TestBackendModels test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_backend_models.moc"
