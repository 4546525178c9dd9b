#include "net/link_web.hpp"
#include "net/sockets.hpp"

namespace net::detail {

namespace {

// A page has one thread: the link lives on it, and its handlers run there from the browser's
// event loop, between two frames, never inside a call of the client's.
class WebSockets final : public Sockets {
public:
    ~WebSockets() override {
        // The browser finishes the close on its own; nothing waits for it in a page.
        if (link_ && !link_->ended()) link_->close();
    }

    void open(const Endpoint& endpoint, const LinkOptions& options, const std::string&,
              MakeHandlers make_handlers) override {
        auto h = make_handlers([this] { return link_; }, std::function<void()>{});
        link_ = create_web_link(options, std::move(h));
        link_->open(endpoint);
    }

    void with_link(std::function<void(Link&)> job) override {
        if (link_) job(*link_);
    }

private:
    std::shared_ptr<Link> link_;
};

} // namespace

std::unique_ptr<Sockets> make_sockets() {
    return std::make_unique<WebSockets>();
}

} // namespace net::detail
