/*
 * Lists the cars in race order, building the rows upwards from the last place at the bottom edge.
 * Each valid slot gets a row with place and name, and cars on the viewed car's lap also get their
 * distance in path nodes. With an owner, a row carries its race slot as the control's value, which
 * RowClicked turns back into a car to view.
 */
#include "ui/hud_race_order.h"

#include "race/game_session.h"
#include "race/race_state.h"
#include "ui/control_list.h"
#include "vehicle/car_object.h"
#include "world/drive_path.h"
#include "world/world.h"

#include <array>
#include <cstdio>

namespace qv {

namespace {

constexpr float kOrderRowHeight = 0.04f;
constexpr int32_t kOrderFullRows = 24;

// One entry per place, in static storage, so the pointers handed to the controls stay valid after
// the drawing function returns.
struct RaceOrderTexts {
    std::array<std::array<char, 32>, kMaxRacePlayers> names{};
    std::array<std::array<char, 12>, kMaxRacePlayers> gaps{};
};
RaceOrderTexts g_orderTexts;
RgbColour g_orderRowColour{255, 255, 255, 0};
RgbColour g_orderOwnColour{255, 255, 120, 0};
RgbColour g_aheadColour{255, 110, 110, 0};
RgbColour g_behindColour{120, 255, 120, 0};

void RowClicked(Screen* /*owner*/, const ControlWord& /*code*/, const ControlWord& slot) {
    // The slot is looked up at the click; if it has no car by then, nothing happens.
    if (CarObject* car = RaceSlotCar(slot.As<int32_t>())) RequestViewedCar(car);
}

// Path nodes from `viewed` forward to `car` on the driven loop, -loop/2..loop/2.
int32_t NodesAhead(const CarObject& car, const CarObject& viewed) {
    if (g_world == nullptr || g_world->configPath == nullptr || car.pathNode < 0 || viewed.pathNode < 0) return 0;
    const int32_t loop = g_world->configPath->loopNodeCount;
    if (loop <= 0) return 0;
    // Wraps to the shorter way round. On a loop of 100, a car at node 5 seen from node 95 gives 10
    // ahead; the reverse gives 90, then -10.
    int32_t ahead = ((car.pathNode - viewed.pathNode) % loop + loop) % loop;
    if (ahead > loop / 2) ahead -= loop;
    return ahead;
}

} // namespace

float DrawHudRaceOrder(const RaceState& race, const CarObject* viewedCar, const CarObject* ownCar, Screen* owner) {
    const int32_t rows = race.orderLength;
    if (rows < 2) return 0;
    // Above 24 rows the list keeps a total height of 0.96: 30 rows shrink to 0.032 each.
    const float u = rows > kOrderFullRows ? static_cast<float>(kOrderFullRows) / static_cast<float>(rows) : 1.0f;
    const float height = kOrderRowHeight * u;
    const bool sameLapGaps = race.raceLength != 0 && g_sessionKind != SESSION_QUALIFY && viewedCar != nullptr;
    float y = kRaceOrderBottom;
    for (int32_t place = rows - 1; place >= 0; --place, y -= height) {
        const int32_t slot = race.raceOrder[static_cast<size_t>(place)];
        // The loop still moves y on, so a skipped place leaves an empty row.
        if (slot < 0 || slot >= kMaxRacePlayers) continue;
        const RacePlayer& player = race.players[static_cast<size_t>(slot)];
        auto& name = g_orderTexts.names[static_cast<size_t>(place)];
        // The name field holds at most 23 characters and its terminator.
        std::snprintf(name.data(), name.size(), "%d %.23s", place + 1, player.join.name.data());
        // The null test keeps a slot without a car from matching a null `ownCar`.
        RgbColour* style = player.car != nullptr && player.car == ownCar ? &g_orderOwnColour : &g_orderRowColour;
        AddPlainControl(owner, kRaceOrderLeft, y - height, kRaceOrderNameRight, y, slot, name.data(), {}, {},
                        CTL_BUTTON, style, owner != nullptr ? RowClicked : nullptr);
        const CarObject* car = player.car;
        // A car that has just begun its next lap shows no gap until the viewed car's lap count
        // catches up.
        if (!sameLapGaps || car == nullptr || car == viewedCar || car->race.lapsDone != viewedCar->race.lapsDone)
            continue;
        const int32_t ahead = NodesAhead(*car, *viewedCar);
        auto& gap = g_orderTexts.gaps[static_cast<size_t>(place)];
        std::snprintf(gap.data(), gap.size(), "%d", ahead < 0 ? -ahead : ahead);
        AddPlainControl(nullptr, kRaceOrderNameRight, y - height, kRaceOrderRight, y, {}, gap.data(), {}, int32_t{1},
                        CTL_TEXT_RIGHT, ahead > 0 ? &g_aheadColour : &g_behindColour, nullptr);
    }
    // The height of one row, not of the whole list.
    return height;
}

} // namespace qv
