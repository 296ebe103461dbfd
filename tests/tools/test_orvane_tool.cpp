// orvane-tool, run as a program: catalogue decryption, configuration generation,
// translation lookup, and errors on standard error with a non-zero exit.
#include "catalogue_fixtures.h"

#include "logic/translation/all_translations.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QTest>

using nlohmann::ordered_json;

namespace {

// Runs orvane-tool as a child process and judges it by exit code, standard output and standard
// error alone. Test functions put their input files into one temporary folder, pass the paths as
// arguments through tool(), and compare the Run that comes back with fixtures or with the output
// parsed again as JSON. The environment must name the program's folder in ORVANE_BIN_DIR and the
// source tree in ORVANE_SOURCE_DIR. A code of -1 stands for no normal exit, which fails the
// success checks and the failure checks alike.
struct Run {
    int code = -1;
    QByteArray out;
    QByteArray err;
};

Run tool(const QStringList &args)
{
    QProcess process;
    process.start(qEnvironmentVariable("ORVANE_BIN_DIR") + QStringLiteral("/orvane-tool"), args);
    Run run;
    // False when the program could not start or ran past 60 seconds; the Run then keeps its code
    // of -1 and both outputs empty.
    if (!process.waitForFinished(60000))
        return run;
    // exitCode() means something only after a normal exit, so a crash is turned into -1 and cannot
    // pass the test for a code above zero in failures().
    run.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

QString templatePath(const char *name)
{
    return qEnvironmentVariable("ORVANE_SOURCE_DIR") + QStringLiteral("/assets/config/") + QLatin1String(name);
}

} // namespace

class OrvaneToolTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { QVERIFY(dir.isValid()); }
    void decryptGivesTheCatalogue();
    void generateWritesTheStoredForm();
    void generateTakesTheEnvelopeToo();
    void translationLookup();
    void failures_data();
    void failures();

private:
    // Truncates a file of the same name left by an earlier function, since the folder lasts as
    // long as the test object. The file is closed on return, so its content is written out before
    // the tool starts.
    QString write(const QString &name, const QByteArray &content)
    {
        QFile file(dir.filePath(name));
        file.open(QIODevice::WriteOnly);
        file.write(content);
        return file.fileName();
    }

    QTemporaryDir dir;
};

void OrvaneToolTest::decryptGivesTheCatalogue()
{
    const ordered_json catalogue = fixtures::usJpCatalogue();
    const QString envelope = write(QStringLiteral("envelope.json"),
                                   QByteArray::fromStdString(fixtures::envelopeOf(catalogue).dump()));
    const Run run = tool({QStringLiteral("catalogue"), QStringLiteral("decrypt"), envelope});
    QCOMPARE(run.code, 0);
    QVERIFY(run.err.isEmpty());
    // Both sides go through dump(), so blanks and line ends in the output do not count, but
    // ordered_json keeps the order of keys, and that must match.
    QCOMPARE(ordered_json::parse(run.out.toStdString()).dump(), catalogue.dump());
}

void OrvaneToolTest::generateWritesTheStoredForm()
{
    const ordered_json catalogue = ordered_json::array(
        {fixtures::node(1, "H1", "US", "hysteria2"), fixtures::node(2, "B1", "JP")});
    const QString path = write(QStringLiteral("catalogue.json"), QByteArray::fromStdString(catalogue.dump()));
    const Run run = tool({QStringLiteral("config"), QStringLiteral("generate"), QStringLiteral("--template"),
                          templatePath("cn-win.json"), QStringLiteral("--catalogue"), path, QStringLiteral("--net-speed"),
                          QStringLiteral("20")});
    QCOMPARE(run.code, 0);
    QVERIFY(!run.out.contains('\n')); // compact, exactly as stored
    const ordered_json config = ordered_json::parse(run.out.toStdString());
    // Stricter than the check for line breaks: a single blank after a colon would make the bytes
    // differ from dump() without an indent.
    QCOMPARE(run.out, QByteArray::fromStdString(config.dump()));
    QCOMPARE(config["outbounds"][0]["outbounds"].dump(), std::string(R"(["auto","US-auto","JP-auto"])"));
    const ordered_json &h1 = config["outbounds"][5];
    QCOMPARE(h1["tag"].get<std::string>(), std::string("H1"));
    QCOMPARE(h1["up_mbps"].get<int>(), 20);
    QCOMPARE(config["experimental"]["clash_api"]["secret"].get<std::string>().size(), std::size_t(32));
}

void OrvaneToolTest::generateTakesTheEnvelopeToo()
{
    // The same --catalogue option takes the encrypted envelope here and a plain catalogue in the
    // function above, with the options in the other order.
    const QString path = write(QStringLiteral("envelope.json"),
                               QByteArray::fromStdString(fixtures::envelopeOf(fixtures::usJpCatalogue()).dump()));
    const Run run = tool({QStringLiteral("config"), QStringLiteral("generate"), QStringLiteral("--catalogue"), path,
                          QStringLiteral("--template"), templatePath("g-win.json")});
    QCOMPARE(run.code, 0);
    const ordered_json config = ordered_json::parse(run.out.toStdString());
    QCOMPARE(config["outbounds"][1]["outbounds"].dump(), std::string(R"(["A1","A2","B1"])"));
}

void OrvaneToolTest::translationLookup()
{
    const QString key = TranslationTable::instance().keys().value(QStringLiteral("en_US")).keys().value(0);
    // value(0) gives an empty string when the table has no keys, which would make the rest prove
    // nothing.
    QVERIFY(!key.isEmpty());
    const Run run = tool({QStringLiteral("tr"), QStringLiteral("--locale"), QStringLiteral("en_US"), key});
    QCOMPARE(run.code, 0);
    QCOMPARE(QString::fromUtf8(run.out), TranslationTable::instance().lookup(key, QStringLiteral("en_US")) + QLatin1Char('\n'));

    // A key without an entry is no error: the key itself is printed, with exit code 0.
    const Run unknown = tool({QStringLiteral("tr"), QStringLiteral("--locale"), QStringLiteral("ja_JP"), QStringLiteral("no such key")});
    QCOMPARE(unknown.code, 0);
    QCOMPARE(unknown.out, QByteArray("no such key\n"));
}

void OrvaneToolTest::failures_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    QTest::newRow("no command") << QStringList{} << "no command";
    QTest::newRow("unknown command") << QStringList{"catalogue", "encrypt", "x"} << "unknown command";
    QTest::newRow("missing file") << QStringList{"catalogue", "decrypt", "@missing"} << "cannot read";
    QTest::newRow("bad padding") << QStringList{"catalogue", "decrypt", "@bad-padding"} << "cannot decrypt";
    QTest::newRow("not an envelope") << QStringList{"catalogue", "decrypt", "@array"} << "not an envelope";
    QTest::newRow("generate without template") << QStringList{"config", "generate", "--catalogue", "@array"} << "needs --template";
    QTest::newRow("bad net speed") << QStringList{"config", "generate", "--net-speed", "fast"} << "--net-speed";
    QTest::newRow("node without title")
        << QStringList{"config", "generate", "--template", "@template", "--catalogue", "@untitled"} << "no title";
    QTest::newRow("tr without locale") << QStringList{"tr", "KEY"} << "--locale";
}

void OrvaneToolTest::failures()
{
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    // "@name" stands for a prepared file.
    const QByteArray oneBlock = QByteArray::fromStdString(fixtures::envelopeOf(ordered_json::array()).dump());
    ordered_json badPadding = ordered_json::parse(oneBlock.toStdString());
    // Valid Base64 of 16 bytes in an otherwise intact envelope, so the tool gets past the parsing
    // and fails at decryption.
    badPadding["encrypted"] = QByteArray(16, 'x').toBase64().toStdString();
    const QMap<QString, QByteArray> files{
        {QStringLiteral("bad-padding"), QByteArray::fromStdString(badPadding.dump())},
        {QStringLiteral("array"), QByteArray("[]")},
        {QStringLiteral("untitled"), QByteArray(R"([{"c_json":"{\"type\":\"direct\"}","source":"US"}])")},
    };
    // Only files that a row names are written. For example, "@array" becomes the path of a file
    // holding [], "@template" the path of g-win.json in the source tree, and "@missing" a path
    // where nothing was written.
    for (QString &arg : args) {
        if (!arg.startsWith(QLatin1Char('@')))
            continue;
        const QString name = arg.mid(1);
        if (name == QLatin1String("template"))
            arg = templatePath("g-win.json");
        else if (files.contains(name))
            arg = write(name, files[name]);
        else
            arg = dir.filePath(name);
    }
    const Run run = tool(args);
    QVERIFY(run.code > 0);
    QVERIFY(run.out.isEmpty());
    QVERIFY2(run.err.contains(message.toUtf8()), run.err.constData());
}

QTEST_GUILESS_MAIN(OrvaneToolTest)
#include "test_orvane_tool.moc"
