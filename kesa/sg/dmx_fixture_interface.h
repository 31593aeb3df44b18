// What the scene's preset recall needs of the DMX side: turning a fixture to
// the pan and tilt of a fixture preset. The DMX manager installs itself
// here; without it the calls go nowhere.
#pragma once

#include <cstdint>

namespace kesa::sg {

class dmx_fixture_interface {
public:
    virtual ~dmx_fixture_interface() = default;
    virtual void set_fixture_pan(std::int32_t fixture_id, double pan) = 0;
    virtual void set_fixture_tilt(std::int32_t fixture_id, double tilt) = 0;
    /// The fixture's pan and tilt ranges (minimum, maximum); false when the
    /// fixture is not known.
    virtual bool get_fixture_pan_tilt_range(std::int32_t fixture_id, double pan[2], double tilt[2])
    {
        (void)fixture_id, (void)pan, (void)tilt;
        return false;
    }

    /// The installed interface, or null. Main thread only.
    static dmx_fixture_interface* get();
    /// Installs (or, with null, removes) the interface.
    static void set(dmx_fixture_interface* dmx);
};

} // namespace kesa::sg
