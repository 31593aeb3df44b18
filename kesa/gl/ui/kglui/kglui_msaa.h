// The toolkit's multisampling setting, kept beside the interface rather
// than in it so that the many users of the interface header need no rebuild
// when it changes. The toolkit's own targets take it when they are made.
#pragma once

namespace kesa::kglui {

void set_msaa(bool on);
bool get_msaa();

} // namespace kesa::kglui
