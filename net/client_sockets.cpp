// The client's socket side: links over Boost.Asio, run on a thread of the client's own.
#include "net/client_link.hpp"
#include "net/socket_link.hpp"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/steady_timer.hpp>

#include <optional>
#include <thread>

namespace net {

namespace asio = boost::asio;

struct Client::Io {
    Io() : thread([this] { context.run(); }) {}
    ~Io() {
        // The link may be touched only on the network thread, so the shutdown is posted there
        // rather than done here.
        asio::post(context, [this] {
            stopping = true;
            if (!link || link->ended()) return context.stop();
            link->close();
            // A server that does not answer the close is not waited for long.
            timer.expires_after(std::chrono::milliseconds(500));
            timer.async_wait([this](boost::system::error_code) { context.stop(); });
        });
        // Without the guard run() may return once no work is left; the block posted above still
        // runs before the join.
        guard.reset();
        thread.join();
    }
    asio::io_context context{1};
    asio::executor_work_guard<asio::io_context::executor_type> guard =
        asio::make_work_guard(context);
    asio::steady_timer timer{context};
    std::optional<asio::ssl::context> tls;
    std::shared_ptr<Link> link; // the network thread's copy
    bool stopping = false;
    // Declared last: the thread starts running the context in the constructor, so the members
    // above must already exist.
    std::thread thread;
};

void Client::IoEnd::operator()(Io* io) const {
    std::default_delete<Io>()(io);
}

void Client::open_socket_link(const Handlers& handlers) {
    // Later calls reuse the thread and context and only replace the link.
    if (!io_) io_.reset(new Io);
    LinkOptions options{settings_.connect_timeout, settings_.heartbeat};
    asio::post(io_->context, [io = io_.get(), handlers = handlers.make, options,
                              endpoint = *parse_endpoint(settings_.server_url),
                              ca = settings_.ca_file] {
        asio::ssl::context* tls = nullptr;
        if (endpoint.tls) {
            io->tls.emplace(asio::ssl::context::tls_client);
            boost::system::error_code ec;
            if (ca.empty())
                io->tls->set_default_verify_paths(ec);
            else
                io->tls->load_verify_file(ca, ec);
            io->tls->set_verify_mode(asio::ssl::verify_peer);
            tls = &*io->tls;
        }
        // The link does not exist yet, so its handlers get a lookup that reads io->link when
        // called.
        auto h = handlers([io] { return io->link; },
                          [io] {
                              // During shutdown the end of the link stops the context at once,
                              // sparing the rest of the 500 ms wait.
                              if (io->stopping) io->context.stop();
                          });
        io->link = make_socket_link(io->context.get_executor(), tls, options, std::move(h));
        io->link->open(endpoint);
    });
}

void Client::post_to_socket(std::function<void(Link&)> job) {
    // Without a thread or a link the job is dropped, not kept for later. Posts run in order, so a
    // job posted after open_socket_link() finds its link.
    if (!io_) return;
    asio::post(io_->context, [io = io_.get(), job = std::move(job)] {
        if (io->link) job(*io->link);
    });
}

} // namespace net
