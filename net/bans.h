// Bans of user names, data\misc\bans.ban.
//
// The multiplayer session that uses them is not built yet: no ban is loaded.
#pragma once

namespace qv {

void LoadBans();

} // namespace qv
