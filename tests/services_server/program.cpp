/*
 * Starts the service's executable as a child process whose standard output goes into a pipe, and
 * waits in the constructor until a line with the port has arrived. end() sends a signal and
 * collects the exit status; the destructor kills and collects a child that was not ended that way.
 */
#include "program.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

extern char** environ;

namespace services_test {

Program::Program(std::vector<std::string> args) {
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    // The argv pointers below point into these strings, so the list must not change after this.
    args.insert(args.begin(), MIRVALO_SERVICES_PROGRAM);
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // With the parent's copy closed, read() reports the end of the pipe when the child exits.
    close(out[1]);
    if (rc != 0) {
        close(out[0]);
        throw std::runtime_error("cannot start the service");
    }
    out_ = out[0];
    port_ = read_port();
}
Program::~Program() {
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) close(out_);
}
int Program::end(int signal) {
    kill(pid_, signal);
    int status = 0;
    waitpid(pid_, &status, 0);
    // Keeps the destructor from signalling a process number that the system may have given away
    // again.
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::uint16_t Program::read_port() {
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (line.find('\n') == std::string::npos) {
        pollfd p{out_, POLLIN, 0};
        if (std::chrono::steady_clock::now() > deadline || poll(&p, 1, 1000) < 0)
            throw std::runtime_error("the service did not start");
        // A hang-up is let through too, so that read() notices a child that ended.
        if (!(p.revents & (POLLIN | POLLHUP))) continue;
        char buf[256];
        const auto n = read(out_, buf, sizeof buf);
        if (n <= 0) throw std::runtime_error("the service ended at start");
        line.append(buf, static_cast<std::size_t>(n));
    }
    const auto colon = line.rfind(':');
    return static_cast<std::uint16_t>(std::stoi(line.substr(colon + 1)));
}

} // namespace services_test
