/*
 * Builds the playable table scene: it reads the stored look, creates the table component and
 * passes it through the builders, which fill its pointers to the objects they make. The action
 * panel comes before the keyboard, text, quit and network builders because they need its
 * controller or its controls. Once everything is wired the table is bound and woken, and the
 * start, frame and fixed-step callbacks are registered to drive it.
 */
#include "app/game_scene.hpp"

#include "app/game_scene/parts.hpp"
#include "app/online_pump.hpp"
#include "app/scene_kit.hpp"

#include "engine/engine.hpp"
#include "players/playerControll.hpp"
#include "settings/keys.hpp"
#include "table/main.hpp"
#include "table/room_network.hpp"

void BuildGameScene(engine::Scene& scene, const GameSceneHooks& hooks) {
    using namespace game_scene;
    // Any stored value but 0 counts as look 1, so a 2 gives 1 and the builders see just two cases.
    const int look = settings::read(scene.engine().store(), settings::keys::Des) == 0 ? 0 : 1;
    main& table = kit::Make(scene, "Table").add<main>();
    table.Services = hooks.services;
    table.Usage = hooks.usage;
    table.Net = hooks.net;
    table.Observer = hooks.observer;

    const PanelLook panels = PanelLookOf(look);
    BuildBackgrounds(scene, table);
    BuildSeats(scene, table, look);
    BuildCardsAndHearts(scene, table);
    const NoticeLabels notices = BuildNotices(scene, table);
    const RoundEndPanel roundEnd = BuildRoundEnd(scene, table, panels);
    const ActionPanel panel = BuildActionPanel(scene, table, look);
    playerControll& pc = panel.pc;
    KeyboardPlay& keys = BuildKeyboardPlay(scene, panel.control, panel.items, roundEnd);
    BuildPlayerTexts(scene, table, pc);
    BuildQuitDialog(scene, table, pc, panels);
    // With a session given and the online setting on, this replaces the table's Net taken from the
    // hooks above; otherwise it returns null and that one stays.
    RoomNetwork* room = BuildNetwork(scene, hooks, table, pc);

    engine::Engine& eng = scene.engine();
    table.Bind(eng, scene);
    table.Awake();
    scene.on_start([&pc, &table, room] {
        // The views exist before the table starts, so that what it sends at its start goes out;
        // nothing is delivered to them before the first frame.
        if (room) room->Open();
        pc.Start();
        table.Start();
        if (room) room->CheckStillInRoom();
        ShowNamePlates(table, table.Scene());
    });
    // The back key is read every frame; without input a skipping loop has nothing to run.
    scene.on_frame([&pc] { pc.Update(); }, [&eng] { return eng.back_pressed(); });
    scene.on_fixed(
        [&pc, &table] {
            pc.FixedUpdate();
            table.FixedUpdate();
        },
        [&table] { return playerControll::Timerstart || table.Timerstart || table.OnlineGame; });
    BindNoticeLabels(scene, table, notices);
    BindSeatNotices(scene, table);
    BindKeyboardPlay(scene, keys);
    PumpEachFrame(scene, hooks.online);
}

// Null when the scene holds no such object, as before BuildGameScene has run.
main* FindTable(engine::Scene& scene) {
    auto* o = scene.find("Table");
    return o ? o->get<main>() : nullptr;
}

playerControll* FindPlayerController(engine::Scene& scene) {
    auto* o = scene.find("Player");
    return o ? o->get<playerControll>() : nullptr;
}
