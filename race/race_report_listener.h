// What the race tells the outside programs' links (links/racelink/): the
// end of every race step. Until app/ wires one, nobody listens.
#pragma once

namespace qv {

class RaceReportListener {
public:
    virtual ~RaceReportListener() = default;
    // A race step ended (the race step counter already counts it).
    virtual void RaceStepEnded() {}
};

void SetRaceReportListener(RaceReportListener* listener);
RaceReportListener& GetRaceReportListener();

} // namespace qv
