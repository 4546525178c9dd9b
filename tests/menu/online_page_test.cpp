// The online page and the waiting room's result text, without a server: what follows from the
// fields and from the text a peer receives.
#include "menu_fixture.hpp"

namespace {

class OnlinePage : public MenuFixture {};

TEST_F(OnlinePage, TheSearchButtonWaitsForNamesOfThreeCharacters) {
    struct Case {
        const char* nickname;
        bool privateRoom;
        const char* room;
        bool shown;
    };
    // The nickname always needs three characters, the room name only when the private toggle is
    // on. The umlaut case alone would also pass if bytes were counted; "ab" with room "abcd" shows
    // that a long room name does not make up for a short nickname.
    const Case cases[] = {
        {"", false, "", false},
        {"ab", false, "", false},
        {"abc", false, "", true},
        // Three characters, six bytes.
        {"\xC3\xA4\xC3\xB6\xC3\xBC", false, "", true},
        {"abc", true, "ab", false},
        {"abc", true, "abc", true},
        {"ab", true, "abcd", false},
    };
    MakeAndOpen();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.nickname) + " / " + c.room);
        M().NickNameField->set(c.nickname);
        M().RoomNameField->set(c.room);
        // Set after both names, so the button's state is checked once all three inputs of the case
        // are in place. The scene is not reloaded, so each case also starts from the state the
        // last one left.
        Toggle("PrivateLobbyToggel").set(c.privateRoom);
        EXPECT_EQ(Active("SearchGame"), c.shown);
        EXPECT_EQ(ScaleOf("PrivateobbyOptions"), c.privateRoom ? 1.0f : 0.0f);
        EXPECT_EQ(settings::read(S(), settings::keys::NICKNAME), c.nickname);
        EXPECT_EQ(settings::read(S(), settings::keys::ROOMNAME), c.room);
    }
}

// A private room with both names long enough: one search button, not one per part of the page.
TEST_F(OnlinePage, APrivateRoomShowsOneSearchButton) {
    MakeAndOpen();
    M().Multiplayer->set_active(true);
    M().NickNameField->set("anna");
    Toggle("PrivateLobbyToggel").set(true);
    M().RoomNameField->set("abc");
    std::vector<std::string> shown;
    for (const auto& o : E().scene()->objects())
        if (o->get<engine::Button>() && Shown(o->name()) &&
            TextOf(o->name() + "Text") == M().Tx(M().languageData->SearchGame))
            shown.push_back(o->name());
    EXPECT_EQ(shown, std::vector<std::string>{"SearchGame"});
}

TEST_F(OnlinePage, AReceivedResultTextSetsTheRoundEndRule) {
    struct Case {
        const char* text;
        const char* stored;
    };
    // The word after the arrow decides, in English or German, and not the numbers: 1\2 appears
    // with both outcomes. The doubled backslash is a single one in the text.
    const Case cases[] = {
        {"2\\3->Yes", "1"}, {"2\\3->Ja", "1"},   {"1\\2(Zufall)->Ja", "1"},
        {"1\\3->No", "0"},  {"1\\3->Nein", "0"}, {"1\\2(Random)->No", "0"},
    };
    MakeAndOpen();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Stores the opposite of the expected value first, so the check passes only if
        // SetResultText really writes the key.
        settings::write(S(), settings::keys::MultiplayerPlayerGameEnd,
                        c.stored[0] == '1' ? "0" : "1");
        M().SetResultText(c.text);
        EXPECT_EQ(settings::read(S(), settings::keys::MultiplayerPlayerGameEnd), c.stored);
        EXPECT_EQ(TextOf("Ergebniss"), c.text);
    }
}

// Without the networking service the online button shows the connecting overlay and nothing
// else happens; the back key takes it away.
TEST_F(OnlinePage, WithoutTheServiceTheOverlayWaitsForTheBackKey) {
    MakeAndOpen();
    ASSERT_TRUE(Click("MultiplayerB"));
    // A second of virtual time gives a late error message the chance to appear.
    E().run_for(1000);
    EXPECT_TRUE(Active("Verbindet"));
    EXPECT_EQ(ScaleOf("Error"), 0.0f);
    Back();
    EXPECT_FALSE(Active("Verbindet"));
}

} // namespace

namespace {

TEST_F(OnlinePage, AnOnlineGameThatEndedEarlySaysWhyOnceBackInTheMenu) {
    struct Case {
        const char* notice;
        const char* shown;
    };
    const Case cases[] = {{"ConnectionLost", "The connection to the server was lost."},
                          {"LeftRoom", "You are no longer in the game's room."}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.notice);
        // A new engine for each case, so the second notice does not depend on what the first left
        // behind.
        Make();
        settings::write(S(), settings::keys::OnlineNotice, c.notice);
        Open();
        EXPECT_EQ(ScaleOf("Error"), 1.0f);
        EXPECT_EQ(TextOf("ErrorText"), c.shown);
        // Showing the notice empties the key. That is why the next Open, on the same store, has
        // nothing to tell.
        EXPECT_EQ(settings::read(S(), settings::keys::OnlineNotice), "");
        // Told once.
        Open();
        EXPECT_EQ(ScaleOf("Error"), 0.0f);
    }
}

} // namespace

namespace {

// The back key takes away what lies over the main page, and asks to quit only from the page
// itself.
TEST_F(OnlinePage, TheBackKeyClosesAMessageOrTheLegalNotesBeforeAskingToQuit) {
    struct Case {
        const char* name;
        std::function<void()> open;
        std::function<bool()> showing;
    };
    const Case cases[] = {
        {"connection lost",
         [this] {
             settings::write(S(), settings::keys::OnlineNotice, "ConnectionLost");
             M().ShowGameNotice();
         },
         [this] { return ScaleOf("Error") > 0; }},
        {"legal notes", [this] { ASSERT_TRUE(Click("LegalNotesB")); },
         [this] { return Active("LegalNotes"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MakeAndOpen();
        c.open();
        ASSERT_TRUE(c.showing());
        Back();
        EXPECT_FALSE(c.showing());
        EXPECT_FALSE(Active("CloseTheApp"));
        EXPECT_TRUE(Shown("SingelPlayerB"));
        Back();
        EXPECT_TRUE(Active("CloseTheApp"));
    }
}

} // namespace
