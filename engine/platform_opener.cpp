// How the desktop opens an address: the system's opener program, started through a shell.
#include "engine/platform.hpp"

#include <cerrno>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace engine {

bool Platform::start_opener(const std::string& url) {
    // A shell starts the opener in the background and ends at once: it is waited for here, and
    // the opener, orphaned, is the system's to reap. The opener's name and the address reach
    // the shell only as its parameters, never as code.
    static constexpr const char* kStart =
        "command -v \"$0\" >/dev/null 2>&1 || exit 127; \"$0\" \"$1\" &";
    const char* argv[] = {"sh", "-c", kStart, options_.url_opener.c_str(), url.c_str(), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
        return false;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace engine
