/*
 * Checks the English and German texts of three tables: two for the menu and one for the game. Each
 * table comes with a list of names and member pointers; size checks at compile time and count
 * checks at run time tie the two together, and ExpectAllFilled walks the list. Field looks a text
 * up by name for the comparisons with exact wording. The last tests cover the layout of the rules
 * text and the functions that build one line from several texts, including a language index that
 * does not exist.
 */
#include "menu/MenuTexts.hpp"
#include "texts/GameLanguageData.hpp"
#include "texts/LanguageData.hpp"
#include "texts/phrases.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>

namespace {

using texts::English;
using texts::German;
using texts::Text;

// The field lists must cover every field: a text added to a class without its list entry (or
// the other way round) changes one side only.
static_assert(sizeof(texts::LanguageData) == 67 * sizeof(Text) + sizeof(std::array<float, 2>));
static_assert(sizeof(texts::GameLanguageData) == 32 * sizeof(Text));
static_assert(sizeof(menu_text::MenuTexts) == 28 * sizeof(Text));

// Follows each entry's member pointer into the table. The English text must be filled; the German
// one must be empty exactly when its name is in emptyGerman, so filling such a text later fails
// here until its name is taken out of the set.
template <typename Table, typename Fields>
void ExpectAllFilled(const Table& table, Fields fields, std::set<std::string> emptyGerman) {
    std::set<std::string_view> names;
    for (const auto& f : fields) {
        SCOPED_TRACE(std::string(f.name));
        EXPECT_TRUE(names.insert(f.name).second) << "listed twice";
        const Text& text = table.*f.text;
        EXPECT_FALSE(text[English].empty());
        EXPECT_EQ(text[German].empty(), emptyGerman.count(std::string(f.name)) == 1);
    }
}

TEST(Texts, MenuTableHasEveryTextInBothLanguages) {
    const texts::LanguageData t;
    EXPECT_EQ(texts::LanguageDataTexts().size(), 67u);
    ExpectAllFilled(t, texts::LanguageDataTexts(), {});
    // RulesHeight holds numbers, not a Text, so it is no part of the 67 and needs its own check.
    EXPECT_EQ(t.RulesHeight[English], 700.0f);
    EXPECT_EQ(t.RulesHeight[German], 870.0f);
}

TEST(Texts, MenuExtraTableHasEveryTextInBothLanguages) {
    const menu_text::MenuTexts t;
    EXPECT_EQ(menu_text::MenuTextsFields().size(), 28u);
    ExpectAllFilled(t, menu_text::MenuTextsFields(), {});
    // The two looks have names of their own.
    EXPECT_NE(t.LookClassic, t.LookModern);
}

TEST(Texts, GameTableHasEveryTextInBothLanguages) {
    const texts::GameLanguageData t;
    EXPECT_EQ(texts::GameLanguageDataTexts().size(), 32u);
    // The German turn banner begins with the player's name.
    ExpectAllFilled(t, texts::GameLanguageDataTexts(), {"PlayerTurnPart1"});
}

// Declared without a body: only the two specializations below can be used, and a call with another
// table fails to link.
template <typename Table> const Text& Field(const Table& t, std::string_view name);

template <> const Text& Field(const texts::LanguageData& t, std::string_view name) {
    for (const auto& f : texts::LanguageDataTexts())
        if (f.name == name) return t.*f.text;
    ADD_FAILURE() << "no field " << name;
    // The result is a reference, so this text needs static storage to outlive the call.
    // ADD_FAILURE only records the failure and lets the test go on.
    static const Text none;
    return none;
}

template <> const Text& Field(const texts::GameLanguageData& t, std::string_view name) {
    for (const auto& f : texts::GameLanguageDataTexts())
        if (f.name == name) return t.*f.text;
    ADD_FAILURE() << "no field " << name;
    static const Text none;
    return none;
}

struct Exact {
    std::string_view field;
    std::string_view english;
    std::string_view german;
};

// Spaces, odd spellings and umlauts (as UTF-8 bytes) that other screens rely on.
TEST(Texts, MenuTextsAreExact) {
    // A \x escape takes in every hex digit that follows it. After the umlauts in the German "Back"
    // and "CloseTheApp" comes the letter c, a hex digit, so those literals are split there to keep
    // each umlaut at its two bytes.
    const Exact cases[] = {
        {"Sec", "seconds", "Sekunden"},
        {"StartIn", "Start in ", "Startet in"},
        {"Opponent", "Opponents", "Gegner"},
        {"Back", "Back",
         "Zur\xC3\xBC"
         "ck"},
        {"Yes", "Yes", "Ja"},
        {"No", "No", "Nein"},
        {"Random", "Random", "Zufall"},
        {"MultiplayerSettingsInfo", "Fire and pass ->new cards are activated.",
         "Feuer und Schieben -> neue Karten ist aktiviert."},
        {"WaitRoomAIinfo", "The rest will be filled up by AI's.",
         "Der rest wird mit KIs aufgef\xC3\xBCllt."},
        {"NicknameInfo", "Nickname...(at least three characters)", "Nickname..(min drei Zeichen)"},
        {"EachPlayerAColor", "Each player has his own signal color",
         "Jeder Spieler hat eine eigene Signalfarbe."},
        {"PrivateInfo", "Games from private rooms do not count for leaderboards or achievements.",
         "Spiele aus privaten R\xC3\xA4umen z\xC3\xA4hlen nicht f\xC3\xBCr Bestenlisten oder "
         "Erfolge"},
        {"MinVersion", "Other player need min. version 1.7.3 to join this room.",
         "Mitspieler ben\xC3\xB6tigen min. Version 1.7.3, um diesen Raum beitreten zu k\xC3\xB6"
         "nnen."},
        {"CloseTheApp", "Do they really want to quit the app?",
         "M\xC3\xB6"
         "chten sie die App wirklich beenden?"},
    };
    const texts::LanguageData t;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.field));
        EXPECT_EQ(Field(t, c.field)[English], c.english);
        EXPECT_EQ(Field(t, c.field)[German], c.german);
    }
}

TEST(Texts, GameTextsAreExact) {
    // The spaces belong to the texts: "It's " ends with one, while "'s turn" and "ist an der
    // Reihe" start without one, so TurnBanner has to supply the space after the name.
    const Exact cases[] = {
        {"PlayerTurnPart1", "It's ", ""},
        {"PlayerTurnPart2", "'s turn", "ist an der Reihe"},
        {"YourTurn", "It's your's turn", "Sie sind an der Reihe"},
        {"KnockB", "Knock", "Klopfen"},
        {"Knock", "Knock", "Klopf"},
        {"Yes", "Yes", "Ja"},
        {"No", "No", "Nein"},
        {"To_menu", "To menu", "Zum Men\xC3\xBC"},
        {"AutoPassIn", "Automatic pass in ", "Automatisches Schieben in "},
        {"ContinueIn", "Continue in ", "Weiter in "},
        {"Place", "th place", ".Platz"},
        {"You", "You", "Sie"},
        {"Opponent", "Opponent", "Gegner"},
        {"AllDisconnect", "All other players have diconnected",
         "Alle anderen Spieler haben die Verbindung getrennt"},
        {"ThisCards", "These cards", "Diese Karten"},
        {"TheOtherStack", "The other stack", "Den anderen Stapel"},
        {"Knocked", "Knocked", "Hat geklopft"},
    };
    const texts::GameLanguageData t;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.field));
        EXPECT_EQ(Field(t, c.field)[English], c.english);
        EXPECT_EQ(Field(t, c.field)[German], c.german);
    }
}

TEST(Texts, RulesTextIsParagraphs) {
    const texts::LanguageData t;
    // Paragraphs are parted by exactly one blank line, and no newline is left at the end.
    for (int lang : {English, German}) {
        const std::string& rules = t.RulesText[lang];
        EXPECT_NE(rules.find("\n\n"), std::string::npos);
        EXPECT_EQ(rules.find("\n\n\n"), std::string::npos);
        EXPECT_NE(rules.back(), '\n');
    }
    // Each language writes the number with its own decimal mark.
    EXPECT_NE(t.RulesText[English].find("30.5"), std::string::npos);
    EXPECT_NE(t.RulesText[German].find("30,5"), std::string::npos);
}

TEST(Texts, CombinationsAddOnlyTheirOwnSpacing) {
    const texts::LanguageData m;
    const texts::GameLanguageData g;
    struct Case {
        std::string got;
        std::string_view want;
    };
    // StartCountdown sets the number straight between its parts: "Start in " + 7 + "seconds", and
    // the German "Startet in" brings no space of its own. The other countdowns put a space before
    // the unit. TurnBanner puts one after the name, so German, whose first part is empty, begins
    // with "Gegner2 ". The titles set the place directly before "th place" or ".Platz".
    const Case cases[] = {
        {texts::OpponentCount(m, English, 3), "3 Opponents"},
        {texts::OpponentCount(m, German, 3), "3 Gegner"},
        {texts::StartCountdown(m, English, 7), "Start in 7seconds"},
        {texts::StartCountdown(m, German, 7), "Startet in7Sekunden"},
        {texts::AutoPassCountdown(g, English, 9), "Automatic pass in 9 seconds"},
        {texts::ContinueCountdown(g, English, 10), "Continue in 10 seconds"},
        {texts::ContinueCountdown(g, German, 11), "Weiter in 11 Sekunden"},
        {texts::TurnBanner(g, English, "Opponent2"), "It's Opponent2 's turn"},
        {texts::TurnBanner(g, German, "Gegner2"), "Gegner2 ist an der Reihe"},
        {texts::GameEndTitle(g, English, 2), "Game is over(2th place)"},
        {texts::GameEndTitle(g, German, 2), "Spiel zu Ende(2.Platz)"},
        {texts::EliminatedTitle(g, English, 4), "You are eliminated(4th place)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.got, c.want);
}

TEST(Texts, CombinationRejectsAnUnknownLanguage) {
    const texts::GameLanguageData g;
    // 2 is the index of neither language; it has to throw, not read past the two texts.
    EXPECT_THROW(texts::TurnBanner(g, 2, "x"), std::out_of_range);
}

} // namespace
