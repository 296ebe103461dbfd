#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "http_types.h"

namespace devservice {

struct JournalEntry {
    uint64_t seq = 0;
    std::string listener; // "backend", "mirror1", "mirror2", "ipApi", "ipInfo", "ipApiCo", "cloudflareTrace"
    std::string method;
    std::string path;
    std::string query;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
};

// Every request the listeners receive (test control excepted), oldest first, so that
// tests can check what the client sent. Bounded: the oldest entries make room.
class Journal {
public:
    static constexpr size_t capacity = 5000;

    void record(const std::string &listener, const ApiRequest &request);
    // Entries after seq `since`, optionally only of one listener and/or one path.
    std::vector<JournalEntry> entries(uint64_t since = 0, const std::string &listener = {},
                                      const std::string &path = {}) const;
    void clear();

    static Json toJson(const JournalEntry &entry);

private:
    mutable std::mutex _mutex;
    std::deque<JournalEntry> _entries;
    uint64_t _nextSeq = 1;
};

} // namespace devservice
