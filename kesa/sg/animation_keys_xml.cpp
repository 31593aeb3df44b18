// The state keys of a primitive as `<pski_save>` (its whole key list) and a
// projector key as `<pak>`, which the calibration preset on the clipboard
// carries too.
#include <istream>
#include <ostream>
#include <variant>

#include "kesa/gl/splines/warp_xml.h"
#include "kesa/sg/animation_keys.h"
#include "kesa/sg/projector_key_codec.h"
#include "kesa/sg/sg_nested_xml.h"
#include "kesa/xml_token_stream.h"
#include "kesa/xml_utils.h"

namespace kesa::sg {

namespace {

constexpr const char* pak_source = "kesa/sg/projector_animation_key";
constexpr const char* pski_source = "kesa/sg/primitive_impl";

using xml_utils::token_reader;
using xml_utils::token_writer;

// " <tag> " value " </tag>\n" items of the projector key, in the order they
// are written.
using key_member = std::variant<std::int32_t projector_animation_key::*, bool projector_animation_key::*,
                                double projector_animation_key::*, vec2 projector_animation_key::*,
                                vec3 projector_animation_key::*>;

struct key_field {
    std::string_view tag;
    key_member member;
};

using K = projector_animation_key;
const key_field key_fields[] = {
    {"fix_track_mode", &K::fix_track_mode_},
    {"fix_screen_id", &K::fix_screen_id_},
    {"fix_mrv_id", &K::fix_mrv_id_},
    {"fix_st_enable", &K::fix_st_enable_},
    {"fix_target_diameter", &K::fix_target_diameter_},
    {"fix_target_vertical_dampening", &K::fix_target_vertical_dampening_},
    {"fix_target_min_distance_tracking", &K::fix_target_min_distance_tracking_},
    {"fix_fade_input_dimmer", &K::fix_fade_input_dimmer_},
    {"fix_flip_fade_angle", &K::fix_flip_fade_angle_},
    {"fix_flip_quick_tilt", &K::fix_flip_quick_tilt_},
    {"fix_flip_fade_time", &K::fix_flip_fade_time_},
    {"fix_flip_ease_in", &K::fix_flip_ease_in_},
    {"fix_flip_ease_out", &K::fix_flip_ease_out_},
    {"fix_block_in", &K::fix_block_in_},
    {"fix_block_out", &K::fix_block_out_},
    {"blob_dist", &K::blob_dist_},
    {"blob_time", &K::blob_time_},
    {"blob_diam", &K::blob_diam_},
    {"track_fade", &K::track_fade_},
    {"tracker_lost_fade_in", &K::tracker_lost_fade_in_},
    {"tracker_lost_fade_out", &K::tracker_lost_fade_out_},
    {"fix_id", &K::fix_id_},
    {"fix_center", &K::fix_center_},
    {"fix_direction", &K::fix_direction_},
    {"fix_up_vector", &K::fix_up_vector_},
    {"fix_pt", &K::fix_pt_},
    {"fix_to", &K::fix_to_},
    {"fix_vc", &K::fix_vc_},
    {"fix_rt_calib", &K::fix_rt_calib_},
};

void write_value(token_writer& w, std::int32_t v) { w.number(static_cast<std::int64_t>(v)); }
void write_value(token_writer& w, bool v) { w.number(v); }
void write_value(token_writer& w, double v) { w.number(v); }
void write_value(token_writer& w, const vec2& v) { w.numbers(v); }
void write_value(token_writer& w, const vec3& v) { w.numbers(v); }

// Reads the item the current token opens; false when it is none of them.
bool read_key_field(token_reader& r, projector_animation_key& key)
{
    const std::string& t = r.token();
    if (t.size() < 3 || t.front() != '<' || t.back() != '>')
        return false;
    const std::string_view name = std::string_view(t).substr(1, t.size() - 2);
    for (const key_field& f : key_fields) {
        if (name != f.tag)
            continue;
        const std::string close = "</" + std::string(name) + ">";
        // The fixture id reaches the views' calibrations too.
        if (f.tag == "fix_id") {
            std::int32_t id = 0;
            if (r.value(id, close, __LINE__))
                key.set_fix_id(id);
            return true;
        }
        std::visit([&](auto member) { r.value(key.*member, close, __LINE__); }, f.member);
        return true;
    }
    return false;
}

} // namespace

// ---------------------------------------------------------------- pak

void save_projector_key(std::ostream& os, const projector_animation_key& key)
{
    token_writer w(os);
    w.put("<pak>\n");
    w.text("name", key.name_);
    w.put("<id> ").number(static_cast<std::int64_t>(key.id_)).put(" </id>\n");
    for (const key_field& f : key_fields) {
        w.put('<').put(f.tag).put("> ");
        std::visit([&](auto member) { write_value(w, key.*member); }, f.member);
        w.put(" </").put(f.tag).put(">\n");
    }
    for (const view_control& view : key.view_controls_) {
        w.put("<vc_iter>\n");
        save_view_control(w.stream(), view);
        w.put("</vc_iter>\n");
    }
    for (const fix_data& record : key.fix_data_list_) {
        w.put("<fd_iter>\n");
        save_fix_data(w.stream(), record);
        w.put("</fd_iter>\n");
    }
    w.put("<cur_vc> ").number(static_cast<std::int64_t>(key.cur_vc_)).put(" </cur_vc>\n");
    w.put("<cur_fd> ").number(static_cast<std::int64_t>(key.cur_fd_)).put(" </cur_fd>\n");
    w.put(" <twister> ");
    gl::splines::write_warp_element(w.stream(), key.twister_);
    w.put(" </twister>\n</pak>\n");
}

void load_projector_key(std::istream& is, projector_animation_key& key)
{
    token_reader r(is, pak_source);
    if (!r.open("<pak>"))
        return;
    key.view_controls_.clear();
    key.fix_data_list_.clear();
    while (r.next("</pak>")) {
        if (read_key_field(r, key))
            continue;
        const std::string& t = r.token();
        if (t == "<name>") {
            r.text(key.name_, "</name>", "no name", __LINE__);
        } else if (t == "<id>") {
            r.value(key.id_, "</id>", __LINE__);
        } else if (t == "<tracker_lost_fade>") {
            double v = 0.0;
            if (r.value(v, "</tracker_lost_fade>", __LINE__))
                key.tracker_lost_fade_in_ = key.tracker_lost_fade_out_ = v;
        } else if (t == "<vc_iter>") {
            view_control view;
            load_view_control(is, view);
            key.view_controls_.push_back(std::move(view));
            key.cur_vc_ = static_cast<std::int32_t>(key.view_controls_.size()) - 1;
            r.expect("</vc_iter>", __LINE__);
        } else if (t == "<fd_iter>" || t == "<fd_iter_v2>") {
            const bool v2 = t == "<fd_iter_v2>";
            if (fix_data* record = key.add_fix_data())
                load_fix_data(is, *record);
            r.expect(v2 ? "</fd_iter_v2>" : "</fd_iter>", __LINE__);
        } else if (t == "<cur_vc>") {
            r.value(key.cur_vc_, "</cur_vc>", __LINE__);
        } else if (t == "<cur_fd>") {
            r.value(key.cur_fd_, "</cur_fd>", __LINE__);
        } else if (t == "<twister>") {
            gl::splines::read_warp_element(is, key.twister_);
            r.expect("</twister>", __LINE__);
        }
    }
    r.check("</pak>", __LINE__);
}

// ---------------------------------------------------------------- pski_save

namespace {

void save_led_key(std::ostream& os, const led_processor_animation_key& key)
{
    xml_utils::xml_writer writer(os);
    writer.write("lpak", [&](xml_utils::xml_writer w) {
        w.write("name", key.name_).write("id", key.id_).write("cur_pr", key.cur_pr_);
        for (const led_screen& screen : key.screens_)
            w.write("screen_iter", [&](xml_utils::xml_writer s) { write_led_screen(s, screen); });
    });
}

void load_led_key(std::istream& is, led_processor_animation_key& key)
{
    key.screens_.clear();
    xml_utils::xml_reader reader(is);
    reader.read_element("lpak", [&] {
        reader.on("name", key.name_).on("id", key.id_).on("cur_pr", key.cur_pr_);
        reader.on("screen_iter", [&] {
            led_screen screen;
            read_led_screen(reader.stream(), screen);
            key.screens_.push_back(std::move(screen));
        });
    });
}

void save_plain_key(token_writer& w, const primitive_animation_key& key)
{
    w.put("<pski_iter>\n");
    w.text("name", key.name_);
    w.put("<id> ").number(static_cast<std::int64_t>(key.id_)).put(" </id>\n");
    w.value("scale", key.scale_).value("translate", key.translate_).value("rotate", key.rotate_);
    w.value("axis_rotate_angle", key.axis_rotate_angle_);
    w.value("opacity", key.opacity_).value("opacity_dur", key.opacity_dur_);
    w.put("</pski_iter>\n");
}

void load_plain_key(token_reader& r, primitive_animation_key& key)
{
    while (r.next("</pski_iter>")) {
        const std::string& t = r.token();
        if (t == "<name>")
            r.text(key.name_, "</name>", "no name", __LINE__);
        else if (t == "<id>")
            r.value(key.id_, "</id>", __LINE__);
        else if (t == "<scale>")
            r.value(key.scale_, "</scale>", __LINE__);
        else if (t == "<translate>")
            r.value(key.translate_, "</translate>", __LINE__);
        else if (t == "<rotate>")
            r.value(key.rotate_, "</rotate>", __LINE__);
        else if (t == "<axis_rotate_angle>")
            r.value(key.axis_rotate_angle_, "</axis_rotate_angle>", __LINE__);
        else if (t == "<opacity>")
            r.value(key.opacity_, "</opacity>", __LINE__);
        else if (t == "<opacity_dur>")
            r.value(key.opacity_dur_, "</opacity_dur>", __LINE__);
    }
    r.check("</pski_iter>", __LINE__);
}

} // namespace

void save_pski(std::ostream& os, const primitive_state_keys& keys)
{
    token_writer w(os);
    w.put("<pski_save>\n");
    w.value("key_type", keys.key_type_);
    for (const auto& key : keys.keys_) {
        if (!key)
            continue;
        if (key->type() == 1) {
            w.put("<pjakt_iter>\n");
            save_projector_key(w.stream(), static_cast<const projector_animation_key&>(*key));
            w.put("</pjakt_iter>\n");
        } else if (key->type() == 2) {
            w.put("<lpakt_iter>\n");
            w.flush();
            save_led_key(w.stream(), static_cast<const led_processor_animation_key&>(*key));
            w.put("</lpakt_iter>\n");
        } else {
            save_plain_key(w, *key);
        }
    }
    w.value("current_id", keys.current_id_);
    w.put("<auto_save_locked>\n").number(keys.auto_save_locked_).put("\n</auto_save_locked>\n</pski_save>\n");
}

void load_pski(std::istream& is, primitive_state_keys& keys)
{
    token_reader r(is, pski_source);
    if (!r.open("<pski_save>"))
        return;
    keys.clear();
    while (r.next("</pski_save>")) {
        const std::string& t = r.token();
        if (t == "<pski_iter>") {
            auto key = std::make_unique<primitive_animation_key>("State Key", -1);
            load_plain_key(r, *key);
            keys.keys_.push_back(std::move(key));
        } else if (t == "<pjakt_iter>") {
            auto key = std::make_unique<projector_animation_key>("State Key", -1);
            load_projector_key(is, *key);
            r.expect("</pjakt_iter>", __LINE__);
            keys.keys_.push_back(std::move(key));
        } else if (t == "<lpakt_iter>") {
            auto key = std::make_unique<led_processor_animation_key>("State Key", -1);
            load_led_key(is, *key);
            r.expect("</lpakt_iter>", __LINE__);
            keys.keys_.push_back(std::move(key));
        } else if (t == "<current_id>") {
            r.value(keys.current_id_, "</current_id>", __LINE__);
        } else if (t == "<auto_save_locked>") {
            r.value(keys.auto_save_locked_, "</auto_save_locked>", __LINE__);
        } else if (t == "<key_type>" || t == "<::kesa::system::key_type>") {
            r.read(keys.key_type_);
            r.read_token();
            r.check_either("</key_type>", "</::kesa::system::key_type>", __LINE__);
        }
    }
    r.check("</pski_save>", __LINE__);
}

// ---------------------------------------------------------------- codec

namespace {

// The calibration preset on the clipboard carries the key as its element.
class pak_codec : public projector_key_codec {
public:
    void write(std::ostream& os, const projector_animation_key& key) override { save_projector_key(os, key); }
    bool read(std::istream& is, projector_animation_key& key) override
    {
        const auto start = is.tellg();
        token_reader r(is, pak_source);
        if (r.read_token() != "<pak>")
            return false;
        is.seekg(start);
        load_projector_key(is, key);
        return !is.fail();
    }
};

} // namespace

projector_key_codec& projector_key_codec::builtin()
{
    static pak_codec codec;
    return codec;
}

} // namespace kesa::sg
