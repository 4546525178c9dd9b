/*
 * Moves work onto a lane's thread. run and deliver act at once when already there; otherwise
 * queue() stores the item and posts one drain(), which takes the whole batch. The direct path can
 * overtake items still waiting in pending_.
 */
#include "server/lane.hpp"

#include "server/room.hpp"
#include "server/session.hpp"

#include <boost/asio/post.hpp>

namespace server {

void Lane::run(std::function<void()> task) {
    if (here())
        task();
    else
        queue({nullptr, nullptr, std::move(task)});
}

void Lane::post(std::function<void()> task) {
    queue({nullptr, nullptr, std::move(task)});
}

void Lane::deliver(std::shared_ptr<Session> to, net::wire::SharedBytes frame) {
    if (here())
        to->send(std::move(frame));
    else
        queue({std::move(to), std::move(frame), {}});
}

void Lane::watch(std::weak_ptr<Room> room) {
    watched_.push_back(std::move(room));
}

void Lane::sweep(Clock::time_point now) {
    // Copied first: giving up a place may make its room watch again (or close it).
    auto rooms = std::move(watched_);
    watched_.clear();
    for (auto& weak : rooms)
        if (auto room = weak.lock(); room && room->sweep(now)) watched_.push_back(std::move(weak));
}

void Lane::queue(Item item) {
    bool wake = false;
    {
        std::lock_guard lock(mutex_);
        pending_.push_back(std::move(item));
        wake = !scheduled_;
        scheduled_ = true;
    }
    // Posted only by the caller that found no drain scheduled; later items ride along with it.
    if (wake) boost::asio::post(context_, [this] { drain(); });
}

void Lane::drain() {
    {
        std::lock_guard lock(mutex_);
        running_.swap(pending_);
        // Reset under the same lock as the swap, so an item queued while the batch runs posts a
        // new drain instead of being stranded.
        scheduled_ = false;
    }
    for (auto& item : running_) {
        if (item.to)
            item.to->send(std::move(item.frame));
        else
            item.task();
    }
    running_.clear();
}

void Lane::clear() {
    std::lock_guard lock(mutex_);
    pending_.clear();
    running_.clear();
    sessions_.clear();
    watched_.clear();
}

void Lane::shut_down() {
    context_.shutdown();
}

} // namespace server
