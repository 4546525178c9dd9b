// The local player's controller at the start of a game scene.
#include "players/playerControll.hpp"

#include "settings/keys.hpp"
#include "table/main.hpp"

void playerControll::Start() {
    // Class-wide state lives per engine instance; a new game scene starts it afresh.
    ResetStatics();
    Timerstart = false;
    if (EmoteButton && mainstapel &&
        settings::read(mainstapel->Store(), settings::keys::ONLINEGAme) == "1")
        EmoteButton->set_active(true);
    SchiebenBText = SchiebenBText_;
    AlleTauschenBText = AlleTauschenBText_;
    Control = Control_;
    MainStapelStatic = mainstapel;
    MyCard1_ = MyCard1;
    MyCard2_ = MyCard2;
    MyCard3_ = MyCard3;
    MidCard1_ = MidCard1;
    MidCard2_ = MidCard2;
    MidCard3_ = MidCard3;
    ButtonToDisable = ButtonToDisable_;
    InfoText = InfoText_;
    AutomaticWipe = AutomaticWipe_;
    StaticEmoteButton = EmoteButton;
    staticEmoteMenue = EmoteMenue;
    Instance = this;
    Lives = 3;
}
