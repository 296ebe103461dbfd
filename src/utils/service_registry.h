#pragma once

#include <any>
#include <typeindex>
#include <unordered_map>

// Finds the long-lived services by type. Services are registered once during start-up
// and live until the process ends; the registry does not own them. Each entry keeps
// the pointer with its type, so a look-up can only give back what was put in as that
// type.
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
        if (it == entries().end())
            return nullptr;
        T *const *service = std::any_cast<T *>(&it->second);
        return service ? *service : nullptr;
    }

    // For tests that build their own set of services.
    static void clear() { entries().clear(); }

private:
    static std::unordered_map<std::type_index, std::any> &entries()
    {
        static std::unordered_map<std::type_index, std::any> map;
        return map;
    }
};
