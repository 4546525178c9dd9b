#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <sys/types.h>

namespace services_test {

// mirvalo-services in a process of its own; its port is read from the line it prints.
class Program {
public:
    explicit Program(std::vector<std::string> args);
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    std::uint16_t port() const { return port_; }

    // Sends the signal and returns the exit status (128 + signal when killed by it).
    int end(int signal);

private:
    std::uint16_t read_port();

    pid_t pid_ = -1;
    int out_ = -1;
    std::uint16_t port_ = 0;
};

} // namespace services_test
