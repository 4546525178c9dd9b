#pragma once

#include "texts/text.hpp"

#include <array>
#include <span>

namespace texts {

// The menu scene's texts. Built once with the menu controller and never changed.
class LanguageData {
public:
    LanguageData();

    Text Sec;
    Text Connectted;
    Text NoInternetConnection;
    Text StartIn;
    Text Random;
    Text Rules;
    Text Options;
    Text Opponent;
    Text Multiplayer;
    Text Singelplayer;
    Text FeedbackB;
    Text FeedbackInfo;
    Text Send;
    Text SendEmail;
    Text FeedBackTextInfo;
    Text Fire;
    Text FireDiscription;
    Text PassToNewCard;
    Text PassNewCardDescription;
    Text Alternative_round_end;
    Text Alternative_round_end_Description;
    Text Audio_effects;
    Text RulesText; // paragraphs separated by blank lines
    Text Back;
    Text Ratequestion;
    Text RoundEndToggelText;
    Text Wait;
    Text startNow;
    Text MultiplayerSettingsInfo;
    Text WaitRoomInfo;
    Text WaitRoomAIinfo;
    Text Yes;
    Text No;
    Text Ready;
    Text NotNow;
    Text RateNow;
    Text MinVersion;
    Text LeaveRoom;
    Text WaitRoom;
    Text PrivateInfo;
    Text PrivtaeRoom;
    Text RoomName;
    Text RoomnameInfo;
    Text NicknameInfo;
    Text Nickname;
    Text SearchGame;
    Text Fill_with_AI;
    Text NicknameFromGoogle;
    Text Language;
    Text ResumGame;
    Text CloseTheApp;
    Text Page2;
    Text Page1;
    Text EachPlayerAColor;
    Text InMultiplayerGamesTheGoogleIcon;
    Text Fast;
    Text Normal;
    Text Slow;
    Text VeryFast;
    Text VerySlow;
    Text GameSpeed;
    Text OrRateOnGooglePlay;
    std::array<float, 2> RulesHeight; // height of the rules scroll content
    Text PrivacyPolicy;
    Text PrivacyPolicyInfo;
    Text AcceptPrivacyPolicy;
    Text Continue;
    Text AcceptAnalytic;
};

// Every text field of LanguageData in declaration order (all fields but RulesHeight).
std::span<const TextField<LanguageData>> LanguageDataTexts();

} // namespace texts
