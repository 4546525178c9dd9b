/*
 * Registers a view with its client under a unique positive id and keeps the handlers bound to it
 * by call name. Outgoing calls go through the client with the view's id added; incoming ones are
 * looked up by name in receive().
 */
#include "net/view.hpp"

#include <algorithm>
#include <stdexcept>

namespace net {

NetworkView::NetworkView(Client& client, std::int32_t id) : client_(client), id_(id) {
    if (id <= 0) throw std::invalid_argument("a network view's id must be positive");
    auto& views = client_.views_;
    // Both checks throw before the view is added, so a failed constructor leaves no entry behind.
    if (std::any_of(views.begin(), views.end(), [id](const auto& v) { return v.first == id; }))
        throw std::invalid_argument("network view id " + std::to_string(id) + " is taken");
    views.emplace_back(id, this);
}

NetworkView::~NetworkView() {
    std::erase_if(client_.views_, [this](const auto& v) { return v.second == this; });
}

void NetworkView::bind(std::string name, Handler handler) {
    // Binding a name again replaces its former handler.
    handlers_[std::move(name)] = std::move(handler);
}

void NetworkView::rpc(std::string_view name, Target target, Params params) {
    client_.rpc(name, target, std::move(params), id_);
}

bool NetworkView::rpc_to(std::string_view name, PlayerRef to, Params params) {
    return client_.rpc_to(name, to, std::move(params), id_);
}

bool NetworkView::receive(const RpcCall& call) const {
    auto it = handlers_.find(call.name);
    if (it == handlers_.end()) return false;
    it->second(call);
    return true;
}

} // namespace net
