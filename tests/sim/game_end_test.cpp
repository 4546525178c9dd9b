// The hand history's final place is the place the game-over title shows the player, also when
// the human and another seat go out in the same round.
#include "tools/sim/simulator.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <regex>
#include <string>
#include <unistd.h>

namespace {

struct Case {
    const char* name;
    int opponents;
    std::uint64_t seed;
    int games;
    std::map<std::string, std::string> rules;
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class GameEndPlace : public ::testing::TestWithParam<Case> {};

TEST_P(GameEndPlace, IsThePlaceTheTitleShows) {
    const Case& c = GetParam();
    const auto file = std::filesystem::temp_directory_path() /
                      ("mirvalo-sim-place-" + std::to_string(getpid()) + ".jsonl");
    sim::Options o;
    o.games = c.games;
    o.opponents = c.opponents;
    o.seed = c.seed;
    o.rules = c.rules;
    o.trace = file.string();
    {
        sim::Simulator s(o);
        ASSERT_TRUE(s.Run().ok());
    }
    std::ifstream in(file);
    std::string line, title;
    int ends = 0;
    static const std::regex kPlace(R"(\((\d+))");
    while (std::getline(in, line)) {
        const auto e = nlohmann::json::parse(line);
        if (e["ev"] == "round_end") title = e["title"];
        if (e["ev"] != "game_end") continue;
        ++ends;
        std::smatch m;
        ASSERT_TRUE(std::regex_search(title, m, kPlace)) << title;
        EXPECT_EQ(e["place"], std::stoi(m[1])) << "game " << ends << ": " << title;
    }
    in.close();
    std::filesystem::remove(file);
    EXPECT_EQ(ends, c.games);
}

// The first two hold games in which the human goes out together with another seat.
INSTANTIATE_TEST_SUITE_P(
    Games, GameEndPlace,
    ::testing::Values(Case{"four_opponents", 4, 1, 3, {}}, Case{"three_opponents", 3, 400, 14, {}},
                      Case{"one_opponent", 1, 1, 10, {}},
                      Case{"alternative_round_end", 4, 5, 10, {{"SpezialPlayerLost", "1"}}}),
    [](const auto& p) { return std::string(p.param.name); });

} // namespace
