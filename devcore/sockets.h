#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

// Small blocking TCP helpers over POSIX sockets.
namespace sockets {

// A socket connected to host:port within `timeout`, or -1 with `error` filled in.
int connectTo(const std::string &host, std::uint16_t port, std::chrono::milliseconds timeout, std::string *error);

// A listening socket on host:port, or -1 with `error` filled in.
int listenOn(const std::string &host, std::uint16_t port, std::string *error);

// The whole buffer, or false when the peer went away.
bool sendAll(int fd, const void *data, std::size_t size);
// Exactly `size` bytes, or false on end of stream or error.
bool recvExact(int fd, void *data, std::size_t size);

// Limits how long a single receive may block.
void setReceiveTimeout(int fd, std::chrono::milliseconds timeout);

void closeQuietly(int &fd);

} // namespace sockets
