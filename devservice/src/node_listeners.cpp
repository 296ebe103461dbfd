/*
 * Runs one loopback TCP listener per node that sends a greeting and then echoes what it receives,
 * both delayed by the node's latency. One thread serves all sockets with poll: it accepts, reads,
 * queues bytes with a due time, sends what is due and drops finished connections. open comes
 * first, then start, then stop. Latencies are atomic, so other threads may change them while the
 * loop runs.
 */
#include "node_listeners.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <list>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace devservice {

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t maxConnections = 256;
// 1 << 20 is 1,048,576 bytes, counted per connection.
constexpr size_t maxPendingBytes = 1 << 20;
constexpr auto idleLimit = std::chrono::seconds(30);

struct Pending {
    Clock::time_point due;
    std::string bytes;
};

// pendingBytes is the total of unsent bytes in `out` and must follow each push and send. `broken`
// merely marks the connection; the socket is closed at the end of the round.
struct Connection {
    int fd = -1;
    size_t node = 0;
    std::deque<Pending> out;
    size_t pendingBytes = 0;
    Clock::time_point lastActivity;
    bool broken = false;
};

int listenOnLoopback(int &port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free port, which getsockname then reports.
    address.sin_port = 0;
    socklen_t length = sizeof(address);
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0 || ::listen(fd, 64) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        ::close(fd);
        return -1;
    }
    port = ntohs(address.sin_port);
    return fd;
}

} // namespace

NodeListeners::~NodeListeners()
{
    stop();
}

// The index in latenciesMs is the node's index in the latencies, sockets and ports alike. After a
// failure the sockets opened so far stay in _listenFds, where stop() closes them.
bool NodeListeners::open(const std::vector<int> &latenciesMs, std::string &error)
{
    // Atomics cannot be copied or moved, so they sit in an array of fixed size instead of a
    // vector.
    _latencies = std::make_unique<std::atomic<int>[]>(latenciesMs.size());
    for (size_t i = 0; i < latenciesMs.size(); ++i) {
        _latencies[i] = latenciesMs[i];
        int port = 0;
        const int fd = listenOnLoopback(port);
        if (fd < 0) {
            error = std::string("cannot open a node listener: ") + std::strerror(errno);
            return false;
        }
        _listenFds.push_back(fd);
        _ports.push_back(port);
    }
    if (::pipe2(_wakeFds, O_NONBLOCK | O_CLOEXEC) != 0) {
        error = std::string("cannot create a wake-up pipe: ") + std::strerror(errno);
        return false;
    }
    return true;
}

void NodeListeners::start()
{
    // A second call does nothing while the thread exists, as does a call without a wake-up pipe.
    if (!_thread.joinable() && _wakeFds[0] >= 0)
        _thread = std::thread([this] { run(); });
}

void NodeListeners::stop()
{
    // The order matters: set the flag, wake the loop, join it, and close the descriptors last, so
    // that the thread does not poll closed ones. Emptying the list and setting the pipe ends to -1
    // makes a second call harmless.
    _stopping = true;
    if (_wakeFds[1] >= 0) {
        const char byte = 1;
        [[maybe_unused]] const auto n = ::write(_wakeFds[1], &byte, 1);
    }
    if (_thread.joinable())
        _thread.join();
    for (const int fd : _listenFds)
        ::close(fd);
    _listenFds.clear();
    for (int &fd : _wakeFds) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

void NodeListeners::setLatency(size_t index, int latencyMs)
{
    // An index out of range is ignored. A new latency applies to bytes received from now on, since
    // queued ones already carry their due time.
    if (index < _ports.size())
        _latencies[index] = latencyMs;
}

int NodeListeners::latency(size_t index) const
{
    return index < _ports.size() ? _latencies[index].load() : 0;
}

void NodeListeners::run()
{
    std::list<Connection> connections;
    std::vector<pollfd> fds;
    std::vector<Connection *> polled;
    char buffer[4096];

    while (!_stopping) {
        const auto now = Clock::now();
        // The loop wakes about once a second even when nothing is due, so that idle connections
        // get checked.
        auto nextDue = now + std::chrono::seconds(1);
        for (const auto &c : connections) {
            if (!c.out.empty() && c.out.front().due > now && c.out.front().due < nextDue)
                nextDue = c.out.front().due;
        }

        fds.clear();
        polled.clear();
        // The layout is fixed: entry 0 is the pipe, then the listeners, then the connections. With
        // 3 listeners the first connection is entry 4.
        fds.push_back({_wakeFds[0], POLLIN, 0});
        for (const int fd : _listenFds)
            fds.push_back({fd, POLLIN, 0});
        for (auto &c : connections) {
            // Ask for writability only while due bytes wait, so a reader that stalls
            // does not make the loop spin.
            const bool dueNow = !c.out.empty() && c.out.front().due <= now;
            fds.push_back({c.fd, static_cast<short>(POLLIN | (dueNow ? POLLOUT : 0)), 0});
            // These pointers survive the accepts below because a std::list does not move its
            // elements.
            polled.push_back(&c);
        }
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(nextDue - now).count();
        // The conversion to milliseconds cuts off the fraction, so 2.7 ms would wait 2 and wake
        // early. Adding 1 makes it 3, past the due time.
        if (::poll(fds.data(), fds.size(), static_cast<int>(std::max<long long>(0, wait) + 1)) < 0 && errno != EINTR)
            break;
        if (_stopping)
            break;

        const auto at = Clock::now();
        for (size_t i = 0; i < _listenFds.size(); ++i) {
            if (!(fds[1 + i].revents & POLLIN))
                continue;
            while (true) {
                const int fd = ::accept4(_listenFds[i], nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
                if (fd < 0)
                    break;
                // Connections above the limit are accepted and closed at once; left in the queue,
                // they would keep the listener readable and poll returning.
                if (connections.size() >= maxConnections) {
                    ::close(fd);
                    continue;
                }
                Connection c;
                c.fd = fd;
                c.node = i;
                c.lastActivity = at;
                c.out.push_back({at + std::chrono::milliseconds(_latencies[i].load()), greeting});
                c.pendingBytes = std::strlen(greeting);
                connections.push_back(std::move(c));
            }
        }
        const size_t firstConnection = 1 + _listenFds.size();
        // Walks just the connections that were polled. Those accepted in this round have no poll
        // entry yet and are read from the next round on.
        for (size_t i = 0; i < polled.size(); ++i) {
            Connection &c = *polled[i];
            const short events = fds[firstConnection + i].revents;
            if (!(events & (POLLIN | POLLHUP | POLLERR)))
                continue;
            const ssize_t n = ::recv(c.fd, buffer, sizeof(buffer), 0);
            if (n <= 0) {
                // 0 means the peer has finished sending; EAGAIN just means there is nothing to
                // read now.
                if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
                    c.broken = true;
                continue;
            }
            c.lastActivity = at;
            c.pendingBytes += static_cast<size_t>(n);
            if (c.pendingBytes > maxPendingBytes) {
                c.broken = true;
                continue;
            }
            // Chunks leave in the order they came, since the sender looks at the front alone. If
            // the latency drops from 500 to 10 ms, a later chunk still waits behind the earlier
            // one.
            c.out.push_back({at + std::chrono::milliseconds(_latencies[c.node].load()),
                             std::string(buffer, static_cast<size_t>(n))});
        }

        const auto sendAt = Clock::now();
        for (auto &c : connections) {
            while (!c.broken && !c.out.empty() && c.out.front().due <= sendAt) {
                auto &front = c.out.front();
                // MSG_NOSIGNAL turns a write to a closed peer into an error instead of a SIGPIPE,
                // which would by default end the process.
                const ssize_t n = ::send(c.fd, front.bytes.data(), front.bytes.size(), MSG_NOSIGNAL);
                if (n < 0) {
                    if (errno != EAGAIN && errno != EWOULDBLOCK)
                        c.broken = true;
                    break;
                }
                c.pendingBytes -= static_cast<size_t>(n);
                c.lastActivity = sendAt;
                // After a partial send the rest stays in front with its old due time: 1000 of 4096
                // bytes sent leaves 3096, which go once the socket is writable.
                if (static_cast<size_t>(n) < front.bytes.size()) {
                    front.bytes.erase(0, static_cast<size_t>(n));
                    break;
                }
                c.out.pop_front();
            }
        }
        connections.remove_if([&](const Connection &c) {
            // Idle time counts just while nothing is queued, so a latency above 30 seconds does
            // not cost a connection its answer.
            const bool done = c.broken || (c.out.empty() && sendAt - c.lastActivity > idleLimit);
            if (done)
                ::close(c.fd);
            return done;
        });
    }
    for (const auto &c : connections)
        ::close(c.fd);
}

} // namespace devservice
