// The scheduler's playlists as the project holds them. The scheduler
// subsystem fills them in; until then the project file carries the
// "<scheduler>" section unchanged.
#pragma once

namespace kesa {

class scheduler_playlist_manager {};

} // namespace kesa
