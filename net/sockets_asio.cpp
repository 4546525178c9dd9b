/*
 * Runs a client's links on a network thread of its own. The public methods only post jobs to the
 * io_context, and the jobs alone touch link_, tls_, timer_ and stopping_, which therefore need no
 * lock. Jobs run in the order they were posted, so with_link() after open() finds the new link.
 */
#include "net/link_asio.hpp"
#include "net/sockets.hpp"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/steady_timer.hpp>

#include <optional>
#include <thread>

namespace net::detail {

namespace {

namespace asio = boost::asio;

class AsioSockets final : public Sockets {
public:
    AsioSockets() : thread_([this] { context_.run(); }) {}

    // Blocks until the network thread is done. The thread stops at once without a live link,
    // otherwise when the link reports its end or after 500 ms, whichever comes first.
    ~AsioSockets() override {
        asio::post(context_, [this] {
            stopping_ = true;
            if (!link_ || link_->ended()) return context_.stop();
            link_->close();
            // A server that does not answer the close is not waited for long.
            timer_.expires_after(std::chrono::milliseconds(500));
            timer_.async_wait([this](boost::system::error_code) { context_.stop(); });
        });
        // Dropping the guard lets run() return once no work is left; until then join() waits for
        // one of the stop() calls.
        guard_.reset();
        thread_.join();
    }

    void open(const Endpoint& endpoint, const LinkOptions& options, const std::string& ca_file,
              MakeHandlers make_handlers) override {
        // Everything is captured by value, because the caller's references may be gone when the
        // job runs.
        asio::post(context_, [this, make_handlers = std::move(make_handlers), options, endpoint,
                              ca = ca_file] {
            asio::ssl::context* tls = nullptr;
            if (endpoint.tls) {
                tls_.emplace(asio::ssl::context::tls_client);
                boost::system::error_code ec;
                if (ca.empty())
                    tls_->set_default_verify_paths(ec);
                else
                    tls_->load_verify_file(ca, ec);
                tls_->set_verify_mode(asio::ssl::verify_peer);
                tls = &*tls_;
            }
            // The first function reads link_ when it is called, not now, so handlers get the link
            // in use at that moment. The second cuts the destructor's wait short.
            auto h = make_handlers([this] { return link_; },
                                   [this] {
                                       if (stopping_) context_.stop();
                                   });
            link_ = create_asio_link(context_.get_executor(), tls, options, std::move(h));
            link_->open(endpoint);
        });
    }

    void with_link(std::function<void(Link&)> job) override {
        asio::post(context_, [this, job = std::move(job)] {
            if (link_) job(*link_);
        });
    }

private:
    asio::io_context context_{1};
    asio::executor_work_guard<asio::io_context::executor_type> guard_ =
        asio::make_work_guard(context_);
    asio::steady_timer timer_{context_};
    std::optional<asio::ssl::context> tls_;
    std::shared_ptr<Link> link_; // the network thread's
    bool stopping_ = false;
    std::thread thread_; // last: it starts when everything above is in place
};

} // namespace

std::unique_ptr<Sockets> make_sockets() {
    return std::make_unique<AsioSockets>();
}

} // namespace net::detail
