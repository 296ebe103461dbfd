/*
 * Puts one set of TCP functions over Winsock and POSIX sockets, reporting failure through return
 * values. connectTo and listenOn resolve a host to a list of addresses, try them in order and hand
 * back the first socket that works, which the caller then owns and releases with closeQuietly. The
 * shutdown functions and wakeAcceptor leave the handle open: they let one thread unblock another,
 * which can then finish before the handle is closed. The state kept between calls is the one-time
 * Winsock startup.
 */
#include "sockets.h"

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#else
#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <climits>
#include <cstring>

namespace sockets {

namespace {

// ---- what differs between POSIX and Winsock ----
#ifdef _WIN32

SOCKET native(Handle fd) { return static_cast<SOCKET>(fd); }

// Winsock is started once, on first use, and stays up until the process ends.
bool ready()
{
    // The initialization of a local static runs once even when several threads arrive together. A
    // failed startup is remembered too and not tried again.
    static const bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started;
}

int lastError() { return WSAGetLastError(); }
std::string errorText(int code) { return "error " + std::to_string(code); }
std::string resolveErrorText(int code) { return "error " + std::to_string(code); }

// Not inherited by child processes: the core's sockets are its own.
Handle openSocket(int family, int type, int protocol)
{
    const SOCKET s =
        WSASocketW(family, type, protocol, nullptr, 0, WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
    return s == INVALID_SOCKET ? invalidHandle : static_cast<Handle>(s);
}

void closeSocket(Handle fd) { ::closesocket(native(fd)); }

// Connects without blocking longer than `timeout`; the socket is blocking again after.
// 0, or the reason it failed.
int connectWithin(Handle fd, const sockaddr *address, int length, std::chrono::milliseconds timeout)
{
    u_long nonBlocking = 1;
    ioctlsocket(native(fd), FIONBIO, &nonBlocking);
    int failure = 0;
    if (::connect(native(fd), address, length) != 0) {
        failure = WSAGetLastError();
        if (failure == WSAEWOULDBLOCK) {
            // select rather than WSAPoll, which older systems never wake for a refusal.
            fd_set writable, failed;
            FD_ZERO(&writable);
            FD_ZERO(&failed);
            FD_SET(native(fd), &writable);
            // Winsock reports a failed connect through the third set, not through the writable
            // one, so both have to be watched.
            FD_SET(native(fd), &failed);
            timeval tv{};
            // A timeout of 1500 ms becomes 1 s and 500000 microseconds.
            tv.tv_sec = static_cast<long>(timeout.count() / 1000);
            tv.tv_usec = static_cast<long>((timeout.count() % 1000) * 1000);
            const int rc = ::select(0, nullptr, &writable, &failed, &tv);
            if (rc > 0 && FD_ISSET(native(fd), &writable) && !FD_ISSET(native(fd), &failed)) {
                failure = 0;
            } else if (rc > 0) {
                int soError = 0;
                int len = sizeof(soError);
                getsockopt(native(fd), SOL_SOCKET, SO_ERROR, reinterpret_cast<char *>(&soError), &len);
                // The fallback keeps a failed connect from being returned as 0, which would mean
                // success.
                failure = soError != 0 ? soError : WSAECONNREFUSED;
            } else {
                failure = rc == 0 ? WSAETIMEDOUT : WSAGetLastError();
            }
        }
    }
    nonBlocking = 0;
    ioctlsocket(native(fd), FIONBIO, &nonBlocking);
    return failure;
}

#else

int native(Handle fd) { return fd; }

bool ready() { return true; }

int lastError() { return errno; }
std::string errorText(int code) { return std::strerror(code); }
std::string resolveErrorText(int code) { return gai_strerror(code); }

// SOCK_CLOEXEC is set as part of the creation, so a child process started by another thread at
// that moment cannot inherit the socket.
Handle openSocket(int family, int type, int protocol) { return ::socket(family, type | SOCK_CLOEXEC, protocol); }

void closeSocket(Handle fd) { ::close(fd); }

// Connects without blocking longer than `timeout`; the socket is blocking again after.
// 0, or the reason it failed.
int connectWithin(Handle fd, const sockaddr *address, socklen_t length, std::chrono::milliseconds timeout)
{
    // The original flags are kept so that the socket can be put back exactly as it was.
    const int flags = fcntl(fd, F_GETFL, 0);
    fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    int rc = ::connect(fd, address, length);
    // EINPROGRESS is the normal answer of a non-blocking connect still under way; other errors go
    // straight to the result.
    if (rc != 0 && errno == EINPROGRESS) {
        pollfd p{fd, POLLOUT, 0};
        rc = poll(&p, 1, static_cast<int>(timeout.count()));
        if (rc == 1) {
            // The socket becomes writable when the connect fails as well as when it succeeds; only
            // SO_ERROR tells the two apart.
            int soError = 0;
            socklen_t len = sizeof(soError);
            getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &len);
            rc = soError == 0 ? 0 : -1;
            errno = soError;
        } else {
            // poll returns 0 on timeout without setting errno, so the reason is supplied here.
            if (rc == 0)
                errno = ETIMEDOUT;
            rc = -1;
        }
    }
    // Saved before the next fcntl, which could overwrite errno.
    const int failure = rc == 0 ? 0 : errno;
    fcntl(fd, F_SETFL, flags);
    return failure;
}

#endif

// The result is ignored: a refused option does not fail the caller. The cast is there for Winsock,
// which takes a const char pointer.
void setIntOption(Handle fd, int level, int name, int value)
{
    setsockopt(native(fd), level, name, reinterpret_cast<const char *>(&value), sizeof(value));
}

// ---- the same everywhere ----

struct AddressList {
    // Owned by this struct, so the early returns in connectTo and listenOn free the list too.
    addrinfo *head = nullptr;
    ~AddressList()
    {
        if (head)
            freeaddrinfo(head);
    }
};

// Returns getaddrinfo's code, 0 for success. AF_UNSPEC asks for IPv4 and IPv6 addresses alike, and
// the port is passed as decimal text.
int resolve(const std::string &host, std::uint16_t port, int flags, AddressList &out, std::string *error)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = flags;
    const std::string service = std::to_string(port);
    const int rc = getaddrinfo(host.c_str(), service.c_str(), &hints, &out.head);
    if (rc != 0 && error)
        *error = "cannot resolve " + host + ": " + resolveErrorText(rc);
    return rc;
}

} // namespace

// Judge the outcome by the handle, not by error: when the first address fails and the second
// connects, error still holds the text of the first failure. The timeout starts anew for each
// address.
Handle connectTo(const std::string &host, std::uint16_t port, std::chrono::milliseconds timeout, std::string *error)
{
    if (!ready()) {
        if (error)
            *error = "sockets are not available";
        return invalidHandle;
    }
    AddressList addresses;
    if (resolve(host, port, 0, addresses, error) != 0)
        return invalidHandle;
    for (addrinfo *a = addresses.head; a; a = a->ai_next) {
        Handle fd = openSocket(a->ai_family, a->ai_socktype, a->ai_protocol);
        if (fd == invalidHandle)
            continue;
        const int failure = connectWithin(fd, a->ai_addr, a->ai_addrlen, timeout);
        if (failure == 0) {
            // Turns off the delay that TCP uses to gather small writes, which would slow down
            // relayed data.
            setIntOption(fd, IPPROTO_TCP, TCP_NODELAY, 1);
            return fd;
        }
        if (error)
            *error = "cannot connect to " + host + ":" + std::to_string(port) + ": " + errorText(failure);
        closeSocket(fd);
    }
    return invalidHandle;
}

Handle listenOn(const std::string &host, std::uint16_t port, std::string *error)
{
    if (!ready()) {
        if (error)
            *error = "sockets are not available";
        return invalidHandle;
    }
    AddressList addresses;
    if (resolve(host, port, AI_PASSIVE, addresses, error) != 0)
        return invalidHandle;
    for (addrinfo *a = addresses.head; a; a = a->ai_next) {
        Handle fd = openSocket(a->ai_family, a->ai_socktype, a->ai_protocol);
        if (fd == invalidHandle)
            continue;
        // Has to come before bind, since the option governs whether the bind is allowed.
        reservePort(fd);
        // The first address that binds wins, so a name with both an IPv4 and an IPv6 address gets
        // one listener, not two.
        if (::bind(native(fd), a->ai_addr, a->ai_addrlen) == 0 && ::listen(native(fd), 64) == 0)
            return fd;
        // The text is made before closeSocket, which could replace the last error code.
        if (error)
            *error = "cannot listen on " + host + ":" + std::to_string(port) + ": " + errorText(lastError());
        closeSocket(fd);
    }
    return invalidHandle;
}

void reservePort(Handle listener)
{
#ifdef _WIN32
    // Winsock's SO_REUSEADDR would let another socket take the port over; a port that
    // has just been closed can be bound again without it.
    setIntOption(listener, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, 1);
#else
    // Lets the port be bound again while old connections on it are still in TIME_WAIT, for example
    // after a quick restart.
    setIntOption(listener, SOL_SOCKET, SO_REUSEADDR, 1);
#endif
}

// When no handle is returned, retry tells the two cases apart: true means an interruption or a
// client that gave up, so accepting can go on; false means that the listener itself is done.
Handle acceptFrom(Handle listener, bool &retry)
{
#ifdef _WIN32
    const SOCKET s = ::accept(native(listener), nullptr, nullptr);
    if (s == INVALID_SOCKET) {
        const int failure = WSAGetLastError();
        retry = failure == WSAEINTR || failure == WSAECONNRESET;
        return invalidHandle;
    }
    // accept has no flag against inheritance, so it is switched off right after.
    SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
    retry = false;
    return static_cast<Handle>(s);
#else
    const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    retry = fd < 0 && (errno == EINTR || errno == ECONNABORTED);
    return fd < 0 ? invalidHandle : fd;
#endif
}

// The caller sets its stop flag first: on Windows the knock arrives as an ordinary client, and
// only the flag makes the accepting loop end.
void wakeAcceptor(Handle listener)
{
#ifdef _WIN32
    // Winsock does not wake accept() on a listener that is shut down: knock instead.
    sockaddr_storage address{};
    int length = sizeof(address);
    if (getsockname(native(listener), reinterpret_cast<sockaddr *>(&address), &length) != 0)
        return;
    // A wildcard address can be listened on but is no destination, so the knock goes to the
    // loopback address of the same family, with the port unchanged.
    if (address.ss_family == AF_INET) {
        auto *v4 = reinterpret_cast<sockaddr_in *>(&address);
        if (v4->sin_addr.s_addr == htonl(INADDR_ANY))
            v4->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    } else if (address.ss_family == AF_INET6) {
        auto *v6 = reinterpret_cast<sockaddr_in6 *>(&address);
        if (IN6_IS_ADDR_UNSPECIFIED(&v6->sin6_addr))
            v6->sin6_addr = in6addr_loopback;
    }
    Handle knock = openSocket(address.ss_family, SOCK_STREAM, IPPROTO_TCP);
    if (knock == invalidHandle)
        return;
    // The result does not matter, as the attempt itself wakes accept; the second only bounds the
    // wait.
    connectWithin(knock, reinterpret_cast<const sockaddr *>(&address), length, std::chrono::seconds(1));
    closeSocket(knock);
#else
    ::shutdown(listener, SHUT_RDWR);
#endif
}

// send may take only part of the data: if 4096 of 10000 bytes are taken, the loop goes on with the
// remaining 5904. After false, some of the data may already have been sent.
bool sendAll(Handle fd, const void *data, std::size_t size)
{
    const char *p = static_cast<const char *>(data);
    while (size > 0) {
#ifdef _WIN32
        // Winsock takes the length as an int, so larger blocks go out in several rounds.
        const int n = ::send(native(fd), p, static_cast<int>(std::min<std::size_t>(size, INT_MAX)), 0);
        if (n == SOCKET_ERROR && WSAGetLastError() == WSAEINTR)
            continue;
#else
        // Without MSG_NOSIGNAL, writing to a connection the peer has closed would raise SIGPIPE,
        // which ends the process by default.
        const ssize_t n = ::send(fd, p, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
#endif
        if (n <= 0)
            return false;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Returns the number of bytes read, 0 when the peer has finished sending, or -1 on an error, which
// includes an expired receive timeout.
long receive(Handle fd, void *data, std::size_t size)
{
    for (;;) {
#ifdef _WIN32
        const int n =
            ::recv(native(fd), static_cast<char *>(data), static_cast<int>(std::min<std::size_t>(size, INT_MAX)), 0);
        if (n == SOCKET_ERROR && WSAGetLastError() == WSAEINTR)
            continue;
#else
        const ssize_t n = ::recv(fd, data, size, 0);
        if (n < 0 && errno == EINTR)
            continue;
#endif
        return n < 0 ? -1 : static_cast<long>(n);
    }
}

// Collects pieces until size bytes are there; 4 bytes may come as 1 and then 3. A size of 0
// succeeds without reading, as with a SOCKS greeting that lists no methods. False also covers a
// stream that ends early.
bool recvExact(Handle fd, void *data, std::size_t size)
{
    char *p = static_cast<char *>(data);
    while (size > 0) {
        const long n = receive(fd, p, size);
        if (n <= 0)
            return false;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// The byte stays in the socket for the next read. End of stream, an error and an expired receive
// timeout all give false.
bool peekByte(Handle fd, unsigned char &byte)
{
    return ::recv(native(fd), reinterpret_cast<char *>(&byte), 1, MSG_PEEK) == 1;
}

// False covers a timeout and a failed poll alike. True can also mean the end of the stream, in
// which case the next receive returns 0.
bool waitReadable(Handle fd, std::chrono::milliseconds timeout)
{
#ifdef _WIN32
    WSAPOLLFD watch{native(fd), POLLRDNORM, 0};
    return WSAPoll(&watch, 1, static_cast<INT>(timeout.count())) == 1 && (watch.revents & POLLRDNORM);
#else
    pollfd watch{fd, POLLIN, 0};
    return ::poll(&watch, 1, static_cast<int>(timeout.count())) == 1 && (watch.revents & POLLIN);
#endif
}

int waitEitherReadable(const Handle (&fds)[2], const bool (&open)[2], bool (&ready)[2], int timeoutMs)
{
#ifdef _WIN32
    // WSAPoll takes only the sockets to watch.
    WSAPOLLFD watch[2];
    // Maps each side to its place in watch, or -1 when it is not watched. With only the second
    // side open, index is {-1, 0} and count is 1.
    int index[2] = {-1, -1};
    ULONG count = 0;
    for (int i = 0; i < 2; ++i) {
        if (open[i]) {
            index[i] = static_cast<int>(count);
            watch[count++] = WSAPOLLFD{native(fds[i]), POLLRDNORM, 0};
        }
    }
    ready[0] = ready[1] = false;
    if (count == 0)
        return 0;
    const int rc = WSAPoll(watch, count, timeoutMs);
    if (rc <= 0)
        return rc < 0 ? -1 : 0;
    for (int i = 0; i < 2; ++i)
        ready[i] = index[i] >= 0 && (watch[index[i]].revents & (POLLRDNORM | POLLHUP | POLLERR));
    return rc;
#else
    pollfd watch[2];
    // poll skips entries with a negative descriptor, so a closed side keeps its place and needs no
    // index table.
    for (int i = 0; i < 2; ++i)
        watch[i] = {open[i] ? fds[i] : -1, POLLIN, 0};
    int rc;
    do {
        // After a signal the wait begins again with the full timeout.
        rc = ::poll(watch, 2, timeoutMs);
    } while (rc < 0 && errno == EINTR);
    for (int i = 0; i < 2; ++i)
        ready[i] = rc > 0 && open[i] && (watch[i].revents & (POLLIN | POLLHUP | POLLERR));
    return rc;
#endif
}

bool addressText(bool ipv6, const unsigned char *bytes, std::string &text)
{
    char buffer[INET6_ADDRSTRLEN];
    if (!inet_ntop(ipv6 ? AF_INET6 : AF_INET, bytes, buffer, sizeof(buffer)))
        return false;
    text = buffer;
    return true;
}

void setReceiveTimeout(Handle fd, std::chrono::milliseconds timeout)
{
#ifdef _WIN32
    const DWORD ms = static_cast<DWORD>(timeout.count()); // 0: no limit
    setsockopt(native(fd), SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char *>(&ms), sizeof(ms));
#else
    timeval tv{};
    // Seconds and microseconds are split, so 10000 ms is 10 s and 0. Both fields at 0 mean no
    // limit, as on Windows.
    tv.tv_sec = static_cast<time_t>(timeout.count() / 1000);
    tv.tv_usec = static_cast<suseconds_t>((timeout.count() % 1000) * 1000);
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
#endif
}

// Ends both directions and wakes a thread blocked on the socket, but does not release the handle;
// its owner still has to close it.
void shutdownBoth(Handle fd)
{
#ifdef _WIN32
    ::shutdown(native(fd), SD_BOTH);
    // A receive blocked on the socket is not woken by the shutdown: cancel it.
    CancelIoEx(reinterpret_cast<HANDLE>(fd), nullptr);
#else
    ::shutdown(fd, SHUT_RDWR);
#endif
}

// Tells the peer that no more data will come, while receiving from it still works.
void shutdownSend(Handle fd)
{
#ifdef _WIN32
    ::shutdown(native(fd), SD_SEND);
#else
    ::shutdown(fd, SHUT_WR);
#endif
}

// Resets the caller's handle, so calling it again on the same variable does nothing.
void closeQuietly(Handle &fd)
{
    if (fd != invalidHandle) {
        closeSocket(fd);
        fd = invalidHandle;
    }
}

} // namespace sockets
