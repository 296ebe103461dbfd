/*
 * Adapts the backend client and the account controller to the two interfaces the catalogue reads,
 * copying just the fields it needs. installDefaults registers one adapter for each interface; the
 * user adapter looks its controller up anew on each call, so the controller may be created after
 * the registration.
 */
#include "logic/catalogue/catalogue_wiring.h"

// The catalogue's views of the backend client and of the account controller's record.
#include "logic/backend/api.h"
#include "logic/model/user.h"
#include "logic/catalogue/catalogue_backend.h"
#include "logic/account/user_controller.h"
#include "logic/base/service_registry.h"

namespace {

CatalogueReply replyOf(const BaseResponse &response) { return CatalogueReply{response.code, response.data}; }

class RequestCatalogueBackend : public CatalogueBackend {
public:
    QCoro::Task<CatalogueReply> getConfigPath() override
    {
        auto request = CommonRequest::getConfigPath();
        const BaseResponse response = co_await request;
        co_return replyOf(response);
    }
    QCoro::Task<CatalogueReply> fetchNodeList() override
    {
        auto request = ProxyRequest::getProxyList();
        const BaseResponse response = co_await request;
        co_return replyOf(response);
    }
};

AccountRecord recordOf(const UserInfo &info)
{
    AccountRecord record;
    // An empty source is left absent, so a reader sees "no tag" in one form only.
    if (!info.source.isEmpty())
        record.source = info.source;
    record.netSpeed = info.netSpeed;
    return record;
}

class ControllerUserSource : public UserSource {
public:
    std::optional<AccountRecord> currentUser() override
    {
        const UserController *controller = ServiceRegistry::find<UserController>();
        // No controller gives nullopt, which differs from a record whose fields are absent.
        if (!controller)
            return std::nullopt;
        return recordOf(controller->userInfo());
    }
    QCoro::Task<AccountRecord> userForGeneration() override
    {
        UserController *controller = ServiceRegistry::find<UserController>();
        // This result has no "nothing" form, so a missing controller looks like an account without
        // source or speed.
        if (!controller)
            co_return AccountRecord{};
        auto reading = controller->getUserInfo(false); // the held record, else fetched
        const UserInfo info = co_await reading;
        co_return recordOf(info);
    }
};

} // namespace

void CatalogueWiring::installDefaults()
{
    // Stateless adapters over the registry's services: one each serves every world.
    static RequestCatalogueBackend backend;
    // The registry is handed plain addresses; being static, the adapters outlive this call.
    static ControllerUserSource users;
    // The two interfaces are tested separately, so one can be faked while the other is real, and a
    // repeated call replaces nothing.
    if (!ServiceRegistry::find<CatalogueBackend>())
        ServiceRegistry::put<CatalogueBackend>(&backend);
    if (!ServiceRegistry::find<UserSource>())
        ServiceRegistry::put<UserSource>(&users);
}
