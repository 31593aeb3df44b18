// The DMX manager as far as the scene reaches it: the patched fixtures under
// one lock, shared with the DMX thread, and the operations the scene makes
// on a fixture by its id. The DMX subsystem adds the universes and I/O.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kesa/io/dmx/fixture.h"
#include "kesa/noncopyable.h"
#include "kesa/singleton.h"

namespace kesa::io::dmx {

class dmx_manager : public singleton<dmx_manager>, public noncopyable {
public:
    /// Takes the fixture into the patch (a fixture of the same id is
    /// replaced).
    void add_fixture(std::unique_ptr<fixture> f);
    void remove_all_fixtures();

    /// Reads the fixture's "DMX Mode" control: a positive value on an
    /// input group other than group 1 sets group 1 to 0, 1 or 2 by the
    /// value's nearest of 1, 2 and 3 and above.
    void apply_dmx_mode(std::int32_t fixture_id);
    /// A new fixture of the type of that fixture, default state; null when
    /// no fixture has the id.
    std::unique_ptr<fixture> create_fixture(std::int32_t fixture_id);
    /// A copy of the control, or an empty record (type -1).
    fixture_control find_fixture_control(std::int32_t fixture_id, const std::string& category, std::int32_t type);
    double get_camera_pan(std::int32_t fixture_id);
    double get_camera_tilt(std::int32_t fixture_id);
    std::uint8_t get_dmx_fill();
    void set_dmx_fill(std::uint8_t level);
    /// 0 when no fixture has the id.
    std::int32_t get_fixture_io_mode(std::int32_t fixture_id, std::int32_t break_group);
    /// Outputs are left alone when no fixture has the id.
    void get_fixture_pan_tilt_ranges(std::int32_t fixture_id, double& pan_min, double& pan_max, double& tilt_min,
                                     double& tilt_max);
    bool is_input_control(std::int32_t fixture_id, std::int32_t break_group);
    void set_fixture_pan(std::int32_t fixture_id, double value);
    void set_fixture_tilt(std::int32_t fixture_id, double value);
    /// `fixture::fill_outputs` of the managed fixture at the fill level.
    void fill_fixture_outputs(std::int32_t fixture_id);
    /// Exchanges the whole state of the managed fixture with `f`; false
    /// when no fixture has the id.
    bool swap_fixture(std::int32_t fixture_id, fixture& f);

    /// Runs `f` on the managed fixture under the lock; false when no
    /// fixture has the id.
    template <class F>
    bool with_fixture(std::int32_t fixture_id, F&& f)
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        fixture* p = find_locked(fixture_id);
        if (!p)
            return false;
        f(*p);
        return true;
    }

private:
    fixture* find_locked(std::int32_t fixture_id);

    std::recursive_mutex mutex_;
    std::vector<std::unique_ptr<fixture>> fixtures_;
    std::uint8_t dmx_fill_ = 0;
};

} // namespace kesa::io::dmx
