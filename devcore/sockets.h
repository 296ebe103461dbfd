#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

// Small blocking TCP helpers over the system's sockets: POSIX, or Winsock on Windows.
namespace sockets {

#ifdef _WIN32
using Handle = std::uintptr_t; // SOCKET
inline constexpr Handle invalidHandle = ~Handle(0);
// Shutting a socket down does not wake a Winsock wait on it, so waits come in slices
// between which their owner looks whether it should stop.
inline constexpr int waitSliceMs = 200;
#else
using Handle = int;
inline constexpr Handle invalidHandle = -1;
// Shutting a socket down wakes every wait on it: waits need no slices.
inline constexpr int waitSliceMs = -1;
#endif

// A socket connected to host:port within `timeout`, or invalidHandle with `error` filled in.
Handle connectTo(const std::string &host, std::uint16_t port, std::chrono::milliseconds timeout, std::string *error);

// A listening socket on host:port, or invalidHandle with `error` filled in.
Handle listenOn(const std::string &host, std::uint16_t port, std::string *error);

// Lets a listener take its port back at once after a restart while no other socket
// may share it.
void reservePort(Handle listener);

// The next connection on `listener`, or invalidHandle; `retry` tells a passing failure
// (an interrupted call, a connection that ended before it was taken) from the end.
Handle acceptFrom(Handle listener, bool &retry);
// Makes a blocked acceptFrom() on `listener` return, for a listener that is stopping.
void wakeAcceptor(Handle listener);

// The whole buffer, or false when the peer went away.
bool sendAll(Handle fd, const void *data, std::size_t size);
// Exactly `size` bytes, or false on end of stream or error.
bool recvExact(Handle fd, void *data, std::size_t size);
// What one receive gives: the byte count, 0 at the end of the stream, -1 on error.
long receive(Handle fd, void *data, std::size_t size);
// The next byte without taking it; false when there is none.
bool peekByte(Handle fd, unsigned char &byte);

// True when `fd` has something to read (data or its end) within `timeout`.
bool waitReadable(Handle fd, std::chrono::milliseconds timeout);
// Waits until one of the open sockets of `fds` can be read (data, end or error), at
// most `timeoutMs` (-1: no limit). The number of sockets ready, 0 when the time ran
// out, -1 on error; `ready` tells which.
int waitEitherReadable(const Handle (&fds)[2], const bool (&open)[2], bool (&ready)[2], int timeoutMs);

// The text form of a raw IPv4 (4 bytes) or IPv6 (16 bytes) address.
bool addressText(bool ipv6, const unsigned char *bytes, std::string &text);

// Limits how long a single receive may block.
void setReceiveTimeout(Handle fd, std::chrono::milliseconds timeout);

// Ends both directions and wakes a receive that waits on the socket.
void shutdownBoth(Handle fd);
// Tells the peer no more bytes come.
void shutdownSend(Handle fd);

void closeQuietly(Handle &fd);

} // namespace sockets
