#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>

namespace hosting {

// A server's way to its clean stop: from the moment this is made, SIGINT and SIGTERM are taken
// here, by the thread that waits, and never end the program by themselves; SIGPIPE is ignored,
// so that a write to a connection the peer closed fails with an error instead. Made before the
// server's threads start, so that they never see these signals.
class StopSignals {
public:
    StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // Blocks until SIGINT or SIGTERM has come (also one that came before the call); returns
    // which.
    int wait();

private:
    boost::asio::io_context context_;
    boost::asio::signal_set signals_;
};

} // namespace hosting
