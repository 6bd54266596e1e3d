// Whether a game (a race, its practice or a replay) is running.
//
// The game session does not exist yet, so no game ever runs.
#pragma once

namespace qv {

bool GameSessionRunning();

} // namespace qv
