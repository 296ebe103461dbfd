// Decrypting, parsing and generating the configuration for a catalogue of 10,000
// nodes, against the floor of a bare nlohmann parse-and-dump of the same plaintext.
// Goal: under 100 ms, and within 3x of the floor. Prints figures and its ROW line
// (bench_row.h); never fails.
#include "bench_row.h"
#include "logic/model/catalogue_envelope.h"
#include "logic/core/config_generator.h"
#include "logic/core/controller_secret.h"
#include "logic/prefs/core_domain.h"
#include "logic/base/crypto_utils.h"

#include <QCoreApplication>
#include <QFile>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

using nlohmann::ordered_json;

namespace {

// Large enough that growth with catalogue size outweighs fixed costs. The row name and its
// "10,000" are plain text, so a change here has to be repeated there.
constexpr int nodeCount = 10000;
constexpr int rounds = 15;
constexpr double goalMs = 100;
constexpr double goalRatio = 3;
const char *rowName = "catalogue: decrypt, parse, generate 10,000 nodes vs ordered_json parse + dump";

// The index alone decides the node, so every run builds the same catalogue. For i = 5 and title
// "KR-5" the type is hysteria2 (5 % 4 = 1), the port 448 and the password "p39595".
ordered_json outbound(int i, const std::string &title)
{
    static const char *types[] = {"vless", "hysteria2", "trojan", "shadowsocks"};
    const std::string type = types[i % 4];
    ordered_json o = ordered_json::object();
    o["type"] = type;
    o["tag"] = title;
    o["server"] = "node" + std::to_string(i) + ".example.net";
    // Ports run from 443 to 1442 and repeat after 1000 nodes; the server name, built from the
    // index, is what stays unique.
    o["server_port"] = 443 + i % 1000;
    // Shadowsocks nodes leave here without a tls or transport block, so a quarter of the catalogue
    // is shorter than the rest.
    if (type == "shadowsocks") {
        o["method"] = "2022-blake3-aes-128-gcm";
        o["password"] = "c2VnspX0AFRes6M6t5GfYODaJwU6Ie==";
        return o;
    }
    if (type == "vless")
        o["uuid"] = "b831381d-6324-4d53-ad4f-8cda48b30811";
    else
        o["password"] = "p" + std::to_string(i * 7919);
    o["tls"] = {{"enabled", true}, {"server_name", "node" + std::to_string(i) + ".example.net"}, {"insecure", false},
                {"alpn", ordered_json::array({"h2", "http/1.1"})}};
    // Only vless nodes carry this nested object, so generation meets outbounds of differing depth.
    if (type == "vless")
        o["transport"] = {{"type", "ws"}, {"path", "/ray"}, {"headers", {{"Host", "cdn.example.net"}}}};
    return o;
}

// Each node's outbound is dumped to text and stored as a string inside the outer array. A reader
// therefore has to parse twice, once for the array and once per c_json, and the quotes within
// c_json are escaped in the plaintext.
QByteArray catalogueText()
{
    static const char *sources[] = {"US", "JP", "SG", "HK", "TW", "KR", "DE", "GB", "FR", "NL",
                                    "CA", "AU", "IN", "BR", "TR", "RU", "VN", "TH", "MY", "ID"};
    ordered_json catalogue = ordered_json::array();
    for (int i = 0; i < nodeCount; ++i) {
        // The 20 sources get 500 nodes each. Since 20 is a multiple of 4, a source always has one
        // type: "US" (index 0) is always vless and "JP" (index 1) always hysteria2.
        const std::string source = sources[i % 20];
        const std::string title = source + "-" + std::to_string(i);
        catalogue.push_back({{"id", i + 1},
                             {"title", title},
                             {"c_json", outbound(i, title).dump()},
                             {"is_free", i % 3 == 0 ? 1 : 0},
                             {"state", 1},
                             {"source", source}});
    }
    return QByteArray::fromStdString(catalogue.dump());
}

// CPU time of this thread: the machine is shared, and waiting for a core is not work.
double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// Every medianMs call overwrites this, so a caller that wants it must copy it before the next
// call.
double lastWallMs = 0; // wall-clock median of the last medianMs call

// Runs the work 17 times, drops the first two and returns the CPU median of the other 15. With an
// odd count, index 15 / 2 = 7 is the true middle, seven values on either side; an even count would
// give the upper of the two middle values. `rounds` must be at least 1, or the index falls outside
// the empty vectors.
double medianMs(const std::function<std::size_t()> &run)
{
    std::vector<double> times, walls;
    // Adding up the results makes each run's outcome count, so the optimizer has no ground to
    // discard the work.
    std::size_t sink = 0;
    for (int i = 0; i < rounds + 2; ++i) {
        const auto wallStart = std::chrono::steady_clock::now();
        const double start = threadCpuMs();
        sink += run();
        const double end = threadCpuMs();
        const auto wallEnd = std::chrono::steady_clock::now();
        if (i >= 2) { // two warm-up rounds
            times.push_back(end - start);
            walls.push_back(std::chrono::duration<double, std::milli>(wallEnd - wallStart).count());
        }
    }
    // The two lists are sorted apart, so the CPU median and the wall median may come from
    // different rounds.
    std::sort(times.begin(), times.end());
    std::sort(walls.begin(), walls.end());
    lastWallMs = walls[walls.size() / 2];
    if (sink == 0)
        std::printf("(nothing produced)\n");
    return times[times.size() / 2];
}

} // namespace

// Template, plaintext and envelope are prepared once, outside the timed lambdas. The whole road is
// timed first, then the floors, then the single stages, all through medianMs on this thread.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QFile file(QStringLiteral(":/assets/config/g-win.json"));
    if (!file.open(QIODevice::ReadOnly)) {
        std::printf("template not found\n");
        bench::missingRow(rowName, "ms CPU", "≤ 3× and < 100 ms");
        return 0;
    }
    const QByteArray templateBytes = file.readAll();
    const ordered_json configTemplate = ordered_json::parse(templateBytes.toStdString());

    const QByteArray plain = catalogueText();
    const std::string envelopeText = CatalogueEnvelope::encrypt(plain, QByteArrayLiteral("0123456789abcdef")).dump();
    const QString secret = QStringLiteral("0123456789abcdef0123456789abcdef");

    std::size_t configBytes = 0;
    // Parsed before the timing starts, so `full` begins at an envelope object; the cost of this
    // parse is measured separately as envelopeParse.
    const ordered_json parsedEnvelope = ordered_json::parse(envelopeText);
    // From the envelope a source delivered, decoded, to the configuration text.
    const double full = medianMs([&] {
        CatalogueDecode decoded = CatalogueEnvelope::decodeNodes(parsedEnvelope);
        if (!decoded.ok())
            std::printf("catalogue not decoded: %s\n", qPrintable(decoded.error));
        // Captured by reference, so after the call configBytes holds the size from the last round
        // for the summary below.
        configBytes = static_cast<std::size_t>(
            ConfigGenerator::generate(configTemplate, decoded.nodes, 5, secret, DomainSuffixes{}).size());
        return configBytes;
    });
    // Taken now because the next medianMs call replaces the value.
    const double fullWall = lastWallMs;
    // Decoding the body into the envelope belongs to the fetch; shown apart.
    const double envelopeParse = medianMs([&] { return ordered_json::parse(envelopeText).size(); });
    // The floor reads the c_json values as plain strings and does not parse their contents, nor
    // does it decrypt. Parsing from the pointer range spares a copy that would otherwise inflate
    // the floor.
    const double floorOrdered = medianMs([&] {
        return ordered_json::parse(plain.constData(), plain.constData() + plain.size()).dump().size();
    });
    // The default json type keeps object keys sorted where ordered_json keeps insertion order.
    // This floor is printed for comparison and has no part in the goal.
    const double floorPlain = medianMs([&] {
        return nlohmann::json::parse(plain.constData(), plain.constData() + plain.size()).dump().size();
    });

    // Where the time goes, stage by stage (medians).
    {
        // These are references into parsedEnvelope, not copies, so that object must stay alive and
        // unchanged while they are used.
        const std::string &encrypted = parsedEnvelope["encrypted"].get_ref<const std::string &>();
        const std::string &iv = parsedEnvelope["iv"].get_ref<const std::string &>();
        // One decrypted copy feeds the parsing stages below, which keeps decryption out of their
        // figures.
        const QByteArray bytes = CryptoUtils::decryptEnvelope(encrypted, iv);
        const double decrypt = medianMs([&] { return static_cast<std::size_t>(CryptoUtils::decryptEnvelope(encrypted, iv).size()); });
        const double outer = medianMs([&] { return ordered_json::parse(bytes.constData(), bytes.constData() + bytes.size()).size(); });
        const double nodes = medianMs([&] { return static_cast<std::size_t>(CatalogueEnvelope::parseNodes(bytes).nodes.size()); });
        const CatalogueDecode decoded = CatalogueEnvelope::parseNodes(bytes);
        const double generate = medianMs([&] {
            return static_cast<std::size_t>(ConfigGenerator::generate(configTemplate, decoded.nodes, 5, secret, DomainSuffixes{}).size());
        });
        // The nodes are applied to a copy of the template before timing, so the next figure covers
        // encoding a filled configuration and nothing else.
        ordered_json config = configTemplate;
        ConfigGenerator::apply(config, decoded.nodes, 5);
        const double encode = medianMs([&] { return static_cast<std::size_t>(CoreDomain::encode(config).size()); });
        // The figures in brackets are portions of the ones before them and are not to be added to
        // the sum.
        std::printf("stages: decrypt %.1f; nodes %.1f (outer parse alone %.1f); generate with encoding %.1f "
                    "(encoding alone %.1f) ms\n", decrypt, nodes, outer, generate, encode);
    }

    std::printf("catalogue: %d nodes, plaintext %lld bytes, envelope %zu bytes, configuration %zu characters\n",
                nodeCount, static_cast<long long>(plain.size()), envelopeText.size(), configBytes);
    std::printf("decrypt + parse + generate + encode: %.1f ms (CPU time, median of %d; wall clock %.1f ms)\n", full,
                rounds, fullWall);
    std::printf("floor, ordered_json parse + dump of the plaintext: %.1f ms; ratio %.2fx\n", floorOrdered,
                full / floorOrdered);
    std::printf("floor, json parse + dump of the plaintext: %.1f ms; ratio %.2fx\n", floorPlain, full / floorPlain);
    std::printf("envelope body to envelope object (part of the fetch): %.1f ms; with it %.1f ms\n", envelopeParse,
                full + envelopeParse);
    std::printf("goal: under 100 ms %s; within 3x of the ordered_json floor %s\n", full < goalMs ? "met" : "MISSED",
                full <= goalRatio * floorOrdered ? "met" : "MISSED");
    // Both halves must hold for the row to be met. With a floor of 30 ms, 95 ms is under the 100
    // ms limit but over 3 × 30 = 90 ms, so the row is missed.
    bench::printRow(rowName, full, floorOrdered, "ms CPU", full / floorOrdered, "≤ 3× and < 100 ms",
                    full < goalMs && full <= goalRatio * floorOrdered);
    return 0;
}
