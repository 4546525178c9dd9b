#pragma once

#include "net/client.hpp"

#include <functional>
#include <map>
#include <string>

namespace net {

// A network view names one object the same way on every peer, so that a remote call sent
// through it runs on that same object everywhere. Each peer creates the view with the same id
// and binds the calls the object receives. The view must not outlive its client.
class NetworkView {
public:
    using Handler = std::function<void(const RpcCall&)>;

    NetworkView(Client& client, std::int32_t id);
    ~NetworkView();
    NetworkView(const NetworkView&) = delete;
    NetworkView& operator=(const NetworkView&) = delete;

    std::int32_t id() const { return id_; }
    void bind(std::string name, Handler handler);
    void rpc(std::string_view name, Target target, Params params = {});
    // To this view on one player's peer alone: Client::rpc_to, with its refusals and its own
    // part when `to` is the local player.
    bool rpc_to(std::string_view name, PlayerRef to, Params params = {});

    // Runs the bound handler; false when this view has none for the call.
    bool receive(const RpcCall& call) const;

private:
    Client& client_;
    std::int32_t id_;
    std::map<std::string, Handler, std::less<>> handlers_;
};

} // namespace net
