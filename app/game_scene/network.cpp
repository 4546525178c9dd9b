#include "app/game_scene/parts.hpp"

#include "app/scene_kit.hpp"

#include "engine/engine.hpp"
#include "settings/keys.hpp"
#include "table/main.hpp"
#include "table/room_network.hpp"

namespace game_scene {

RoomNetwork* BuildNetwork(engine::Scene& scene, const GameSceneHooks& hooks, main& table,
                          playerControll& pc) {
    // An online game plays over the room the waiting room started it in.
    if (!hooks.online || settings::read(scene.engine().store(), settings::keys::ONLINEGAme) != "1")
        return nullptr;
    auto* room = &kit::Make(scene, "Network").add<RoomNetwork>(*hooks.online, table, pc);
    table.Net = room;
    return room;
}

} // namespace game_scene
