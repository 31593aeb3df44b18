#include "kesa/show/show_data.h"

#include "kesa/media/fx/fx_shared_state.h"
#include "kesa/timing/measurement.h"

namespace kesa::show {

namespace {
constexpr clip_colour grey{0.3, 0.3, 0.3, 1.0};

clip_colour rgb255(double r, double g, double b)
{
    return {r / 255.0, g / 255.0, b / 255.0, 1.0};
}
} // namespace

std::shared_ptr<type::time_code_data> show_data::make_time_code_data(show_data& self)
{
    // Runs before the sequence interface is built (it takes a copy): the
    // colours are set first, as the construction order asks.
    self.default_clips_color.fill({0.0, 0.0, 0.0, 1.0});
    self.default_clips_color.fill(grey);
    self.set_default_clip_colours();
    return std::make_shared<type::time_code_data>();
}

show_data::show_data()
    : show_clock_(30000, true), time_code_data_(make_time_code_data(*this)),
      sequence_interface_(this, time_code_data_)
{
    default_resolution = {1680, 1050};
    media::fx::fx_shared_state::instance().time_code_data = time_code_data_;
}

show_data::~show_data()
{
    timing::scoped_duration duration("~show_data()", 0);
}

void show_data::set_default_clip_colours()
{
    default_clips_color[1] = rgb255(189, 0, 16);
    default_clips_color[3] = rgb255(48, 92, 240);
    default_clips_color[5] = rgb255(76, 158, 13);
    default_clips_color[9] = rgb255(169, 106, 255);
    default_clips_color[12] = rgb255(127, 70, 107);
    default_clips_color[13] = rgb255(224, 120, 40);
    default_clips_color[15] = rgb255(220, 202, 0);
    default_clips_color[16] = rgb255(173, 3, 159);
    default_clips_color[19] = rgb255(35, 0, 189);
    default_clips_color[20] = rgb255(160, 65, 13);
    default_clips_color[21] = rgb255(12, 194, 136);
    default_clips_color[22] = rgb255(35, 0, 189);
    default_clips_color[23] = rgb255(203, 189, 147);
    default_clips_color[24] = rgb255(255, 68, 59);
}

selection_state selection_state::take(show_data& data, bool follow_composition)
{
    selection_state snap;
    snap.data = &data;
    sequence_interface& si = data.sequence_interface_;
    if (sequence* first = si.current_sequence(follow_composition)) {
        snap.sequence_id = first->ssd_id;
        if (auto clip = first->single_selected_container()) {
            snap.clip_id = clip->id;
            for (const layer* l : first->sub_sequences_.front()->layers_)
                if (l->find_container(clip->id))
                    snap.layer_id = l->id;
        }
        if (!first->sub_sequences_.empty())
            for (const layer* l : first->sub_sequences_.front()->layers_)
                for (const auto& c : l->containers_)
                    if (c->selected_)
                        snap.clip_ids.push_back(c->id);
        snap.next_generate_sub_sequence_id = show::next_generate_sub_sequence_id().get();
    }
    if (sequence* second = si.current_sequence(true)) {
        if (sub_sequence* ss = second->find_sub_sequence(second->current_screen_id_))
            snap.sub_sequence_id = ss->sequence_id;
        snap.next_generate_layer_id = show::next_generate_layer_id().get();
        snap.next_generate_container_id = show::next_generate_container_id().get();
    }
    if (sequence* current = si.find_sequence(si.current_sequence_id))
        if (sub_sequence* root = current->find_sub_sequence(-1))
            for (const time_region& r : root->regions_)
                if (r.id == root->current_region_id_)
                    snap.region_id = r.id;
    snap.own_time = si.mode_flag_;
    if (si.mode_flag_)
        si.sequence_proxy_.clock_.current_time(snap.time);
    else
        data.show_clock_.current_time(snap.time);
    return snap;
}

} // namespace kesa::show
