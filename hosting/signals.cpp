/*
 * Turns SIGINT and SIGTERM into a blocking wait.
 */
#include "hosting/signals.hpp"

#include <csignal>

namespace hosting {

StopSignals::StopSignals() : signals_(context_, SIGINT, SIGTERM) {
    std::signal(SIGPIPE, SIG_IGN);
}

int StopSignals::wait() {
    int taken = 0;
    signals_.async_wait([&taken](const boost::system::error_code&, int number) { taken = number; });
    // Without this, a second wait would find the context stopped and return 0.
    context_.restart();
    context_.run();
    return taken;
}

} // namespace hosting
