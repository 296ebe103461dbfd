// The development core as libcore.dll, run under Wine the way the client drives it:
// loaded by file name from the program's folder, its five exports resolved by name,
// set up with a messaging interface, started with a configuration whose controller
// and local proxy are then used over Winsock, and stopped.
#include "checks.h"

#include "logic/core/core_messaging_api.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace {

using SetupOnce = void (*)(void *);
using Setup = char *(*)(char *, char *, char *, long long, unsigned char);
using ChangeConfigOptions = char *(*)(char *);
using StartWithContent = char *(*)(char *, unsigned char);
using Stop = char *(*)();

// The handle and the five entry points are filled in once by main, before any case runs, and the
// cases call the library through them. A pointer is null when its export was not found; main then
// runs the first case alone, so the later cases may call through the pointers without testing
// them.
struct Core {
    HMODULE library = nullptr;
    SetupOnce setupOnce = nullptr;
    Setup setup = nullptr;
    ChangeConfigOptions changeConfigOptions = nullptr;
    StartWithContent startWithContent = nullptr;
    Stop stop = nullptr;
};

Core core;

// GetProcAddress returns a general function pointer type, so the address goes through void * on
// its way to F. Nothing compares F with the real export: the alias passed in has to match its
// parameters and result exactly. core.library must be loaded first. A name that is not found gives
// null.
template <class F>
F resolve(const char *name)
{
    return reinterpret_cast<F>(reinterpret_cast<void *>(GetProcAddress(core.library, name)));
}

// ---- the client's side of the messaging interface ----

constexpr long long statusPort = 7;

// Guards posted, since post() is called by the library and may run on another thread than the
// cases.
std::mutex postedLock;
// Messages stay here in their order of arrival until takePosted() empties the list. A case that
// leaves some behind changes what the next comparison sees.
std::vector<std::pair<long long, std::string>> posted;

// The function the library calls for each message. The text is copied into a std::string at once,
// so nothing here depends on the pointer after the return. A null text is stored as an empty one.
int32_t post(int64_t port, const char *text)
{
    std::lock_guard guard(postedLock);
    posted.emplace_back(port, text ? text : "");
    return 1;
}

// Lives at namespace scope so that the address handed to setupOnce stays valid until the process
// ends, however long the library keeps it.
OrvaneMessagingApi messaging{ORVANE_MESSAGING_API_VERSION, &post};

// Copies and clears under one lock, so a message that arrives meanwhile waits for the next call
// instead of being lost. Each message is also checked to have come on the port that was given to
// setup.
std::vector<std::string> takePosted()
{
    std::lock_guard guard(postedLock);
    std::vector<std::string> texts;
    for (const auto &[port, text] : posted) {
        CHECK_EQ(port, statusPort);
        texts.push_back(text);
    }
    posted.clear();
    return texts;
}

// Builds the exact text to compare with: status("Started") gives {"status":"Started"}. The
// comparison is by characters, so an added space in the library's JSON would fail the cases.
std::string status(const char *value) { return std::string(R"({"status":")") + value + R"("})"; }

// The exports take char *, not const char *, so the argument is taken by value and its own
// writable buffer is passed, which lives until this function returns. A null answer becomes
// "(null)" to keep it apart from the empty text, which the cases read as success.
std::string call(char *(*export_)(char *), std::string argument)
{
    const char *answer = export_(argument.data());
    return answer ? answer : "(null)";
}

// Passes a private writable copy, as call() does. The cases expect an empty text from a start that
// worked and the reason from one that was refused.
std::string start(std::string config)
{
    const char *answer = core.startWithContent(config.data(), 1);
    return answer ? answer : "(null)";
}

std::string stop()
{
    const char *answer = core.stop();
    return answer ? answer : "(null)";
}

// ---- Winsock as an outside program uses it ----

SOCKET connectLoopback(unsigned short port)
{
    // If the socket cannot be made, the connect below is skipped and INVALID_SOCKET is returned,
    // so callers have one value to test for both failures.
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (s != INVALID_SOCKET && connect(s, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0) {
        closesocket(s);
        return INVALID_SOCKET;
    }
    // Nothing here may wait for ever.
    const DWORD limitMs = 15000;
    // The limit holds for each recv, not for the whole exchange. When it runs out recv returns an
    // error, which the reading helpers treat as the end of the data.
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char *>(&limitMs), sizeof(limitMs));
    return s;
}

// sin_port stays 0, which asks the system to choose an unused port; getsockname then tells which
// one it was. The socket is closed again so that the core can bind that number itself.
unsigned short freePort()
{
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, reinterpret_cast<sockaddr *>(&address), sizeof(address));
    int length = sizeof(address);
    getsockname(s, reinterpret_cast<sockaddr *>(&address), &length);
    closesocket(s);
    return ntohs(address.sin_port);
}

// True only if one send took the whole text. The callers ignore the result: a failed send shows up
// as a missing or short answer in the checks that follow.
bool sendText(SOCKET s, const std::string &text)
{
    return send(s, text.data(), static_cast<int>(text.size()), 0) == static_cast<int>(text.size());
}

// Reads until `enough` is in, the peer closes, or the wait runs out.
std::string receiveUntil(SOCKET s, const std::string &enough = {})
{
    std::string data;
    char buffer[4096];
    for (;;) {
        // The test comes before each recv, so a marker in the last piece ends the loop without
        // another wait. The whole text is searched again each time, which also finds a marker
        // split over two reads. Data behind the marker may be returned with it.
        if (!enough.empty() && data.find(enough) != std::string::npos)
            return data;
        const int n = recv(s, buffer, sizeof(buffer), 0);
        // Zero means the peer closed, a negative value an error or the time limit. What has
        // arrived so far is returned in each case, so the caller has to judge by the content.
        if (n <= 0)
            return data;
        data.append(buffer, static_cast<std::size_t>(n));
    }
}

// Asks for no more than is still missing, so later bytes stay in the socket for the next read:
// with 4 of 10 bytes in, recv is asked for min(64, 6) = 6. A result shorter than size means the
// peer closed or the wait ran out.
std::string receiveExactly(SOCKET s, std::size_t size)
{
    std::string data;
    char buffer[64];
    while (data.size() < size) {
        const int n = recv(s, buffer, static_cast<int>(std::min(sizeof(buffer), size - data.size())), 0);
        if (n <= 0)
            break;
        data.append(buffer, static_cast<std::size_t>(n));
    }
    return data;
}

// "Connection: close" makes the server close after its answer, and that close is what ends
// receiveUntil() when it has no marker. Without it each exchange would last until the receive
// limit.
std::string request(const std::string &method, const std::string &path, const std::string &body = {})
{
    std::string text = method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
    // The length counts bytes: {"name":"node"} is announced as 15. A request without a body
    // carries neither header.
    if (!body.empty())
        text += "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
    return text + "\r\n" + body;
}

// The whole answer of one request to `port`.
std::string roundTrip(unsigned short port, const std::string &requestText)
{
    // A refused connection gives a fixed text that no HTTP answer equals, and the stop case
    // compares with it to show that a port is closed. A connection that is accepted but not
    // answered gives an empty text instead.
    SOCKET s = connectLoopback(port);
    if (s == INVALID_SOCKET)
        return "(no connection)";
    sendText(s, requestText);
    std::string answer = receiveUntil(s);
    closesocket(s);
    return answer;
}

// Without a line end find() returns npos and the whole text comes back, so "(no connection)"
// reaches the failure message uncut.
std::string statusLine(const std::string &answer) { return answer.substr(0, answer.find("\r\n")); }

// The 4 skips the blank line that ends the headers. The body is returned as it was sent, with no
// transfer coding undone, so the cases look for parts of it rather than compare it whole.
std::string bodyOf(const std::string &answer)
{
    const auto end = answer.find("\r\n\r\n");
    return end == std::string::npos ? "" : answer.substr(end + 4);
}

bool contains(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

// ---- the configuration ----

unsigned short controllerPort = 0;
// Both ports are 0 until main picks them and then stay the same for the run; the restart case
// depends on that to bind the same numbers a second time.
unsigned short proxyPort = 0;

// Reads the two ports at each call, so it must not be called before main has set them. The
// selector starts on "direct", which means a later "now":"node" can only come from the
// controller's switch.
std::string config()
{
    // The node is the controller itself: a server on this machine that answers.
    return R"({"log":{"level":"info"},
  "inbounds":[{"type":"mixed","tag":"mixed-in","listen":"127.0.0.1","listen_port":)" +
           std::to_string(proxyPort) + R"(}],
  "outbounds":[
    {"type":"selector","tag":"select","outbounds":["direct","node"],"default":"direct"},
    {"type":"direct","tag":"direct"},
    {"type":"shadowsocks","tag":"node","server":"127.0.0.1","server_port":)" +
           std::to_string(controllerPort) + R"(,"method":"aes-128-gcm","password":"x"}],
  "experimental":{"clash_api":{"external_controller":"127.0.0.1:)" +
           std::to_string(controllerPort) + R"("}}})";
}

// ---- cases ----

void exportsResolveByName()
{
    CHECK(core.setupOnce != nullptr);
    CHECK(core.setup != nullptr);
    CHECK(core.changeConfigOptions != nullptr);
    CHECK(core.startWithContent != nullptr);
    CHECK(core.stop != nullptr);
}

// setupOnce hands over the messaging table before setup names the folders and the status port.
// Neither call may post a message, which the empty list at the end checks.
void setUpWithTheMessagingInterface()
{
    core.setupOnce(&messaging);
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    // GetTempPathA returns a path that ends in a backslash, so the folder name follows without
    // one.
    std::string base = std::string(temp) + "orvane-core", working = base + "\\Working", tempDir = base + "\\Tmp";
    const char *answer = core.setup(base.data(), working.data(), tempDir.data(), statusPort, 1);
    CHECK(answer != nullptr);
    CHECK(takePosted().empty());
}

// Leaves the core running for the cases up to the stop. The list holds exactly the two messages of
// the start, so checking the configuration beforehand must not have posted any.
void acceptsAndStartsAConfiguration()
{
    CHECK_EQ(call(core.changeConfigOptions, config()), std::string());
    CHECK_EQ(start(config()), std::string());
    CHECK_EQ(takePosted(), (std::vector<std::string>{status("Starting"), status("Started")}));
}

// The accepted switch comes first and the two refused ones after it, so the final GET also shows
// that a refused request leaves the choice alone. The proxy case later relies on the selector
// still standing on "node".
void controllerSwitchesTheSelector()
{
    struct Row {
        const char *name;
        const char *body;
        const char *statusLine;
    };
    const Row rows[] = {
        {"a member", R"({"name":"node"})", "HTTP/1.1 204 No Content"},
        {"not a member", R"({"name":"gone"})", "HTTP/1.1 400 Bad Request"},
        {"not JSON", "select node", "HTTP/1.1 400 Bad Request"},
    };
    for (const Row &row : rows) {
        const std::string answer = roundTrip(controllerPort, request("PUT", "/proxies/select", row.body));
        checks::report(statusLine(answer) == row.statusLine,
                       std::string(row.name) + ": " + checks::text(statusLine(answer)), __FILE__, __LINE__);
    }
    const std::string selector = bodyOf(roundTrip(controllerPort, request("GET", "/proxies/select")));
    CHECK(contains(selector, R"("now":"node")"));
}

void controllerMeasuresDelays()
{
    // The 3000 ms in the query is well below the 15000 ms receive limit, so the controller can
    // answer a slow measurement before the socket gives up.
    const std::string answer = roundTrip(controllerPort, request("GET", "/group/select/delay?timeout=3000"));
    CHECK_EQ(statusLine(answer), std::string("HTTP/1.1 200 OK"));
    // The node's server is reachable, the direct outbound has none to measure.
    CHECK(contains(bodyOf(answer), R"("node":)"));
    CHECK(!contains(bodyOf(answer), R"("direct":)"));
}

// Opens a tunnel to the controller through the local proxy; the socket, or INVALID_SOCKET.
SOCKET tunnelByHttp()
{
    SOCKET s = connectLoopback(proxyPort);
    if (s == INVALID_SOCKET)
        return s;
    sendText(s, "CONNECT 127.0.0.1:" + std::to_string(controllerPort) + " HTTP/1.1\r\nHost: x\r\n\r\n");
    // Stops at the blank line because a tunnel stays open after it; reading until the close would
    // wait for the time limit. Nothing of the tunnelled data is lost, as the controller speaks
    // only after it has been sent a request.
    const std::string answer = receiveUntil(s, "\r\n\r\n");
    if (!checks::report(contains(answer, "HTTP/1.1 200"), "CONNECT answered " + checks::text(answer), __FILE__,
                        __LINE__)) {
        closesocket(s);
        return INVALID_SOCKET;
    }
    return s;
}

// Speaks SOCKS5 byte by byte: a greeting that offers one method, no authentication, then a CONNECT
// to the IPv4 address 127.0.0.1.
SOCKET tunnelBySocks()
{
    SOCKET s = connectLoopback(proxyPort);
    if (s == INVALID_SOCKET)
        return s;
    // The length is given because the text holds a zero byte, at which a string built from the
    // bare literal would end.
    sendText(s, std::string("\x05\x01\x00", 3));
    const std::string choice = receiveExactly(s, 2);
    std::string connectRequest("\x05\x01\x00\x01\x7f\x00\x00\x01", 8);
    // The port goes high byte first, as SOCKS wants it: 7890 is 0x1ed2 and is sent as 0x1e, 0xd2.
    connectRequest += static_cast<char>(controllerPort >> 8);
    connectRequest += static_cast<char>(controllerPort & 0xff);
    sendText(s, connectRequest);
    // Ten bytes are a reply with an IPv4 address: four of header, four of address, two of port.
    // Reading exactly these leaves the tunnel at its first payload byte.
    const std::string reply = receiveExactly(s, 10);
    // The size is tested before reply[1], the result code, is read; 0 there means the connection
    // was made.
    if (!CHECK(choice == std::string("\x05\x00", 2)) || !CHECK(reply.size() == 10 && reply[1] == 0)) {
        closesocket(s);
        return INVALID_SOCKET;
    }
    return s;
}

// The destination is the core's own controller, so no outside server is needed, and its known
// answer shows that data went through the proxy in both directions.
void localProxyCarriesRequests()
{
    struct Row {
        const char *name;
        SOCKET (*open)();
    };
    const Row rows[] = {{"HTTP CONNECT", tunnelByHttp}, {"SOCKS5 CONNECT", tunnelBySocks}};
    for (const Row &row : rows) {
        SOCKET tunnel = row.open();
        if (!checks::report(tunnel != INVALID_SOCKET, std::string(row.name) + ": no tunnel", __FILE__, __LINE__))
            continue;
        sendText(tunnel, request("GET", "/proxies/select"));
        // No marker here: the controller closes after its answer, and the proxy has to pass that
        // close on for the read to end before the time limit.
        const std::string answer = receiveUntil(tunnel);
        closesocket(tunnel);
        checks::report(contains(answer, "HTTP/1.1 200 OK") && contains(answer, R"("now":"node")"),
                       std::string(row.name) + ": answer " + checks::text(statusLine(answer)), __FILE__, __LINE__);
    }
    // A plain request names its destination.
    const std::string plain = roundTrip(
        proxyPort, request("GET", "http://127.0.0.1:" + std::to_string(controllerPort) + "/proxies/select"));
    CHECK_EQ(statusLine(plain), std::string("HTTP/1.1 200 OK"));
}

void stopsAndFreesItsPorts()
{
    // An idle connection to the local proxy must not hold the stop up.
    SOCKET idle = connectLoopback(proxyPort);
    CHECK(idle != INVALID_SOCKET);
    // The core was started with an hour's wait for a connection's first bytes (see
    // main): a stop that waited for the idle connection would not return before the
    // suite's time limit ends it.
    CHECK_EQ(stop(), std::string());
    // Closed only now, so that the connection was open for the whole of the stop.
    if (idle != INVALID_SOCKET)
        closesocket(idle);
    // Both messages must have been posted by the time stop() returns; there is no waiting for late
    // ones.
    CHECK_EQ(takePosted(), (std::vector<std::string>{status("Stopping"), status("Stopped")}));
    CHECK_EQ(roundTrip(controllerPort, request("GET", "/proxies/select")), std::string("(no connection)"));
    CHECK_EQ(roundTrip(proxyPort, "CONNECT"), std::string("(no connection)"));
    // A second stop has to answer with a text. It must not post either: the next case compares the
    // full list of messages and would find the extra ones.
    CHECK(!stop().empty()); // nothing runs any more
}

void restartsOnTheSamePorts()
{
    CHECK_EQ(start(config()), std::string());
    CHECK_EQ(takePosted(), (std::vector<std::string>{status("Starting"), status("Started")}));
    CHECK_EQ(statusLine(roundTrip(controllerPort, request("GET", "/proxies/select"))), std::string("HTTP/1.1 200 OK"));
    CHECK_EQ(stop(), std::string());
    // Drops the messages of this stop, because the next case expects its list to begin with its
    // own "Starting".
    takePosted();
}

// Runs last, with no core running. The second row is valid JSON without a selector, and the quotes
// in its expected part mean that the reason must name "select" itself.
void refusesABrokenConfiguration()
{
    struct Row {
        const char *name;
        std::string config;
        const char *reasonPart;
    };
    const Row rows[] = {
        {"not JSON", "{", "not valid JSON"},
        {"no selector", R"({"outbounds":[{"type":"direct","tag":"direct"}]})", "\"select\""},
    };
    for (const Row &row : rows) {
        const std::string answer = start(row.config);
        checks::report(contains(answer, row.reasonPart), std::string(row.name) + ": " + checks::text(answer),
                       __FILE__, __LINE__);
        // A refused start still announces itself and then reports "Stopped", never "Started".
        // Taking the messages in each round leaves the list empty for the next row.
        CHECK_EQ(takePosted(), (std::vector<std::string>{status("Starting"), status("Stopped")}));
        CHECK(contains(call(core.changeConfigOptions, row.config), row.reasonPart));
    }
}

} // namespace

int main()
{
    // Read at each start: an idle connection may wait for its first bytes longer than
    // this suite runs.
    _putenv("ORVANE_DEVCORE_HANDSHAKE_TIMEOUT_MS=3600000");
    // Winsock has to be started before freePort() and connectLoopback() make their sockets.
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) {
        std::printf("Winsock did not start\n");
        return 1;
    }
    // By file name, as the client loads it: found beside the program.
    core.library = LoadLibraryW(L"libcore.dll");
    if (!core.library) {
        std::printf("libcore.dll did not load (error %lu)\n", GetLastError());
        return 1;
    }
    core.setupOnce = resolve<SetupOnce>("setupOnce");
    core.setup = resolve<Setup>("setup");
    core.changeConfigOptions = resolve<ChangeConfigOptions>("changeConfigOptions");
    core.startWithContent = resolve<StartWithContent>("startWithContent");
    core.stop = resolve<Stop>("stop");
    controllerPort = freePort();
    proxyPort = freePort();
    // freePort() has already released the first port, so the system may hand out the same number
    // again. With equal ports the controller and the proxy would both try to bind one address.
    while (proxyPort == controllerPort)
        proxyPort = freePort();

    // The order matters, as the cases share one core: it is set up, started, used while it runs,
    // stopped, started again and last given bad configurations. A case cannot be moved or run
    // alone without the ones it builds on.
    const std::vector<checks::Case> cases = {
        {"the five exports resolve by name", exportsResolveByName},
        {"setupOnce and setup take the messaging interface", setUpWithTheMessagingInterface},
        {"a valid configuration is accepted and started", acceptsAndStartsAConfiguration},
        {"the controller switches the selector", controllerSwitchesTheSelector},
        {"the controller measures delays", controllerMeasuresDelays},
        {"the local proxy carries requests", localProxyCarriesRequests},
        {"stop ends the run and frees its ports", stopsAndFreesItsPorts},
        {"a new start binds the same ports again", restartsOnTheSamePorts},
        {"a broken configuration is refused with its reason", refusesABrokenConfiguration},
    };
    // Without the exports nothing else can run.
    if (!core.setupOnce || !core.setup || !core.changeConfigOptions || !core.startWithContent || !core.stop)
        return checks::run("windows core", {cases.front()});
    return checks::run("windows core", cases);
}
