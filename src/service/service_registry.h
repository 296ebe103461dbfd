#pragma once

#include <QObject>

#include <typeindex>
#include <unordered_map>

// Finds the long-lived services by type. Services are registered once during start-up
// and live until the process ends; the registry does not own them.
class ServiceRegistry {
public:
    template <class T>
    static void put(T *service)
    {
        entries()[std::type_index(typeid(T))] = service;
    }

    template <class T>
    static T *find()
    {
        auto it = entries().find(std::type_index(typeid(T)));
        return it == entries().end() ? nullptr : static_cast<T *>(it->second);
    }

    // For tests that build their own set of services.
    static void clear() { entries().clear(); }

private:
    static std::unordered_map<std::type_index, void *> &entries()
    {
        static std::unordered_map<std::type_index, void *> map;
        return map;
    }
};
