// The rating prompt and the feedback page.
#include "menu/menue.hpp"

#include "menu/utf16.hpp"
#include "services/Analytics.hpp"
#include "settings/keys.hpp"

#include <exception>
#include <fmt/format.h>

namespace {
using engine::GameObject;

// Skips null, so a scene that leaves a page unwired can still run the handlers below.
void Activate(GameObject* o, bool on) {
    if (o) o->set_active(on);
}
void Scale(GameObject* o, float s) {
    if (o) o->transform().set_local_scale({s, s, s});
}

// Letters, digits and -._~ stay; every other byte is written as %XX.
std::string UrlEncode(std::string_view s) {
    // Works on bytes, so a UTF-8 character of several bytes becomes several groups: "ä" is C3 A4
    // and gives %C3%A4, a space gives %20.
    std::string out;
    for (const char c : s) {
        // Where char is signed, bytes from 0x80 up are negative and would be formatted with a
        // minus sign; the cast keeps them at two hex digits.
        const auto u = static_cast<unsigned char>(c);
        if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') ||
            u == '-' || u == '.' || u == '_' || u == '~')
            out += c;
        else
            out += fmt::format("%{:02X}", u);
    }
    return out;
}
} // namespace

// Scale 0 hides the prompt while its object stays active. Games goes up by one here as in
// NichtBewerten, so either answer leaves the same count.
void menue::Bewerten() {
    Scale(Bewertung, 0);
    OpenLink2(settings::read(Store(), settings::keys::StorePageUrl));
    settings::increment(Store(), settings::keys::Games);
}

void menue::NichtBewerten() {
    Scale(Bewertung, 0);
    settings::increment(Store(), settings::keys::Games);
}

void menue::FeedbackOpenClick() {
    Activate(FeedbackObject, true);
    Activate(Main, false);
    Activate(SetttingsPage2C, false);
    if (Feedback) Feedback->set("");
    // Called directly so that the counter reads 0/120 on opening, even without a feedback field.
    FeedbackTextChange();
}

void menue::FeedbackTextChange() {
    if (!FeedbackCounter) return;
    // Counts 16-bit units, not bytes: "ä" counts as one, an emoji beyond U+FFFF as two.
    const std::size_t n = Feedback ? menu_text::Utf16Length(Feedback->text) : 0;
    FeedbackCounter->text = fmt::format("{}/{}", n, FeedbackLimit);
}

void menue::CloseFeedback() {
    Activate(FeedbackObject, false);
    Activate(Main, true);
}

void menue::SendFeedback() {
    const std::string text = Feedback ? Feedback->text : std::string();
    for (const std::string& piece : menu_text::Utf16Pieces(text, FeedbackPiece, FeedbackLimit)) {
        if (piece.empty() || !Usage) continue;
        // The try sits inside the loop, so a piece that fails is logged and the next ones are
        // still attempted. The page closes in either case.
        try {
            Usage->CustomEvent("BugFeedback", {{"Text", piece}});
        } catch (const std::exception& e) {
            Engine().log().warning("feedback not sent: {}", e.what());
        }
    }
    CloseFeedback();
}

void menue::SendMail() {
    const std::string address = settings::read(Store(), settings::keys::FeedbackMail);
    std::string url = "mailto:" + address + "?subject=Mirvalo_Feedback";
    // The whole text goes into one link, encoded so that an & or a line break in it cannot end the
    // body early.
    if (Feedback && !Feedback->text.empty()) url += "&body=" + UrlEncode(Feedback->text);
    OpenLink2(url);
    CloseFeedback();
}

void menue::FeedbackBackClick() {
    CloseFeedback();
}
