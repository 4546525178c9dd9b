// The requests of a web page: the browser's fetch, started and answered on the page's one
// thread. The browser keeps its own connections and trusts its own certificates, so
// WorkerOptions::ca_file is not used here; the service must let the page's origin in (CORS).
#include "services/http.hpp"

#include <emscripten/fetch.h>

#include <cstring>
#include <list>

namespace services::http {

namespace {
// The service's answers are small JSON documents; a larger one is not the service.
constexpr std::uint64_t kMaxAnswerBytes = 1024 * 1024;
} // namespace

struct Worker::Impl {
    // What one request keeps alive until the browser answers: fetch reads the headers and the
    // body from here.
    struct Pending {
        Impl* impl = nullptr;
        std::uint64_t id = 0;
        std::string body;
        std::vector<std::string> header_texts;
        std::vector<const char*> headers; // name, value, ..., nullptr
        emscripten_fetch_t* fetch = nullptr;
    };

    Impl(Address a, WorkerOptions o) : address(std::move(a)), options(std::move(o)) {}

    ~Impl() {
        // Closing a fetch in flight calls its error handler at once: it finds nobody.
        for (auto& p : pending) {
            p.impl = nullptr;
            if (p.fetch) emscripten_fetch_close(p.fetch);
        }
    }

    std::string url(const std::string& target) const {
        return std::string(address.tls ? "https://" : "http://") + address.host + ":" +
               address.port + address.base + target;
    }

    static void on_done(emscripten_fetch_t* fetch) {
        auto* p = static_cast<Pending*>(fetch->userData);
        if (!p->impl) return;
        Response r;
        // Statuses below 100 are the browser's own: no answer came (refused, timed out, blocked
        // by CORS); it tells no more than that.
        if (fetch->status >= 100 && fetch->status < 600) {
            r.status = fetch->status;
            if (fetch->numBytes > kMaxAnswerBytes) {
                r.status = 0;
                r.error = "the answer is larger than the service sends";
            } else if (fetch->data && fetch->numBytes > 0) {
                r.body.assign(fetch->data, static_cast<std::size_t>(fetch->numBytes));
            }
        } else {
            r.error = "no answer from the service (unreachable, no answer in " +
                      std::to_string(p->impl->options.timeout.count()) +
                      " ms, or it does not let this page in)";
        }
        Impl& impl = *p->impl;
        impl.answers.emplace_back(p->id, std::move(r));
        // After a timeout the fetch is not done yet, and closing it calls this handler again.
        p->impl = nullptr;
        p->fetch = nullptr;
        emscripten_fetch_close(fetch);
        impl.pending.remove_if([p](const Pending& q) { return &q == p; });
    }

    Address address;
    WorkerOptions options;
    std::list<Pending> pending; // stable addresses: the browser holds pointers to them
    std::vector<std::pair<std::uint64_t, Response>> answers;
    std::uint64_t next_id = 1;
    std::size_t in_flight = 0;
};

Worker::Worker(Address address, WorkerOptions options)
    : impl_(std::make_unique<Impl>(std::move(address), std::move(options))) {}

Worker::~Worker() = default;

std::uint64_t Worker::send(Request request) {
    const std::uint64_t id = impl_->next_id++;
    ++impl_->in_flight;
    auto& p = impl_->pending.emplace_back();
    p.impl = impl_.get();
    p.id = id;
    p.header_texts = {"Accept", "application/json"};
    if (!request.token.empty()) {
        p.header_texts.emplace_back("Authorization");
        p.header_texts.push_back("Bearer " + request.token);
    }
    if (request.method != "GET") {
        p.header_texts.emplace_back("Content-Type");
        p.header_texts.emplace_back("application/json");
        p.body = std::move(request.body);
    }
    for (const auto& h : p.header_texts)
        p.headers.push_back(h.c_str());
    p.headers.push_back(nullptr);

    emscripten_fetch_attr_t attr;
    emscripten_fetch_attr_init(&attr);
    std::strncpy(attr.requestMethod, request.method.c_str(), sizeof attr.requestMethod - 1);
    attr.attributes = EMSCRIPTEN_FETCH_LOAD_TO_MEMORY;
    attr.timeoutMSecs = static_cast<unsigned long>(impl_->options.timeout.count());
    attr.requestHeaders = p.headers.data();
    if (!p.body.empty()) {
        attr.requestData = p.body.data();
        attr.requestDataSize = p.body.size();
    }
    attr.userData = &p;
    attr.onsuccess = Impl::on_done;
    attr.onerror = Impl::on_done;
    const auto url = impl_->url(request.target);
    auto* fetch = emscripten_fetch(&attr, url.c_str());
    // A fetch the browser refuses at once is answered inside the call, and `p` is gone then.
    for (auto& q : impl_->pending)
        if (q.id == id) q.fetch = fetch;
    return id;
}

std::vector<std::pair<std::uint64_t, Response>> Worker::take() {
    std::vector<std::pair<std::uint64_t, Response>> out;
    out.swap(impl_->answers);
    impl_->in_flight -= out.size();
    return out;
}

bool Worker::wait(std::chrono::milliseconds) {
    // A page cannot wait: the answers come only once this frame has returned to the browser.
    return !impl_->answers.empty();
}

std::size_t Worker::in_flight() const {
    return impl_->in_flight;
}

} // namespace services::http
