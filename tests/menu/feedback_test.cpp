// The rating prompt and the feedback page.
#include "menu_fixture.hpp"

#include "menu/utf16.hpp"

namespace {
namespace keys = settings::keys;

class RatingPrompt : public MenuFixture, public ::testing::WithParamInterface<int> {};

// The stored values go in between Make and Open: Make creates the engine that holds the store, and
// Open starts the menu on them. A y scale of 0 means the prompt is hidden.
TEST_P(RatingPrompt, ShownExactlyAtSixGames) {
    Make();
    settings::write(S(), keys::Games, GetParam());
    settings::write(S(), keys::NEWS, 1);
    Open();
    EXPECT_FLOAT_EQ(ScaleOf("Bewertung"), GetParam() == 6 ? 1.0f : 0.0f);
    Open(); // not answered: it comes back
    EXPECT_FLOAT_EQ(ScaleOf("Bewertung"), GetParam() == 6 ? 1.0f : 0.0f);
}

// 5 and 7 stand right beside 6, so a bound in place of equality would fail. 16 would catch a check
// that repeats every ten games.
INSTANTIATE_TEST_SUITE_P(Menu, RatingPrompt, ::testing::Values(0, 5, 6, 7, 16));

struct AnswerCase {
    const char* button;
    bool opensStore;
};

class RatingAnswer : public MenuFixture, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(RatingAnswer, EitherAnswerCountsAGameAndEndsThePrompt) {
    Make();
    settings::write(S(), keys::Games, 6);
    settings::write(S(), keys::NEWS, 1);
    settings::write(S(), keys::StorePageUrl, "https://store.example.org/mirvalo");
    Open();
    ASSERT_TRUE(Click(GetParam().button));
    EXPECT_FLOAT_EQ(ScaleOf("Bewertung"), 0);
    // Either answer moves the count from 6 to 7, past the one value that shows the prompt, so the
    // second Open leaves it hidden.
    EXPECT_EQ(settings::read(S(), keys::Games), 7);
    EXPECT_EQ(E().platform().opened_urls().size(), GetParam().opensStore ? 1u : 0u);
    if (GetParam().opensStore) {
        EXPECT_EQ(E().platform().opened_urls()[0], "https://store.example.org/mirvalo");
    }
    Open();
    EXPECT_FLOAT_EQ(ScaleOf("Bewertung"), 0);
}

INSTANTIATE_TEST_SUITE_P(Menu, RatingAnswer,
                         ::testing::Values(AnswerCase{"RateNowB", true},
                                           AnswerCase{"RateNotNowB", false}));

class FeedbackPage : public MenuFixture {
protected:
    void SetUp() override {
        Make();
        settings::write(S(), keys::A, 1);
        Open();
        // SentPieces expects each event to be a BugFeedback, so anything recorded while the menu
        // started has to go first.
        usage_.events.clear();
    }
    // Returns the pieces in the order recorded. It uses EXPECT because ASSERT cannot leave a
    // function that returns a value; an event without values still adds an empty string, so pieces
    // and events keep the same count.
    std::vector<std::string> SentPieces() const {
        std::vector<std::string> out;
        for (const auto& e : usage_.events) {
            EXPECT_EQ(e.name, "BugFeedback");
            EXPECT_EQ(e.values.size(), 1u);
            if (!e.values.empty()) {
                EXPECT_EQ(e.values[0].first, "Text");
            }
            out.push_back(e.values.empty() ? "" : e.values[0].second);
        }
        return out;
    }
};

TEST_F(FeedbackPage, OpensEmptyWithAZeroCounter) {
    ASSERT_TRUE(Click("FeedbackButton"));
    // Nine characters with the space. The page is then left without sending, and opening it again
    // must bring an empty field.
    M().Feedback->set("left over");
    EXPECT_EQ(TextOf("FeedbackCounter"), "9/120");
    ASSERT_TRUE(Click("FeedbackBackB"));
    EXPECT_TRUE(Active("Main"));
    EXPECT_FALSE(Active("FeedbackObject"));
    ASSERT_TRUE(Click("FeedbackButton"));
    EXPECT_TRUE(Active("FeedbackObject"));
    EXPECT_FALSE(Active("Main"));
    EXPECT_EQ(M().Feedback->text, "");
    EXPECT_EQ(TextOf("FeedbackCounter"), "0/120");
}

struct PiecesCase {
    std::size_t length;
    std::vector<std::size_t> pieces;
};

class FeedbackPieces : public FeedbackPage, public ::testing::WithParamInterface<PiecesCase> {};

TEST_P(FeedbackPieces, SentAsEventsOfAtMostFortyCharacters) {
    const auto& c = GetParam();
    ASSERT_TRUE(Click("FeedbackButton"));
    std::string text;
    // The cycling letters make each piece start differently: index 0 gives 'a', 40 gives 'o' (40 %
    // 26 = 14), 80 gives 'c' (80 % 26 = 2). Swapped or repeated pieces would change the joined
    // text even with the right lengths.
    for (std::size_t i = 0; i < c.length; ++i)
        text += static_cast<char>('a' + i % 26);
    M().Feedback->set(text);
    ASSERT_TRUE(Click("SendB"));
    std::vector<std::size_t> lengths;
    std::string joined;
    for (const auto& p : SentPieces()) {
        lengths.push_back(p.size());
        joined += p;
    }
    EXPECT_EQ(lengths, c.pieces);
    EXPECT_EQ(joined, text.substr(0, menue::FeedbackLimit)); // in order, nothing lost below 120
    EXPECT_FALSE(Active("FeedbackObject"));
    EXPECT_TRUE(Active("Main"));
}

// The lengths lie at and around the cuts at 40 and 120. 0 sends no event yet still closes the
// page; 200 loses everything past 120, giving three pieces and not five.
INSTANTIATE_TEST_SUITE_P(Menu, FeedbackPieces,
                         ::testing::Values(PiecesCase{0, {}}, PiecesCase{1, {1}},
                                           PiecesCase{40, {40}}, PiecesCase{41, {40, 1}},
                                           PiecesCase{50, {40, 10}}, PiecesCase{80, {40, 40}},
                                           PiecesCase{119, {40, 40, 39}},
                                           PiecesCase{120, {40, 40, 40}},
                                           PiecesCase{200, {40, 40, 40}}));

TEST_F(FeedbackPage, TheFieldKeepsAtMost120CharactersCountedAsCharacters) {
    ASSERT_TRUE(Click("FeedbackButton"));
    std::string umlauts;
    // 41 characters are 82 bytes: counting bytes would show 82/120 and send pieces of 40, 40 and
    // 2.
    for (int i = 0; i < 41; ++i)
        umlauts += "\xC3\xA4"; // ä, two bytes each
    M().Feedback->set(umlauts);
    EXPECT_EQ(TextOf("FeedbackCounter"), "41/120");
    M().Feedback->set(std::string(130, 'x'));
    EXPECT_EQ(M().Feedback->text, std::string(120, 'x'));
    EXPECT_EQ(TextOf("FeedbackCounter"), "120/120");
    M().Feedback->set(umlauts);
    ASSERT_TRUE(Click("SendB"));
    const auto pieces = SentPieces();
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(menu_text::Utf16Length(pieces[0]), 40u);
    EXPECT_EQ(pieces[1], "\xC3\xA4");
}

TEST_F(FeedbackPage, NotDeliveredWithoutConsent) {
    settings::write(S(), keys::A, 0);
    Open();
    ASSERT_FALSE(Click("FeedbackButton")); // hidden without consent
    // The hidden button takes no click, so its handler is called directly. The event is still
    // recorded, but marked as not delivered.
    M().FeedbackOpenClick();
    M().Feedback->set("broken");
    ASSERT_TRUE(Click("SendB"));
    ASSERT_EQ(usage_.events.size(), 1u);
    EXPECT_FALSE(usage_.events[0].delivered);
}

TEST_F(FeedbackPage, MailOpensAMailtoWithTheSubjectAndTheText) {
    settings::write(S(), keys::FeedbackMail, "help@example.org");
    ASSERT_TRUE(Click("FeedbackButton"));
    // Encoding works byte by byte, so ü becomes %C3%BC. The & has to become %26, since a bare one
    // would end the body field.
    M().Feedback->set("M\xC3\xBCller & Co?");
    ASSERT_TRUE(Click("EmailSendB"));
    ASSERT_EQ(E().platform().opened_urls().size(), 1u);
    EXPECT_EQ(E().platform().opened_urls()[0],
              "mailto:help@example.org?subject=Mirvalo_Feedback&body=M%C3%BCller%20%26%20Co%3F");
    EXPECT_FALSE(Active("FeedbackObject"));
    EXPECT_TRUE(Active("Main"));
    EXPECT_TRUE(usage_.events.empty());
}

TEST(Utf16Pieces, ACharacterOutsideTheBasicPlaneIsNeverSplit) {
    // 39 letters, then a two-unit character that would straddle the first piece's end.
    const std::string emoji = "\xF0\x9F\x83\x8F";
    const std::string text = std::string(39, 'a') + emoji + "b";
    EXPECT_EQ(menu_text::Utf16Length(text), 42u);
    // At most 40 units a piece, 120 in all. The emoji would bring the first piece to 41 units, so
    // it moves whole into the second, which holds 2 + 1 = 3. The third entry comes back empty
    // instead of being dropped.
    const auto pieces = menu_text::Utf16Pieces(text, 40, 120);
    ASSERT_EQ(pieces.size(), 3u);
    EXPECT_EQ(pieces[0], std::string(39, 'a'));
    EXPECT_EQ(pieces[1], emoji + "b");
    EXPECT_EQ(pieces[2], "");
    EXPECT_EQ(menu_text::Utf16Cut(text, 40), std::string(39, 'a'));
    EXPECT_EQ(menu_text::Utf16Length("\xFF\xC3"), 2u); // broken bytes count one each
}

} // namespace
