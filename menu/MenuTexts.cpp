/*
 * Holds the menu's own texts in English and German and a table that pairs each text's name with
 * its member pointer. The constructor fills the texts; the table holds no text itself, so a caller
 * applies its pointers to a MenuTexts object of its own. A new text needs a member, an initialiser
 * and a table row.
 */
#include "menu/MenuTexts.hpp"

#include <array>

namespace menu_text {

// Each pair is English first, then German, and a swapped pair would still compile. Umlauts are
// written as UTF-8 bytes. A literal is split after such a byte when the next letter is a hex
// digit: without the break in "\xC3\xB6" "ffentlichen", the two f's would be read as part of the
// escape.
MenuTexts::MenuTexts()
    : Look{"Table look", "Tischdesign"}, LookClassic{"Classic", "Klassisch"},
      LookModern{"Modern", "Modern"}, ShowHandValue{"Show the value of my hand",
                                                    "Den Wert meiner Karten anzeigen"},
      Fullscreen{"Full screen", "Vollbild"}, Statistics{"Statistics", "Statistik"},
      Offline{"Offline", "Offline"}, Online{"Online", "Online"},
      GamesPlayed{"Games played", "Gespielte Spiele"}, Wins{"Wins", "Siege"}, WinRate{"Win rate",
                                                                                      "Siegquote"},
      CurrentStreak{"Wins in a row now", "Siege in Folge derzeit"},
      BestStreak{"Most wins in a row", "Meiste Siege in Folge"},
      OnlineNote{"Online: games in public rooms", "Online: Spiele in \xC3\xB6"
                                                  "ffentlichen R\xC3\xA4umen"},
      SavedGame{"Saved game", "Gespeichertes Spiel"}, NoSavedGame{"No saved game",
                                                                  "Kein gespeichertes Spiel"},
      UnreadableSavedGame{"Damaged, a new game starts", "Besch\xC3\xA4"
                                                        "digt, ein neues Spiel beginnt"},
      OneOpponent{"opponent", "Gegner"}, Opponents{"opponents", "Gegner"}, YourLives{"Your lives",
                                                                                     "Ihre Leben"},
      OpponentLives{"Opponents", "Gegner"}, Out{"out", "raus"},
      ComputerLevel{"Computer players", "Computerspieler"}, LevelEasy{"Easy", "Leicht"},
      LevelNormal{"Normal", "Normal"}, LevelStrong{"Strong", "Stark"}, You{"You", "Sie"},
      LegalNotes{"Legal notes", "Rechtliche Hinweise"} {}

std::span<const texts::TextField<MenuTexts>> MenuTextsFields() {
    using X = MenuTexts;
    // Static, because the returned span only points at the array and must outlive the call. The
    // size is written by hand: a row too many does not compile, but a row too few does and leaves
    // an empty entry at the end, so change the number together with the rows.
    static constexpr std::array<texts::TextField<X>, 28> fields{{
        {"Look", &X::Look},
        {"LookClassic", &X::LookClassic},
        {"LookModern", &X::LookModern},
        {"ShowHandValue", &X::ShowHandValue},
        {"Fullscreen", &X::Fullscreen},
        {"Statistics", &X::Statistics},
        {"Offline", &X::Offline},
        {"Online", &X::Online},
        {"GamesPlayed", &X::GamesPlayed},
        {"Wins", &X::Wins},
        {"WinRate", &X::WinRate},
        {"CurrentStreak", &X::CurrentStreak},
        {"BestStreak", &X::BestStreak},
        {"OnlineNote", &X::OnlineNote},
        {"SavedGame", &X::SavedGame},
        {"NoSavedGame", &X::NoSavedGame},
        {"UnreadableSavedGame", &X::UnreadableSavedGame},
        {"OneOpponent", &X::OneOpponent},
        {"Opponents", &X::Opponents},
        {"YourLives", &X::YourLives},
        {"OpponentLives", &X::OpponentLives},
        {"Out", &X::Out},
        {"ComputerLevel", &X::ComputerLevel},
        {"LevelEasy", &X::LevelEasy},
        {"LevelNormal", &X::LevelNormal},
        {"LevelStrong", &X::LevelStrong},
        {"You", &X::You},
        {"LegalNotes", &X::LegalNotes},
    }};
    return fields;
}

} // namespace menu_text
