// What the race tells the outside programs' links (links/racelink/): the
// end of every race step and the race's events, at the moment each is
// applied (so every machine of a session reports the same). Until app/
// wires one, nobody listens.
#pragma once

#include <cstdint>

namespace qv {

struct GameSession;
struct RacePlayer;

class RaceReportListener {
public:
    virtual ~RaceReportListener() = default;
    // A race step ended (the race step counter already counts it).
    virtual void RaceStepEnded() {}
    // A step of the pass's stepping loop is done and another may follow:
    // outside programs may be heard (and end the session) in between.
    virtual void BetweenSteps() {}
    // A race or qualifying session started.
    virtual void RaceStarted() {}
    // A player's lap (the MPS_LAP store packet) or split (MPS_SPLIT) was applied.
    virtual void LapApplied(const RacePlayer& /*player*/, const uint8_t* /*packet*/) {}
    virtual void SplitApplied(const RacePlayer& /*player*/, const uint8_t* /*packet*/) {}
    // A finishing player's result went into the results table at `place`.
    virtual void PlayerFinished(int32_t /*place*/) {}
    // A game session was made, its cars loaded (the outputs it feeds open).
    virtual void GameOpened(const GameSession& /*session*/) {}
    // A game frame ran the race steps it was due (the outputs are fed).
    virtual void FrameStepped(const GameSession& /*session*/) {}
    // The game session ended.
    virtual void GameClosed() {}
    // A replay seek ended: 0 at its target, 10 cancelled, 11 the replay ended first.
    virtual void ReplaySeekEnded(int32_t /*code*/) {}
    // A player joined or changed car (MPS_CAR_INFO applied).
    virtual void PlayerChanged(const RacePlayer& /*player*/) {}
    // A player is about to leave the race, or went to the pits (MPS_TO_PITS).
    virtual void PlayerLeaving(const RacePlayer& /*player*/) {}
    virtual void PlayerPitted(const RacePlayer& /*player*/) {}
    // A store packet about one player's car (penalties, flags, resets, views)
    // is about to be applied: the car still holds what it changes.
    virtual void PlayerPacketApplying(const RacePlayer& /*player*/, const uint8_t* /*packet*/) {}
    // A connection joined (at `index` of the connection table), or the one of
    // `id` was removed for `reason`, `remaining` left.
    virtual void ConnectionAdded(int32_t /*index*/) {}
    virtual void ConnectionRemoved(uint8_t /*id*/, uint8_t /*reason*/, int32_t /*remaining*/) {}
    // The connection at `index` took another player name or plate.
    virtual void ConnectionRenamed(int32_t /*index*/) {}
    // The connection of id `to` took over the player's car from the one of id `from`.
    virtual void CarTakenOver(const RacePlayer& /*player*/, uint8_t /*from*/, uint8_t /*to*/) {}
    // All players were cleared.
    virtual void PlayersCleared() {}
    // A layout edit cleared the layout.
    virtual void LayoutCleared() {}
    // The connection at `index` voted (its vote, 0 when cleared, is in the
    // table); a vote of `kind` passed; the votes were cancelled.
    virtual void VoteChanged(int32_t /*index*/) {}
    virtual void VotePassed(uint8_t /*kind*/) {}
    virtual void VotesCancelled() {}
    // This machine began hosting or joined a host; its session ended.
    virtual void MultiplayerStarted() {}
    virtual void MultiplayerEnded() {}
    // The connection at `index` gave the programs a text ("/i <text>").
    virtual void UserCommand(int32_t /*index*/, const char* /*text*/) {}
};

void SetRaceReportListener(RaceReportListener* listener);
RaceReportListener& GetRaceReportListener();

} // namespace qv
