/*
 * Keeps the most recent requests in a bounded queue behind one mutex. Listeners append through
 * record, and readers take filtered copies through entries, so nobody holds a reference into the
 * queue after the lock is released.
 */
#include "journal.h"

namespace devservice {

void Journal::record(const std::string &listener, const ApiRequest &request)
{
    std::lock_guard lock(_mutex);
    // The number is taken under the same lock as the append, so queue order and seq order agree.
    JournalEntry entry{_nextSeq++, listener, request.method, request.path, request.query, request.headers,
                       request.body};
    _entries.push_back(std::move(entry));
    while (_entries.size() > capacity)
        _entries.pop_front();
}

std::vector<JournalEntry> Journal::entries(uint64_t since, const std::string &listener, const std::string &path) const
{
    std::lock_guard lock(_mutex);
    std::vector<JournalEntry> out;
    for (const auto &entry : _entries) {
        // `since` is exclusive: passing the last seq seen returns just the newer entries.
        if (entry.seq <= since)
            continue;
        if (!listener.empty() && entry.listener != listener)
            continue;
        if (!path.empty() && entry.path != path)
            continue;
        out.push_back(entry);
    }
    return out;
}

void Journal::clear()
{
    std::lock_guard lock(_mutex);
    // _nextSeq is left alone, so a `since` value remembered from before the clear still works.
    _entries.clear();
}

Json Journal::toJson(const JournalEntry &entry)
{
    Json headers = Json::object();
    for (const auto &[name, value] : entry.headers) {
        // Repeated headers are joined the way HTTP allows.
        if (headers.contains(name))
            headers[name] = headers[name].get<std::string>() + ", " + value;
        else
            headers[name] = value;
    }
    Json out = Json::object();
    out["seq"] = entry.seq;
    out["listener"] = entry.listener;
    out["method"] = entry.method;
    out["path"] = entry.path;
    out["query"] = entry.query;
    out["headers"] = std::move(headers);
    out["body"] = entry.body;
    return out;
}

} // namespace devservice
