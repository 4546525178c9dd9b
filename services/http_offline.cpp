// The service's HTTP worker in a build without a network link: every request is answered at
// once as unreachable, so reports wait in their queue and the game plays on offline.
#include "services/http.hpp"

namespace services::http {

struct Worker::Impl {
    std::uint64_t next_id = 0;
    std::vector<std::pair<std::uint64_t, Response>> answers;
};

Worker::Worker(Address, WorkerOptions) : impl_(std::make_unique<Impl>()) {}

Worker::~Worker() = default;

std::uint64_t Worker::send(Request) {
    const std::uint64_t id = ++impl_->next_id;
    impl_->answers.emplace_back(id, Response{0, {}, "this build of the game has no network link"});
    return id;
}

std::vector<std::pair<std::uint64_t, Response>> Worker::take() {
    return std::exchange(impl_->answers, {});
}

bool Worker::wait(std::chrono::milliseconds) {
    return !impl_->answers.empty();
}

std::size_t Worker::in_flight() const {
    return impl_->answers.size();
}

} // namespace services::http
