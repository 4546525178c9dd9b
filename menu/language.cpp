// The menu's texts: writing the chosen language into every widget, and the two language buttons.
#include "menu/menue.hpp"

#include "menu/sign_in_dialog.hpp"

#include "settings/keys.hpp"
#include "texts/phrases.hpp"

namespace {
// Widgets the scene builder left unwired are null and are skipped, so a scene may lack any of
// these labels.
void Put(engine::Text* widget, const std::string& text) {
    if (widget) widget->text = text;
}
} // namespace

// Rewrites the labels from languageData and menuTexts in the language of LanguageNumber, which
// must therefore be set first; languageData must exist, as it is dereferenced unchecked. It can be
// run again at any time, since each label is overwritten whole.
void menue::SetLanguage() {
    const auto& D = *languageData;
    // The written return type keeps this a reference into the text tables; without it, every
    // lookup would copy the string.
    const auto L = [this](const texts::Text& t) -> const std::string& { return Tx(t); };
    Put(ConnectText, L(D.Connectted));
    Put(ErrorText, L(D.NoInternetConnection));
    Put(RulesBT, L(D.Rules));
    Put(OPtionsBT, L(D.Options));
    Put(OptionsHeadline, L(D.Options));
    Put(MultiplayerBT, L(D.Multiplayer));
    Put(SingelPlayerBT, L(D.Singelplayer));
    Put(FeedbackBT, L(D.FeedbackB));
    Put(SendInfoT, L(D.FeedbackInfo));
    Put(SendBT, L(D.Send));
    Put(EmailSendBT, L(D.SendEmail));
    Put(FeedbackInfo, L(D.FeedBackTextInfo));
    Put(FireHeadlineT, L(D.Fire));
    Put(FireInfoT, L(D.FireDiscription));
    Put(PassHeadlineT, L(D.PassToNewCard));
    Put(PassInfoT, L(D.PassNewCardDescription));
    Put(AlternativeRoundEndHeadline, L(D.Alternative_round_end));
    Put(AlternativeRoundEndInfoT, L(D.Alternative_round_end_Description));
    Put(SoundEffectsT, L(D.Audio_effects));
    // The sign-in handlers show their exception texts in this same label, so a language change
    // replaces such a message with the rules again.
    Put(RulesText, L(D.RulesText));
    for (Text* back :
         {LegalNotesBack, OptionsBackBT, MultiplayerBackT, FeedbackBackBT, Rulesback, SToMenue})
        Put(back, L(D.Back));
    Put(RateQuesttionT, L(D.Ratequestion));
    Put(RoundEndToggeltext, L(D.RoundEndToggelText));
    Put(WantSartButton, L(D.startNow));
    Put(MultiplayerOptionsInfo, L(D.MultiplayerSettingsInfo));
    Put(RoomInfo, L(D.WaitRoomInfo));
    Put(AIInfo, L(D.WaitRoomAIinfo));
    Put(Yes, L(D.Yes));
    Put(No, L(D.No));
    for (Text* ready : PlayerWantsartText)
        Put(ready, L(D.Ready));
    Put(RateNotNowBR, L(D.NotNow));
    Put(RateNowBT, L(D.RateNow));
    Put(MinVersionT, L(D.MinVersion));
    Put(LeaveRoomBT, L(D.LeaveRoom));
    Put(WaitRoomHeadline, L(D.WaitRoom));
    Put(PrivateRoomInfo, L(D.PrivateInfo));
    Put(PrivateRoomT, L(D.PrivtaeRoom));
    Put(RoomNameT, L(D.RoomName));
    Put(RoomNamePlaceholder, L(D.RoomnameInfo));
    Put(NicknamePlaceHolder, L(D.NicknameInfo));
    Put(NickNameText, L(D.Nickname));
    Put(SearchGameBT, L(D.SearchGame));
    Put(FillWithAIText, L(D.Fill_with_AI));
    Put(NicknameFromGoogleBT, L(D.NicknameFromGoogle));
    Put(LanguageText, L(D.Language));
    Put(ResumGameText, L(D.ResumGame));
    Put(ReallyClose, L(D.CloseTheApp));
    Put(SNextB, L(D.Page2));
    Put(SBackB, L(D.Page1));
    Put(EachPlayerAColor, L(D.EachPlayerAColor));
    Put(UseGoogleImagesT, L(D.InMultiplayerGamesTheGoogleIcon));
    Put(GameSpeedT, L(D.GameSpeed));
    Put(RateOngooglePlayBT, L(D.OrRateOnGooglePlay));
    Put(PricavyPolicyText, L(D.PrivacyPolicy));
    Put(PricavyPolicyInfoText, L(D.PrivacyPolicyInfo));
    Put(APricavyPolicyText, L(D.AcceptPrivacyPolicy));
    Put(ContinueBT, L(D.Continue));
    Put(AanalyticText, L(D.AcceptAnalytic));
    const auto& X = menuTexts;
    Put(LookT, L(X.Look));
    // The index is the value of "Des": 0 is named Classic and every other look Modern, so a third
    // look would need a name of its own here.
    for (std::size_t look = 0; look < DesNames.size(); ++look)
        Put(DesNames[look], L(look == 0 ? X.LookClassic : X.LookModern));
    Put(HandValueT, L(X.ShowHandValue));
    Put(FullscreenT, L(X.Fullscreen));
    Put(StatisticsBT, L(X.Statistics));
    for (Text* you : PlayerYouText)
        Put(you, L(X.You));
    Put(LegalNotesLinkT, L(X.LegalNotes));
    Put(PrivacyPolicyLinkT, L(D.PrivacyPolicy));
    Put(StatisticsT.Headline, L(X.Statistics));
    Put(StatisticsT.OfflineHead, L(X.Offline));
    Put(StatisticsT.OnlineHead, L(X.Online));
    Put(StatisticsT.GamesPlayed, L(X.GamesPlayed));
    Put(StatisticsT.Wins, L(X.Wins));
    Put(StatisticsT.WinRate, L(X.WinRate));
    Put(StatisticsT.OnlineNote, L(X.OnlineNote));
    Put(StatisticsT.CurrentStreak, L(X.CurrentStreak));
    Put(StatisticsT.BestStreak, L(X.BestStreak));
    Put(StatisticsT.SavedGame, L(X.SavedGame));
    Put(StatisticsT.Back, L(D.Back));
    // The rates and the saved game's line are written in the language too.
    ShowStatistics();
    // The speed label keeps its language until the slider moves: it is written where it changes.
    if (NumberOfPlayerSL)
        Put(numberofPlayer,
            texts::OpponentCount(D, LanguageNumber, static_cast<int>(NumberOfPlayerSL->value)));
    // The level's name is a translated text as well, so it is written anew although the slider has
    // not moved.
    ShowKILevel();
    // The rules differ in length by language, so the scroll content takes the height stored for
    // this one. The callback may be empty when no layout has set it.
    if (SetRulesContentHeight)
        SetRulesContentHeight(D.RulesHeight[static_cast<std::size_t>(LanguageNumber)]);
    // The dialog is handed the language number and not the texts, as its labels are not among the
    // widgets written above.
    if (AccountDialog) AccountDialog->SetLanguage(LanguageNumber);
}

// The order matters: the buttons' states come before ShowChosen, which derives the marks from
// them, and LanguageNumber comes before SetLanguage, which reads it. The chosen language's button
// is locked, and the other one is freed so that the player can switch back.
void menue::GermanClick() {
    if (GermanButton) GermanButton->interactable = false;
    if (EnglishButton) EnglishButton->interactable = true;
    // Stored at once, so that the next menu start can pick the language from the settings.
    settings::write(Store(), settings::keys::Language, texts::German);
    LanguageNumber = texts::German;
    ShowChosen();
    SetLanguage();
}

// The mirror of GermanClick, with the same order of steps; a change to one belongs in the other
// too, or the two buttons could both end up locked or both free.
void menue::EnglishClick() {
    if (EnglishButton) EnglishButton->interactable = false;
    if (GermanButton) GermanButton->interactable = true;
    settings::write(Store(), settings::keys::Language, texts::English);
    LanguageNumber = texts::English;
    ShowChosen();
    SetLanguage();
}
