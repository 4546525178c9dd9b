/*
 * Supplies the English and German wording of the menu screens and a list that pairs each text
 * field with its name. The long descriptions and the rules stand as constants at the top, and the
 * constructor puts them into their fields beside the short texts, English first and German second.
 * Callers pick a string by language index, while code that has to visit or find texts by name goes
 * through the list. Umlauts stand directly in the strings and the tests compare them as UTF-8
 * bytes, so the file has to stay in UTF-8.
 */
#include "texts/LanguageData.hpp"

#include <array>

namespace texts {

namespace {
// The rule descriptions of the options page and the short rules. Each is one text, as shown.
constexpr const char* FireDiscriptionEnglish =
    "Three aces count 33 points. Like 31 points, they are laid down at once, and all other "
    "players lose a life.";
// The compiler joins neighbouring literals with nothing between them, so each piece that breaks
// off between two words needs its own space at the end. Without the one after "anderen", the text
// would read "anderenSpieler". The same holds for the other long texts here.
constexpr const char* FireDiscriptionGerman =
    "Drei Asse zählen 33 Punkte. Wie 31 Punkte werden sie sofort aufgedeckt, und alle anderen "
    "Spieler verlieren ein Leben.";

// With four players this reads as follows: if the first passes and the other three pass after him,
// the middle is replaced and the first player moves again. One exchange in between breaks the row
// of passes, so the text says "in a row".
constexpr const char* PassNewCardDescriptionEnglish =
    "When all players have passed in a row, the cards in the middle are swapped for new ones. The "
    "player who passed first moves next.";
// Has to give the same two facts as the English text: the middle changes after an unbroken row of
// passes, and the turn goes to the player who passed first. A change to the rule needs both
// constants edited, as nothing here ties them together.
constexpr const char* PassNewCardDescriptionGerman =
    "Wenn alle Spieler nacheinander geschoben haben, werden die Karten in der Mitte gegen neue "
    "getauscht. Der Spieler, der zuerst geschoben hat, ist als Nächster an der Reihe.";

// With hands of 18, 20, 24 and 27, the 18 and the 20 lose a life by the first part of the rule and
// the 24 as the lowest score above 20. With 15, 19 and 25, the 25 is both the winner and the
// lowest above 20; the last sentence settles that case, and the 25 keeps its life.
constexpr const char* Alternative_round_end_DescriptionEnglish =
    "Every player with 20 points or fewer loses a life, and so does the player with the lowest "
    "score above 20. The winner of the round never loses a life.";
// The limit has to fall on the same side in both languages: "20 Punkten oder weniger" takes in a
// hand of exactly 20, and "über 20" leaves it out. So no hand comes under both parts of the rule.
constexpr const char* Alternative_round_end_DescriptionGerman =
    "Jeder Spieler mit 20 Punkten oder weniger verliert ein Leben, ebenso der Spieler mit der "
    "niedrigsten Punktzahl über 20. Der Gewinner der Runde verliert nie ein Leben.";

// Each paragraph ends in a newline and is followed by a line holding just another one, which gives
// the single blank line the tests ask for; the last paragraph has no newline after it. By these
// rules an ace, a king and a seven of one suit make 11 + 10 + 7 = 28. Three kings make 30.5, more
// than the 30 of king, queen and jack in one suit but less than the 31 of ace, king and queen.
constexpr const char* RulesTextEnglish =
    "Each player gets three cards.\n"
    "\n"
    "Collect as many points as you can in one suit: the ace counts 11, the king, queen, jack and "
    "ten count 10, every other card its number. Three cards of the same rank, three kings for "
    "example, count 30.5.\n"
    "\n"
    "On your turn, exchange one of your cards for a card in the middle, exchange all three "
    "cards at once, or pass.\n"
    "\n"
    "In the first turn of a round, the first player may only pass or take the whole middle.\n"
    "\n"
    "If you think your hand is good enough, knock: every other player then has one more turn. "
    "The round ends when a player has 31 points, or when the turn comes back to the player who "
    "knocked.\n"
    "\n"
    "The lowest hand of a round loses a life. Each player has three lives; a player with no "
    "lives left who loses again is out. The last player left wins.\n"
    "\n"
    "More detailed rules can be found on the internet.";
// Follows the English text paragraph by paragraph under the same newline rules, but writes the
// score as "30,5", which the tests search for. The part on lives means that a player goes out on
// the fourth lost round and not the third: three losses take the lives from 3 to 2, 1 and 0, and
// the next loss ends the game for that player.
constexpr const char* RulesTextGerman =
    "Jeder Spieler bekommt drei Karten, drei weitere liegen offen in der Mitte.\n"
    "\n"
    "Sammeln Sie möglichst viele Punkte in einer Farbe: Das Ass zählt 11, König, Dame, Bube "
    "und Zehn zählen 10, jede andere Karte ihre Zahl. Drei gleiche Karten, zum Beispiel drei "
    "Könige, zählen 30,5.\n"
    "\n"
    "Wer an der Reihe ist, tauscht eine eigene Karte gegen eine Karte aus der Mitte, tauscht "
    "alle drei Karten auf einmal oder schiebt.\n"
    "\n"
    "Im ersten Zug einer Runde darf der erste Spieler nur schieben oder die ganze Mitte nehmen.\n"
    "\n"
    "Wer sein Blatt für gut genug hält, klopft: Dann ist jeder andere Spieler noch einmal "
    "an der Reihe. Die Runde endet, wenn ein Spieler 31 Punkte hat oder wenn der Spieler, der "
    "geklopft hat, wieder an der Reihe wäre.\n"
    "\n"
    "Das niedrigste Blatt einer Runde verliert ein Leben. Jeder Spieler hat drei Leben; wer "
    "keines mehr hat und wieder verliert, scheidet aus. Wer als Letzter übrig bleibt, gewinnt.\n"
    "\n"
    "Ausführlichere Regeln findet man im Internet.";
} // namespace

// One text a line, in the order of the fields.
// clang-format off
LanguageData::LanguageData()
    : Sec{"seconds", "Sekunden"},
      Connectted{"Connect", "Verbindet"},
      NoInternetConnection{"no Internet connection", "keine Internetverbindung"},
      StartIn{"Start in ", "Startet in"},
      Random{"Random", "Zufall"},
      Rules{"Rules", "Regeln"},
      Options{"Options", "Optionen"},
      Opponent{"Opponents", "Gegner"},
      Multiplayer{"Multiplayer", "Mehrspieler"},
      Singelplayer{"Singelplayer", "Einzelspieler"},
      FeedbackB{"Send feedback/bug", "Feedback/Bug senden"},
      FeedbackInfo{"To send more than 120 characters, please send an email.", "Um mehr als 120 Zeichen zu senden, senden sie bitte eine E-Mail."},
      Send{"Send", "Senden"},
      SendEmail{"Send email", "E-Mail senden"},
      FeedBackTextInfo{"Entering text... (max 120 characters)", "Text eingeben... (max 120 Zeichen)"},
      Fire{"Fire", "Feuer"},
      FireDiscription{FireDiscriptionEnglish, FireDiscriptionGerman},
      PassToNewCard{"Pass -> new cards", "Schieben -> neue Karten"},
      PassNewCardDescription{PassNewCardDescriptionEnglish, PassNewCardDescriptionGerman},
      Alternative_round_end{"Alternative round end", "Alternatives Rundenende"},
      Alternative_round_end_Description{Alternative_round_end_DescriptionEnglish, Alternative_round_end_DescriptionGerman},
      Audio_effects{"Audio-effects", "Audioeffekte"},
      RulesText{RulesTextEnglish, RulesTextGerman},
      Back{"Back", "Zurück"},
      Ratequestion{"Do you want to rate the game?", "Möchten sie das Spiel bewerten?"},
      RoundEndToggelText{"Alternative round end (See options)", "Alternatives Rundenende (Siehe Optionen)"},
      Wait{"Wait", "Warten"},
      startNow{"Start now", "Jetzt starten"},
      MultiplayerSettingsInfo{"Fire and pass ->new cards are activated.", "Feuer und Schieben -> neue Karten ist aktiviert."},
      WaitRoomInfo{"The Game will start if all player want to start or four player are in this room.", "Das Spiel startet, wenn alle Spieler starten wollen oder vier Spieler im Raum sind."},
      WaitRoomAIinfo{"The rest will be filled up by AI's.", "Der rest wird mit KIs aufgefüllt."},
      Yes{"Yes", "Ja"},
      No{"No", "Nein"},
      Ready{"Ready", "Bereit"},
      NotNow{"Not now", "Jetzt nicht"},
      RateNow{"Rate now", "Jetzt bewerten"},
      MinVersion{"Other player need min. version 1.7.3 to join this room.", "Mitspieler benötigen min. Version 1.7.3, um diesen Raum beitreten zu können."},
      LeaveRoom{"Leave room", "Raum verlassen"},
      WaitRoom{"Waitroom", "Warteraum"},
      PrivateInfo{"Games from private rooms do not count for leaderboards or achievements.", "Spiele aus privaten Räumen zählen nicht für Bestenlisten oder Erfolge"},
      PrivtaeRoom{"Private room", "Privater Raum"},
      RoomName{"Roomname", "Raumname"},
      RoomnameInfo{"Roomname(at least three characters)", "Raumname...(min drei Zeichen)"},
      NicknameInfo{"Nickname...(at least three characters)", "Nickname..(min drei Zeichen)"},
      Nickname{"Nickname", "Nickname"},
      SearchGame{"Search game", "Spiel suchen"},
      Fill_with_AI{"Fill with AI", "Mit KI auffüllen"},
      NicknameFromGoogle{"Nickname from Google", "Nickname von Google"},
      Language{"Language", "Sprache"},
      ResumGame{"Resume game", "Spiel fortsetzen"},
      CloseTheApp{"Do they really want to quit the app?", "Möchten sie die App wirklich beenden?"},
      Page2{"Page 2", "Seite 2"},
      Page1{"Page 1", "Seite 1"},
      EachPlayerAColor{"Each player has his own signal color", "Jeder Spieler hat eine eigene Signalfarbe."},
      InMultiplayerGamesTheGoogleIcon{"Use the Google profile picture in the online games.", "In den online Spielen das Google Profilbild nutzen."},
      Fast{"Fast", "Schnell"},
      Normal{"Normal", "Normal"},
      Slow{"Slow", "Langsam"},
      VeryFast{"Very fast", "Sehr schnell"},
      VerySlow{"Very slow", "Sehr langsam"},
      GameSpeed{"Game speed", "Spielgeschwindigkeit"},
      OrRateOnGooglePlay{"Or rate in the Google Play Store", "Oder bewerte im Google Play"},
      RulesHeight{700.0f, 870.0f},
      PrivacyPolicy{"Privacy Policy", "Datenschutzerklärung"},
      PrivacyPolicyInfo{"Privacy for our users is very important to us.", "Datenschutz für unsere Nutzer ist uns sehr wichtig."},
      AcceptPrivacyPolicy{"Accept privacy Policy", "Datenschutzerklärung zustimmen"},
      Continue{"Continue", "Weiter"},
      AcceptAnalytic{"Allow analytics to improve the app", "Analytic erlauben, um die App zu verbessern"} {}
// clang-format on

std::span<const TextField<LanguageData>> LanguageDataTexts() {
    using X = LanguageData;
    // Has one row for each Text of the class, in the order of the fields. RulesHeight has no row
    // because it is a pair of floats, which a pointer to a Text member can't refer to; that is why
    // the tests count 67 texts plus one float pair in the class size. A new text needs a field, an
    // initializer and a row here, with the 67 raised to match, or the extra row does not compile.
    static constexpr std::array<TextField<X>, 67> fields{{
        {"Sec", &X::Sec},
        {"Connectted", &X::Connectted},
        {"NoInternetConnection", &X::NoInternetConnection},
        {"StartIn", &X::StartIn},
        {"Random", &X::Random},
        {"Rules", &X::Rules},
        {"Options", &X::Options},
        {"Opponent", &X::Opponent},
        {"Multiplayer", &X::Multiplayer},
        {"Singelplayer", &X::Singelplayer},
        {"FeedbackB", &X::FeedbackB},
        {"FeedbackInfo", &X::FeedbackInfo},
        {"Send", &X::Send},
        {"SendEmail", &X::SendEmail},
        {"FeedBackTextInfo", &X::FeedBackTextInfo},
        {"Fire", &X::Fire},
        {"FireDiscription", &X::FireDiscription},
        {"PassToNewCard", &X::PassToNewCard},
        {"PassNewCardDescription", &X::PassNewCardDescription},
        {"Alternative_round_end", &X::Alternative_round_end},
        {"Alternative_round_end_Description", &X::Alternative_round_end_Description},
        {"Audio_effects", &X::Audio_effects},
        {"RulesText", &X::RulesText},
        {"Back", &X::Back},
        {"Ratequestion", &X::Ratequestion},
        {"RoundEndToggelText", &X::RoundEndToggelText},
        {"Wait", &X::Wait},
        {"startNow", &X::startNow},
        {"MultiplayerSettingsInfo", &X::MultiplayerSettingsInfo},
        {"WaitRoomInfo", &X::WaitRoomInfo},
        {"WaitRoomAIinfo", &X::WaitRoomAIinfo},
        {"Yes", &X::Yes},
        {"No", &X::No},
        {"Ready", &X::Ready},
        {"NotNow", &X::NotNow},
        {"RateNow", &X::RateNow},
        {"MinVersion", &X::MinVersion},
        {"LeaveRoom", &X::LeaveRoom},
        {"WaitRoom", &X::WaitRoom},
        {"PrivateInfo", &X::PrivateInfo},
        {"PrivtaeRoom", &X::PrivtaeRoom},
        {"RoomName", &X::RoomName},
        {"RoomnameInfo", &X::RoomnameInfo},
        {"NicknameInfo", &X::NicknameInfo},
        {"Nickname", &X::Nickname},
        {"SearchGame", &X::SearchGame},
        {"Fill_with_AI", &X::Fill_with_AI},
        {"NicknameFromGoogle", &X::NicknameFromGoogle},
        {"Language", &X::Language},
        {"ResumGame", &X::ResumGame},
        {"CloseTheApp", &X::CloseTheApp},
        {"Page2", &X::Page2},
        {"Page1", &X::Page1},
        {"EachPlayerAColor", &X::EachPlayerAColor},
        {"InMultiplayerGamesTheGoogleIcon", &X::InMultiplayerGamesTheGoogleIcon},
        {"Fast", &X::Fast},
        {"Normal", &X::Normal},
        {"Slow", &X::Slow},
        {"VeryFast", &X::VeryFast},
        {"VerySlow", &X::VerySlow},
        {"GameSpeed", &X::GameSpeed},
        {"OrRateOnGooglePlay", &X::OrRateOnGooglePlay},
        {"PrivacyPolicy", &X::PrivacyPolicy},
        {"PrivacyPolicyInfo", &X::PrivacyPolicyInfo},
        {"AcceptPrivacyPolicy", &X::AcceptPrivacyPolicy},
        {"Continue", &X::Continue},
        {"AcceptAnalytic", &X::AcceptAnalytic},
    }};
    // Hands out a view of the static array and no copy, so the result stays valid after the call
    // and repeated calls give the same rows. The rows hold no text themselves: a caller applies a
    // row's member pointer to a LanguageData object of its own to reach the strings.
    return fields;
}

} // namespace texts
