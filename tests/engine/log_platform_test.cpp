// The log, and the platform facts: system language and random sources.
#include "helpers.hpp"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace engine;
using engine_test::EnvVar;
using engine_test::TempDir;

namespace {

TEST(Log, LevelsFilterWhatIsWritten) {
    Log log;
    log.set_stderr(false);
    log.set_capture(true);
    log.info("deal {}", 1);
    log.warning("slow {}", 2);
    log.error("lost {}", 3);
    // No level has been set yet, so this also pins the default: info lines pass. Captured lines
    // hold the bare message, without time or level.
    EXPECT_EQ(log.captured(), (std::vector<std::string>{"deal 1", "slow 2", "lost 3"}));
    log.clear_captured();
    log.set_level(LogLevel::Warning);
    log.info("deal");
    log.warning("slow");
    log.error("lost");
    EXPECT_EQ(log.captured(), (std::vector<std::string>{"slow", "lost"}));
    log.clear_captured();
    log.set_level(LogLevel::Off);
    log.error("lost");
    EXPECT_TRUE(log.captured().empty());
    EXPECT_FALSE(log.contains("lost"));
}

// A file that cannot be opened reads as an empty string, so a search in it then fails the test.
std::string read_file(const std::filesystem::path& p) {
    std::ifstream f(p);
    return {std::istreambuf_iterator<char>(f), {}};
}

TEST(Log, FileGetsStampedLines) {
    TempDir dir;
    const auto path = dir.path() / "mirvalo.log";
    {
        Log log;
        log.set_stderr(false);
        std::int64_t now = 630;
        // The source holds a reference to now, so changing the variable moves the time stamped on
        // the next line.
        log.set_time_source([&now] { return now; });
        ASSERT_TRUE(log.set_file(path.string()));
        log.info("scene {} loaded", 2);
        now = 3690;
        log.error("store damaged");
        // Written through at once: a crash right after keeps the line.
        const std::string text = read_file(path);
        EXPECT_NE(text.find("+630ms [info] scene 2 loaded\n"), std::string::npos) << text;
        EXPECT_NE(text.find("+3690ms [error] store damaged\n"), std::string::npos) << text;
        // A four-digit year fills indexes 0 to 3, which puts the first dash at index 4.
        EXPECT_EQ(text[4], '-'); // starts with the date
    }
    // The first log is gone by now. Opening the same path again must append: the old line has to
    // be there beside the new one.
    Log again;
    again.set_stderr(false);
    ASSERT_TRUE(again.set_file(path.string()));
    again.warning("appended");
    const std::string text = read_file(path);
    EXPECT_NE(text.find("scene 2 loaded"), std::string::npos);
    EXPECT_NE(text.find("[warning] appended"), std::string::npos);
}

TEST(Log, UnwritableFileIsRefused) {
    TempDir dir;
    Log log;
    // The folder "missing" was never created, and set_file must report that instead of making it.
    EXPECT_FALSE(log.set_file((dir.path() / "missing" / "x.log").string()));
}

TEST(Log, EngineLogCarriesVirtualTime) {
    TempDir dir;
    EngineOptions o;
    o.log_stderr = false;
    o.log_file = (dir.path() / "engine.log").string();
    Engine e(o);
    // Only the clock moves and no frame runs, so the stamp must come straight from the engine's
    // clock.
    e.virtual_clock()->advance(1234);
    e.log().info("tick");
    EXPECT_NE(read_file(dir.path() / "engine.log").find("+1234ms [info] tick"), std::string::npos);
}

TEST(Platform, LanguageFromTheLocaleEnvironment) {
    // A null pointer means the variable is unset, while "" means it is set but empty.
    struct Case {
        const char* lc_all;
        const char* lc_messages;
        const char* lang;
        SystemLanguage expected;
    };
    // LC_ALL wins over LC_MESSAGES, and that over LANG. An empty LC_ALL counts as unset, so the
    // row with "" falls through to LANG and gives German. C, POSIX and no locale at all give
    // English; a named language that is neither gives Other.
    const Case cases[] = {
        {nullptr, nullptr, "de_DE.UTF-8", SystemLanguage::German},
        {nullptr, nullptr, "de_AT", SystemLanguage::German},
        {"de_CH.UTF-8", nullptr, "en_US.UTF-8", SystemLanguage::German},
        {"en_GB.UTF-8", nullptr, "de_DE.UTF-8", SystemLanguage::English},
        {"", nullptr, "de_DE.UTF-8", SystemLanguage::German},
        {nullptr, "de_DE.UTF-8", "en_US.UTF-8", SystemLanguage::German},
        {nullptr, nullptr, "fr_FR.UTF-8", SystemLanguage::Other},
        {nullptr, nullptr, "C.UTF-8", SystemLanguage::English},
        {nullptr, nullptr, "POSIX", SystemLanguage::English},
        {nullptr, nullptr, nullptr, SystemLanguage::English},
    };
    for (const auto& c : cases) {
        // LANGUAGE is cleared as well, so that a value from the tester's own shell cannot play a
        // part. The old values come back at the end of each pass.
        EnvVar a("LC_ALL", c.lc_all), m("LC_MESSAGES", c.lc_messages), l("LANG", c.lang),
            g("LANGUAGE", nullptr);
        EXPECT_EQ(Platform::language_from_environment(), c.expected) << (c.lang ? c.lang : "-");
        EXPECT_EQ(Platform(PlatformOptions{}).system_language(), c.expected);
    }
}

TEST(Platform, GivenLanguageOverridesTheLocale) {
    // The locale says German, so an English answer can only come from the option.
    EnvVar l("LC_ALL", "de_DE.UTF-8");
    PlatformOptions o;
    o.language = SystemLanguage::English;
    EXPECT_EQ(Platform(o).system_language(), SystemLanguage::English);
}

TEST(Random, NextBelowStaysInRangeAndCoversIt) {
    Random r(42);
    for (int n : {2, 5, 32}) {
        std::set<int> seen;
        for (int i = 0; i < 2000; ++i) {
            const int v = r.next_below(n);
            ASSERT_GE(v, 0);
            ASSERT_LT(v, n);
            seen.insert(v);
        }
        // With 2000 draws, even for 32 values a fair source would practically never leave one out.
        EXPECT_EQ(seen.size(), static_cast<std::size_t>(n));
    }
    // A range with a single value, or with none, gives 0 rather than dividing by zero or failing.
    EXPECT_EQ(r.next_below(1), 0);
    EXPECT_EQ(r.next_below(0), 0);
    EXPECT_EQ(r.next_below(-3), 0);
}

// Takes the source by value, so each call draws from a copy of its own.
std::vector<int> draw(Random r, int count = 50) {
    std::vector<int> out;
    for (int i = 0; i < count; ++i)
        out.push_back(r.next_below(32));
    return out;
}

TEST(Random, SeededSourcesReplay) {
    PlatformOptions o;
    o.seed = 20240601;
    Platform a(o), b(o);
    const auto a1 = draw(a.make_random()), a2 = draw(a.make_random());
    // The sources are compared in the order they were made: b's first with a's first, then second
    // with second.
    EXPECT_EQ(a1, draw(b.make_random()));
    EXPECT_EQ(a2, draw(b.make_random()));
    EXPECT_NE(a1, a2); // two tables of one run do not share a stream
    o.seed = 20240602;
    EXPECT_NE(a1, draw(Platform(o).make_random()));
}

TEST(Random, UnseededSourcesDiffer) {
    Platform p(PlatformOptions{});
    // Two independent runs of 50 draws from 32 values agree with a chance of 1 in 32 to the power
    // of 50.
    EXPECT_NE(draw(p.make_random()), draw(p.make_random()));
}

// What the opener writes into a pipe of the test's; empty when nothing comes within 10 s.
std::string ReadPipe(const std::filesystem::path& fifo) {
    // Without O_NONBLOCK this open would wait for a writer, and hang the test if the opener never
    // ran.
    const int fd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    if (fd < 0) return {};
    std::string got;
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        // The limit holds for each wait, not for the whole read.
        if (::poll(&p, 1, 10'000) <= 0) break;
        char buffer[256];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // A read of 0 bytes means that the writer has closed its end, so the text is complete.
        if (n <= 0) break;
        got.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return got;
}

// In a window the address goes to the system's opener unchanged, and the program is left with
// no child of its own for it, running or dead; an opener that is not there is said so.
TEST(Platform, TheOpenerGetsTheAddressAndLeavesNoChildBehind) {
    namespace fs = std::filesystem;
    const fs::path dir =
        fs::temp_directory_path() / ("mirvalo-opener-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path fifo = dir / "got";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path opener = dir / "opener";
    // The temporary stream closes at the end of this statement, so the whole script is on disk
    // before it is run. The script's redirection into the pipe blocks until someone opens the pipe
    // for reading.
    std::ofstream(opener) << "#!/bin/sh\nprintf '%s' \"$1\" > '" << fifo.string() << "'\n";
    fs::permissions(opener, fs::perms::owner_all);
    // Full of characters a shell would act on: if the address passed through one unquoted, the
    // touch would leave a file x, which is looked for below.
    const std::string url = "https://example.org/?a=1&b=$(touch x);c='d' `e` \"f\"";

    PlatformOptions o;
    o.url_opener = opener.string();
    Platform p(o);
    p.set_open_urls(true);
    ASSERT_TRUE(p.open_url(url));
    // The opener is normally still held at the pipe here, as nobody reads yet. A running child
    // would make waitpid return 0 and a dead one its process id; -1 with ECHILD means there is no
    // child at all.
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
    EXPECT_EQ(ReadPipe(fifo), url);
    EXPECT_FALSE(fs::exists(fs::current_path() / "x"));

    o.url_opener = (dir / "missing").string();
    Platform without(o);
    without.set_open_urls(true);
    EXPECT_FALSE(without.open_url(url));
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
    fs::remove_all(dir);
}

TEST(Platform, UrlsAreRecordedHeadless) {
    // set_open_urls is not called here, so the address is only noted in opened_urls and the call
    // still succeeds.
    Platform p(PlatformOptions{});
    EXPECT_TRUE(p.open_url("mailto:someone@example.org"));
    EXPECT_EQ(p.opened_urls(), (std::vector<std::string>{"mailto:someone@example.org"}));
}

} // namespace
