/*
 * Runs HTTP exchanges on one network thread and hands their answers back through a list guarded by
 * a mutex. Worker::send() numbers a request and posts it to the io_context; there an Exchange goes
 * through resolve, connect, the TLS handshake if wanted, write and read, each completion handler
 * starting the next step. However an exchange ends, done() reports one Response, and
 * Impl::finish() files it under the request's id until the owner's thread collects it with take().
 */
#include "services/http.hpp"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <type_traits>

namespace services::http {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = beast::http;
using tcp = asio::ip::tcp;

namespace {
// The service's answers are small JSON documents; a larger one is not the service.
constexpr std::uint64_t kMaxAnswerBytes = 1024 * 1024;
} // namespace

struct Worker::Impl {
    Impl(Address a, WorkerOptions o) : address(std::move(a)), options(std::move(o)) {
        if (address.tls) {
            tls.emplace(asio::ssl::context::tls_client);
            boost::system::error_code ec;
            if (options.ca_file.empty())
                tls->set_default_verify_paths(ec);
            else
                tls->load_verify_file(options.ca_file, ec);
            // With verify_peer, a server whose certificate does not lead to a loaded authority
            // fails the handshake. A CA file that could not be read therefore shows up as failed
            // requests, not as an error here.
            tls->set_verify_mode(asio::ssl::verify_peer);
        }
        // Started in the constructor's body, when every member exists, since the thread uses them
        // at once. The work guard keeps run() from returning while no request is open.
        thread = std::thread([this] { context.run(); });
    }
    ~Impl() {
        guard.reset();
        // stop() makes run() return without waiting for open exchanges, whose answers are then
        // never filed. The join must come before any member is destroyed.
        context.stop();
        thread.join();
    }

    void finish(std::uint64_t id, Response r) {
        {
            std::lock_guard lock(mutex);
            answers.emplace_back(id, std::move(r));
        }
        // Notified after the lock is released, so that a woken wait() does not run straight into a
        // held mutex.
        ready.notify_all();
    }

    Address address;
    WorkerOptions options;
    // Before the context: exchanges the context still holds when it goes use it.
    std::optional<asio::ssl::context> tls;
    // One thread alone runs the context, so the handlers of all exchanges run one after another
    // and an Exchange needs no lock for its own fields.
    asio::io_context context{1};
    asio::executor_work_guard<asio::io_context::executor_type> guard =
        asio::make_work_guard(context);
    std::mutex mutex;
    std::condition_variable ready;
    std::vector<std::pair<std::uint64_t, Response>> answers;
    // The owner's thread alone.
    std::uint64_t next_id = 1;
    std::size_t in_flight = 0;
    std::thread thread;
};

namespace {

using PlainStream = beast::tcp_stream;
using TlsStream = beast::ssl_stream<beast::tcp_stream>;

// One request on a connection of its own: resolve, connect, (TLS), write, read, close. A deadline
// over the whole of it closes the socket, which ends whatever step is waiting.
template <class Stream> class Exchange : public std::enable_shared_from_this<Exchange<Stream>> {
public:
    using Finish = std::function<void(Response)>;

    Exchange(asio::any_io_executor ex, asio::ssl::context* tls, const Address& address,
             Request request, std::chrono::milliseconds timeout, Finish finish)
        : resolver_(ex), stream_(make_stream(ex, tls)), deadline_(ex), address_(address),
          timeout_(timeout), finish_(std::move(finish)) {
        request_.method_string(request.method);
        // A base of "/api" and a target of "/v1/me" ask for "/api/v1/me"; an empty base leaves the
        // target as it is.
        request_.target(address.base + request.target);
        request_.version(11);
        request_.set(bhttp::field::host, address.host + ":" + address.port);
        request_.set(bhttp::field::user_agent, "Mirvalo");
        request_.set(bhttp::field::accept, "application/json");
        if (!request.token.empty())
            request_.set(bhttp::field::authorization, "Bearer " + request.token);
        if (request.method != "GET") {
            request_.set(bhttp::field::content_type, "application/json");
            request_.body() = std::move(request.body);
        }
        request_.keep_alive(false);
        // Derives Content-Length from the body, so it has to come after the body is set.
        request_.prepare_payload();
        parser_.body_limit(kMaxAnswerBytes);
    }

    // Each handler holds a shared_ptr to the exchange, which keeps it alive until its last step is
    // over. The object must therefore already be owned by a shared_ptr, and so this cannot be done
    // in the constructor.
    void start() {
        deadline_.expires_after(timeout_);
        deadline_.async_wait([self = this->shared_from_this()](beast::error_code ec) {
            // When done() cancels the timer, the handler still runs, but with an error set, and
            // must not give up an exchange that has ended.
            if (!ec) self->give_up();
        });
        resolver_.async_resolve(
            address_.host, address_.port,
            [self = this->shared_from_this()](beast::error_code ec, tcp::resolver::results_type r) {
                if (ec) return self->fail("cannot resolve the service", ec);
                self->connect(r);
            });
    }

private:
    static Stream make_stream(asio::any_io_executor ex, asio::ssl::context* tls) {
        if constexpr (std::is_same_v<Stream, TlsStream>)
            return Stream(ex, *tls);
        else
            return Stream(ex);
    }

    void connect(const tcp::resolver::results_type& results) {
        // Tries the resolved endpoints in turn until one accepts, and fails only when none does.
        beast::get_lowest_layer(stream_).async_connect(
            results, [self = this->shared_from_this()](beast::error_code ec, const tcp::endpoint&) {
                if (ec) return self->fail("cannot connect to the service", ec);
                self->secure();
            });
    }

    void secure() {
        if constexpr (std::is_same_v<Stream, TlsStream>) {
            // A name is told to the server (SNI); an address literal is not a name.
            beast::error_code not_ip;
            asio::ip::make_address(address_.host, not_ip);
            if (not_ip) SSL_set_tlsext_host_name(stream_.native_handle(), address_.host.c_str());
            // Checking the chain alone would accept a valid certificate issued for some other
            // host; this ties it to the host that was asked for.
            stream_.set_verify_callback(asio::ssl::host_name_verification(address_.host));
            stream_.async_handshake(asio::ssl::stream_base::client,
                                    [self = this->shared_from_this()](beast::error_code ec) {
                                        if (ec) return self->fail("TLS handshake failed", ec);
                                        self->write();
                                    });
        } else {
            write();
        }
    }

    void write() {
        bhttp::async_write(stream_, request_,
                           [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
                               if (ec) return self->fail("the request could not be sent", ec);
                               self->read();
                           });
    }

    void read() {
        bhttp::async_read(stream_, buffer_, parser_,
                          [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
                              if (ec) return self->fail("no answer from the service", ec);
                              auto& answer = self->parser_.get();
                              Response r;
                              r.status = static_cast<int>(answer.result_int());
                              r.body = std::move(answer.body());
                              self->done(std::move(r));
                          });
    }

    // Does not report by itself: cancelling and closing make the waiting step end with an error,
    // and that step's handler calls fail(). The flag is set first so that fail() names the timeout
    // instead of the cancelled operation.
    void give_up() {
        timed_out_ = true;
        beast::error_code ignored;
        resolver_.cancel();
        beast::get_lowest_layer(stream_).socket().close(ignored);
    }

    void fail(const char* what, beast::error_code ec) {
        Response r;
        r.error = timed_out_ ? fmt_timeout() : std::string(what) + ": " + ec.message();
        done(std::move(r));
    }

    std::string fmt_timeout() const {
        return "no answer from the service within " + std::to_string(timeout_.count()) + " ms";
    }

    void done(Response r) {
        // Keeps finish_ to one call, so an id never gets two answers.
        if (finished_) return;
        finished_ = true;
        deadline_.cancel();
        beast::error_code ignored;
        beast::get_lowest_layer(stream_).socket().shutdown(tcp::socket::shutdown_both, ignored);
        beast::get_lowest_layer(stream_).socket().close(ignored);
        finish_(std::move(r));
    }

    tcp::resolver resolver_;
    Stream stream_;
    asio::steady_timer deadline_;
    Address address_;
    std::chrono::milliseconds timeout_;
    Finish finish_;
    bhttp::request<bhttp::string_body> request_;
    beast::flat_buffer buffer_;
    bhttp::response_parser<bhttp::string_body> parser_;
    bool timed_out_ = false;
    bool finished_ = false;
};

} // namespace

Worker::Worker(Address address, WorkerOptions options)
    : impl_(std::make_unique<Impl>(std::move(address), std::move(options))) {}

// Defaulted here and not in the header, because unique_ptr can delete Impl only where it is a
// complete type.
Worker::~Worker() = default;

std::uint64_t Worker::send(Request request) {
    const std::uint64_t id = impl_->next_id++;
    ++impl_->in_flight;
    // The exchange is created on the network thread, so its sockets and timer are used there
    // alone. The raw pointer stays valid because Impl's destructor joins that thread before its
    // members go.
    asio::post(impl_->context, [impl = impl_.get(), id, request = std::move(request)]() mutable {
        auto finish = [impl, id](Response r) { impl->finish(id, std::move(r)); };
        auto ex = impl->context.get_executor();
        if (impl->address.tls)
            std::make_shared<Exchange<TlsStream>>(ex, &*impl->tls, impl->address,
                                                  std::move(request), impl->options.timeout,
                                                  std::move(finish))
                ->start();
        else
            std::make_shared<Exchange<PlainStream>>(ex, nullptr, impl->address, std::move(request),
                                                    impl->options.timeout, std::move(finish))
                ->start();
    });
    return id;
}

std::vector<std::pair<std::uint64_t, Response>> Worker::take() {
    std::vector<std::pair<std::uint64_t, Response>> out;
    {
        std::lock_guard lock(impl_->mutex);
        // The swap holds the lock only for a moment and leaves an empty list behind. With 5
        // requests sent and 2 answers taken, in_flight falls to 3.
        out.swap(impl_->answers);
    }
    impl_->in_flight -= out.size();
    return out;
}

bool Worker::wait(std::chrono::milliseconds timeout) {
    std::unique_lock lock(impl_->mutex);
    // The condition also covers an answer filed before the wait began and wakeups without cause.
    // The answer stays in the list for take().
    return impl_->ready.wait_for(lock, timeout, [this] { return !impl_->answers.empty(); });
}

std::size_t Worker::in_flight() const {
    return impl_->in_flight;
}

} // namespace services::http
