// mirvalo-load: rooms of four simulated players against a running mirvalo-server.
#include "hosting/limits.hpp"
#include "net/link.hpp"
#include "tools/load/load.hpp"

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <dirent.h>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

namespace {

// The process that listens on `port` of the loopback, found through /proc; 0 when none is.
int find_listener(int port) {
    std::string inode;
    // The listening socket's inode comes from the kernel's TCP tables, and the process is then the
    // one with a descriptor open on that inode. The IPv6 table is read only when the IPv4 one has
    // no match.
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::ifstream in(table);
        std::string line;
        // Drops the row of column titles.
        std::getline(in, line);
        while (std::getline(in, line)) {
            std::istringstream f(line);
            std::string slot, local, remote, state, queues, timer, retr, uid, timeout, ino;
            f >> slot >> local >> remote >> state >> queues >> timer >> retr >> uid >> timeout >>
                ino;
            const auto colon = local.rfind(':');
            // State 0A is a listening socket, and ports are in hexadecimal: 27031 stands as 6997.
            // The address before the colon is not compared, so a listener on another local address
            // matches too.
            if (state == "0A" && colon != std::string::npos &&
                std::stoi(local.substr(colon + 1), nullptr, 16) == port) {
                inode = ino;
                break;
            }
        }
        if (!inode.empty()) break;
    }
    if (inode.empty()) return 0;
    // The form in which a descriptor's link under /proc/PID/fd names a socket.
    const std::string want = "socket:[" + inode + "]";
    DIR* proc = opendir("/proc");
    if (!proc) return 0;
    int found = 0;
    while (auto* e = readdir(proc)) {
        // Names that are not numbers, such as "self" or ".", give 0 and are skipped.
        const int pid = std::atoi(e->d_name);
        if (pid <= 0) continue;
        const std::string fd_dir = "/proc/" + std::to_string(pid) + "/fd";
        DIR* fds = opendir(fd_dir.c_str());
        // A process whose descriptors may not be listed is passed over, so a server run by another
        // user can go unfound; --server-pid then names it.
        if (!fds) continue;
        while (auto* fd = readdir(fds)) {
            char target[256];
            // readlink adds no terminating zero, so the string is built from the returned length.
            const auto n = readlink((fd_dir + "/" + fd->d_name).c_str(), target, sizeof target - 1);
            if (n > 0 && std::string(target, static_cast<std::size_t>(n)) == want) found = pid;
        }
        closedir(fds);
        if (found) break;
    }
    closedir(proc);
    return found;
}

// A field of /proc/PID/status in kB (VmHWM, VmRSS); -1 when unknown.
long status_kb(int pid, const std::string& field) {
    // find_listener's 0 ends here, so a run without a known server process still works and reports
    // -1 for its memory.
    if (pid <= 0) return -1;
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    // The colon makes the whole field name match, not just a prefix. atol skips the blanks after
    // it and stops at the unit. A file that cannot be opened gives no lines, hence -1.
    while (std::getline(in, line))
        if (line.starts_with(field + ":")) return std::atol(line.c_str() + field.size() + 1);
    return -1;
}

// Walks the histogram to the bucket that holds the message of rank q * (total - 1), rounded down.
// With 3 messages in bucket 0 and 1 in bucket 10, q = 0.5 gives rank 1, which bucket 0 covers, so
// the result is its upper edge, 0.01 ms; q = 1 gives rank 3 and 0.02 ms. The result is thus exact
// only to the bucket width, and 0 when nothing was delivered.
double percentile_ms(const load::Result& r, double q) {
    std::int64_t total = 0;
    for (const auto& [k, v] : r.latency_us)
        total += v;
    if (total == 0) return 0;
    const auto rank = static_cast<std::int64_t>(q * static_cast<double>(total - 1));
    std::int64_t seen = 0;
    for (const auto& [k, v] : r.latency_us) {
        seen += v;
        if (seen > rank) return static_cast<double>(k + 10) / 1000.0; // upper edge of the bucket
    }
    return static_cast<double>(r.max_latency_us) / 1000.0;
}

// One write may take only part of the text, so it goes on from where the last one stopped. False
// means that the reader may have got a part.
bool write_all(int fd, const std::string& s) {
    std::size_t done = 0;
    while (done < s.size()) {
        const auto n = write(fd, s.data() + done, s.size() - done);
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Returns at end of file, which a pipe reaches only once every copy of its write end is closed, in
// all processes. A read error ends it too, with what came so far.
std::string read_all(int fd) {
    std::string s;
    char buf[65536];
    for (;;) {
        const auto n = read(fd, buf, sizeof buf);
        if (n <= 0) break;
        s.append(buf, static_cast<std::size_t>(n));
    }
    return s;
}

// The server's resident memory once a second from the start of sending, in a thread of the
// parent process that does nothing else meanwhile.
class MemorySampler {
public:
    explicit MemorySampler(int pid) : pid_(pid) {}
    // A thread still joinable when destroyed would terminate the program, for example when the run
    // throws after start().
    ~MemorySampler() { stop(); }
    void start() {
        // Set before the thread exists, which reads it without a lock.
        started_ = std::chrono::steady_clock::now();
        thread_ = std::thread([this] {
            while (!stopping_.load()) {
                const auto at =
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - started_)
                        .count();
                samples_.push_back({at, status_kb(pid_, "VmRSS")});
                // The second is slept in 100 slices of 10 ms so that stop() waits for about one
                // slice, not for a whole second.
                for (int i = 0; i < 100 && !stopping_.load(); ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        });
    }
    // May be called again, or without start(): main calls it before reading the samples, and the
    // destructor once more.
    void stop() {
        stopping_ = true;
        if (thread_.joinable()) thread_.join();
    }
    // The last sample taken at or before `seconds` after the start; -1 when none.
    long at(double seconds) const {
        // Half a second of slack, because each round takes slightly more than a second: the sample
        // meant for second 60 may carry 60.2 and still counts for at(60).
        long kb = -1;
        for (const auto& [t, v] : samples_)
            if (t <= seconds + 0.5) kb = v;
        return kb;
    }
    // One sample a minute from the start, up to `seconds`.
    std::vector<long> per_minute(double seconds) const {
        // For 150 seconds this gives three values, at 0, 60 and 120.
        std::vector<long> out;
        for (double t = 0; t <= seconds + 0.5; t += 60)
            out.push_back(at(t));
        return out;
    }
    // Leaves out samples from after the sending, while the closing round runs. Unknown readings
    // are -1 and lose to any real one.
    long max_until(double seconds) const {
        long kb = -1;
        for (const auto& [t, v] : samples_)
            if (t <= seconds + 0.5) kb = std::max(kb, v);
        return kb;
    }

private:
    int pid_;
    std::chrono::steady_clock::time_point started_;
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    // Filled by the thread without a lock, so at(), per_minute() and max_until() may be called
    // only after stop() has joined it.
    std::vector<std::pair<double, long>> samples_;
};

} // namespace

// Exits with 0 when every client connected and each message check came out clean, 1 when the run
// itself failed, 2 for a bad server address and 3 when the run finished but a check did not hold.
// The JSON line is printed for 0 and 3.
int main(int argc, char** argv) {
    load::Options o;
    CLI::App app{"mirvalo-load: rooms of 4 simulated players against a running mirvalo-server; "
                 "prints one JSON line with what it measured"};
    app.add_option("--server", o.servers,
                   "server address, ws://HOST:PORT; several, comma-separated: nodes sharing a "
                   "room directory (rooms are made on each in turn, a quarter of the clients "
                   "ask another node and are redirected)")
        ->delimiter(',')
        ->capture_default_str();
    app.add_option("--rooms", o.rooms, "rooms of 4 clients")
        ->check(CLI::Range(1, 100000))
        ->capture_default_str();
    app.add_option("--rate", o.rate, "messages per client per second")
        ->check(CLI::Range(0.1, 1000.0))
        ->capture_default_str();
    app.add_option("--seconds", o.seconds, "how long the clients send")
        ->check(CLI::Range(0.1, 3600.0))
        ->capture_default_str();
    app.add_option("--procs", o.procs,
                   "load processes the rooms are spread over (each has its own open-file limit)")
        ->check(CLI::Range(1, 64))
        ->capture_default_str();
    app.add_option("--threads", o.threads, "network threads per load process")
        ->capture_default_str();
    app.add_option("--server-pid", o.server_pid,
                   "the server's process, for its memory (default: found by port)");
    app.add_option("--buffered-every", o.buffered_every,
                   "every Nth remote call is buffered (0: none)")
        ->capture_default_str();
    app.add_option("--properties-every", o.properties_every,
                   "every Nth message is a property change (0: none)")
        ->capture_default_str();
    app.add_option("--buffered-limit", o.buffered_limit,
                   "buffered calls per client at most (0: no limit); the server keeps a "
                   "player's buffered calls until he leaves")
        ->capture_default_str();
    app.add_option("--churn", o.churn,
                   "percent of the clients that leave per minute, each replaced by a newcomer "
                   "on a new connection who joins the same room (0: none)")
        ->check(CLI::Range(0.0, 100.0))
        ->capture_default_str();
    // Negative means not given: the default depends on --seconds, which is known only after
    // parsing.
    double memory_from = -1;
    app.add_option("--memory-from", memory_from,
                   "seconds of sending after which the server's memory is taken as the start "
                   "(default: a quarter of the run, at most 60)");
    CLI11_PARSE(app, argc, argv);
    if (o.servers.empty()) {
        std::cerr << "error: --server needs an address\n";
        return 2;
    }
    // Before any load process starts, so that a bad address is said once.
    for (const auto& server : o.servers)
        if (const auto at = net::parse_endpoint(server); !at || at->tls) {
            std::cerr << "error: --server takes ws://HOST:PORT addresses, not \"" << server
                      << "\"\n";
            return 2;
        }

    // The port of the first server only, as that is the one whose memory is measured. In an
    // address without a port the last colon is the scheme's, so stoi throws and the port becomes
    // 0, which no listener has.
    const auto endpoint_port = [&]() -> int {
        const auto& first = o.servers.front();
        const auto colon = first.rfind(':');
        try {
            return colon == std::string::npos ? 0 : std::stoi(first.substr(colon + 1));
        } catch (const std::exception&) {
            return 0;
        }
    }();
    // Comes before the forks, since children inherit both the process's limits and its ignored
    // signals.
    hosting::raise_open_file_limit();
    // Writing to a pipe or socket whose other end is gone then fails with an error instead of
    // killing the process.
    std::signal(SIGPIPE, SIG_IGN);
    // Gives every process at least one room.
    if (o.procs > o.rooms) o.procs = o.rooms;
    const int server_pid = o.server_pid ? o.server_pid : find_listener(endpoint_port);
    // The baseline for the memory per client, so it must be read before any client connects.
    const long rss_before = status_kb(server_pid, "VmRSS");
    // The default 5 seconds give 1.25, and anything from 240 seconds up gives 60.
    if (memory_from < 0) memory_from = std::min(60.0, o.seconds / 4);
    MemorySampler memory(server_pid);

    load::Result total;
    try {
        if (o.procs == 1) {
            // The sampler starts in the ready callback, so its second 0 is the start of sending,
            // with all clients already in their rooms. One process has no others to wait for
            // before closing, hence no settled callback.
            total = load::run(o, 0, o.rooms, [&] { memory.start(); });
        } else {
            // Each child runs its share of the rooms; all start sending together once every
            // child's clients have met, and each hands its figures back through a pipe.
            struct Child {
                // The parent's ends of the three pipes. ready_fd and go_fd serve two rounds: the
                // start of sending and the closing.
                pid_t pid;
                int ready_fd, go_fd, result_fd;
            };
            std::vector<Child> children;
            int first = 0;
            for (int p = 0; p < o.procs; ++p) {
                // The remainder goes to the first processes, one room each: 10 rooms over 4
                // processes make shares of 3, 3, 2 and 2, starting at rooms 0, 3, 6 and 8.
                const int share = o.rooms / o.procs + (p < o.rooms % o.procs ? 1 : 0);
                int ready[2], go[2], result[2];
                if (pipe(ready) || pipe(go) || pipe(result))
                    throw std::runtime_error("pipe failed");
                // The sampler thread is started only after the last fork, because a child gets a
                // copy of the calling thread alone.
                const pid_t pid = fork();
                if (pid < 0) throw std::runtime_error("fork failed");
                if (pid == 0) {
                    close(ready[0]);
                    close(go[1]);
                    close(result[0]);
                    int code = 0;
                    try {
                        // Passed as both ready and settled: reports one byte, then blocks until
                        // the parent answers. End of file in place of the answer means that the
                        // parent is gone, and the exception ends the run.
                        const auto step = [&] {
                            write_all(ready[1], "r");
                            char c;
                            if (read(go[0], &c, 1) != 1) throw std::runtime_error("parent gone");
                        };
                        auto r = load::run(o, first, share, step, step);
                        write_all(result[1], r.to_json());
                    } catch (const std::exception& e) {
                        std::cerr << "error: " << e.what() << "\n";
                        code = 1;
                    }
                    // Leaves without running the exit handlers and static destructors copied from
                    // the parent.
                    _exit(code);
                }
                // Closed before the next fork, or later children would inherit these write ends.
                // The end of file that tells of a dead child or a finished result would then not
                // come while they live.
                close(ready[1]);
                close(go[0]);
                close(result[1]);
                children.push_back({pid, ready[0], go[1], result[0]});
                first += share;
            }
            for (auto& c : children) {
                char ch;
                // A child that died gives end of file here. The run goes on with the others, and
                // the later write to its go pipe fails without harm.
                if (read(c.ready_fd, &ch, 1) != 1)
                    std::cerr << "warning: a load process ended early\n";
            }
            for (auto& c : children)
                write_all(c.go_fd, "g");
            memory.start();
            // The clients close together once every child's closing round is over: a child's
            // thousands of closes would otherwise hold up the last messages of the others.
            for (auto& c : children) {
                char ch;
                if (read(c.ready_fd, &ch, 1) != 1)
                    std::cerr << "warning: a load process ended early\n";
            }
            for (auto& c : children)
                write_all(c.go_fd, "c");
            for (auto& c : children) {
                // Read before waitpid: a result larger than the pipe's buffer blocks the child in
                // its write, and it would never exit while the parent waited for it.
                const auto text = read_all(c.result_fd);
                int status = 0;
                waitpid(c.pid, &status, 0);
                // Empty when the child failed before writing its result; parsing that would throw
                // and lose the figures of the others.
                if (!text.empty()) total.merge(load::Result::from_json(text));
                close(c.ready_fd);
                close(c.go_fd);
                close(c.result_fd);
            }
        }
    } catch (const std::exception& e) {
        std::cerr << "error: " << e.what() << "\n";
        return 1;
    }

    memory.stop();
    // The kernel's high-water mark covers the server's whole life, so an earlier, larger run
    // against the same process shows here too.
    const long peak = status_kb(server_pid, "VmHWM");
    nlohmann::json j;
    j["clients"] = total.clients;
    j["clients_connected"] = total.connected;
    j["rooms"] = o.rooms;
    j["procs"] = o.procs;
    j["rate_per_client"] = o.rate;
    j["seconds"] = o.seconds;
    j["messages_sent"] = total.sent;
    j["messages_delivered"] = total.delivered;
    j["messages_expected"] = total.expected;
    j["lost"] = total.lost;
    j["out_of_order"] = total.out_of_order;
    j["unexpected"] = total.unexpected;
    j["unresolved"] = total.unresolved;
    j["unfinished"] = total.unfinished;
    j["failures"] = total.failures;
    j["churn_percent_per_minute"] = o.churn;
    j["left"] = total.left;
    j["joined"] = total.joined;
    j["servers"] = o.servers.size();
    j["redirected"] = total.redirected;
    j["max_join_ms"] = static_cast<double>(total.max_join_us) / 1000.0;
    // An average over the whole run, unlike the vector of the same name in Result, which goes out
    // under per_second.
    j["delivered_per_second"] = static_cast<double>(total.delivered) / o.seconds;
    j["latency_ms"] = {{"p50", percentile_ms(total, 0.50)},
                       {"p99", percentile_ms(total, 0.99)},
                       {"max", static_cast<double>(total.max_latency_us) / 1000.0}};
    auto& seconds = j["per_second"] = nlohmann::json::array();
    for (std::size_t i = 0; i < total.delivered_per_second.size(); ++i)
        seconds.push_back({{"delivered", total.delivered_per_second[i]},
                           {"max_ms", static_cast<double>(total.max_us_per_second[i]) / 1000.0}});
    j["server_pid"] = server_pid;
    j["server_rss_before_kb"] = rss_before;
    j["server_peak_rss_kb"] = peak;
    const long rss_start = memory.at(memory_from);
    const long rss_end = memory.at(o.seconds);
    j["server_rss_kb"] = {
        {"connected", memory.at(0)},          {"start", rss_start},
        {"start_at_s", memory_from},          {"end", rss_end},
        {"max", memory.max_until(o.seconds)}, {"per_minute", memory.per_minute(o.seconds)}};
    // Rounded to one decimal: from 50000 to 51234 kB is 24.68 before rounding, then 25, then 2.5
    // percent. Left out when either reading is unknown or zero.
    if (rss_start > 0 && rss_end > 0)
        j["server_rss_growth_percent"] =
            std::round(1000.0 * static_cast<double>(rss_end - rss_start) /
                       static_cast<double>(rss_start)) /
            10.0;
    // With several nodes the server measured is the first, which holds its share of the rooms.
    const auto clients_there =
        static_cast<double>(total.connected) / static_cast<double>(o.servers.size());
    // With a peak of 90000 kB, 10000 before and 400 clients over 2 servers, the first server has
    // 200 clients and the result is 400 kB each.
    if (peak > 0 && rss_before > 0 && total.connected > 0)
        j["server_kb_per_client"] = static_cast<double>(peak - rss_before) / clients_there;
    std::cout << j.dump() << std::endl;
    // failures is reported in the JSON but does not affect the exit code.
    const bool ok = total.connected == total.clients && total.lost == 0 &&
                    total.out_of_order == 0 && total.unexpected == 0 && total.unresolved == 0 &&
                    total.unfinished == 0;
    return ok ? 0 : 3;
}
