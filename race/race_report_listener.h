// What the race tells the outside programs' links (links/racelink/): the
// end of every race step and the race's events, at the moment each is
// applied (so every machine of a session reports the same). Until app/
// wires one, nobody listens.
#pragma once

#include <cstdint>

namespace qv {

struct RacePlayer;

class RaceReportListener {
public:
    virtual ~RaceReportListener() = default;
    // A race step ended (the race step counter already counts it).
    virtual void RaceStepEnded() {}
    // A race or qualifying session started.
    virtual void RaceStarted() {}
    // A player's lap (the MPS_LAP store packet) or split (MPS_SPLIT) was applied.
    virtual void LapApplied(const RacePlayer& /*player*/, const uint8_t* /*packet*/) {}
    virtual void SplitApplied(const RacePlayer& /*player*/, const uint8_t* /*packet*/) {}
    // A finishing player's result went into the results table at `place`.
    virtual void PlayerFinished(int32_t /*place*/) {}
    // The game session ended.
    virtual void GameClosed() {}
};

void SetRaceReportListener(RaceReportListener* listener);
RaceReportListener& GetRaceReportListener();

} // namespace qv
