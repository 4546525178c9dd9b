#pragma once

#include "net/wire.hpp"
#include "server/clock.hpp"

#include <boost/asio/io_context.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace server {

class Room;
class Session;

// The sessions living on one worker thread, so that a shutdown and the heartbeat reach them all.
using SessionList = std::unordered_map<std::uint64_t, std::weak_ptr<Session>>;

// One worker thread's io_context, the sessions living on it, and its inbox from the other threads.
// Work handed over from another thread is queued and the thread is woken once for everything that
// piled up meanwhile, not once per message: under load a room's deliveries to its players on other
// threads travel in batches. Work is run in the order it was handed over.
class Lane {
public:
    Lane() = default;
    Lane(const Lane&) = delete;
    Lane& operator=(const Lane&) = delete;

    boost::asio::io_context& context() { return context_; }
    bool here() { return context_.get_executor().running_in_this_thread(); }
    SessionList& sessions() { return sessions_; } // on this lane's thread only

    // Runs the task at once when called on this lane's thread, else queues it.
    void run(std::function<void()> task);
    // Always queued, also from this lane's own thread.
    void post(std::function<void()> task);
    // Hands a frame to a session of this lane: at once when here, else queued.
    void deliver(std::shared_ptr<Session> to, net::wire::SharedBytes frame);

    // A room of this lane that keeps places for players who dropped; on this lane's thread.
    void watch(std::weak_ptr<Room> room);
    // Gives up the places whose grace is over at `now`, in the rooms watched.
    void sweep(Clock::time_point now);
    // Some room of this lane keeps a place (a sweep has something to look at).
    bool watching() const { return !watched_.empty(); }

    // Drops what is still queued; only once every worker thread has stopped.
    void clear();
    // Destroys every handler still pending in the context; only once every worker thread has
    // stopped, and on every lane before any lane is destroyed: a session that moved here keeps
    // its stream's timers in the context it was accepted on.
    void shut_down();

private:
    struct Item {
        std::shared_ptr<Session> to; // a delivery when set, else a task
        net::wire::SharedBytes frame;
        std::function<void()> task;
    };
    void queue(Item item);
    void drain();

    // io_context with its two-step end in reach: all services shut down, then destroyed.
    struct Context : boost::asio::io_context {
        using execution_context::shutdown;
        using io_context::io_context;
    };

    Context context_{1};
    SessionList sessions_;
    std::vector<std::weak_ptr<Room>> watched_;
    std::mutex mutex_;
    std::vector<Item> pending_;
    std::vector<Item> running_;
    bool scheduled_ = false;
};

} // namespace server
