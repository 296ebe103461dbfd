// Configuration generation: the template of the region, region groups, selector and
// "auto" members, hysteria2 bandwidth, the extra suffix lists and the stored text.
#include "catalogue_fixtures.h"
#include "log_recorder.h"
#include "test_support.h"

#include "logic/core/config_generator.h"
#include "logic/catalogue/proxy_node_controller.h"
#include "logic/base/service_registry.h"
#include "logic/core/controller_secret.h"
#include "logic/prefs/core_domain.h"

#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <set>

using nlohmann::ordered_json;
using Strings = std::vector<std::string>;

namespace {

// What the US/JP catalogue adds after a template's own outbounds: the two region
// groups in order of first appearance, then the nodes' outbounds.
const std::string usJpGroupsAndNodes =
    R"({"tag":"US-auto","type":"urltest","outbounds":["A1","A2"],"interval":"2m0s","tolerance":50,)"
    R"("idle_timeout":"12m0s","interrupt_exist_connections":true},)"
    R"({"tag":"JP-auto","type":"urltest","outbounds":["B1"],"interval":"2m0s","tolerance":50,)"
    R"("idle_timeout":"12m0s","interrupt_exist_connections":true},)"
    R"({"type":"vless","tag":"A1","server":"127.0.0.1","server_port":443},)"
    R"({"type":"vless","tag":"A2","server":"127.0.0.1","server_port":443},)"
    R"({"type":"vless","tag":"B1","server":"127.0.0.1","server_port":443})";

// The surroundings of one generation through the controller. The store is declared first, so it is
// set up before the users and the controller and destroyed after them. The registry receives the
// address of a member, so the registered users are valid only while this fixture lives.
struct Fixture {
    FreshStore store;
    fixtures::FakeUsers users;
    ProxyNodeController controller;

    explicit Fixture(bool mainland = false)
    {
        ServiceRegistry::put<UserSource>(&users);
        fixtures::settleRegion(mainland);
    }

    NodeListResult generate(const ordered_json &catalogue, AccountRecord account = {})
    {
        // Blocks until the coroutine has finished, so a test can read the stored text right after
        // this returns. The default account is an empty record, which leaves the bandwidth at its
        // fallback.
        return QCoro::waitFor(controller.generatorGlobalPerConfig(fixtures::nodesOf(catalogue), account));
    }
    static QString storedText() { return SpUtil::getData<QString>(QStringLiteral("current_config")); }
    // Parses the store anew on each call. Empty text would throw, so tests of a failed generation
    // look at storedText() instead.
    static ordered_json stored() { return ordered_json::parse(storedText().toStdString()); }
};

// ordered_json keeps insertion order, so comparing two of these lists checks the order of the keys
// as well as their names.
Strings keysOf(const ordered_json &object)
{
    Strings keys;
    for (const auto &item : object.items())
        keys.push_back(item.key());
    return keys;
}

Strings tagsOf(const ordered_json &config)
{
    Strings tags;
    // An outbound without a tag adds an empty string instead of being skipped, so positions in the
    // list match positions in the configuration.
    for (const auto &outbound : config["outbounds"])
        tags.push_back(outbound.value("tag", std::string()));
    return tags;
}

// Returns a reference into `config`, so a temporary configuration may be passed only when the
// result is used up within the same expression. An unknown tag gives a shared null value, on which
// contains() is false.
const ordered_json &outboundTagged(const ordered_json &config, const std::string &tag)
{
    for (const auto &outbound : config["outbounds"]) {
        if (outbound.value("tag", std::string()) == tag)
            return outbound;
    }
    static const ordered_json none;
    return none;
}

Strings membersOf(const ordered_json &config, const std::string &tag)
{
    return outboundTagged(config, tag)["outbounds"].get<Strings>();
}

// Reads a template from the resources built into the test program, giving the tests an unmodified
// original to compare with. If the resource cannot be opened the result is null.
ordered_json templateOf(const char *name)
{
    QFile file(QStringLiteral(":/assets/config/") + QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return ordered_json::parse(file.readAll().toStdString());
}

// The route rule for `outbound` that carries a "domain_suffix" array.
const ordered_json &suffixRule(const ordered_json &config, const std::string &outbound)
{
    // The first match wins. Rules without an outbound compare as an empty string, and rules of
    // other kinds for the same outbound are passed over; if nothing fits, the result is null.
    for (const auto &rule : config["route"]["rules"]) {
        if (rule.value("outbound", std::string()) == outbound && rule.contains("domain_suffix"))
            return rule;
    }
    static const ordered_json none;
    return none;
}

} // namespace

// Tests that use Fixture go through the controller and read the configuration back from the store.
// The others call ConfigGenerator or CoreDomain directly with small hand-written configurations,
// where each key of the result can be followed.
class ConfigGenerationTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void usJpExampleGivesTheDocumentedOutboundsOrder();
    void regionChoosesTheTemplate_data();
    void regionChoosesTheTemplate();
    void repeatedTitlesGiveUniqueTags_data();
    void repeatedTitlesGiveUniqueTags();
    void hysteria2GetsTheAccountBandwidth_data();
    void hysteria2GetsTheAccountBandwidth();
    void oneSourceGivesTwoSelectorMembers();
    void withoutExtraSuffixesTheStoredTextIsThePlainCompactEncoding();
    void extraSuffixesGoToTheirRules();
    void addDomainSuffixLeavesRulesWithoutSuffixArrays();
    void badStoredSuffixFailsTheGeneration();
    void nodeWithoutOutboundOrTitleFails_data();
    void nodeWithoutOutboundOrTitleFails();
    void templateWithoutTheTaggedGroupsIsUsedAsItIs();
    void generationLendsOutboundsAndHandsThemBack();
    void controllerSecretIsWrittenAndKeptForTheRun();
    void generatedConfigurationsSatisfyTheCore_data();
    void generatedConfigurationsSatisfyTheCore();
};

void ConfigGenerationTest::usJpExampleGivesTheDocumentedOutboundsOrder()
{
    Fixture f;
    const NodeListResult result = f.generate(fixtures::usJpCatalogue());
    QVERIFY2(result.ok(), qPrintable(result.error));
    const ordered_json config = Fixture::stored();

    // The template brings "select", "auto" and "direct"; the region groups follow in order of
    // first appearance, then the nodes in catalogue order. The selector offers "auto" and the
    // groups, while "auto" itself holds the nodes.
    QCOMPARE(tagsOf(config), (Strings{"select", "auto", "direct", "US-auto", "JP-auto", "A1", "A2", "B1"}));
    QCOMPARE(membersOf(config, "select"), (Strings{"auto", "US-auto", "JP-auto"}));
    QCOMPARE(membersOf(config, "auto"), (Strings{"A1", "A2", "B1"}));
    // Comparing the dumped text pins the key order and the fixed timing values, which a comparison
    // of objects member by member would not do for the order.
    QCOMPARE(QString::fromStdString(outboundTagged(config, "US-auto").dump()),
             QStringLiteral(R"({"tag":"US-auto","type":"urltest","outbounds":["A1","A2"],"interval":"2m0s",)"
                            R"("tolerance":50,"idle_timeout":"12m0s","interrupt_exist_connections":true})"));
    QCOMPARE(membersOf(config, "JP-auto"), (Strings{"B1"}));
    // The selector keeps the template's own key order.
    QCOMPARE(keysOf(outboundTagged(config, "select")),
             keysOf(outboundTagged(templateOf("g-win.json"), "select")));
    // A vless outbound has to arrive exactly as the catalogue gave it, with nothing added.
    QCOMPARE(QString::fromStdString(outboundTagged(config, "B1").dump()),
             QString::fromStdString(fixtures::outbound("B1").dump()));
}

void ConfigGenerationTest::regionChoosesTheTemplate_data()
{
    QTest::addColumn<bool>("mainland");
    QTest::addColumn<QString>("jsonName");
    QTest::newRow("mainland") << true << "cn-win.json";
    QTest::newRow("elsewhere") << false << "g-win.json";
}

void ConfigGenerationTest::regionChoosesTheTemplate()
{
    QFETCH(bool, mainland);
    QFETCH(QString, jsonName);
    Fixture f(mainland);
    // Has to come before the generation that logs the message. Qt Test also fails a test whose
    // announced message never appears, so this checks the name of the chosen template as well.
    QTest::ignoreMessage(QtDebugMsg, qPrintable(QStringLiteral("jsonName: ") + jsonName));
    QVERIFY(f.generate(fixtures::usJpCatalogue()).ok());
    const ordered_json config = Fixture::stored();
    const ordered_json expected = templateOf(qPrintable(jsonName));
    // Only these two sections are compared whole: generation rewrites the outbounds and puts a
    // secret into the experimental section, so those differ from the template in either region.
    QCOMPARE(config["dns"].dump(), expected["dns"].dump());
    QCOMPARE(config["route"].dump(), expected["route"].dump());
}

void ConfigGenerationTest::repeatedTitlesGiveUniqueTags_data()
{
    // Nodes as "title/source/port"; the outbounds expected after the groups as
    // "tag/port"; the members of "auto"; the region groups as "group=members".
    QTest::addColumn<QStringList>("catalogue");
    QTest::addColumn<QStringList>("outbounds");
    QTest::addColumn<QStringList>("autoMembers");
    QTest::addColumn<QStringList>("groups");
    QTest::addColumn<int>("expectedWarnings");
    QTest::newRow("no repeat") << QStringList{"A/US/1", "B/JP/2"} << QStringList{"A/1", "B/2"}
                               << QStringList{"A", "B"} << QStringList{"US-auto=A", "JP-auto=B"} << 0;
    QTest::newRow("the same server twice: the first one wins")
        << QStringList{"T/US/1", "T/US/1", "U/US/2"} << QStringList{"T/1", "U/2"} << QStringList{"T", "U"}
        << QStringList{"US-auto=T,U"} << 1;
    QTest::newRow("another server under a title in use")
        << QStringList{"T/US/1", "T/US/2", "U/US/3"} << QStringList{"T/1", "T #2/2", "U/3"}
        << QStringList{"T", "T #2", "U"} << QStringList{"US-auto=T,T #2,U"} << 1;
    QTest::newRow("another server in another region")
        << QStringList{"T/US/1", "T/JP/2"} << QStringList{"T/1", "T #2/2"} << QStringList{"T", "T #2"}
        << QStringList{"US-auto=T", "JP-auto=T #2"} << 1;
    // One outbound is enough, but the second region still needs its group, so "T" is a member of
    // both groups and "auto" names it once.
    QTest::newRow("the same server in another region: reached through the first")
        << QStringList{"T/US/1", "T/JP/1"} << QStringList{"T/1"} << QStringList{"T"}
        << QStringList{"US-auto=T", "JP-auto=T"} << 1;
    // Port 2 becomes "T #2", so the node really titled "T #2" has to become "T #2 #2". Port 4
    // finds 2 taken and gets "T #3". The last entry is the server already known as "T #2" and is
    // left out: three new tags and one omission make four warnings.
    QTest::newRow("the next free number")
        << QStringList{"T/US/1", "T/US/2", "T #2/US/3", "T/US/4", "T/US/2"}
        << QStringList{"T/1", "T #2/2", "T #2 #2/3", "T #3/4"} << QStringList{"T", "T #2", "T #2 #2", "T #3"}
        << QStringList{"US-auto=T,T #2,T #2 #2,T #3"} << 4;
    // These tags belong to the base configuration, so even the first node with such a title is
    // renumbered. The second "auto" on port 2 repeats a server, which adds the fifth warning.
    QTest::newRow("titles the configuration is built around")
        << QStringList{"select/US/1", "auto/US/2", "direct/US/3", "block/US/4", "auto/US/2"}
        << QStringList{"select #2/1", "auto #2/2", "direct #2/3", "block #2/4"}
        << QStringList{"select #2", "auto #2", "direct #2", "block #2"}
        << QStringList{"US-auto=select #2,auto #2,direct #2,block #2"} << 5;
    // The first node is titled "JP-auto" while the JP region appears only with the second. It must
    // still give way, so the group tags have to be reserved before the first node is named.
    QTest::newRow("a region group's tag, the region coming later")
        << QStringList{"JP-auto/US/1", "B/JP/2", "US-auto/JP/3"}
        << QStringList{"JP-auto #2/1", "B/2", "US-auto #2/3"} << QStringList{"JP-auto #2", "B", "US-auto #2"}
        << QStringList{"US-auto=JP-auto #2", "JP-auto=B,US-auto #2"} << 2;
}

// What the core needs: no tag twice. What the person needs: every distinct server
// still reachable through its region group and "auto"; nothing dropped without a
// warning. The catalogue's own objects keep their tags, lent or copied.
void ConfigGenerationTest::repeatedTitlesGiveUniqueTags()
{
    QFETCH(QStringList, catalogue);
    QFETCH(QStringList, outbounds);
    QFETCH(QStringList, autoMembers);
    QFETCH(QStringList, groups);
    QFETCH(int, expectedWarnings);
    LogRecorder log;
    log.start();
    ordered_json list = ordered_json::array();
    for (const QString &entry : std::as_const(catalogue)) {
        const QStringList parts = entry.split(QLatin1Char('/'));
        ordered_json n = fixtures::node(list.size() + 1, parts[0].toStdString(), parts[1].toStdString());
        // With equal titles only the port differs between these outbounds, so the port stands for
        // the server: the same title and port mean the same server, another port means another
        // one.
        n["c_json"] = fixtures::outbound(parts[0].toStdString(), "vless", parts[2].toInt()).dump();
        list.push_back(n);
    }
    const QList<ProxyNode> nodes = fixtures::nodesOf(list);
    // Four outbounds, a count the index below depends on. "block" is among them so that a node
    // with that title meets a tag in use.
    const ordered_json base = ordered_json::parse(
        R"({"outbounds":[{"tag":"select","outbounds":[]},{"tag":"auto","outbounds":[]},{"tag":"direct"},{"tag":"block"}]})");
    // Drops whatever building the nodes logged, so that only lines from the generation are
    // counted.
    LogRecorder::clear();
    const ordered_json generated =
        ordered_json::parse(ConfigGenerator::generate(base, nodes, 5, QString(), DomainSuffixes{}).toStdString());
    int warnings = 0;
    for (const QString &line : LogRecorder::lines())
        warnings += line.startsWith(QStringLiteral("warning: configuration: node")) ? 1 : 0;
    // Runs the second entry point on the same nodes after generate() has used them, so it also
    // depends on every outbound having been handed back intact. Its warnings are not counted,
    // because the lines were read before.
    ordered_json applied = base;
    ConfigGenerator::apply(applied, nodes, 5);

    for (const ordered_json *config : std::initializer_list<const ordered_json *>{&generated, &applied}) {
        std::set<std::string> tags;
        for (const auto &outbound : (*config)["outbounds"])
            QVERIFY2(tags.insert(outbound["tag"].get<std::string>()).second, outbound["tag"].dump().c_str());
        QStringList nodeOutbounds;
        // The selector lists "auto" plus one entry for each region group, hence the minus one.
        // With two regions it has 3 members, so the first node is at 4 + 3 - 1 = 6, after four
        // template outbounds and two groups.
        const std::size_t first = 4 + membersOf(*config, "select").size() - 1; // the template's, then the groups
        for (std::size_t i = first; i < (*config)["outbounds"].size(); ++i) {
            const ordered_json &o = (*config)["outbounds"][i];
            nodeOutbounds << QString::fromStdString(o["tag"].get<std::string>()) + QLatin1Char('/') +
                                 QString::number(o["server_port"].get<int>());
            QCOMPARE(o["type"].get<std::string>(), std::string("vless"));
        }
        QCOMPARE(nodeOutbounds, outbounds);
        QStringList members;
        for (const std::string &m : membersOf(*config, "auto"))
            members << QString::fromStdString(m);
        QCOMPARE(members, autoMembers);
        QStringList regionGroups;
        for (const std::string &group : membersOf(*config, "select")) {
            if (group == "auto")
                continue;
            QStringList in;
            for (const std::string &m : membersOf(*config, group))
                in << QString::fromStdString(m);
            regionGroups << QString::fromStdString(group) + QLatin1Char('=') + in.join(QLatin1Char(','));
        }
        QCOMPARE(regionGroups, groups);
    }
    QCOMPARE(warnings, expectedWarnings); // one for each node left out or tagged anew
    // A node tagged "T #2" in the configuration still has to read "T" here: renaming must act on a
    // copy, or the next generation would start from changed tags.
    for (const ProxyNode &node : nodes)
        QCOMPARE(QString::fromStdString((*node.cJson)["tag"].get<std::string>()), *node.title);
}

void ConfigGenerationTest::hysteria2GetsTheAccountBandwidth_data()
{
    QTest::addColumn<std::optional<int>>("netSpeed");
    QTest::addColumn<int>("expected");
    QTest::newRow("absent") << std::optional<int>() << 5;
    // Zero counts as no speed at all and takes the same fallback of 5 as an absent value.
    QTest::newRow("zero") << std::optional<int>(0) << 5;
    QTest::newRow("twenty") << std::optional<int>(20) << 20;
}

void ConfigGenerationTest::hysteria2GetsTheAccountBandwidth()
{
    QFETCH(std::optional<int>, netSpeed);
    QFETCH(int, expected);
    Fixture f;
    const ordered_json catalogue = ordered_json::array(
        {fixtures::node(1, "H1", "US", "hysteria2"), fixtures::node(2, "V1", "US", "vless")});
    const NodeListResult result = f.generate(catalogue, AccountRecord{std::nullopt, netSpeed});
    QVERIFY2(result.ok(), qPrintable(result.error));
    const ordered_json config = Fixture::stored();

    const ordered_json &h1 = outboundTagged(config, "H1");
    QCOMPARE(h1["down_mbps"].get<int>(), expected);
    QCOMPARE(h1["up_mbps"].get<int>(), expected);
    const Strings keys = keysOf(h1);
    // The two keys are appended after those of the node, download first; as the order is kept in
    // the stored text, the last two keys must be exactly these.
    QCOMPARE((Strings{keys.end() - 2, keys.end()}), (Strings{"down_mbps", "up_mbps"}));
    const ordered_json &v1 = outboundTagged(config, "V1");
    // Only the hysteria2 outbound takes the bandwidth; its vless neighbour in the same catalogue
    // must stay without both keys.
    QVERIFY(!v1.contains("down_mbps") && !v1.contains("up_mbps"));
    // The nodes handed back (the in-memory catalogue) carry the same values.
    QCOMPARE((*result.nodes[0].cJson)["up_mbps"].get<int>(), expected);
}

void ConfigGenerationTest::oneSourceGivesTwoSelectorMembers()
{
    Fixture f;
    const ordered_json catalogue = ordered_json::array(
        {fixtures::node(1, "S1", "SG"), fixtures::node(2, "S2", "SG"), fixtures::node(3, "S3", "SG")});
    QVERIFY(f.generate(catalogue).ok());
    // Three nodes from one source make a single group, so the selector grows with the regions and
    // not with the nodes.
    QCOMPARE(membersOf(Fixture::stored(), "select"), (Strings{"auto", "SG-auto"}));
}

void ConfigGenerationTest::withoutExtraSuffixesTheStoredTextIsThePlainCompactEncoding()
{
    Fixture f;
    QVERIFY(f.generate(fixtures::usJpCatalogue()).ok());

    // The template with the outbounds written out here and the run's secret.
    ordered_json expected = templateOf("g-win.json");
    // Assigning to a key that exists keeps its place in an ordered_json, so the expected text has
    // the template's own order around the new outbounds.
    expected["outbounds"] = ordered_json::parse(std::string(R"([)"
        R"({"type":"selector","tag":"select","outbounds":["auto","US-auto","JP-auto"],"default":"auto",)"
        R"("interrupt_exist_connections":true},)"
        R"({"type":"urltest","tag":"auto","outbounds":["A1","A2","B1"],"interval":"2m0s","tolerance":50,)"
        R"("idle_timeout":"12m0s","interrupt_exist_connections":true},)"
        R"({"type":"direct","tag":"direct"},)") + usJpGroupsAndNodes + "]");
    // The secret is random for each run and cannot be written out here, so it is read after the
    // generation that stored it.
    expected["experimental"]["clash_api"]["secret"] = ControllerSecret::current().toStdString();

    const QString text = Fixture::storedText();
    // Compares the complete text, so a changed key order, an added blank or one extra field
    // anywhere fails the test.
    QCOMPARE(text, QString::fromStdString(expected.dump()));
    QVERIFY(!text.contains(QLatin1Char('\n')) && !text.contains(QStringLiteral(": ")));
    QCOMPARE(keysOf(Fixture::stored()), keysOf(templateOf("g-win.json")));
}

void ConfigGenerationTest::extraSuffixesGoToTheirRules()
{
    Fixture f;
    // Each stored entry is itself JSON text, quotes included, and is decoded before use. "net_1"
    // feeds the rule for "select" and "net_2" the one for "direct".
    QCoro::waitFor(SpUtil::setData(QStringLiteral("net_1"), QStringList{R"("via-proxy.example")", R"("second.example")"}));
    QCoro::waitFor(SpUtil::setData(QStringLiteral("net_2"), QStringList{R"("direct.example")"}));
    QVERIFY(f.generate(fixtures::usJpCatalogue()).ok());

    const ordered_json config = Fixture::stored();
    const ordered_json base = templateOf("g-win.json");
    Strings viaProxy = suffixRule(base, "select")["domain_suffix"].get<Strings>();
    // The added suffixes follow the template's own in the order they were stored; nothing is
    // sorted or replaced.
    viaProxy.insert(viaProxy.end(), {"via-proxy.example", "second.example"});
    Strings direct = suffixRule(base, "direct")["domain_suffix"].get<Strings>();
    direct.push_back("direct.example");
    QCOMPARE(suffixRule(config, "select")["domain_suffix"].get<Strings>(), viaProxy);
    QCOMPARE(suffixRule(config, "direct")["domain_suffix"].get<Strings>(), direct);
    // Rules of other kinds are as in the template.
    QCOMPARE(config["route"]["rules"][0].dump(), base["route"]["rules"][0].dump());
}

void ConfigGenerationTest::addDomainSuffixLeavesRulesWithoutSuffixArrays()
{
    FreshStore store;
    QCoro::waitFor(SpUtil::setData(QStringLiteral("net_1"), QStringList{R"("p.example")"}));
    QCoro::waitFor(SpUtil::setData(QStringLiteral("net_2"), QStringList{R"("d.example")"}));
    // Only the third rule may change. The first has no suffixes, the second holds a string instead
    // of an array, and the fourth belongs to another outbound. "p.example" therefore finds no
    // place and is left out, while "d.example" joins "a.example". The key after the route has to
    // survive as well.
    const QString config = QStringLiteral(
        R"({"route":{"rules":[{"outbound":"select"},{"outbound":"select","domain_suffix":"x.example"},)"
        R"({"domain_suffix":["a.example"],"outbound":"direct"},{"outbound":"block","domain_suffix":[]}]},"z":1})");
    const DomainSuffixResult result = QCoro::waitFor(CoreDomain::addDomainSuffix(config));
    QVERIFY2(result.ok(), qPrintable(result.error));
    QCOMPARE(result.text,
             QStringLiteral(R"({"route":{"rules":[{"outbound":"select"},{"outbound":"select","domain_suffix":"x.example"},)"
                            R"({"domain_suffix":["a.example","d.example"],"outbound":"direct"},)"
                            R"({"outbound":"block","domain_suffix":[]}]},"z":1})"));

    // Text cut off in the middle must come back as a failed result, not as an exception out of the
    // coroutine.
    const DomainSuffixResult broken = QCoro::waitFor(CoreDomain::addDomainSuffix(QStringLiteral("{\"route\":")));
    QVERIFY(!broken.ok());
}

void ConfigGenerationTest::badStoredSuffixFailsTheGeneration()
{
    Fixture f;
    // This entry cannot be decoded as JSON. The error has to name the key, so that the setting at
    // fault can be found.
    QCoro::waitFor(SpUtil::setData(QStringLiteral("net_1"), QStringList{QStringLiteral("not json")}));
    const NodeListResult result = f.generate(fixtures::usJpCatalogue());
    QVERIFY(!result.ok());
    QVERIFY2(result.error.contains(QStringLiteral("net_1")), qPrintable(result.error));
    // Nothing was stored before, so empty text shows that the failure came before the
    // configuration was written.
    QVERIFY(Fixture::storedText().isEmpty());
}

void ConfigGenerationTest::nodeWithoutOutboundOrTitleFails_data()
{
    QTest::addColumn<QByteArray>("secondNode");
    QTest::newRow("no outbound") << QByteArray(R"({"title":"X","source":"US"})");
    QTest::newRow("null outbound") << QByteArray(R"({"title":"X","c_json":null,"source":"US"})");
    QTest::newRow("no title") << QByteArray(R"({"c_json":"{\"type\":\"vless\",\"tag\":\"X\"}","source":"US"})");
}

void ConfigGenerationTest::nodeWithoutOutboundOrTitleFails()
{
    QFETCH(QByteArray, secondNode);
    Fixture f;
    // A known earlier value tells a failed generation that leaves the store alone from one that
    // clears or overwrites it.
    QCoro::waitFor(SpUtil::setData(QStringLiteral("current_config"), QStringLiteral("previous")));
    // The first node is valid, so the error has to point at the second; nodes are counted from 1
    // in the message.
    ordered_json catalogue = ordered_json::array({fixtures::node(1, "A1", "US"), ordered_json::parse(secondNode.toStdString())});
    const NodeListResult result = f.generate(catalogue);
    QVERIFY(!result.ok());
    QVERIFY2(result.error.contains(QStringLiteral("node 2")), qPrintable(result.error));
    QCOMPARE(Fixture::storedText(), QStringLiteral("previous"));
}

void ConfigGenerationTest::templateWithoutTheTaggedGroupsIsUsedAsItIs()
{
    QList<ProxyNode> nodes = fixtures::nodesOf(fixtures::usJpCatalogue());

    // Without an "outbounds" array there is nowhere to put groups or nodes, so the text must be
    // the same before and after.
    ordered_json noOutbounds = ordered_json::parse(R"({"route":{"rules":[]},"log":{}})");
    const std::string before = noOutbounds.dump();
    ConfigGenerator::apply(noOutbounds, nodes, 5);
    QCOMPARE(noOutbounds.dump(), before);

    // Here the array exists, but there is no "auto" and "select" has no member list. Groups and
    // nodes are still appended, while "select" must not be given a list it did not have.
    ordered_json noGroups = ordered_json::parse(R"({"outbounds":[{"type":"direct","tag":"direct"},{"tag":"select"}]})");
    ConfigGenerator::apply(noGroups, nodes, 5);
    QCOMPARE(tagsOf(noGroups), (Strings{"direct", "select", "US-auto", "JP-auto", "A1", "A2", "B1"}));
    QVERIFY(!outboundTagged(noGroups, "select").contains("outbounds"));
}

void ConfigGenerationTest::generationLendsOutboundsAndHandsThemBack()
{
    QList<ProxyNode> nodes = fixtures::nodesOf(fixtures::usJpCatalogue());
    nodes.append(nodes[0]); // the same node object listed twice: the repeat is left out
    // Another server under a title in use: its copy in the configuration is tagged anew.
    nodes.append(fixtures::nodesOf(ordered_json::array({fixtures::node(4, "A1", "JP")})).first());
    (*nodes.last().cJson)["server_port"] = 444;
    // The base has neither "auto" nor an experimental section. "auto" is still named as the
    // selector's first member, and the expected text shows that no section is added for the empty
    // secret.
    const ordered_json base = ordered_json::parse(R"({"outbounds":[{"tag":"select","outbounds":[]}]})");
    const QString text = ConfigGenerator::generate(base, nodes, 5, QString(), DomainSuffixes{});

    // The fifth entry of the list is titled "A1" but has port 444 and comes from JP, so it appears
    // as "A1 #2" at the end of the JP group. The fourth, a repeat of the first, leaves no trace in
    // the text.
    QCOMPARE(text, QString::fromStdString(
                       R"({"outbounds":[{"tag":"select","outbounds":["auto","US-auto","JP-auto"]},)"
                       R"({"tag":"US-auto","type":"urltest","outbounds":["A1","A2"],"interval":"2m0s","tolerance":50,)"
                       R"("idle_timeout":"12m0s","interrupt_exist_connections":true},)"
                       R"({"tag":"JP-auto","type":"urltest","outbounds":["B1","A1 #2"],"interval":"2m0s","tolerance":50,)"
                       R"("idle_timeout":"12m0s","interrupt_exist_connections":true},)"
                       R"({"type":"vless","tag":"A1","server":"127.0.0.1","server_port":443},)"
                       R"({"type":"vless","tag":"A2","server":"127.0.0.1","server_port":443},)"
                       R"({"type":"vless","tag":"B1","server":"127.0.0.1","server_port":443},)"
                       R"({"type":"vless","tag":"A1 #2","server":"127.0.0.1","server_port":444}]})"));
    for (const ProxyNode &node : nodes) // every node has its object back, with its own tag
        QCOMPARE(QString::fromStdString((*node.cJson)["tag"].get<std::string>()), *node.title);
    // The handed-back object still describes its own server, not the one that first took the
    // title.
    QCOMPARE((*nodes.last().cJson)["server_port"].get<int>(), 444);
}

void ConfigGenerationTest::controllerSecretIsWrittenAndKeptForTheRun()
{
    Fixture f;
    QVERIFY(f.generate(fixtures::usJpCatalogue()).ok());
    const QString secret = ControllerSecret::of(Fixture::stored());
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(secret).hasMatch());
    QCOMPARE(ControllerSecret::current(), secret);

    QVERIFY(f.generate(fixtures::usJpCatalogue()).ok());
    QCOMPARE(ControllerSecret::of(Fixture::stored()), secret); // a core started earlier still matches

    ControllerSecret::resetForTesting(); // the next run, before any generation
    QCOMPARE(ControllerSecret::current(), secret); // the stored configuration's

    // Removing the stored text must come before current() is asked, since a fresh run takes over
    // the secret of a stored configuration, as the step above shows. With nothing stored a new one
    // has to be made.
    ControllerSecret::resetForTesting();
    QCoro::waitFor(SpUtil::remove(QStringLiteral("current_config")));
    QVERIFY(ControllerSecret::current() != secret);
}

void ConfigGenerationTest::generatedConfigurationsSatisfyTheCore_data()
{
    QTest::addColumn<bool>("mainland");
    QTest::newRow("cn-win.json") << true;
    QTest::newRow("g-win.json") << false;
}

// What the core checks before it starts: an object; uniquely tagged outbounds; the
// selector "select"; groups with members that exist; the controller listener. Plus what
// the client relies on: a tun inbound with automatic routing and the suffix rules.
void ConfigGenerationTest::generatedConfigurationsSatisfyTheCore()
{
    QFETCH(bool, mainland);
    Fixture f(mainland);
    // Four protocols over three regions, with hysteria2 among them so that an outbound with added
    // bandwidth is checked too.
    const ordered_json catalogue = ordered_json::array(
        {fixtures::node(1, "US-1", "US", "vless"), fixtures::node(2, "US-2", "US", "hysteria2"),
         fixtures::node(3, "JP-1", "JP", "trojan"), fixtures::node(4, "SG-1", "SG", "shadowsocks")});
    QVERIFY(f.generate(catalogue).ok());
    const ordered_json config = Fixture::stored();
    QVERIFY(config.is_object());

    std::set<std::string> tags;
    // All tags are gathered before the members are looked up, because a group may name outbounds
    // that come later: "select" precedes the region groups it lists.
    for (const auto &outbound : config["outbounds"]) {
        QVERIFY(outbound.contains("tag") && outbound["tag"].is_string());
        QVERIFY2(tags.insert(outbound["tag"].get<std::string>()).second, outbound["tag"].dump().c_str());
    }
    const ordered_json &select = outboundTagged(config, "select");
    QCOMPARE(select["type"].get<std::string>(), std::string("selector"));
    for (const auto &outbound : config["outbounds"]) {
        const std::string type = outbound.value("type", std::string());
        // Only these two types are groups; the others have no member list to check.
        if (type != "selector" && type != "urltest")
            continue;
        QVERIFY2(!outbound["outbounds"].empty(), outbound["tag"].dump().c_str());
        for (const auto &member : outbound["outbounds"])
            QVERIFY2(tags.count(member.get<std::string>()), member.dump().c_str());
    }
    QCOMPARE(config["experimental"]["clash_api"]["external_controller"].get<std::string>(), std::string("127.0.0.1:13564"));
    QVERIFY(!config["experimental"]["clash_api"]["secret"].get<std::string>().empty());

    bool routesEverything = false;
    // One tun inbound with automatic routing is enough. A missing "auto_route" counts as false.
    for (const auto &inbound : config["inbounds"])
        routesEverything = routesEverything || (inbound["type"] == "tun" && inbound.value("auto_route", false));
    QVERIFY(routesEverything);
    QCOMPARE(config["route"]["final"].get<std::string>(), std::string("select"));
    for (const char *outbound : {"select", "direct"}) {
        // A missing rule comes back as null, so is_object() is tested first and stops the
        // expression before any subscript is applied.
        const ordered_json &rule = suffixRule(config, outbound);
        QVERIFY2(rule.is_object() && rule["domain_suffix"].is_array() && !rule["domain_suffix"].empty(), outbound);
    }
    // The mainland template sends mainland destinations direct.
    const Strings direct = suffixRule(config, "direct")["domain_suffix"].get<Strings>();
    // Comparing with the flag checks both directions: "cn" has to be there for the mainland
    // template and has to be absent from the other.
    QCOMPARE(std::find(direct.begin(), direct.end(), "cn") != direct.end(), mainland);
}

// Provides a QCoreApplication without any GUI, which the blocking waits on coroutines need for
// their event loop.
QTEST_GUILESS_MAIN(ConfigGenerationTest)
#include "test_config_generation.moc"
