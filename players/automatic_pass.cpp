// The automatic pass of an online turn: a countdown in the player's last ten seconds, then the
// pass.
#include "players/playerControll.hpp"

#include "table/main.hpp"

#include <fmt/format.h>

void playerControll::FixedUpdate() {
    if (!Timerstart || !MainStapelStatic) return;
    main& t = *MainStapelStatic;
    const std::int64_t remaining = TimerstartTime - t.Engine().now();
    if (remaining < 10000 && AutomaticWipe) {
        const auto L = static_cast<std::size_t>(t.LanguageNumber == 1 ? 1 : 0);
        // Whole seconds, truncated toward zero.
        AutomaticWipe->text =
            fmt::format("{0}{1} {2}", t.Texts->AutoPassIn[L], remaining / 1000, t.Texts->Sec[L]);
    }
    if (remaining <= 0) {
        Timerstart = false;
        Schieben();
    }
}
