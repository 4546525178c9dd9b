// The pages shipped with the game: the menu's links open them as file: addresses of the pages
// folder, and no other local file.
#include "menu_fixture.hpp"

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace keys = settings::keys;

// Builds the address a test expects: canonical() resolves links and throws if the file does not
// exist, then each byte outside letters, digits and / - . _ ~ is percent-encoded.
std::string FileAddress(const fs::path& file) {
    std::string out = "file://";
    // Bytes are taken as unsigned because a negative char must not reach isalnum and would give a
    // negative index into kHex.
    for (const unsigned char c : fs::canonical(file).string()) {
        const bool plain =
            std::isalnum(c) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~';
        if (plain) {
            out += static_cast<char>(c);
        } else {
            static constexpr char kHex[] = "0123456789ABCDEF";
            // High four bits first, then the low four: a space, 0x20, becomes "%20".
            out += {'%', kHex[c >> 4], kHex[c & 15]};
        }
    }
    return out;
}

class ShippedPages : public MenuFixture {
protected:
    const fs::path pages = MIRVALO_PAGES_DIR;
    const std::vector<std::string>& Opened() { return E().platform().opened_urls(); }
    // The folder and settings are in place before Open() builds on them. With answered false no
    // setting is written, which is the state the consent page test needs.
    void MakeWithPages(bool answered) {
        Make();
        E().platform().set_pages_folder(pages);
        if (answered) {
            settings::write(S(), keys::A, 0);
            settings::write(S(), keys::Language, 0);
        }
        Open();
    }
};

TEST_F(ShippedPages, TheyAreThereInBothLanguages) {
    for (const char* name : {"privacy-policy.html", "legal-notes.html", "about.html"}) {
        std::ifstream in(pages / name);
        ASSERT_TRUE(in) << name;
        // The empty braces are the end-of-stream iterator, so the whole page is read. Each page
        // has to carry both languages in one file.
        const std::string text{std::istreambuf_iterator<char>(in), {}};
        EXPECT_NE(text.find("lang=\"en\""), std::string::npos) << name;
        EXPECT_NE(text.find("lang=\"de\""), std::string::npos) << name;
    }
}

TEST_F(ShippedPages, ConsentPagePolicyButtonOpensTheShippedPolicy) {
    MakeWithPages(false);
    ASSERT_TRUE(Shown("PrivacyObject"));
    ASSERT_TRUE(Click("PrivacyPolicyLink"));
    // Comparing the whole list also proves that the click opened nothing else.
    EXPECT_EQ(Opened(), std::vector<std::string>{FileAddress(pages / "privacy-policy.html")});
}

TEST_F(ShippedPages, LegalNotesLinksOpenTheShippedPages) {
    MakeWithPages(true);
    ASSERT_TRUE(Click("LegalNotesB"));
    ASSERT_TRUE(Click("LegalNotesLink"));
    ASSERT_TRUE(Click("PrivacyPolicyLink2"));
    // The extra parentheses keep the macro from splitting its argument at the commas inside the
    // braces.
    EXPECT_EQ(Opened(), (std::vector<std::string>{FileAddress(pages / "legal-notes.html"),
                                                  FileAddress(pages / "privacy-policy.html")}));
}

// The links are named for what they open, in the chosen language, not by their addresses.
TEST_F(ShippedPages, LegalNotesLinksAreNamedInTheLanguage) {
    MakeWithPages(true);
    ASSERT_TRUE(Click("LegalNotesB"));
    struct Case {
        std::function<void()> choose;
        const char* notes;
        const char* privacy;
    };
    // German comes first, so the English case also proves that the names change back while the
    // notes stay open.
    const Case cases[] = {
        {[this] { M().GermanClick(); }, "Rechtliche Hinweise", "Datenschutzerkl\xC3\xA4rung"},
        {[this] { M().EnglishClick(); }, "Legal notes", "Privacy Policy"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.notes);
        c.choose();
        EXPECT_EQ(TextOf("LegalNotesLinkText"), c.notes);
        EXPECT_EQ(TextOf("PrivacyPolicyLink2Text"), c.privacy);
    }
}

// Three clicks must give exactly two addresses, in this order. The mail address has nothing
// between "mailto:" and "?", so it names no recipient.
TEST_F(ShippedPages, RatingOpensTheAboutPageAndTheMailLeavesTheAddressToThePlayer) {
    Make();
    E().platform().set_pages_folder(pages);
    settings::write(S(), keys::A, 1);
    settings::write(S(), keys::Games, 6);
    settings::write(S(), keys::NEWS, 1);
    Open();
    ASSERT_TRUE(Click("RateNowB"));
    ASSERT_TRUE(Click("FeedbackButton"));
    ASSERT_TRUE(Click("EmailSendB"));
    EXPECT_EQ(Opened(), (std::vector<std::string>{FileAddress(pages / "about.html"),
                                                  "mailto:?subject=Mirvalo_Feedback"}));
}

// Beside a pages folder of the test's own: what may open and as what.
class FileAddresses : public MenuFixture {
protected:
    fs::path root;
    fs::path folder;
    void SetUp() override {
        // Process id and test name keep tests that run at the same time out of each other's files.
        root = fs::temp_directory_path() /
               ("mirvalo-pages-" + std::to_string(::getpid()) + "-" +
                testing::UnitTest::GetInstance()->current_test_info()->name());
        // The space in "share dir" makes percent-encoding matter in each address built from this
        // folder.
        folder = root / "share dir" / "pages";
        fs::create_directories(folder / "more");
        // A sibling whose path begins with the same characters as the folder's: comparing bare
        // text prefixes would let its page through.
        fs::create_directories(root / "share dir" / "pages-old");
        for (const fs::path& f :
             {folder / "legal-notes.html", folder / "more" / "x.html", root / "secret.html",
              root / "share dir" / "pages-old" / "x.html"})
            std::ofstream(f) << "<p>x</p>";
        // The link lies inside the folder but its target does not, so only the resolved path tells
        // them apart.
        fs::create_symlink(root / "secret.html", folder / "link.html");
        Make();
        E().platform().set_pages_folder(folder);
        Open();
    }
    void TearDown() override { fs::remove_all(root); }
    // The list of opened addresses keeps growing, so a refusal shows as an unchanged size. Looking
    // at back() alone would return the address of an earlier case.
    std::string Opens(const std::string& url) {
        const std::size_t before = E().platform().opened_urls().size();
        M().OpenLink2(url);
        const auto& opened = E().platform().opened_urls();
        return opened.size() > before ? opened.back() : "(refused)";
    }
};

TEST_F(FileAddresses, OnlyFilesOfThePagesFolderOpen) {
    const std::string notes = FileAddress(folder / "legal-notes.html");
    ASSERT_NE(notes.find("share%20dir/pages/legal-notes.html"), std::string::npos) << notes;
    // Not encoded, so the cases built from it carry a raw space, yet must open as the encoded
    // address.
    const std::string canonical = fs::canonical(folder).string();
    struct Case {
        std::string url;
        std::string opens;
    };
    // Five spellings of one page must all open as the same address, while web and mail addresses
    // pass unchanged. "../../secret.html" leads to a file that SetUp really created, so its
    // refusal cannot be put down to a missing file.
    const std::vector<Case> cases{
        {"file:legal-notes.html", notes},
        {"file:more/x.html", FileAddress(folder / "more" / "x.html")},
        {"file://" + canonical + "/legal-notes.html", notes},
        {"file:" + canonical + "/legal-notes.html", notes},
        {"file://localhost" + canonical + "/legal-notes.html", notes},
        {notes, notes},
        {"https://example.org/p", "https://example.org/p"},
        {"mailto:a@example.org", "mailto:a@example.org"},
        {"file:///etc/passwd", "(refused)"},
        {"file:../../secret.html", "(refused)"},
        {"file:link.html", "(refused)"},                      // a link that leads out of the folder
        {"file://" + canonical + "-old/x.html", "(refused)"}, // a folder of a longer name
        {"file://" + canonical, "(refused)"},                 // the folder itself
        {"file:missing.html", "(refused)"},
        {"file:legal-notes.html?x=1", "(refused)"},
        {"file:legal%00notes.html", "(refused)"},
        {"file:legal-notes.html%", "(refused)"},
        {"file://example.org/legal-notes.html", "(refused)"},
        {"file:", "(refused)"},
        {folder.string() + "/legal-notes.html", "(refused)"},
        {"ftp://example.org/x", "(refused)"},
        {"-x", "(refused)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Opens(c.url), c.opens) << c.url;
}

TEST_F(FileAddresses, NoPagesFolderOpensNoFile) {
    // An empty path takes the folder away. The page is still on disk, so both its relative and its
    // absolute address are refused for want of a folder.
    E().platform().set_pages_folder({});
    EXPECT_EQ(Opens("file:legal-notes.html"), "(refused)");
    EXPECT_EQ(Opens("file://" + fs::canonical(folder).string() + "/legal-notes.html"), "(refused)");
}

} // namespace
