/*
 * Holds the English and German wording for signing in to a game account and for the achievements
 * and leaderboards screens. The texts are default member initializers, English first and German
 * second, so a default-constructed object is complete without a loading step. A failure code
 * becomes a text through ForError, which returns a reference to one of the members, so the object
 * must outlive that reference. Non-ASCII characters are spelled as their UTF-8 bytes in hex
 * escapes.
 */
#pragma once

#include "texts/text.hpp"

#include <string_view>

namespace menu_text {

// The texts of the game-services account: the sign-in dialog and the service's achievements
// and leaderboards screens.
struct ServicesTexts {
    // The menu's sign-in button and the dialog it opens.
    texts::Text SignInButton{"Sign in", "Anmelden"};
    texts::Text DialogHeadline{"Game account", "Spielkonto"};
    texts::Text DialogInfo{"Sign in to keep your achievements and wins on every device.",
                           "Melden Sie sich an, um Erfolge und Siege auf jedem Ger\xC3\xA4t zu "
                           "behalten."};
    texts::Text Name{"Name", "Name"};
    texts::Text Password{"Password", "Passwort"};
    // The range 3 to 24 is spelled out again in BadName, so both texts change together when the
    // limits do.
    texts::Text NamePlaceholder{"3 to 24 characters", "3 bis 24 Zeichen"};
    texts::Text PasswordPlaceholder{"at least 8 characters", "mindestens 8 Zeichen"};
    texts::Text CreateAccount{"Create account", "Konto erstellen"};
    texts::Text SignIn{"Sign in", "Anmelden"};
    texts::Text Cancel{"Cancel", "Abbrechen"};
    texts::Text Busy{"Please wait\xE2\x80\xA6", "Bitte warten\xE2\x80\xA6"};

    // What went wrong, by the service's error code or the dialog's own check.
    texts::Text NameTaken{"This name is already taken. Please choose another one.",
                          "Dieser Name ist schon vergeben. Bitte w\xC3\xA4hlen Sie einen anderen."};
    texts::Text WrongPassword{"Wrong name or password.", "Name oder Passwort ist falsch."};
    texts::Text BadName{"A name has 3 to 24 letters, digits, spaces or _ - .",
                        "Ein Name hat 3 bis 24 Buchstaben, Ziffern, Leerzeichen oder _ - ."};
    // ForError never returns this one; "bad_request" gives BadName there. The placeholder above
    // names only the lower limit of 8.
    texts::Text BadPassword{"A password has 8 to 128 characters.",
                            "Ein Passwort hat 8 bis 128 Zeichen."};
    texts::Text Unreachable{"The game service cannot be reached. Please try again later.",
                            "Der Spieldienst ist nicht erreichbar. Bitte sp\xC3\xA4ter erneut "
                            "versuchen."};
    texts::Text TooManyTries{"Too many tries. Please wait a minute.",
                             "Zu viele Versuche. Bitte eine Minute warten."};
    texts::Text ServiceFailed{"The game service had a problem. Please try again later.",
                              "Beim Spieldienst ist ein Fehler aufgetreten. Bitte sp\xC3\xA4ter "
                              "erneut versuchen."};

    // The service's screens.
    texts::Text Achievements{"Achievements", "Erfolge"};
    texts::Text Leaderboards{"Leaderboards", "Bestenlisten"};
    // The literal is split because a hex escape takes every hex digit that follows it: with "en"
    // joined on, the e would be read as part of \x9F and the value would no longer fit a char.
    texts::Text Close{"Close", "Schlie\xC3\x9F"
                               "en"};
    texts::Text Loading{"Loading\xE2\x80\xA6", "Wird geladen\xE2\x80\xA6"};
    texts::Text LoadFailed{"The game service did not answer. Please try again later.",
                           "Der Spieldienst hat nicht geantwortet. Bitte sp\xC3\xA4ter erneut "
                           "versuchen."};
    texts::Text Unlocked{"Unlocked", "Freigeschaltet"};
    texts::Text Locked{"Locked", "Gesperrt"};
    texts::Text YourRank{"Your rank", "Ihr Rang"};
    texts::Text NoScoreYet{"No score yet", "Noch kein Ergebnis"};
    texts::Text NoEntries{"No entries yet", "Noch keine Eintr\xC3\xA4ge"};

    // The text for an error code of the service; "unreachable" when no answer came.
    const texts::Text& ForError(std::string_view code) const {
        // Codes are compared exactly, including case.
        if (code == "conflict") return NameTaken;
        if (code == "unauthorized") return WrongPassword;
        if (code == "bad_request") return BadName;
        if (code == "rate_limited") return TooManyTries;
        if (code == "unreachable") return Unreachable;
        // An empty or unknown code ends here, so the caller gets a text to show for whatever
        // string it passes.
        return ServiceFailed;
    }
};

} // namespace menu_text
