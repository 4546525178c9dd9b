#pragma once

#include <boost/asio/io_context.hpp>

#include <chrono>

namespace net {

// Runs the context as io_context::run() does, but once it runs out of ready work it keeps
// polling for `spin` before it sleeps in the kernel. A thread that sleeps has to be woken by
// whoever sends to one of its sockets: on loopback, and even more in a virtual machine, the
// sender pays for that wake-up inside its own send, and the sleeper wakes late. Spinning trades
// a little CPU while the thread is idle for shorter, steadier delays under load. A spin of zero
// is plain run().
inline void run_polling(boost::asio::io_context& io, std::chrono::microseconds spin) {
    if (spin <= std::chrono::microseconds::zero()) {
        io.run();
        return;
    }
    using Clock = std::chrono::steady_clock;
    auto last_work = Clock::now();
    while (!io.stopped()) {
        if (io.poll() > 0) {
            last_work = Clock::now();
        } else if (!io.stopped() && Clock::now() - last_work >= spin) {
            io.run_one(); // sleeps until something is ready
            last_work = Clock::now();
        }
    }
}

} // namespace net
