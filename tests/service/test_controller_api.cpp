// The core controller client: selector switches with their attempts, the delay test
// and its tenths, the traffic stream read line by line, and the rate texts.
#include "fake_http.h"
#include "test_support.h"

#include "build_settings.h"
#include "logic/model/event.h"
#include "logic/platform/connectivity.h"
#include "logic/core/clash_api_service.h"
#include "logic/core/traffic_lines.h"
#include "logic/core/core_service.h"
#include "logic/connection/global.h"
#include "logic/base/service_registry.h"
#include "logic/core/controller_secret.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

#include <atomic>
#include <limits>

namespace {

// Its start does nothing, so a GlobalService given this object sets off no platform monitoring
// through it.
class IdleConnectivity : public Connectivity {
public:
    using Connectivity::Connectivity;
    void start() override {}
};

// Member order matters. The connectivity object is declared before global, which holds its
// address, and so outlives it; context, which the event subscription is tied to, is destroyed
// before global.
struct Fixture {
    FreshStore store;
    FakeHttp controller;
    IdleConnectivity connectivity;
    // The factory returns null, so there is no core service here: the tests work through the fake
    // HTTP controller and the GlobalService alone.
    GlobalService global{nullptr, [](QObject *) -> CoreService * { return nullptr; }, &connectivity};
    QObject context;
    // One entry for each published UpdateDelayEvent, holding the map it carried. An empty list
    // means nothing was published.
    QList<QMap<QString, int>> events;

    Fixture()
    {
        using ms = std::chrono::milliseconds;
        Timeouts &t = Timeouts::current();
        // The pause between select attempts. selectAttempts accepts nine tenths of it, 36 ms, as
        // the smallest gap between two requests.
        t.selectRetry = ms(40);
        t.selectRequest = ms(1000);
        t.delayTestRequest = ms(1000);
        // How long a stream may take to begin. The "silent" row of trafficStreamThatCannotOpen
        // waits this long in full.
        t.trafficStreamStart = ms(300);
        ServiceRegistry::put(&global);
        global.eventBus.subscribe<UpdateDelayEvent>(&context, [this](const UpdateDelayEvent &e) { events << e.delays; });
    }
    // Kept apart from the constructor so that a test can install its handlers first. The origin is
    // handed on only once the fake server is running.
    void start()
    {
        controller.start();
        ClashApiService::setControllerOrigin(controller.origin());
    }
    // The Authorization value a request should carry, built from the secret that is current at the
    // time of the call.
    static std::string bearer() { return "Bearer " + ControllerSecret::current().toStdString(); }
};

using Figures = QList<QPair<QString, QString>>;

} // namespace

class ControllerApiTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void selectAcceptedAtOnceSendsOneRequest();
    void selectAttempts_data();
    void selectAttempts();
    void selectWithoutAController();
    void delayTestSkippedWhileInactive();
    void delayTestStoresTenths();
    void delayTestStopsAtANonInteger_data();
    void delayTestStopsAtANonInteger();
    void delayTestFailedRequest();
    void trafficStreamIsReadLineByLine();
    void trafficStreamThatCannotOpen_data();
    void trafficStreamThatCannotOpen();
    void cancelClosesTheStream();
    void trafficLinesWhereverCut_data();
    void trafficLinesWhereverCut();
    void trafficFigures_data();
    void trafficFigures();
    void rateTexts_data();
    void rateTexts();
};

void ControllerApiTest::selectAcceptedAtOnceSendsOneRequest()
{
    Fixture f;
    // 204 is the one status that counts as accepted, so the first attempt settles the matter and
    // no second request may follow.
    f.controller.server.Put("/proxies/select", [](const httplib::Request &, httplib::Response &res) { res.status = 204; });
    f.start();
    QVERIFY(QCoro::waitFor(ClashApiService::changeSelect(QStringLiteral("US-auto"))));
    const auto seen = f.controller.requests();
    QCOMPARE(seen.size(), std::size_t(1));
    QCOMPARE(seen[0].method, std::string("PUT"));
    // The fake records a body once it has answered, on its own thread: maybe after the reply arrived.
    QTRY_COMPARE(f.controller.bodies(), std::vector<std::string>{R"({"name":"US-auto"})"});
    QCOMPARE(seen[0].authorization, Fixture::bearer());
}

void ControllerApiTest::selectAttempts_data()
{
    QTest::addColumn<QList<int>>("statuses"); // per attempt; the last repeats
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<int>("requests");
    QTest::addColumn<int>("warnings");
    // A 200 is not an acceptance but not an error either: it is retried without a warning until
    // the five attempts are used up.
    QTest::newRow("always 200") << QList<int>{200} << false << 5 << 0;
    // Each error status logs one warning, hence five requests and five warnings.
    QTest::newRow("always 503") << QList<int>{503} << false << 5 << 5;
    // The 500 warns, the 200 is retried silently and the 204 ends the loop: three requests, one
    // warning.
    QTest::newRow("204 at the third") << QList<int>{500, 200, 204} << true << 3 << 1;
}

void ControllerApiTest::selectAttempts()
{
    QFETCH(QList<int>, statuses);
    QFETCH(bool, accepted);
    QFETCH(int, requests);
    QFETCH(int, warnings);
    Fixture f;
    // Atomic because the handler runs on a thread of the fake server, not on the test's own.
    std::atomic<int> served{0};
    f.controller.server.Put("/proxies/select", [&](const httplib::Request &, httplib::Response &res) {
        const int index = served++;
        // The index stops at the last entry. With {503} all five attempts read entry 0; with {500,
        // 200, 204} the third request reads entry 2.
        res.status = statuses[std::min<int>(index, statuses.size() - 1)];
        if (res.status != 204)
            res.set_content("busy", "text/plain");
    });
    f.start();
    // Each call covers one message and must come before the code that logs it. An expected message
    // that never arrives fails the test, so the count is checked exactly.
    for (int i = 0; i < warnings; ++i)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Attempt select JP-auto failed: .+")));

    QCOMPARE(QCoro::waitFor(ClashApiService::changeSelect(QStringLiteral("JP-auto"))), accepted);
    const auto seen = f.controller.requests();
    QCOMPARE(int(seen.size()), requests);
    // A pause between attempts (coarse timers may fire up to 5 % early).
    for (std::size_t i = 1; i < seen.size(); ++i)
        QVERIFY(seen[i].at - seen[i - 1].at >= Timeouts::current().selectRetry * 9 / 10);
}

void ControllerApiTest::selectWithoutAController()
{
    Fixture f;
    // The fixture's start is not called, so this origin stays in force and each of the five
    // attempts is refused and logs a warning.
    ClashApiService::setControllerOrigin(refusedOrigin());
    for (int i = 0; i < 5; ++i)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Attempt select auto failed: ")));
    QVERIFY(!QCoro::waitFor(ClashApiService::changeSelect(QStringLiteral("auto"))));
}

// The proxy is never set active. The reply is ready to be served, yet no request may go out, and
// the skipped test counts as success with no delays, not as an error.
void ControllerApiTest::delayTestSkippedWhileInactive()
{
    Fixture f;
    serveGet(f.controller, "/group/select/delay", 200, R"({"auto":87})");
    f.start();
    const DelayAnswer answer = QCoro::waitFor(f.global.refreshNodeDelays());
    QVERIFY(answer.ok() && answer.delays.isEmpty());
    QCOMPARE(f.controller.count(), 0);
}

void ControllerApiTest::delayTestStoresTenths()
{
    Fixture f;
    serveGet(f.controller, "/group/select/delay", 200, R"({"auto":87,"US-auto":154})");
    f.start();
    // Without this the refresh would be skipped, as delayTestSkippedWhileInactive shows.
    f.global.setProxyActive(true);
    // A name the reply does not mention: its old value must survive, which shows that new delays
    // are merged into the stored ones and do not replace them.
    f.global.setNodeDelays({{QStringLiteral("JP-auto"), 3}});

    const DelayAnswer answer = QCoro::waitFor(f.global.refreshNodeDelays());
    QVERIFY2(answer.ok(), qPrintable(answer.error));
    // The answer keeps the figure as received; only the stored map holds tenths.
    QCOMPARE(answer.delays.value(QStringLiteral("US-auto")), qint64(154));
    // Tenths are cut, not rounded: 87 becomes 8 and 154 becomes 15. JP-auto keeps the 3 stored
    // before.
    const QMap<QString, int> expected{{QStringLiteral("auto"), 8}, {QStringLiteral("US-auto"), 15}, {QStringLiteral("JP-auto"), 3}};
    QCOMPARE(f.global.nodeDelays(), expected);
    // The event is delivered through the event loop, so the test waits for it. It carries the
    // whole merged map, not just the names in the reply.
    QTRY_COMPARE(f.events.size(), 1);
    QCOMPARE(f.events.front(), expected);

    QByteArray target(BuildSettings::delayTestUrl);
    // In the expected query only the last slash of the test address is percent-encoded; the rest
    // of the address is expected unchanged.
    target.replace(target.lastIndexOf('/'), 1, "%2F");
    const auto seen = f.controller.requests();
    QCOMPARE(QByteArray::fromStdString(seen[0].target), "/group/select/delay?url=" + target + "&timeout=5000");
    QVERIFY(seen[0].target.find("%2Fgenerate_204") != std::string::npos);
    QCOMPARE(seen[0].authorization, Fixture::bearer());
}

// In each row the bad value stands between two good ones, so the result shows both what was stored
// before it and that nothing after it was read.
void ControllerApiTest::delayTestStopsAtANonInteger_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("text") << QByteArray(R"({"auto":87,"US-auto":"fast","JP-auto":20})");
    QTest::newRow("real") << QByteArray(R"({"auto":87,"US-auto":15.5,"JP-auto":20})");
    QTest::newRow("null") << QByteArray(R"({"auto":87,"US-auto":null,"JP-auto":20})");
}

void ControllerApiTest::delayTestStopsAtANonInteger()
{
    QFETCH(QByteArray, body);
    Fixture f;
    serveGet(f.controller, "/group/select/delay", 200, body.toStdString());
    f.start();
    f.global.setProxyActive(true);
    f.global.setNodeDelays({{QStringLiteral("JP-auto"), 3}});
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("US-auto is not an integer")));

    const DelayAnswer answer = QCoro::waitFor(f.global.refreshNodeDelays());
    QVERIFY(!answer.ok());
    // The entries are taken in the order of the body: auto is stored as 8, US-auto ends the
    // reading, and JP-auto keeps 3 where its 20 would have made it 2. Sorted keys would put
    // JP-auto first and break this.
    QCOMPARE(f.global.nodeDelays(), (QMap<QString, int>{{QStringLiteral("auto"), 8}, {QStringLiteral("JP-auto"), 3}}));
    QCoreApplication::processEvents(); // a published event would be delivered here
    QVERIFY(f.events.isEmpty());
}

// A refused request must leave the stored delays as they were and publish nothing, while the
// answer carries the error.
void ControllerApiTest::delayTestFailedRequest()
{
    Fixture f;
    serveGet(f.controller, "/group/select/delay", 503, R"({"message":"stopping"})");
    f.start();
    f.global.setProxyActive(true);
    f.global.setNodeDelays({{QStringLiteral("auto"), 4}});
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^delay test failed: ")));
    const DelayAnswer answer = QCoro::waitFor(f.global.refreshNodeDelays());
    QVERIFY(!answer.ok());
    QCOMPARE(f.global.nodeDelays(), (QMap<QString, int>{{QStringLiteral("auto"), 4}}));
    // Gives a wrongly published event the chance to arrive; without it the list would be empty
    // whatever happened.
    QCoreApplication::processEvents();
    QVERIFY(f.events.isEmpty());
}

void ControllerApiTest::trafficStreamIsReadLineByLine()
{
    Fixture f;
    f.controller.server.Get("/traffic", [&f](const httplib::Request &, httplib::Response &res) {
        // The provider is called again until it signals the end, so the step counter is kept in
        // the mutable lambda between calls.
        res.set_chunked_content_provider("application/json", [&f, step = 0](std::size_t, httplib::DataSink &sink) mutable {
            if (step++ == 0) {
                // One figure and the start of the next: the rest follows later.
                const std::string first = "{\"up\":1536,\"down\":0}\n{\"up\":0,";
                return sink.write(first.data(), first.size());
            }
            // Blocks the server's thread until the test calls release, which leaves time to check
            // that only the first figure has been passed on.
            f.controller.hold();
            // Completes the second object, then sends three lines that must be skipped without
            // ending the stream: plain text, invalid UTF-8 and a rate given as text. A line ending
            // in a carriage return and a last line without a newline must both still be read.
            const std::string rest = "\"down\":1024000}\nnot json\n\xff\xfe\n{\"up\":\"1\",\"down\":2}\n"
                                     "{\"up\":1025024,\"down\":2048}\r\n{\"up\":2048,\"down\":1}";
            sink.write(rest.data(), rest.size());
            sink.done();
            return true;
        });
    });
    f.start();

    Figures figures;
    auto subscription = QCoro::waitFor(ClashApiService::fetchTrafficStream(
        [&figures](const QString &up, const QString &down) { figures.append({up, down}); }));
    QVERIFY(subscription);
    // Attached before the release, as the stream may end soon after it and a spy set up later
    // would miss the signal.
    QSignalSpy ended(subscription.get(), &TrafficSubscription::ended);
    QTRY_COMPARE(figures.size(), 1); // the partial second object is held back
    f.controller.release();
    QVERIFY(ended.wait(5000));
    // The last pair comes from the unterminated line, read when the stream ends: 2048 gives 2.0
    // k/s, and 1 byte rounds to 0.0 k/s.
    QCOMPARE(figures, (Figures{{"1.5 k/s", "0.0 k/s"}, {"0.0 k/s", "1000.0 k/s"}, {"1.0 m/s", "2.0 k/s"},
                               {"2.0 k/s", "0.0 k/s"}}));
    QCOMPARE(f.controller.requests().front().authorization, Fixture::bearer());
}

void ControllerApiTest::trafficStreamThatCannotOpen_data()
{
    QTest::addColumn<QString>("failure");
    QTest::newRow("refused") << "refused";
    QTest::newRow("unauthorised") << "401";
    QTest::newRow("does not begin in time") << "silent";
}

void ControllerApiTest::trafficStreamThatCannotOpen()
{
    QFETCH(QString, failure);
    Fixture f;
    // The body is a well-formed figure on purpose: if the status were ignored, the callback would
    // be called and the count below would not be 0.
    if (failure == QLatin1String("401"))
        serveGet(f.controller, "/traffic", 401, R"({"up":1,"down":1})" "\n");
    if (failure == QLatin1String("silent"))
        f.controller.server.Get("/traffic", [&f](const httplib::Request &, httplib::Response &res) {
            // Held before any status is sent, so the client sees a connection but no beginning of
            // a reply and gives up after the 300 ms of trafficStreamStart.
            f.controller.hold();
            res.status = 200;
        });
    f.start();
    // Has to follow the fixture's start, which sets the origin to the fake's own.
    if (failure == QLatin1String("refused"))
        ClashApiService::setControllerOrigin(refusedOrigin());

    int calls = 0;
    auto subscription = QCoro::waitFor(
        ClashApiService::fetchTrafficStream([&calls](const QString &, const QString &) { ++calls; }));
    QVERIFY(!subscription);
    QCOMPARE(calls, 0);
}

void ControllerApiTest::cancelClosesTheStream()
{
    Fixture f;
    f.controller.server.Get("/traffic", [&f](const httplib::Request &, httplib::Response &res) {
        res.set_chunked_content_provider("application/json", [&f, sent = false](std::size_t, httplib::DataSink &sink) mutable {
            if (!sent) {
                sent = true;
                const std::string line = "{\"up\":0,\"down\":0}\n";
                return sink.write(line.data(), line.size());
            }
            f.controller.hold(); // keeps the stream open until the fake ends
            return false;
        });
    });
    f.start();
    int calls = 0;
    auto subscription = QCoro::waitFor(
        ClashApiService::fetchTrafficStream([&calls](const QString &, const QString &) { ++calls; }));
    QVERIFY(subscription);
    // Waits for a first figure, so that the cancel meets a stream that is really flowing.
    QTRY_COMPARE(calls, 1);
    QVERIFY(subscription->isOpen());
    QSignalSpy ended(subscription.get(), &TrafficSubscription::ended);
    subscription->cancel();
    // Checked without running the event loop: cancel itself must emit ended, once, before it
    // returns.
    QCOMPARE(ended.size(), 1);
    QVERIFY(!subscription->isOpen());
}

void ControllerApiTest::trafficLinesWhereverCut_data()
{
    QTest::addColumn<qsizetype>("limit");
    QTest::addColumn<QList<QByteArray>>("pieces");
    QTest::addColumn<QList<QByteArray>>("lines");
    QTest::addColumn<QByteArray>("rest");
    // 17 bytes long, so it fits the limit of 20 used below, while the 25 bytes of junk exceed that
    // limit by themselves.
    const QByteArray figure = R"({"up":1,"down":2})";
    const QByteArray junk(25, 'x');
    // The cut falls after the first five bytes. The first piece yields no line, the second
    // completes it, and what follows the newline remains as the rest.
    QTest::newRow("a figure split across pieces")
        << TrafficLines::defaultMaxPending << QList<QByteArray>{figure.left(5), figure.mid(5) + "\n{\"up\":3,"}
        << QList<QByteArray>{figure} << QByteArray(R"({"up":3,)");
    // The limit here is 17, the length of the figure: the newline does not count towards it.
    QTest::newRow("a line of exactly the limit is kept")
        << figure.size() << QList<QByteArray>{figure + "\n"} << QList<QByteArray>{figure} << QByteArray();
    // The junk and the figure behind it form one line of 42 bytes, which is dropped as a whole;
    // the next line is read normally.
    QTest::newRow("an over-long line in one piece is dropped")
        << qsizetype(20) << QList<QByteArray>{junk + figure + "\n" + figure + "\n"} << QList<QByteArray>{figure}
        << QByteArray();
    // The tail of an over-long line never passes as a figure of its own.
    QTest::newRow("an over-long line cut before its tail is dropped whole")
        << qsizetype(20) << QList<QByteArray>{junk, figure + "\n", figure + "\n"} << QList<QByteArray>{figure}
        << QByteArray();
    // After the junk the reader is still inside the dropped line, as no newline has come. The
    // figure therefore belongs to that line and must not be handed out as a rest.
    QTest::newRow("an over-long unfinished line leaves no rest")
        << qsizetype(20) << QList<QByteArray>{junk, figure} << QList<QByteArray>{} << QByteArray();
}

void ControllerApiTest::trafficLinesWhereverCut()
{
    QFETCH(qsizetype, limit);
    QFETCH(QList<QByteArray>, pieces);
    QFETCH(QList<QByteArray>, lines);
    QFETCH(QByteArray, rest);
    // One reader takes all the pieces, since it has to carry an unfinished line, or the fact that
    // a line is being dropped, from one feed to the next.
    TrafficLines reader(limit);
    QList<QByteArray> seen;
    for (const QByteArray &piece : pieces)
        seen += reader.feed(piece);
    QCOMPARE(seen, lines);
    QCOMPARE(reader.takeRest(), rest);
}

void ControllerApiTest::trafficFigures_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("read");
    QTest::addColumn<qint64>("up");
    QTest::addColumn<qint64>("down");
    QTest::newRow("a figure pair") << QByteArray(R"({"up":1536,"down":0})") << true << qint64(1536) << qint64(0);
    QTest::newRow("with a carriage return") << QByteArray("{\"up\":1,\"down\":2}\r") << true << qint64(1) << qint64(2);
    QTest::newRow("the largest 64-bit rate")
        << QByteArray(R"({"up":9223372036854775807,"down":0})") << true << std::numeric_limits<qint64>::max() << qint64(0);
    // Past 64 bits the number would wrap into a negative rate.
    QTest::newRow("a rate past 64 bits") << QByteArray(R"({"up":18446744073709551615,"down":0})") << false << qint64(0)
                                         << qint64(0);
    // One field of the wrong type refuses the whole line, although the other could be read.
    QTest::newRow("a rate as text") << QByteArray(R"({"up":"1","down":2})") << false << qint64(0) << qint64(0);
    QTest::newRow("malformed UTF-8") << QByteArray("{\"up\":1,\"down\":2,\"x\":\"\xff\"}") << false << qint64(0) << qint64(0);
    // Anything after the first object makes the line invalid; its figures are not taken.
    QTest::newRow("two objects") << QByteArray(R"({"up":1,"down":2}{"up":3,"down":4})") << false << qint64(0) << qint64(0);
}

void ControllerApiTest::trafficFigures()
{
    QFETCH(QByteArray, line);
    QFETCH(bool, read);
    QFETCH(qint64, up);
    QFETCH(qint64, down);
    const auto figures = TrafficLines::readFigures(line);
    QCOMPARE(figures.has_value(), read);
    // Only a line that was read has figures to compare. The zeros in the refused rows just fill
    // the columns.
    if (read)
        QCOMPARE(*figures, (TrafficFigures{up, down}));
}

void ControllerApiTest::rateTexts_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << qint64(0) << "0.0 k/s";
    // 256 / 1024 is exactly 0.25, a true tie; rounding half to even would give 0.2.
    QTest::newRow("256, a tie rounds up") << qint64(256) << "0.3 k/s";
    QTest::newRow("1023") << qint64(1023) << "1.0 k/s";
    QTest::newRow("1536") << qint64(1536) << "1.5 k/s";
    // 1,024,000 / 1024 is 1000, and a unit is left only above 1000, not at it.
    QTest::newRow("1,024,000: k is exactly 1000") << qint64(1024000) << "1000.0 k/s";
    // 1,025,024 / 1024 is 1001, past the bound, so it is divided once more: 1001 / 1024 is about
    // 0.98, shown as 1.0.
    QTest::newRow("1,025,024: k is 1001") << qint64(1025024) << "1.0 m/s";
    QTest::newRow("1000 MB exactly") << qint64(1048576000) << "1000.0 m/s";
    // One byte over 1000 MB moves to the next unit: about 1000 / 1024, shown as 1.0. The text for
    // this unit has no "/s".
    QTest::newRow("just above 1000 MB") << qint64(1048576001) << "1.0 GB";
    // The first factor is cast so that the product is worked out in 64 bits; 5,368,709,120 does
    // not fit a 32-bit int.
    QTest::newRow("5 GB") << qint64(5) * 1024 * 1024 * 1024 << "5.0 GB";
}

void ControllerApiTest::rateTexts()
{
    QFETCH(qint64, bytes);
    QFETCH(QString, text);
    QCOMPARE(ClashApiService::getKb(bytes), text);
}

// Runs on a QCoreApplication without a GUI, which is enough for the event loop, timers and network
// these tests use.
QTEST_GUILESS_MAIN(ControllerApiTest)
#include "test_controller_api.moc"
