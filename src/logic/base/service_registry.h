#pragma once

#include <any>
#include <cstdint>
#include <memory>
#include <typeindex>
#include <unordered_map>
#include <vector>

// Finds the long-lived services by type, and holds the process's per-process state
// (settings such as time limits and origins, caches such as the open preferences).
// Services are registered once during start-up and live until the process ends; the
// registry does not own them. State made through instance() is owned by the registry.
// Each entry keeps its pointer with its type, so a look-up only gives back what was
// put in as that type. clear() forgets everything at once: a test world starts from a
// process that has not run yet. What clear() forgets is kept alive, not destroyed: a
// task of the old world still on its way finishes on the old state, and checks
// generation() to stop instead of touching the new world.
class ServiceRegistry {
public:
    template <class T>
    static void put(T *service)
    {
        Entry &entry = entries()[std::type_index(typeid(T))];
        entry.owned.reset();
        entry.pointer = service;
    }

    template <class T>
    static T *find()
    {
        auto it = entries().find(std::type_index(typeid(T)));
        if (it == entries().end())
            return nullptr;
        T *const *service = std::any_cast<T *>(&it->second.pointer);
        return service ? *service : nullptr;
    }

    // The process's one T: the registered one, else a default-made one kept until clear().
    template <class T>
    static T &instance()
    {
        if (T *found = find<T>())
            return *found;
        auto made = std::make_shared<T>();
        Entry &entry = entries()[std::type_index(typeid(T))];
        entry.pointer = made.get();
        entry.owned = made;
        return *made;
    }

    static void clear()
    {
        for (auto &entry : entries()) {
            if (entry.second.owned)
                graveyard().push_back(std::move(entry.second.owned));
        }
        entries().clear();
        ++counter();
    }

    // Changes with every clear(): a task that began in another generation stops.
    static std::uint64_t generation() { return counter(); }

private:
    struct Entry {
        std::any pointer;
        std::shared_ptr<void> owned;
    };

    static std::unordered_map<std::type_index, Entry> &entries()
    {
        // Never destroyed: state outlives the end of main without an order to respect.
        static auto *map = new std::unordered_map<std::type_index, Entry>();
        return *map;
    }
    static std::vector<std::shared_ptr<void>> &graveyard()
    {
        static auto *kept = new std::vector<std::shared_ptr<void>>();
        return *kept;
    }
    static std::uint64_t &counter()
    {
        static std::uint64_t value = 0;
        return value;
    }
};
