// The crash of the service program during a burst, on any store.
#include "crash_scenario.hpp"

#include "fixture.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <thread>

extern char** environ;

namespace services_test {
namespace {

using nlohmann::json;

// The program in a process of its own; its port is read from the line it prints.
class Program {
public:
    explicit Program(std::vector<std::string> args) {
        int out[2];
        if (pipe(out) != 0) throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        args.insert(args.begin(), MIRVALO_SERVICES_PROGRAM);
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        const int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        if (rc != 0) {
            close(out[0]);
            throw std::runtime_error("cannot start the service");
        }
        out_ = out[0];
        port_ = read_port();
    }
    ~Program() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0) close(out_);
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    std::uint16_t port() const { return port_; }

    // Sends the signal and returns the exit status (128 + signal when killed by it).
    int end(int signal) {
        kill(pid_, signal);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

private:
    std::uint16_t read_port() {
        std::string line;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (line.find('\n') == std::string::npos) {
            pollfd p{out_, POLLIN, 0};
            if (std::chrono::steady_clock::now() > deadline || poll(&p, 1, 1000) < 0)
                throw std::runtime_error("the service did not start");
            if (!(p.revents & (POLLIN | POLLHUP))) continue;
            char buf[256];
            const auto n = read(out_, buf, sizeof buf);
            if (n <= 0) throw std::runtime_error("the service ended at start");
            line.append(buf, static_cast<std::size_t>(n));
        }
        const auto colon = line.rfind(':');
        return static_cast<std::uint16_t>(std::stoi(line.substr(colon + 1)));
    }

    pid_t pid_ = -1;
    int out_ = -1;
    std::uint16_t port_ = 0;
};

// The shipped project and one achievement of a million steps: each increment then answers
// with a number of its own, so an answered report can be recognised after the crash.
std::filesystem::path test_project(const std::filesystem::path& dir) {
    std::ifstream in(MIRVALO_PROJECT_FILE);
    auto j = json::parse(in);
    j["achievements"].push_back({{"id", "achievement_counter"},
                                 {"kind", "incremental"},
                                 {"steps", 1000000},
                                 {"name", {{"en", "Counter"}, {"de", "Zähler"}}},
                                 {"description", {{"en", "Counts."}, {"de", "Zählt."}}}});
    const auto file = dir / "project.json";
    std::ofstream(file) << j.dump();
    return file;
}

std::int64_t counter_steps(HttpClient& http, const std::string& token) {
    const auto r = http.get("/v1/achievements", token);
    EXPECT_EQ(r.status, 200) << r.body;
    const auto list = r.json()["achievements"];
    for (const auto& a : list)
        if (a["id"] == "achievement_counter") return a["current_steps"].get<std::int64_t>();
    return -1;
}

std::int64_t event_count(HttpClient& http) {
    std::int64_t n = 0;
    const auto days = http.get("/v1/report?days=2", "report-secret").json()["days"];
    for (const auto& d : days)
        n += d["count"].get<std::int64_t>();
    return n;
}

} // namespace

void sigkill_during_a_burst(const std::string& db) {
    TempDir dir;
    const std::vector<std::string> args = {
        "--listen",
        "127.0.0.1:0",
        "--db",
        db,
        "--project",
        test_project(dir.path()).string(),
        "--pwhash-limits",
        "min",
        "--address-rate",
        "0",
        "--account-rate",
        "0",
        "--auth-per-minute",
        "0",
        "--events-per-minute",
        "0",
        "--report-token",
        "report-secret",
        "--log-level",
        "warn",
    };
    std::string token;
    std::mutex mutex;
    std::map<std::string, std::int64_t> answered; // key → the steps it answered with
    std::vector<std::string> answered_events;
    {
        Program service(args);
        HttpClient http(service.port());
        token = http.post("/v1/accounts", {{"name", "Anna"}, {"password", "password1"}})
                    .json()["token"];
        ASSERT_FALSE(token.empty());
        std::atomic<bool> go{true};
        std::vector<std::thread> clients;
        for (int c = 0; c < 6; ++c)
            clients.emplace_back([&, c] {
                HttpClient client(service.port());
                for (int i = 0; go; ++i) {
                    const auto key = random_key();
                    if (c % 3 == 2) {
                        const json batch = {{"events", json::array({{{"name", "EndGame"},
                                                                     {"time", std::time(nullptr)},
                                                                     {"key", key}}})}};
                        if (client.post("/v1/events", batch).status != 200) break;
                        std::lock_guard lock(mutex);
                        answered_events.push_back(key);
                        continue;
                    }
                    const auto r = client.post("/v1/achievements/achievement_counter/increment",
                                               {{"steps", 1}, {"key", key}}, token);
                    if (r.status != 200) break;
                    std::lock_guard lock(mutex);
                    answered[key] = r.json()["current_steps"].get<std::int64_t>();
                }
            });
        for (;;) {
            {
                std::lock_guard lock(mutex);
                if (answered.size() >= 150 && answered_events.size() >= 50) break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        EXPECT_EQ(service.end(SIGKILL), 128 + SIGKILL);
        go = false;
        for (auto& t : clients)
            t.join();
    }

    Program service(args);
    HttpClient http(service.port());
    // Every answered increment has its own number of steps, and the counter holds them all.
    std::set<std::int64_t> numbers;
    for (const auto& [key, steps] : answered)
        numbers.insert(steps);
    EXPECT_EQ(numbers.size(), answered.size());
    const auto before = counter_steps(http, token);
    EXPECT_GE(before, static_cast<std::int64_t>(answered.size()));
    EXPECT_GE(before, *numbers.rbegin());
    // Sent again (as a client does when it never saw the answer), each answers as before and
    // changes nothing: it is stored exactly once.
    for (const auto& [key, steps] : answered) {
        const auto r = http.post("/v1/achievements/achievement_counter/increment",
                                 {{"steps", 1}, {"key", key}}, token);
        ASSERT_EQ(r.status, 200);
        EXPECT_EQ(r.json()["current_steps"], steps) << key;
    }
    EXPECT_EQ(counter_steps(http, token), before);

    const auto events_before = event_count(http);
    EXPECT_GE(events_before, static_cast<std::int64_t>(answered_events.size()));
    json batch = {{"events", json::array()}};
    for (std::size_t i = 0; i < answered_events.size(); ++i) {
        batch["events"].push_back(
            {{"name", "EndGame"}, {"time", std::time(nullptr)}, {"key", answered_events[i]}});
        if (batch["events"].size() == 100 || i + 1 == answered_events.size()) {
            EXPECT_EQ(http.post("/v1/events", batch).status, 200);
            batch["events"] = json::array();
        }
    }
    EXPECT_EQ(event_count(http), events_before);

    // SIGTERM: a clean end.
    EXPECT_EQ(service.end(SIGTERM), 0);
}

} // namespace services_test
