/*
 * Drives the preference store through its static SpUtil calls and checks what callers read back,
 * what reaches the disk and what survives damage. Each test points the store at a path of its own,
 * mostly through a FreshStore. SpUtil keeps one process-wide instance, so a test that wants the
 * file's view calls resetForTesting() and then getInstance(), which reads the file anew; without
 * the reset the values would come from memory. Asynchronous calls are awaited with QCoro::waitFor,
 * which runs the event loop. The kill tests hand the writing to a child process and open what it
 * left behind.
 */
#include "test_support.h"

#include "logic/prefs/cache_utils.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QFloat16> // complete, for QCOMPARE on JSON values
#include <QTest>

using json = nlohmann::ordered_json;

namespace {
// A coroutine lambda's captures die with the lambda, so this is a plain function.
QCoro::Task<void> openInto(SpUtil **out)
{
    *out = co_await SpUtil::getInstance();
}
} // namespace

// Qt Test runs the private slots in declaration order, and a slot ending in _data supplies the
// rows for the slot named without that suffix. A new test must be declared here, or it never runs.
class PrefsStoreTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void kindsAreKeptApart();
    void valuesSurviveReopening();
    void unsupportedTypesAreNotStored();
    void readsBeforeOpeningGiveTheDefault();
    void listsAndMapsDecodeJson();
    void emptyStoreDefaults();
    void cleanLeavesNothing();
    void overlappingFirstCallsOpenOnce();
    void corruptFileIsMovedAside_data();
    void corruptFileIsMovedAside();
    void badEntriesAreDroppedOneByOne_data();
    void badEntriesAreDroppedOneByOne();
    void fileIsOwnerOnly();
    void unwritableDirectoryFailsCleanly();
    void unreadableStoreIsNotOverwritten();
    void killDuringWriteLeavesAWholeFile();
    void reportedWriteSurvivesAKill_data();
    void reportedWriteSurvivesAKill();
};

// Writes one value of each supported kind, then reads each key back first as its own kind and then
// as another, to show that the kind is stored with the value and checked on reading.
void PrefsStoreTest::kindsAreKeptApart()
{
    FreshStore store;
    QVERIFY(QCoro::waitFor(SpUtil::setData("t", QStringLiteral("text"))));
    QVERIFY(QCoro::waitFor(SpUtil::setData("b", true)));
    QVERIFY(QCoro::waitFor(SpUtil::setData("i", 7)));
    QVERIFY(QCoro::waitFor(SpUtil::setData("r", 2.5)));
    QVERIFY(QCoro::waitFor(SpUtil::setData("l", QStringList{"a", "b"})));

    QCOMPARE(SpUtil::getData<QString>("t"), QStringLiteral("text"));
    QCOMPARE(SpUtil::getData<bool>("b", false), true);
    QCOMPARE(SpUtil::getData<int>("i", 0), 7);
    QCOMPARE(SpUtil::getData<double>("r", 0.0), 2.5);
    // The inner parentheses are needed: the preprocessor would otherwise split the macro's
    // arguments at the comma inside the braces.
    QCOMPARE(SpUtil::getData<QStringList>("l"), (QStringList{"a", "b"}));

    // A read of another kind sees nothing and gets its default.
    QCOMPARE(SpUtil::getData<bool>("t", false), false);
    QCOMPARE(SpUtil::getData<QString>("i", "def"), QStringLiteral("def"));
    QCOMPARE(SpUtil::getData<int>("r", -1), -1);
    // Numbers are not converted between kinds: "i" holds 7, yet asking for a double returns the
    // default -1.0, not 7.0.
    QCOMPARE(SpUtil::getData<double>("i", -1.0), -1.0);
    QCOMPARE(SpUtil::getData<QStringList>("t", {"x"}), QStringList{"x"});
    // getDynamic takes no kind, so it shows whatever entry the key holds; other tests use it to
    // prove that a key is absent.
    QCOMPARE(SpUtil::getDynamic("i").toInt(), 7);

    // A key holds one entry: writing another kind replaces it.
    QVERIFY(QCoro::waitFor(SpUtil::setData("t", false)));
    // "t" now holds a bool, so the earlier text must be gone. If both kinds lived side by side,
    // this would still return "text".
    QCOMPARE(SpUtil::getData<QString>("t", "gone"), QStringLiteral("gone"));
}

void PrefsStoreTest::valuesSurviveReopening()
{
    FreshStore store;
    QVERIFY(QCoro::waitFor(SpUtil::setData("theme_mode", 2)));
    QVERIFY(QCoro::waitFor(SpUtil::setData("isLogin", true)));
    QVERIFY(QCoro::waitFor(SpUtil::setData("lan", QStringLiteral("语言 ✓"))));
    // Closing drops the values held in memory, so the reads below can only succeed from the file.
    // The non-ASCII string shows that the text encoding survives the round trip as well.
    SpUtil::resetForTesting();
    QCoro::waitFor(SpUtil::getInstance());
    QCOMPARE(SpUtil::getData<int>("theme_mode", 0), 2);
    QCOMPARE(SpUtil::getData<bool>("isLogin", false), true);
    QCOMPARE(SpUtil::getData<QString>("lan"), QStringLiteral("语言 ✓"));
}

void PrefsStoreTest::unsupportedTypesAreNotStored()
{
    FreshStore store;
    QVariantMap map{{"token", "x"}};
    // An unsupported type is refused through the result, not by an exception. The two checks after
    // it make sure that the refused value isn't visible in memory either, unlike a supported value
    // whose write to disk failed.
    QCOMPARE(QCoro::waitFor(SpUtil::setData("m", map)), false);
    QCOMPARE(QCoro::waitFor(SpUtil::setData("u", QUrl("http://x"))), false);
    QVERIFY(!SpUtil::getDynamic("m").isValid());
    QVERIFY(!SpUtil::getDynamic("u").isValid());
}

void PrefsStoreTest::readsBeforeOpeningGiveTheDefault()
{
    FreshStore store;
    QVERIFY(QCoro::waitFor(SpUtil::setData("k", QStringLiteral("v"))));
    SpUtil::resetForTesting(); // closed again; the file still holds "k"
    // A read doesn't open the store by itself: until getInstance() has finished, even a key
    // present in the file yields the caller's default.
    QCOMPARE(SpUtil::getData<QString>("k", "def"), QStringLiteral("def"));
    QCoro::waitFor(SpUtil::getInstance());
    QCOMPARE(SpUtil::getData<QString>("k", "def"), QStringLiteral("v"));
}

void PrefsStoreTest::listsAndMapsDecodeJson()
{
    FreshStore store;
    // Each list element is a JSON document of its own, hence the inner quotes: the stored text
    // "a.com", quotes included, decodes to the plain string a.com.
    QVERIFY(QCoro::waitFor(SpUtil::setData("net_1", QStringList{"\"a.com\"", "\"b.org\""})));
    const auto list = QCoro::waitFor(SpUtil::getList<std::string>("net_1"));
    QVERIFY(list.ok());
    QCOMPARE(list.value, (std::vector<std::string>{"a.com", "b.org"}));

    // One undecodable element fails the whole list. The good "ok" before it isn't handed out as a
    // partial result, so a caller can rely on value being empty when ok() is false.
    QVERIFY(QCoro::waitFor(SpUtil::setData("net_2", QStringList{"\"ok\"", "{not json"})));
    const auto broken = QCoro::waitFor(SpUtil::getList<std::string>("net_2"));
    QVERIFY(!broken.ok());
    QVERIFY(broken.value.empty());
    QVERIFY(!QCoro::waitFor(SpUtil::getList<int>("net_1")).ok()); // valid JSON, wrong type

    json record = {{"token", "abc"}, {"is_login_uid", true}};
    QVERIFY(QCoro::waitFor(SpUtil::setMapData(record)));
    const auto map = QCoro::waitFor(SpUtil::getMap());
    QVERIFY(map.ok());
    QCOMPARE(map.value, record);
    // Alphabetical order would put "is_login_uid" first, so finding "token" at the front proves
    // that insertion order survived the trip through text.
    QCOMPARE(map.value.begin().key(), std::string("token")); // key order is kept

    // getMap() reads the record from the text entry "token_info", which is why writing that key
    // directly is enough to plant a damaged record.
    QVERIFY(QCoro::waitFor(SpUtil::setData("token_info", QStringLiteral("{broken"))));
    QVERIFY(!QCoro::waitFor(SpUtil::getMap()).ok());

    // Nesting no record has is refused before it is decoded: its readers copy records
    // recursively, and a damaged file must not exhaust the stack at start.
    const auto nestedRecord = [](int depth) {
        // Builds one object around depth - 1 nested arrays: nestedRecord(3) gives {"x":[[]]},
        // which is three levels. The text is always valid JSON, so a refusal can only come from
        // the depth.
        return QStringLiteral("{\"x\":") + QString(depth - 1, QLatin1Char('[')) + QString(depth - 1, QLatin1Char(']')) +
               QLatin1Char('}');
    };
    // The limit is inclusive: maxMapDepth levels still decode, and one more is refused.
    QVERIFY(QCoro::waitFor(SpUtil::setData("token_info", nestedRecord(SpUtil::maxMapDepth))));
    QVERIFY(QCoro::waitFor(SpUtil::getMap()).ok());
    QVERIFY(QCoro::waitFor(SpUtil::setData("token_info", nestedRecord(SpUtil::maxMapDepth + 1))));
    QVERIFY(!QCoro::waitFor(SpUtil::getMap()).ok());
    // Far past the limit, the refusal must come as an ordinary failed result; recursing into
    // 200000 levels could end the process instead.
    QVERIFY(QCoro::waitFor(SpUtil::setData("token_info", nestedRecord(200000))));
    QVERIFY(!QCoro::waitFor(SpUtil::getMap()).ok());
}

void PrefsStoreTest::emptyStoreDefaults()
{
    FreshStore store;
    QCoro::waitFor(SpUtil::getInstance());
    QCOMPARE(CacheUtils::getCurrentProxyName(), QStringLiteral("auto"));
    // A missing key counts as an empty list here.
    QVERIFY(QCoro::waitFor(SpUtil::getList<std::string>("net_1")).value.empty());
    const json def = {{"d", 1}};
    QCOMPARE(QCoro::waitFor(SpUtil::getMap(def)).value, def);
    // An empty text in "token_info" is treated like a missing record: the caller gets its default,
    // where "{broken" gives a failed result.
    QVERIFY(QCoro::waitFor(SpUtil::setData("token_info", QString())));
    QCOMPARE(QCoro::waitFor(SpUtil::getMap(def)).value, def);
}

// Fills the store with keys of three kinds, calls clean() and looks twice: once in the running
// store and once after reopening, since a clean that only emptied memory would bring the old
// values back at the next start.
void PrefsStoreTest::cleanLeavesNothing()
{
    FreshStore store;
    for (const char *key : {"currentProxyName", "currentProxy", "token_info", "current_config", "cached_geo_info",
                            "version", "lan", "glimmer_uuid"})
        QVERIFY(QCoro::waitFor(SpUtil::setData(key, QStringLiteral("v"))));
    for (const char *key : {"isLogin", "hasStartedVpn", "hasRated"})
        QVERIFY(QCoro::waitFor(SpUtil::setData(key, true)));
    for (const char *key : {"theme_mode", "reviewCount", "consecutiveRejections", "lastReviewRequestTime"})
        QVERIFY(QCoro::waitFor(SpUtil::setData(key, 3)));

    CacheUtils::clean();

    for (const char *key : {"currentProxyName", "token_info", "theme_mode", "cached_geo_info", "reviewCount",
                            "lastReviewRequestTime", "glimmer_uuid", "isLogin"})
        QVERIFY2(!SpUtil::getDynamic(key).isValid(), key);
    // "auto" is also what a store that was never written answers, so the stored name "v" no longer
    // has any effect.
    QCOMPARE(CacheUtils::getCurrentProxyName(), QStringLiteral("auto"));
    SpUtil::resetForTesting();
    QCoro::waitFor(SpUtil::getInstance());
    QVERIFY(!SpUtil::getDynamic("theme_mode").isValid());
}

void PrefsStoreTest::overlappingFirstCallsOpenOnce()
{
    FreshStore store;
    SpUtil *first = nullptr;
    SpUtil *second = nullptr;
    // Both calls begin before either is waited for: a QCoro task runs at once up to its first
    // suspension. The second caller therefore arrives while the first may still be opening the
    // store, and must join that opening.
    auto a = openInto(&first);
    auto b = openInto(&second);
    QCoro::waitFor(a);
    QCoro::waitFor(b);
    QVERIFY(first);
    QCOMPARE(first, second);
    // Equal pointers alone wouldn't rule out a second read of the file, so the number of openings
    // is checked too.
    QCOMPARE(SpUtil::openCount(), 1);
}

// The rows range from bytes that aren't JSON at all to well-formed JSON of the wrong shape; both
// must be handled as a damaged file.
void PrefsStoreTest::corruptFileIsMovedAside_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("garbage") << QByteArray::fromHex("00ff206e6f74206a736f6e"); // "\0\xff not json"
    QTest::newRow("truncated") << QByteArray(R"({"version":1,"entries":{"a":{"kind":"text","val)");
    QTest::newRow("list at top") << QByteArray("[1,2,3]");
    QTest::newRow("entries not an object") << QByteArray(R"({"version":1,"entries":[]})");
}

// Each row is the JSON put in the place of one entry, inside a file that is otherwise well formed.
// This damage costs the single entry, not the whole file.
void PrefsStoreTest::badEntriesAreDroppedOneByOne_data()
{
    QTest::addColumn<QByteArray>("bad");
    QTest::newRow("unknown kind") << QByteArray(R"({"kind":"map","value":{}})");
    QTest::newRow("kind and value disagree") << QByteArray(R"({"kind":"int","value":"x"})");
    QTest::newRow("list holding a number") << QByteArray(R"({"kind":"list","value":["a",1]})");
    // 18446744073709551615 is 2^64 - 1: it fits an unsigned 64-bit integer but exceeds the signed
    // maximum of 9223372036854775807, so it must be dropped rather than wrapped to -1.
    QTest::newRow("integer past 64 bits") << QByteArray(R"({"kind":"int","value":18446744073709551615})");
    QTest::newRow("no value") << QByteArray(R"({"kind":"text"})");
    QTest::newRow("not an object") << QByteArray("42");
}

void PrefsStoreTest::badEntriesAreDroppedOneByOne()
{
    QFETCH(QByteArray, bad);
    FreshStore store;
    QDir().mkpath(QFileInfo(store.path()).path());
    // The session, the theme and a review counter beside two entries this version cannot read.
    const QByteArray bytes = R"({"version":2,"entries":{)"
                             R"("token_info":{"kind":"text","value":"{\"id\":\"7\"}"},)"
                             R"("later_a":)" + bad + ","
                             R"("theme_mode":{"kind":"int","value":2},)"
                             R"("later_b":)" + bad + ","
                             R"("hasRated":{"kind":"bool","value":true}}})";
    // The file is written behind the store's back, so this has to happen before the first
    // getInstance(), which reads it.
    QFile file(store.path());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();

    // An expected message that never arrives fails the test, so these two lines also assert one
    // warning for each dropped entry. They must be set up before the store opens.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("dropped the entry \"later_a\""));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("dropped the entry \"later_b\""));
    QCoro::waitFor(SpUtil::getInstance());
    QCOMPARE(SpUtil::getData<QString>("token_info"), QStringLiteral(R"({"id":"7"})"));
    QCOMPARE(SpUtil::getData<int>("theme_mode", 0), 2);
    QCOMPARE(SpUtil::getData<bool>("hasRated", false), true);
    QVERIFY(!SpUtil::getDynamic("later_a").isValid());
    QVERIFY(!SpUtil::getDynamic("later_b").isValid());

    // The file as it was is kept aside; the next write keeps the good entries only.
    const QStringList aside = QFileInfo(store.path()).dir().entryList({"preferences.json.corrupt-*"});
    QCOMPARE(aside.size(), 1);
    QFile kept(QFileInfo(store.path()).dir().filePath(aside.first()));
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), bytes);
    QVERIFY(QCoro::waitFor(SpUtil::setData("reviewCount", 1)));
    SpUtil::resetForTesting();
    QCoro::waitFor(SpUtil::getInstance()); // no warning this time: the file is whole again
    QCOMPARE(SpUtil::getData<int>("theme_mode", 0), 2);
    QCOMPARE(SpUtil::getData<int>("reviewCount", 0), 1);
    // Still one copy: the reopening found nothing to drop, so it set no second file aside.
    QCOMPARE(QFileInfo(store.path()).dir().entryList({"preferences.json.corrupt-*"}).size(), 1);
}

void PrefsStoreTest::corruptFileIsMovedAside()
{
    QFETCH(QByteArray, bytes);
    FreshStore store;
    QDir().mkpath(QFileInfo(store.path()).path());
    QFile file(store.path());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("moved to .*corrupt"));
    QCoro::waitFor(SpUtil::getInstance());
    // The truncated row does contain the start of an entry "a"; nothing is salvaged from a file
    // that can't be parsed as a whole.
    QVERIFY(!SpUtil::getDynamic("a").isValid());

    const QStringList aside = QFileInfo(store.path()).dir().entryList({"preferences.json.corrupt-*"});
    QCOMPARE(aside.size(), 1);
    QFile kept(QFileInfo(store.path()).dir().filePath(aside.first()));
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), bytes); // nothing lost

    // The store works again from empty.
    QVERIFY(QCoro::waitFor(SpUtil::setData("a", QStringLiteral("fresh"))));
    SpUtil::resetForTesting();
    QCoro::waitFor(SpUtil::getInstance());
    QCOMPARE(SpUtil::getData<QString>("a"), QStringLiteral("fresh"));
}

void PrefsStoreTest::fileIsOwnerOnly()
{
    FreshStore store;
    QVERIFY(QCoro::waitFor(SpUtil::setData("k", true)));
    const auto perms = QFile::permissions(store.path());
    QVERIFY(perms & QFileDevice::ReadOwner);
    QVERIFY(!(perms & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup |
                       QFileDevice::WriteOther)));
}

// Uses a plain file as a parent folder in the store's path. No folder can be created there
// whatever the user's rights, so the failure also occurs when the tests run as root.
void PrefsStoreTest::unwritableDirectoryFailsCleanly()
{
    QTemporaryDir dir;
    QFile blocker(dir.filePath("not-a-dir"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    SpUtil::setStorePath(dir.filePath("not-a-dir/preferences.json"));
    SpUtil::resetForTesting();

    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("preferences: cannot"));
    // The result reports the disk, not memory: false here, while the read below still returns "v".
    QCOMPARE(QCoro::waitFor(SpUtil::setData("k", QStringLiteral("v"))), false);
    // The running client still sees its change.
    QCOMPARE(SpUtil::getData<QString>("k"), QStringLiteral("v"));
    // Closes the store again, so that its failed state and the value held only in memory don't
    // reach the next test.
    SpUtil::resetForTesting();
}

// A store that exists but can't be read must not be taken for an empty one, because the next write
// would then replace content that may still be good. Opening reports the failure, and later writes
// are refused.
void PrefsStoreTest::unreadableStoreIsNotOverwritten()
{
    FreshStore store;
    // A folder where the file should be cannot be read as a file, even by root.
    QVERIFY(QDir().mkpath(store.path()));
    QFile inside(store.path() + "/keep");
    QVERIFY(inside.open(QIODevice::WriteOnly));
    inside.close();

    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("preferences: cannot read"));
    QCoro::waitFor(SpUtil::getInstance());
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("not writable"));
    QCOMPARE(QCoro::waitFor(SpUtil::setData("k", true)), false);
    QVERIFY(QFile::exists(store.path() + "/keep"));
}

void PrefsStoreTest::killDuringWriteLeavesAWholeFile()
{
    FreshStore store;
    const QString writer = qEnvironmentVariable("ORVANE_BIN_DIR") + "/prefs_writer";
    QVERIFY(QFile::exists(writer));
    // All rounds share one path, so each later child starts from the file that the previous kill
    // left behind.
    for (int round = 0; round < 3; ++round) {
        QProcess child;
        child.start(writer, {store.path()});
        QVERIFY(child.waitForStarted());
        // The child's "ready" line is the signal to kill it; killing earlier might hit it before
        // it had stored anything to check.
        QVERIFY(child.waitForReadyRead(20000));
        QCOMPARE(child.readLine().trimmed(), QByteArray("ready"));
        child.kill(); // SIGKILL: no chance to finish the write in progress
        QVERIFY(child.waitForFinished());

        SpUtil::resetForTesting();
        QCoro::waitFor(SpUtil::getInstance());
        // -1 is the default for a missing entry, so any value from 0 up proves that the counter
        // was really read from the file.
        QVERIFY(SpUtil::getData<qint64>("counter", -1) >= 0);
        QVERIFY(SpUtil::getData<QString>("big").startsWith("xxxx"));
        const QStringList aside = QFileInfo(store.path()).dir().entryList({"*.corrupt-*"});
        QVERIFY2(aside.isEmpty(), "the store was left half-written");
    }
}

void PrefsStoreTest::reportedWriteSurvivesAKill_data()
{
    QTest::addColumn<int>("queuedBefore");
    QTest::newRow("one write") << 0;
    QTest::newRow("behind 200 unawaited writes") << 200;
}

// Writes leave the event loop's thread: a write reported done is on disk all the same,
// and the last write made is the one the file keeps.
void PrefsStoreTest::reportedWriteSurvivesAKill()
{
    QFETCH(int, queuedBefore);
    FreshStore store;
    QProcess child;
    child.start(qEnvironmentVariable("ORVANE_BIN_DIR") + "/prefs_writer",
                {store.path(), QString::number(queuedBefore)});
    QVERIFY(child.waitForStarted());
    QVERIFY(child.waitForReadyRead(20000));
    QCOMPARE(child.readLine().trimmed(), QByteArray("written"));
    child.kill();
    QVERIFY(child.waitForFinished());

    SpUtil::resetForTesting();
    QCoro::waitFor(SpUtil::getInstance());
    // With 200 writes queued ahead, "seq" must read 200; a lower number would mean that an older
    // write landed last, and -1 that nothing was stored. In the first row the expected value is 0,
    // still distinct from the default.
    QCOMPARE(SpUtil::getData<qint64>("seq", -1), qint64(queuedBefore));
}

QTEST_GUILESS_MAIN(PrefsStoreTest)
#include "test_prefs_store.moc"
