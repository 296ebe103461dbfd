#pragma once

#include <atomic>
#include <cstdint>

// Bytes that passed the local proxy since the core started: up is client to
// destination, down is destination to client.
struct Traffic {
    std::atomic<std::uint64_t> up{0};
    std::atomic<std::uint64_t> down{0};
};
