/*
 * Serves the Api over HTTP or HTTPS on a pool of threads that run one io_context. The accept loop
 * makes a connection object for each socket, and that object loops through reading a header,
 * reading the body, calling the Api and writing the answer until either side ends it. Connections
 * live through the shared pointers their pending handlers hold, and register in Shared so that
 * stop can find and count them. Stopping sets a flag, closes the acceptor and the idle
 * connections, waits a limited time for the busy ones and then joins the threads.
 */
#include "services_server/service.hpp"

#include "hosting/tls.hpp"
#include "services_server/project.hpp"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <future>
#include <optional>
#include <thread>
#include <unordered_map>

namespace services {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

using PlainStream = beast::tcp_stream;
using TlsStream = beast::ssl_stream<beast::tcp_stream>;

constexpr std::size_t max_header_bytes = 8 * 1024;
// The most that drain reads away after a refusal before it gives up on the client.
constexpr std::size_t max_drain_bytes = 1024 * 1024;
constexpr auto close_timeout = std::chrono::seconds(2);

// The common face of plain and TLS connections, so that one list can hold both kinds.
class Connection {
public:
    virtual ~Connection() = default;
    virtual void start() = 0;
    // Service stop: an idle connection closes now, a busy one after its answer.
    virtual void stop_if_idle() = 0;
};

// What every connection shares: the endpoints, the log and the list of connections for stop.
struct Shared {
    Shared(ServiceConfig& c, Api& a, Log& l) : config(c), api(a), log(l) {}
    ServiceConfig& config;
    Api& api;
    Log& log;
    std::atomic<bool> stopping{false};
    // Raised by the accept loop before a connection is made and lowered by the connection's
    // destructor; it serves both the max_connections limit and the wait in stop.
    std::atomic<std::size_t> connections{0};
    // Guards `open`, whose weak pointers let stop reach the connections without keeping them
    // alive.
    std::mutex mutex;
    std::unordered_map<Connection*, std::weak_ptr<Connection>> open;
};

const char* reason_code(int status) {
    switch (status) {
    case 400:
        return "bad_request";
    case 413:
        return "too_large";
    default:
        return "internal";
    }
}

// One client connection, plain or TLS by the Stream type. Its socket is accepted on a strand, so
// its completion handlers run one at a time and share the members without a lock. Each handler
// holds a shared_ptr to the connection; once no operation is pending and nobody else holds one,
// the object is destroyed.
template <class Stream>
class HttpConnection final : public Connection,
                             public std::enable_shared_from_this<HttpConnection<Stream>> {
public:
    HttpConnection(Shared& shared, tcp::socket socket,
                   std::string peer) requires std::is_same_v<Stream, PlainStream>
        : shared_(shared), stream_(std::move(socket)), peer_(std::move(peer)) {}
    HttpConnection(Shared& shared, tcp::socket socket, asio::ssl::context& tls,
                   std::string peer) requires std::is_same_v<Stream, TlsStream>
        : shared_(shared), stream_(std::move(socket), tls), peer_(std::move(peer)) {}

    ~HttpConnection() override {
        {
            // The lock ends before the count drops, so a count of zero means that the entries of
            // all counted connections are gone from the list.
            std::lock_guard lock(shared_.mutex);
            shared_.open.erase(this);
        }
        shared_.connections.fetch_sub(1);
    }

    void start() override {
        {
            // Registered here and not in the constructor, where weak_from_this would still be
            // empty because no shared_ptr owns the object yet.
            std::lock_guard lock(shared_.mutex);
            shared_.open.emplace(this, this->weak_from_this());
        }
        if constexpr (std::is_same_v<Stream, TlsStream>) {
            lowest().expires_after(shared_.config.idle_timeout);
            stream_.async_handshake(asio::ssl::stream_base::server,
                                    [self = this->shared_from_this()](beast::error_code ec) {
                                        if (ec) return self->close();
                                        self->read_header();
                                    });
        } else {
            read_header();
        }
    }

    void stop_if_idle() override {
        // Posted to the connection's own executor, so busy_ is read in turn with the handlers that
        // change it.
        asio::post(stream_.get_executor(), [self = this->shared_from_this()] {
            if (!self->busy_) self->close();
        });
    }

private:
    beast::tcp_stream& lowest() { return beast::get_lowest_layer(stream_); }

    void read_header() {
        if (shared_.stopping) return close();
        // A parser takes a single message, so each request gets a fresh one. buffer_ stays, as it
        // may already hold the first bytes of the next request.
        parser_.emplace();
        parser_->header_limit(max_header_bytes);
        parser_->body_limit(max_body_bytes);
        // This deadline is not renewed for the body: waiting for the request, its header, a "100
        // Continue" and its body share one idle_timeout.
        lowest().expires_after(shared_.config.idle_timeout);
        http::async_read_header(stream_, buffer_, *parser_,
                                [self = this->shared_from_this()](
                                    beast::error_code ec, std::size_t) { self->on_header(ec); });
    }

    void on_header(beast::error_code ec) {
        // Closed by a stop while the read's completion waited: the request is left unanswered
        // and undone, as if it had never come.
        if (closed_) return;
        if (ec) return on_read(ec);
        // From here a stop waits for the answer instead of closing the connection.
        busy_ = true;
        // curl and others wait for "100 Continue" before a larger body.
        const auto& req = parser_->get();
        if (beast::iequals(req[http::field::expect], "100-continue") && !parser_->is_done()) {
            // Held in a member because the message must outlive the asynchronous write.
            continue_.emplace(http::status::continue_, req.version());
            http::async_write(
                stream_, *continue_,
                [self = this->shared_from_this()](beast::error_code wec, std::size_t) {
                    if (wec) return self->close();
                    self->read_body();
                });
            return;
        }
        read_body();
    }

    void read_body() {
        // A request without a body is complete once its header is.
        if (parser_->is_done()) return on_read({});
        http::async_read(stream_, buffer_, *parser_,
                         [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
                             self->on_read(ec);
                         });
    }

    void on_read(beast::error_code ec) {
        if (closed_) return;
        busy_ = true;
        // The client is gone, silent too long or cut off by a close: there is nobody to answer.
        if (ec == http::error::end_of_stream || ec == asio::error::operation_aborted ||
            ec == beast::error::timeout || ec == asio::error::eof ||
            ec == asio::error::connection_reset)
            return close();
        if (ec == http::error::body_limit || ec == http::error::buffer_overflow ||
            ec == http::error::header_limit)
            return refuse(413, "the request is larger than the service takes");
        // Errors of the HTTP parser share one category, so bad_method stands for them all. The end
        // of the stream and the size limits belong to it too, which is why they are tested first.
        if (ec && ec.category() == http::make_error_code(http::error::bad_method).category())
            return refuse(400, "the request is not valid HTTP");
        if (ec) return close();

        auto& req = parser_->get();
        Request r;
        r.method = std::string(req.method_string());
        r.target = std::string(req.target());
        r.authorization = std::string(req[http::field::authorization]);
        // The body is moved out; keep_alive and version below read only the header, which stays
        // whole.
        r.body = std::move(req.body());
        r.peer = peer_;
        // Only a page that is let in hears of CORS at all; any other origin's answer carries
        // nothing that would let its page read it.
        const std::string origin(req[http::field::origin]);
        cors_origin_ = shared_.config.cors.allows(origin) ? origin : std::string();
        preflight_ = !cors_origin_.empty() && req.method() == http::verb::options &&
                     req.find(http::field::access_control_request_method) != req.end();
        // A preflight is answered here and does not reach the Api.
        if (preflight_) return write(204, {}, 0, req.keep_alive(), req.version());
        // Runs on the io thread and holds it until the Api returns.
        const auto out = shared_.api.handle(r);
        write(out.status, out.body, out.retry_after, req.keep_alive(), req.version());
    }

    // A request that cannot be read to its end: the answer, then the connection closes after
    // the rest of what the client sends is read away (closing with unread data would reset
    // the connection and could lose the answer).
    void refuse(int status, const std::string& message) {
        // The message goes into the JSON unescaped, so it must hold no quotes or backslashes; the
        // callers pass fixed texts.
        std::string body = R"({"error":")" + std::string(reason_code(status)) + R"(","message":")" +
                           message + R"("})";
        drain_after_ = true;
        // These may still hold the values of an earlier request on the same connection.
        cors_origin_.clear();
        preflight_ = false;
        // The request's version may not have been read, so the answer is always HTTP/1.1.
        write(status, std::move(body), 0, false, 11);
    }

    void write(int status, std::string body, double retry_after, bool keep_alive,
               unsigned version) {
        // The response is a member because it must live until on_write, which also reads its
        // keep_alive.
        res_.emplace(static_cast<http::status>(status), version);
        res_->set(http::field::server, "mirvalo-services");
        res_->set(http::field::content_type, "application/json");
        res_->set(http::field::cache_control, "no-store");
        if (!cors_origin_.empty()) {
            res_->set(http::field::access_control_allow_origin, cors_origin_);
            res_->set(http::field::vary, "Origin");
            if (preflight_) {
                res_->set(http::field::access_control_allow_methods, cors_allowed_methods);
                res_->set(http::field::access_control_allow_headers, cors_allowed_headers);
                res_->set(http::field::access_control_max_age, cors_max_age_seconds);
                res_->erase(http::field::content_type);
            }
        }
        // The header takes whole seconds, so the wait is rounded up: 0.2 becomes 1 and 2.3 becomes
        // 3. Rounding down would send the client back too early.
        if (retry_after > 0)
            res_->set(http::field::retry_after,
                      std::to_string(static_cast<long long>(std::ceil(retry_after))));
        res_->body() = std::move(body);
        // During a stop the answer itself tells the client that the connection will close.
        res_->keep_alive(keep_alive && !shared_.stopping);
        // Sets Content-Length from the body, so it must come after the body is in place.
        res_->prepare_payload();
        lowest().expires_after(shared_.config.idle_timeout);
        http::async_write(stream_, *res_,
                          [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
                              self->on_write(ec);
                          });
    }

    void on_write(beast::error_code ec) {
        busy_ = false;
        // Read before the reset, which destroys the response.
        const bool keep = res_->keep_alive();
        res_.reset();
        if (ec) return close();
        if (drain_after_) return drain();
        // The flag is tested again because a stop may have begun after the answer was built with
        // keep-alive.
        if (!keep || shared_.stopping) return close();
        read_header();
    }

    void drain() {
        if constexpr (std::is_same_v<Stream, PlainStream>) {
            beast::error_code ignored;
            // Ends only the sending side: the client sees the end of the answer while its
            // remaining data can still be read. The deadline is set once, so the whole drain gets
            // two seconds, not each read. A TLS connection skips this and closes.
            lowest().socket().shutdown(tcp::socket::shutdown_send, ignored);
            lowest().expires_after(close_timeout);
            drain_some();
        } else {
            close();
        }
    }

    void drain_some() {
        lowest().async_read_some(asio::buffer(scratch_), [self = this->shared_from_this()](
                                                             beast::error_code ec, std::size_t n) {
            // The bytes are counted and thrown away. With full reads of 4096 bytes, 256 make
            // exactly the limit and the 257th ends the drain; the client's end of stream, an error
            // or the deadline ends it sooner.
            self->drained_ += n;
            if (ec || self->drained_ > max_drain_bytes) return self->close();
            self->drain_some();
        });
    }

    void close() {
        // Several paths can lead here, such as a stop and a failing read, and only the first may
        // act. Handlers that finish later see closed_ and do nothing more.
        if (closed_) return;
        closed_ = true;
        if constexpr (std::is_same_v<Stream, TlsStream>) {
            // The TLS goodbye needs the client's part too, so it gets a short deadline; the socket
            // is closed whatever comes of it.
            lowest().expires_after(close_timeout);
            stream_.async_shutdown([self = this->shared_from_this()](beast::error_code) {
                beast::error_code ignored;
                self->lowest().socket().close(ignored);
            });
        } else {
            beast::error_code ignored;
            lowest().socket().shutdown(tcp::socket::shutdown_both, ignored);
            lowest().socket().close(ignored);
        }
    }

    // Must outlive the connection, whose destructor still uses it.
    Shared& shared_;
    Stream stream_;
    std::string peer_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    std::optional<http::response<http::empty_body>> continue_;
    std::optional<http::response<http::string_body>> res_;
    std::array<char, 4096> scratch_{};
    std::size_t drained_ = 0;
    std::string cors_origin_; // the request's origin when it is let in, else empty
    bool preflight_ = false;  // the request asks only whether its page may send the real one
    // True from a request's header to the end of its answer; stop_if_idle spares the connection
    // meanwhile.
    bool busy_ = false;
    bool drain_after_ = false;
    bool closed_ = false;
};

// Without a configured database this uses an SQLite file in the data folder, which is created when
// missing: with HOME=/srv/app and no XDG_DATA_HOME, /srv/app/.local/share/mirvalo/services.db.
std::unique_ptr<Store> open_configured_store(const ServiceConfig& c) {
    if (!c.db.empty()) return open_store(c.db);
    const auto folder = default_data_folder();
    std::filesystem::create_directories(folder);
    return open_store("sqlite:" + (folder / "services.db").string());
}

} // namespace

std::filesystem::path default_data_folder() {
    // A variable that is set but empty counts as unset.
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x)
        return std::filesystem::path(x) / "mirvalo";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::filesystem::path(home) / ".local" / "share" / "mirvalo";
    return std::filesystem::current_path() / ".mirvalo";
}

// Members are built in the order they are declared, and the later ones refer to the earlier: the
// Api to the store and log, Shared to the config, Api and log. Moving one changes what exists when
// the next is built.
struct Service::Impl {
    explicit Impl(ServiceConfig c)
        : config(std::move(c)), log(config.log_level), store(open_configured_store(config)),
          api(*store, load_project(config.project), config.api, log), shared(config, api, log) {}

    void accept() {
        // Each socket gets a strand of its own, which is what keeps a connection's handlers from
        // overlapping.
        acceptor->async_accept(asio::make_strand(context), [this](beast::error_code ec,
                                                                  tcp::socket socket) {
            // Returning without a new accept ends the loop once stop has closed the acceptor.
            if (ec == asio::error::operation_aborted || !acceptor->is_open()) return;
            if (ec) {
                log.error("accept failed: {}", ec.message());
            } else if (shared.connections.fetch_add(1) >= config.max_connections) {
                shared.connections.fetch_sub(1);
                beast::error_code ignored;
                socket.close(ignored);
            } else {
                beast::error_code e2;
                const auto ep = socket.remote_endpoint(e2);
                // The client may have gone already; its address is then "?".
                std::string peer = e2 ? std::string("?") : ep.address().to_string();
                socket.set_option(tcp::no_delay(true), e2);
                std::shared_ptr<Connection> conn;
                if (tls)
                    conn = std::make_shared<HttpConnection<TlsStream>>(shared, std::move(socket),
                                                                       *tls, std::move(peer));
                else
                    conn = std::make_shared<HttpConnection<PlainStream>>(shared, std::move(socket),
                                                                         std::move(peer));
                conn->start();
            }
            accept();
        });
    }

    ServiceConfig config;
    Log log;
    std::unique_ptr<Store> store;
    Api api;
    Shared shared;
    // Declared after shared and so destroyed before it: handlers left in the context may own
    // connections, whose destructors need shared.
    asio::io_context context;
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> guard;
    std::optional<asio::ssl::context> tls;
    std::optional<tcp::acceptor> acceptor;
    std::vector<std::thread> threads;
    std::uint16_t port = 0;
    bool running = false;
};

Service::Service(ServiceConfig config) : impl_(std::make_unique<Impl>(std::move(config))) {
    impl_->api.prune_events();
}

Service::~Service() {
    stop();
}

// Returns the port in use; a second call while running changes nothing. A failure to bind throws
// before any thread exists, with running still false.
std::uint16_t Service::start() {
    auto& im = *impl_;
    const auto& cfg = im.config;
    if (im.running) return im.port;
    im.shared.stopping = false;
    // Either file alone turns TLS on.
    if (!cfg.cert_file.empty() || !cfg.key_file.empty())
        im.tls.emplace(hosting::tls_server_context(cfg.cert_file, cfg.key_file));
    const tcp::endpoint endpoint(asio::ip::make_address(cfg.address), cfg.port);
    im.acceptor.emplace(im.context);
    im.acceptor->open(endpoint.protocol());
    im.acceptor->set_option(asio::socket_base::reuse_address(true));
    im.acceptor->bind(endpoint);
    im.acceptor->listen(asio::socket_base::max_listen_connections);
    // Asked of the socket, as a configured port of 0 lets the system choose one.
    im.port = im.acceptor->local_endpoint().port();
    // After an earlier stop the context stays stopped, and run would return at once without this.
    im.context.restart();
    im.guard.emplace(asio::make_work_guard(im.context));
    im.accept();
    // With 0 configured, twice the hardware threads but at least four: 1 gives 4, 8 gives 16, and
    // an unknown count, reported as 0, gives 4.
    const unsigned n =
        cfg.threads ? cfg.threads : std::max(4u, 2 * std::thread::hardware_concurrency());
    for (unsigned i = 0; i < n; ++i)
        im.threads.emplace_back([&ctx = im.context] { ctx.run(); });
    im.running = true;
    im.log.info("listening on {}:{} with {} threads{}, store schema {}", cfg.address, im.port, n,
                im.tls ? ", TLS" : "", im.store->schema_version());
    return im.port;
}

// Blocks until the threads have ended, so it must not be called from one of them: that thread
// would have to join itself.
void Service::stop() {
    auto& im = *impl_;
    if (!im.running) return;
    im.running = false;
    // Set before the acceptor closes, so a connection accepted in between closes itself in
    // read_header.
    im.shared.stopping = true;
    std::promise<void> closed;
    asio::post(im.context, [&] {
        beast::error_code ignored;
        im.acceptor->close(ignored);
        closed.set_value();
    });
    // The posted handler uses `closed` by reference, so this frame must stay until it has run.
    closed.get_future().wait();
    // Strong references are gathered under the lock but used and released outside it: releasing
    // the last one runs the destructor, which takes the same mutex.
    std::vector<std::shared_ptr<Connection>> open;
    {
        std::lock_guard lock(im.shared.mutex);
        for (auto& [ptr, weak] : im.shared.open)
            if (auto c = weak.lock()) open.push_back(std::move(c));
    }
    for (auto& c : open)
        c->stop_if_idle();
    // References kept here would hold the count above zero and make the wait below last until its
    // deadline.
    open.clear();
    // Requests in flight finish and are answered; then their connections close too.
    const auto deadline = std::chrono::steady_clock::now() + im.config.stop_timeout;
    while (im.shared.connections.load() > 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    im.guard.reset();
    // Connections that outlast stop_timeout are given up: the threads return after the handler
    // they are in, and other work stays undone.
    im.context.stop();
    for (auto& t : im.threads)
        t.join();
    im.threads.clear();
    // Only after the join, since the accept handler uses the acceptor.
    im.acceptor.reset();
    im.log.info("stopped");
}

// 0 before the first start; after a stop it still gives the last port.
std::uint16_t Service::port() const {
    return impl_->port;
}
Store& Service::store() {
    return *impl_->store;
}
Log& Service::log() {
    return impl_->log;
}

} // namespace services
