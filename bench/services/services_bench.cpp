// The game service under load from many simulated players.
//   services_bench [--players N] [--seconds S] [--threads T] [--db URL | --pg]
// Starts the service in-process on a free port (a temporary SQLite file, the store --db names,
// or with --pg a throwaway PostgreSQL from scripts/pg-temp.sh), makes N accounts, then T client
// threads, each with one keep-alive connection, play the players of their share for S seconds:
// increments and score reports (each with an idempotency key), leaderboard reads and now and then
// a sign-in. Prints one JSON line: requests per second, p50/p99 latency per kind, errors (the
// exit status is 1 unless they are 0) and the store kind.
#include "services_server/service.hpp"

#include <CLI/CLI.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <nlohmann/json.hpp>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using Clock = std::chrono::steady_clock;
using nlohmann::json;

namespace {

// The service and its load run in one process: main starts the service, signs the players up over
// HTTP, then lets client threads call play until a common deadline. Both phases deal the players
// out by index modulo the thread count, so within a phase a Player belongs to one thread and needs
// no lock. Each thread fills its own ThreadResult, and main merges them once the threads have
// joined. Kind is the index into the names and the latency lists, and Kinds is their length.
enum Kind { SignIn, Increment, Score, Leaderboards, Kinds };
// Read by Kind value, so the order must match the enum; the strings become the keys under
// "latency" in the output.
constexpr std::array<const char*, Kinds> kind_names{"sign_in", "increment", "score",
                                                    "leaderboards"};

// The token is filled at sign-up and replaced after each sign-in that answers 200; the other
// requests of the player carry it.
struct Player {
    std::string name;
    std::string password;
    std::string token;
};

// One keep-alive connection; reconnects when the service closed it.
class Connection {
public:
    explicit Connection(std::uint16_t port) : port_(port) {}

    // The status, or 0 when the exchange failed.
    int send(http::verb verb, const std::string& target, const std::string& token, std::string body,
             std::string* answer = nullptr) {
        try {
            // A new Connection has a closed socket too, so this one place serves the first connect
            // and the reconnects after close().
            if (!stream_.socket().is_open())
                stream_.connect(
                    asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), port_));
            http::request<http::string_body> req{verb, target, 11};
            req.set(http::field::host, "127.0.0.1");
            // Sign-up and sign-in pass an empty token and so go out without this header.
            if (!token.empty()) req.set(http::field::authorization, "Bearer " + token);
            if (!body.empty()) req.set(http::field::content_type, "application/json");
            req.body() = std::move(body);
            // Has to come after the body is set, since it derives the Content-Length header from
            // it.
            req.prepare_payload();
            req.keep_alive(true);
            stream_.expires_after(std::chrono::seconds(10));
            http::write(stream_, req);
            // One request is answered before the next is written, so no bytes of a later response
            // are expected here and the buffer can be local.
            beast::flat_buffer buffer;
            http::response<http::string_body> res;
            http::read(stream_, buffer, res);
            // The service will not take another request on this connection; closing now makes the
            // next send() connect afresh.
            if (!res.keep_alive()) close();
            if (answer) *answer = std::move(res.body());
            return static_cast<int>(res.result_int());
        } catch (const std::exception&) {
            // After a failure the stream may hold half an exchange, and the rest of an old
            // response could be read as the answer to the next request. A new connection rules
            // that out.
            close();
            return 0;
        }
    }

private:
    void close() {
        // The overload with an error code does not throw, which matters because close() is also
        // called from the handler in send().
        beast::error_code ignored;
        stream_.socket().close(ignored);
    }

    // Must stay declared before stream_, which is built from it and has to be destroyed first.
    asio::io_context io_;
    beast::tcp_stream stream_{io_};
    std::uint16_t port_;
};

// Two 64-bit numbers of 16 hex digits each make 32 characters; the 33rd place is for the closing
// null.
std::string random_key(std::mt19937_64& rng) {
    char hex[33];
    std::snprintf(hex, sizeof hex, "%016llx%016llx", static_cast<unsigned long long>(rng()),
                  static_cast<unsigned long long>(rng()));
    return hex;
}

// With exceptions off, malformed text parses to a discarded value, which is not an object. Bad
// JSON, a missing token and a token that is no string thus all give the empty string.
std::string token_of(const std::string& answer) {
    const auto j = json::parse(answer, nullptr, false);
    return j.is_object() && j.contains("token") && j["token"].is_string()
               ? j["token"].get<std::string>()
               : std::string();
}

// Only the wanted rank is put in place, which is cheaper than a full sort but reorders the
// caller's list. The rank is rounded down: 200 values at p = 0.99 give 0.99 * 199 = 197.01, so
// index 197.
double percentile(std::vector<double>& v, double p) {
    if (v.empty()) return 0;
    const auto i = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1));
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(i), v.end());
    return v[i];
}

// A throwaway PostgreSQL for the run, stopped and removed at the end (and by pg-temp.sh's
// watch should this program die).
class TempPostgres {
public:
    // Empty url() when no PostgreSQL server is installed.
    TempPostgres() {
        // mkdtemp writes the final name over the X's, hence a string of our own that can be
        // changed.
        auto pattern =
            (std::filesystem::temp_directory_path() / "mirvalo-bench-pg-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("no scratch folder");
        dir_ = pattern;
        const std::string cmd = std::string(MIRVALO_PG_TEMP) + " start '" + dir_.string() +
                                "' --watch " + std::to_string(getpid());
        FILE* out = popen(cmd.c_str(), "r");
        if (!out) throw std::runtime_error("cannot run pg-temp.sh");
        char line[1024] = {};
        // Only the first line the script prints is read; it is taken as the store's address.
        if (std::fgets(line, sizeof line, out)) url_ = line;
        const int status = pclose(out);
        // fgets keeps the line's end, which would otherwise become part of the address.
        while (!url_.empty() && (url_.back() == '\n' || url_.back() == '\r'))
            url_.pop_back();
        // Exit status 3 is taken as "not installed", which is no error here: main asks missing()
        // and skips the run. The address is cleared so that the destructor has nothing to stop.
        if (WIFEXITED(status) && WEXITSTATUS(status) == 3) {
            url_.clear();
            missing_ = true;
        } else if (status != 0 || url_.empty()) {
            throw std::runtime_error("pg-temp.sh could not start PostgreSQL");
        }
    }
    ~TempPostgres() {
        // An address means that a server was started. It is stopped before its folder is removed,
        // so that the files do not vanish under it.
        if (!url_.empty()) {
            const std::string cmd =
                std::string(MIRVALO_PG_TEMP) + " stop '" + dir_.string() + "' >/dev/null 2>&1";
            [[maybe_unused]] const int ignored = std::system(cmd.c_str());
        }
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    // A copy would stop the same server and remove the same folder a second time.
    TempPostgres(const TempPostgres&) = delete;
    TempPostgres& operator=(const TempPostgres&) = delete;

    const std::string& url() const { return url_; }
    bool missing() const { return missing_; }

private:
    std::filesystem::path dir_;
    std::string url_;
    bool missing_ = false;
};

// Owns a fresh folder and removes it with its contents at the end. main declares it ahead of the
// service, so it is destroyed after the service that may have its database there.
class TempDir {
public:
    TempDir() {
        auto pattern = (std::filesystem::temp_directory_path() / "mirvalo-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("no scratch folder");
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// ms holds the latencies of requests answered with a 2xx status, one list per Kind; every other
// outcome only adds to errors.
struct ThreadResult {
    std::array<std::vector<double>, Kinds> ms;
    std::int64_t errors = 0;
};

// Runs the players p with p % threads == t until the deadline, one request after another.
ThreadResult play(std::uint16_t port, std::vector<Player>& players, unsigned t, unsigned threads,
                  Clock::time_point deadline, double sign_in_share,
                  const std::vector<std::string>& achievements,
                  const std::vector<std::string>& boards) {
    ThreadResult r;
    Connection c(port);
    // Each thread has its own fixed seed, so it draws the same sequence in every run with the same
    // options; how far it gets depends on the speed.
    std::mt19937_64 rng(0x5eed + t);
    std::uniform_real_distribution<double> u(0, 1);
    std::int64_t score = 0;
    // The deadline is checked only between requests, so the last one may end after it. That is why
    // main measures the elapsed time itself.
    for (std::size_t p = t; Clock::now() < deadline; p += threads) {
        // Back to the thread's first player: with 10 players and 4 threads, thread 1 plays 1, 5,
        // 9, and then 13 wraps to 1.
        if (p >= players.size()) p = t;
        // With more threads than players, the surplus threads have no player at all and return an
        // empty result.
        if (p >= players.size()) break;
        Player& pl = players[p];
        const double x = u(rng);
        // With the default share of 0.02 the bounds are 0.02, 0.461 and 0.706: 2% sign-ins, 44.1%
        // increments, 24.5% scores and 29.4% leaderboard reads.
        const Kind kind = x < sign_in_share                                ? SignIn
                          : x < sign_in_share + 0.45 * (1 - sign_in_share) ? Increment
                          : x < sign_in_share + 0.70 * (1 - sign_in_share) ? Score
                                                                           : Leaderboards;
        std::string answer;
        int status = 0;
        // The time also covers building the path and body, and a reconnect if send() needs one.
        const auto start = Clock::now();
        switch (kind) {
        case SignIn:
            status = c.send(http::verb::post, "/v1/sessions", {},
                            json{{"name", pl.name}, {"password", pl.password}}.dump(), &answer);
            if (status == 200) pl.token = token_of(answer);
            break;
        case Increment:
            status = c.send(http::verb::post,
                            "/v1/achievements/" + achievements[rng() % achievements.size()] +
                                "/increment",
                            pl.token, json{{"steps", 1}, {"key", random_key(rng)}}.dump());
            break;
        case Score:
            // The score only rises within a thread, so each report beats the player's earlier ones
            // from this run.
            status = c.send(http::verb::post,
                            "/v1/leaderboards/" + boards[rng() % boards.size()] + "/scores",
                            pl.token, json{{"score", ++score}, {"key", random_key(rng)}}.dump());
            break;
        case Leaderboards:
            status = c.send(http::verb::get, "/v1/leaderboards", pl.token, {});
            break;
        // Never drawn; it is listed so that the switch names every value of the enum.
        case Kinds:
            break;
        }
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        // 200 and 201 both give 2 here. A failed exchange has status 0 and counts as an error, so
        // its time stays out of the percentiles.
        if (status / 100 == 2)
            r.ms[kind].push_back(ms);
        else
            ++r.errors;
    }
    return r;
}

} // namespace

int main(int argc, char** argv) {
    unsigned players_n = 500;
    double seconds = 10;
    unsigned threads = 16;
    unsigned service_threads = 0;
    double sign_in_share = 0.02;
    std::string db;
    bool pg = false;
    CLI::App cli{"services_bench: the game service under load from many simulated players"};
    cli.add_option("--players", players_n, "simulated players (accounts made before the load)")
        ->check(CLI::Range(1u, 100000u))
        ->capture_default_str();
    cli.add_option("--seconds", seconds, "seconds of load")
        ->check(CLI::Range(0.1, 600.0))
        ->capture_default_str();
    cli.add_option("--threads", threads, "client threads, one keep-alive connection each")
        ->check(CLI::Range(1u, 1024u))
        ->capture_default_str();
    cli.add_option("--service-threads", service_threads,
                   "the service's worker threads (0: its default, two per core)")
        ->capture_default_str();
    cli.add_option("--sign-in-share", sign_in_share, "share of requests that are sign-ins")
        ->check(CLI::Range(0.0, 1.0))
        ->capture_default_str();
    auto* db_opt = cli.add_option("--db", db, "store address (default: a temporary SQLite file)");
    cli.add_flag("--pg", pg, "a throwaway PostgreSQL through scripts/pg-temp.sh")->excludes(db_opt);
    CLI11_PARSE(cli, argc, argv);

    try {
        TempDir dir;
        std::unique_ptr<TempPostgres> postgres;
        if (pg) {
            postgres = std::make_unique<TempPostgres>();
            if (postgres->missing()) {
                std::cerr << "services_bench: no PostgreSQL server binaries installed "
                             "(Debian package postgresql); skipped\n";
                // A status of its own: 1 stands for failed requests and 2 for an exception.
                return 3;
            }
            db = postgres->url();
        }
        if (db.empty()) db = "sqlite:" + (dir.path() / "services.db").string();
        // Compares only the start of the address; whatever does not begin with "sqlite:" is
        // labelled postgresql.
        const std::string store_kind = db.rfind("sqlite:", 0) == 0 ? "sqlite" : "postgresql";

        services::ServiceConfig cfg;
        // Port 0 lets the system pick a free one; start() returns the port the clients then use.
        cfg.port = 0;
        cfg.threads = service_threads;
        cfg.db = db;
        cfg.project = MIRVALO_PROJECT_FILE;
        cfg.log_level = services::LogLevel::Warning;
        // Sign-up and sign-in should not be the bottleneck, and every client comes from one
        // address: weak hashes and no rate limits (both said in the output).
        cfg.api.hash_limits = services::HashLimits::Minimum;
        cfg.api.address_rate = 0;
        cfg.api.account_rate = 0;
        cfg.api.auth_per_minute = 0;
        cfg.api.account_auth_per_minute = 0;
        cfg.api.events_per_minute = 0;
        services::Service service(cfg);
        const std::uint16_t port = service.start();

        // The incremental achievements (the one-shot ones unlock once and then only repeat).
        const std::vector<std::string> achievements{
            "achievement_kenner", "achievement_offline_profi", "achievement_offline_experte",
            "achievement_online_profi", "achievement_online_experte"};
        const std::vector<std::string> boards{"leaderboard_offline_siege",
                                              "leaderboard_online_siege"};

        // A fresh store each run unless --db names one: a run id keeps the names apart.
        const auto run = std::to_string(std::chrono::duration_cast<std::chrono::seconds>(
                                            std::chrono::system_clock::now().time_since_epoch())
                                            .count() %
                                        1000000);
        std::vector<Player> players(players_n);
        // Atomic because all sign-up workers count into it.
        std::atomic<std::int64_t> setup_errors{0};
        const auto setup_start = Clock::now();
        {
            // The workers join when this vector is destroyed at the end of the block, so the
            // set-up time read after it covers every sign-up.
            std::vector<std::jthread> workers;
            for (unsigned t = 0; t < threads; ++t)
                workers.emplace_back([&, t] {
                    Connection c(port);
                    for (std::size_t p = t; p < players.size(); p += threads) {
                        auto& pl = players[p];
                        // Run id 123456 and player 7 give "b123456_7". The id repeats after a
                        // million seconds, about eleven and a half days.
                        pl.name = "b" + run + "_" + std::to_string(p);
                        pl.password = "password-" + std::to_string(p);
                        std::string answer;
                        const int status = c.send(
                            http::verb::post, "/v1/accounts", {},
                            json{{"name", pl.name}, {"password", pl.password}}.dump(), &answer);
                        pl.token = token_of(answer);
                        // A player whose sign-up fails is counted but stays in the list, so his
                        // later requests may fail and count as well.
                        if (status != 201 || pl.token.empty()) ++setup_errors;
                    }
                });
        }
        const double setup_s = std::chrono::duration<double>(Clock::now() - setup_start).count();

        const auto start = Clock::now();
        // The seconds are a double and the clock counts whole ticks, so the conversion has to be
        // asked for.
        const auto deadline = start + std::chrono::duration_cast<Clock::duration>(
                                          std::chrono::duration<double>(seconds));
        // Sized before the threads start: each writes only its own element, and the vector does
        // not grow under them.
        std::vector<ThreadResult> results(threads);
        {
            std::vector<std::jthread> workers;
            for (unsigned t = 0; t < threads; ++t)
                workers.emplace_back([&, t] {
                    results[t] = play(port, players, t, threads, deadline, sign_in_share,
                                      achievements, boards);
                });
        }
        const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        // By now the client threads have joined, so no request of theirs is cut off.
        service.stop();

        std::array<std::vector<double>, Kinds> all;
        // Failed sign-ups count too, so they alone can make the exit status 1.
        std::int64_t errors = setup_errors;
        for (auto& r : results) {
            errors += r.errors;
            for (int k = 0; k < Kinds; ++k)
                all[k].insert(all[k].end(), r.ms[k].begin(), r.ms[k].end());
        }
        std::size_t total = 0;
        json latency = json::object();
        for (int k = 0; k < Kinds; ++k) {
            total += all[k].size();
            latency[kind_names[k]] = {{"count", all[k].size()},
                                      {"p50_ms", std::round(percentile(all[k], 0.50) * 100) / 100},
                                      {"p99_ms", std::round(percentile(all[k], 0.99) * 100) / 100}};
        }
        // Requests and their rate count successful ones only, over the measured time and not the
        // one asked for. Multiplying by 100, rounding and dividing keeps two decimals: 1.2345
        // becomes 1.23.
        json out{{"store", store_kind},
                 {"players", players_n},
                 {"client_threads", threads},
                 {"seconds", std::round(elapsed * 100) / 100},
                 {"setup_seconds", std::round(setup_s * 100) / 100},
                 {"requests", total},
                 {"requests_per_second", std::round(static_cast<double>(total) / elapsed)},
                 {"latency", latency},
                 {"errors", errors},
                 {"pwhash_limits", "min"},
                 {"rate_limits", "off"},
                 {"cores", std::thread::hardware_concurrency()}};
        std::cout << out.dump() << std::endl;
        return errors == 0 ? 0 : 1;
    } catch (const std::exception& e) {
        std::cerr << "services_bench: " << e.what() << '\n';
        return 2;
    }
}
