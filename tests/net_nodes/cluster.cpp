/*
 * Runs real server processes and a Redis for tests and drives clients against them from the test's
 * own thread. A Process forks a program with its output in a log and reaps it exactly once; the
 * Cluster picks ports, starts Redis before the nodes that are given its address, and takes
 * everything down in reverse. Peers receive their callbacks while the cluster pumps them, so a
 * test waits through until() or settle(), not by sleeping. A negative pid marks a process that is
 * already reaped, which lets a test kill a node and still have the teardown pass.
 */
#include "cluster.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

namespace nodetest {

// The argument pointers refer to the strings in argv, which live until the constructor ends; the
// list must end in a null pointer for execv.
Process::Process(std::vector<std::string> argv, const std::string& log) {
    // Everything the child needs is made before the fork: after it, only system calls.
    std::vector<char*> args;
    for (auto& a : argv)
        args.push_back(a.data());
    args.push_back(nullptr);
    // Taken before the fork, so that the child can tell whether its parent is still the same one.
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        // Linux sends this signal when the thread that forked ends, so a Process must be started
        // from a thread that lives as long as it is needed.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the parent died before the call above took effect, no signal would ever come, so the
        // child ends itself.
        if (getppid() != parent) _exit(127);
        // Appending keeps the earlier output when a node is started again on the same log.
        const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (fd >= 0) {
            dup2(fd, 1);
            dup2(fd, 2);
            close(fd);
        }
        execv(args[0], args.data());
        // Reached only when execv failed. _exit skips the exit handlers and buffered output
        // inherited from the test program, which would otherwise run twice.
        _exit(127);
    }
}

Process::~Process() {
    stop();
}

// Waits after the signal, so no zombie remains and the port is free to be used again. Clearing the
// pid keeps a later stop() from signalling a number the system may have given to another process.
void Process::kill_hard() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

// Polls every 10 ms and sends no signal: after a timeout the process still runs and is left to
// stop() or the destructor.
int Process::wait(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (pid_ > 0 && std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
}

int Process::stop() {
    if (pid_ <= 0) return 0;
    kill(pid_, SIGTERM);
    // A process that does not stop within ten seconds is a fault of its own, ended hard.
    for (int i = 0; i < 1000; ++i) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            // The raw status, not the exit code: exit code 1 comes back as 256. Only a normal exit
            // with code 0 gives 0.
            return status;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill_hard();
    // Not zero, so the cluster's teardown reports a node that had to be killed.
    return SIGKILL;
}

// Binds to port 0, for which the system picks a free port, and reads the choice back. A failure
// ends the loop early, and the shorter list leads to the throw after all sockets are closed.
std::vector<std::uint16_t> free_ports(std::size_t count) {
    // All bound at once before any is let go, so that no two of them are the same port.
    std::vector<int> sockets;
    std::vector<std::uint16_t> ports;
    for (std::size_t i = 0; i < count; ++i) {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockets.push_back(fd);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = 0;
        socklen_t len = sizeof a;
        if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            break;
        ports.push_back(ntohs(a.sin_port));
    }
    for (const int fd : sockets)
        if (fd >= 0) close(fd);
    if (ports.size() != count) throw std::runtime_error("no free port");
    return ports;
}

std::uint16_t free_port() {
    return free_ports(1).front();
}

// Each try uses a new socket, because one whose connect failed cannot be relied on for another.
// The successful connection is closed at once, so the server sees a visitor that says nothing.
bool accepting(std::uint16_t port, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(port);
        const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        close(fd);
        if (ok) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

bool Peer::saw(const std::string& event) const {
    return std::find(events.begin(), events.end(), event) != events.end();
}

Cluster::Cluster(int nodes, std::chrono::milliseconds ttl) : ttl_(ttl) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "mirvalo-nodes-XXXXXX").string();
    // mkdtemp replaces the X's in the string itself, so the pattern holds the real folder name
    // afterwards.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("no temporary folder");
    dir_ = pattern;
    // One port more than nodes: for two nodes three are taken, the last goes to Redis, and
    // ports_[i] is then node i's.
    ports_ = free_ports(static_cast<std::size_t>(nodes) + 1);
    redis_port_ = ports_.back();
    ports_.pop_back();
    start_redis();
    for (int i = 0; i < nodes; ++i) {
        // The empty slot comes first because start_node() assigns to an existing one, as it also
        // does on a restart.
        nodes_.push_back(nullptr);
        start_node(i);
    }
}

Cluster::~Cluster() {
    // Clients go first, then the nodes, and Redis last, so that nodes shutting down can still
    // reach it unless the test killed it.
    peers_.clear();
    // A node ends cleanly on SIGTERM; anything else (a sanitizer's report) fails the test.
    for (std::size_t i = 0; i < nodes_.size(); ++i) {
        // A node killed by the test was reaped then, so stop() gives 0 and it does not count as a
        // failure.
        const int status = nodes_[i]->stop();
        if (status == 0) continue;
        std::ifstream log(dir_ + "/node-" + std::to_string(i) + ".log");
        const std::string text((std::istreambuf_iterator<char>(log)),
                               std::istreambuf_iterator<char>());
        ADD_FAILURE() << "node " << i << " ended with status " << status << ":\n"
                      << text.substr(text.size() > 4000 ? text.size() - 4000 : 0);
    }
    nodes_.clear();
    redis_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
}

// Also used to bring Redis back on the same port. kill_redis() must come before that: the new
// process is created before the assignment destroys the old one, and both would want the port.
void Cluster::start_redis() {
    redis_ = std::make_unique<Process>(
        std::vector<std::string>{REDIS_SERVER_BIN, "--port", std::to_string(redis_port_), "--bind",
                                 "127.0.0.1", "--save", "", "--appendonly", "no", "--dir", dir_},
        dir_ + "/redis.log");
    if (!accepting(redis_port_)) throw std::runtime_error("redis-server did not start");
}

void Cluster::kill_redis() {
    redis_->kill_hard();
}

std::string Cluster::url(int node) const {
    return "ws://127.0.0.1:" + std::to_string(ports_.at(static_cast<std::size_t>(node)));
}

// The id is passed apart from the port, so that run_node() can start a second node under an id
// already in use. The address a node advertises is the one it listens on.
std::vector<std::string> Cluster::node_args(const std::string& id, std::uint16_t port) const {
    const auto address = "ws://127.0.0.1:" + std::to_string(port);
    return {MIRVALO_SERVER_BIN,
            "--listen",
            "127.0.0.1:" + std::to_string(port),
            "--threads",
            "2",
            "--log-level",
            "warn",
            "--join-rate",
            "0",
            "--rejoin-grace",
            "1",
            "--directory",
            "redis://127.0.0.1:" + std::to_string(redis_port_),
            "--node-id",
            id,
            "--advertise",
            address,
            "--directory-ttl-ms",
            std::to_string(ttl_.count()),
            "--directory-timeout-ms",
            "200"};
}

// A restart keeps port, id and log file. The old process must be dead by then, since the new one
// starts before the slot lets go of it.
void Cluster::start_node(int node) {
    const auto i = static_cast<std::size_t>(node);
    nodes_[i] = std::make_unique<Process>(node_args("node-" + std::to_string(node), ports_[i]),
                                          dir_ + "/node-" + std::to_string(node) + ".log");
    if (!accepting(ports_[i])) throw std::runtime_error("mirvalo-server did not start");
}

// The log is read only after the wait, when the output is complete. If the node still runs after
// 20 seconds the code is -1, and p's destructor stops it on the way out.
std::pair<int, std::string> Cluster::run_node(const std::string& id) {
    const auto log = dir_ + "/extra-" + id + ".log";
    Process p(node_args(id, free_port()), log);
    const int status = p.wait(std::chrono::seconds(20));
    std::ifstream in(log);
    return {status,
            std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>())};
}

// The slot stays filled with the ended process, so the numbering holds and restart_node() can
// replace it.
void Cluster::kill_node(int node) {
    nodes_.at(static_cast<std::size_t>(node))->kill_hard();
}

Peer& Cluster::peer(int node, const std::string& nickname, const std::string& version) {
    peers_.push_back(std::make_unique<Peer>());
    auto& p = *peers_.back();
    net::Settings s;
    s.server_url = url(node);
    s.connect_timeout = std::chrono::seconds(2);
    // Short delays, at most 200 ms between tries, let a test of a lost node see the reconnection
    // quickly.
    s.retry_delay = std::chrono::milliseconds(100);
    s.max_retry_delay = std::chrono::milliseconds(200);
    p.client.set_nickname(nickname);
    if (!p.client.connect(s, version)) throw std::runtime_error("connect refused");
    // connect() only begins the attempt. The wait pumps the earlier peers too, so their callbacks
    // may run while this one connects.
    if (!until([&] { return p.client.connected(); }))
        throw std::runtime_error("no connection to " + url(node));
    return p;
}

std::vector<net::Client*> Cluster::clients() const {
    std::vector<net::Client*> all;
    for (const auto& p : peers_)
        all.push_back(&p->client);
    return all;
}

bool Cluster::settle(std::chrono::milliseconds limit) {
    return net::settle(clients(), limit);
}

// The condition is tested after pumping and before the deadline, so it gets at least one chance
// even with a limit of zero.
bool Cluster::until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        for (const auto& p : peers_)
            p->client.pump();
        if (done()) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        // Only the first peer is waited on, for 5 ms at most, so traffic for the others is handled
        // on the next round with little delay. Without peers there is nothing to wait on, hence
        // the plain sleep.
        if (!peers_.empty())
            peers_.front()->client.wait(std::chrono::milliseconds(5));
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

} // namespace nodetest
