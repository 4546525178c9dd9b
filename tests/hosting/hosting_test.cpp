#include "hosting/limits.hpp"
#include "hosting/listen.hpp"
#include "hosting/log.hpp"
#include "hosting/signals.hpp"
#include "hosting/tls.hpp"
#include "tests/common/certificate.hpp"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <regex>
#include <string>

namespace {

struct ListenCase {
    const char* text;
    std::optional<hosting::ListenAddress> want;
};

TEST(Listen, TakesHostAndPortAndRefusesTheRest) {
    using A = hosting::ListenAddress;
    const ListenCase cases[] = {
        {"127.0.0.1:27031", A{"127.0.0.1", 27031}},
        {"0.0.0.0:0", A{"0.0.0.0", 0}},
        {"localhost:65535", A{"localhost", 65535}},
        {"[::1]:27032", A{"::1", 27032}},
        {"[::]:80", A{"::", 80}},
        {"::1:27031", A{"::1", 27031}}, // bare IPv6: the last colon ends the host
        {"127.0.0.1:0080", A{"127.0.0.1", 80}},
        {"127.0.0.1", std::nullopt},
        {"127.0.0.1:", std::nullopt},
        {":27031", std::nullopt},
        {"", std::nullopt},
        {"127.0.0.1:65536", std::nullopt},
        {"127.0.0.1:99999999999999999999", std::nullopt},
        {"127.0.0.1:-1", std::nullopt},
        {"127.0.0.1:27031x", std::nullopt},
        {"127.0.0.1:x27031", std::nullopt},
        {"127.0.0.1: 27031", std::nullopt},
        {"[::1]", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto got = hosting::parse_listen(c.text);
        ASSERT_EQ(got.has_value(), c.want.has_value());
        if (!got) continue;
        EXPECT_EQ(got->host, c.want->host);
        EXPECT_EQ(got->port, c.want->port);
    }
}

TEST(LogLevel, ParsesTheNamesTheProgramsTake) {
    using L = hosting::LogLevel;
    const std::pair<const char*, std::optional<L>> cases[] = {
        {"debug", L::Debug},    {"info", L::Info},  {"warn", L::Warning},
        {"error", L::Error},    {"off", L::Off},    {"warning", std::nullopt},
        {"Info", std::nullopt}, {"", std::nullopt}, {"info ", std::nullopt},
    };
    for (const auto& [text, want] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(hosting::parse_log_level(text), want);
    }
}

// Everything a log wrote at one level, each of the four calls made once.
std::string written_at(hosting::LogLevel level) {
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::tmpfile(), &std::fclose);
    if (!file) return "no temporary file";
    {
        hosting::Log log(level, file.get());
        log.debug("d {}", 1);
        log.info("i {}", 2);
        log.warn("w {}", 3);
        log.error("e {}", 4);
    }
    std::fflush(file.get());
    std::rewind(file.get());
    std::string text;
    char buffer[512];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0;)
        text.append(buffer, n);
    return text;
}

TEST(Log, WritesTheLinesFromItsLevelOn) {
    using L = hosting::LogLevel;
    const std::pair<L, const char*> cases[] = {
        {L::Debug, "[debug] d 1|[info] i 2|[warn] w 3|[error] e 4|"},
        {L::Info, "[info] i 2|[warn] w 3|[error] e 4|"},
        {L::Warning, "[warn] w 3|[error] e 4|"},
        {L::Error, "[error] e 4|"},
        {L::Off, ""},
    };
    // Each line: the UTC time to the millisecond, the level in brackets, the text.
    const std::regex line(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z (\[\w+\] .*))");
    for (const auto& [level, want] : cases) {
        SCOPED_TRACE(static_cast<int>(level));
        const auto text = written_at(level);
        std::string got;
        std::size_t start = 0;
        for (auto end = text.find('\n'); end != std::string::npos;
             start = end + 1, end = text.find('\n', start)) {
            std::smatch m;
            const std::string one = text.substr(start, end - start);
            ASSERT_TRUE(std::regex_match(one, m, line)) << one;
            got += m[1].str() + "|";
        }
        EXPECT_EQ(start, text.size()) << "a line without its end";
        EXPECT_EQ(got, want);
    }
}

TEST(Tls, TakesAMatchingPairAndRefusesOthers) {
    const Certificate one;
    const Certificate other;
    EXPECT_NO_THROW(hosting::tls_server_context(one.cert_file(), one.key_file()));
    EXPECT_ANY_THROW(hosting::tls_server_context(one.cert_file(), other.key_file()));
    EXPECT_ANY_THROW(hosting::tls_server_context(one.cert_file(), one.cert_file()));
    EXPECT_ANY_THROW(hosting::tls_server_context(one.cert_file() + ".missing", one.key_file()));
}

TEST(StopSignals, EndTheWaitOnSigtermAndSigintAndKeepTheProgram) {
    for (const int number : {SIGTERM, SIGINT}) {
        hosting::StopSignals signals;
        // Raised before the wait: it is kept until the wait takes it.
        ASSERT_EQ(std::raise(number), 0);
        EXPECT_EQ(signals.wait(), number);
    }
    // A write to a closed pipe is an error, not the end of the program.
    hosting::StopSignals signals;
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    close(ends[0]);
    EXPECT_EQ(write(ends[1], "x", 1), -1);
    EXPECT_EQ(errno, EPIPE);
    close(ends[1]);
}

TEST(OpenFileLimit, IsRaisedToTheHardLimit) {
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    if (saved.rlim_max < 128 || saved.rlim_max == RLIM_INFINITY)
        GTEST_SKIP() << "no hard limit to raise the soft one to";
    rlimit lowered = saved;
    lowered.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);
    const auto got = hosting::raise_open_file_limit();
    rlimit now{};
    getrlimit(RLIMIT_NOFILE, &now);
    setrlimit(RLIMIT_NOFILE, &saved);
    EXPECT_EQ(got, saved.rlim_max);
    EXPECT_EQ(now.rlim_cur, saved.rlim_max);
}

} // namespace
