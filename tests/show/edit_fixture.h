// Small generated shows for the editing tests: a sub-sequence described as
// rows of clips in frames, built on the show's root sub-sequence, and the
// comparison of two shows through their XML text.
#pragma once

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kesa/color/color_correction_data.h"
#include "kesa/show/show_data.h"
#include "kesa/show/show_xml.h"
#include "show_fixture.h"

namespace kesa::show::test {

/// One clip of a generated row; times in frames.
struct clip_row {
    std::int32_t id;
    std::int64_t start;
    std::int64_t duration;
    bool selected = false;
    std::int32_t kind = clip_kind::media;
    std::int64_t in = 0;
    std::int64_t out = 0;
    double fade_in = 0.0;
    double fade_out = 0.0;
    std::int32_t source_layer = -1;
};
/// The rows under the master layer; row i has layer id 101 + i.
using show_rows = std::vector<std::vector<clip_row>>;

inline timing::time frames(std::int64_t n)
{
    timing::time t;
    t.from_frame(n);
    return t;
}

inline std::shared_ptr<layer_container> make_clip(const clip_row& c)
{
    auto clip = std::make_shared<layer_container>();
    clip->set_media_mode(c.kind);
    clip->id = c.id;
    if (clip->state_.cccs)
        clip->state_.cccs->set_clip_id(c.id);
    clip->ti = frames(c.start);
    clip->du = frames(c.duration);
    clip->selected_ = c.selected;
    clip->state_.offset_start = frames(c.in);
    clip->state_.offset_end = frames(c.out);
    clip->state_.fade_in = c.fade_in;
    clip->state_.fade_out = c.fade_out;
    clip->state_.fx_src_1 = c.source_layer;
    clip->state_.media_mode_changed = false;
    return clip;
}

/// Replaces the sub-sequence's rows under its master layer by the given ones.
inline void build_rows(sub_sequence& s, const show_rows& rows)
{
    for (std::size_t i = 1; i < s.layers_.size(); ++i)
        delete s.layers_[i];
    s.layers_.resize(1);
    // The master clip's id stays clear of the ids the rows use.
    layer_container& master = *s.layers_[0]->containers_[0];
    master.id = 900000;
    if (master.state_.cccs)
        master.state_.cccs->set_clip_id(master.id);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        auto* l = new layer("L" + std::to_string(i + 1), s.show_data_);
        l->id = static_cast<std::int32_t>(101 + i);
        for (const auto& c : rows[i])
            l->containers_.push_back(make_clip(c));
        s.layers_.push_back(l);
    }
    s.current_layer_id_ = -1;
}

/// The sub-sequence's XML text, followed by what the XML does not carry:
/// the selected clips.
inline std::string xml_of(const sub_sequence& s)
{
    std::ostringstream os;
    os << s << "selected:";
    for (const layer* l : s.layers_)
        for (const auto& c : l->containers_)
            if (c->selected_)
                os << ' ' << c->id;
    os << '\n';
    return os.str();
}

/// Compares two texts line by line and reports the first differing lines
/// with a little context (the texts are long).
inline void expect_same_text(const std::string& actual, const std::string& expected)
{
    std::istringstream a(actual), e(expected);
    std::string la, le;
    std::vector<std::string> context;
    for (int line = 1;; ++line) {
        const bool ga = static_cast<bool>(std::getline(a, la));
        const bool ge = static_cast<bool>(std::getline(e, le));
        if (!ga && !ge)
            return;
        if (!ga || !ge || la != le) {
            std::string before;
            for (const auto& c : context)
                before += c + " | ";
            ADD_FAILURE() << "line " << line << ": \"" << (ga ? la : "<end>") << "\" instead of \""
                          << (ge ? le : "<end>") << "\" after " << before;
            return;
        }
        context.push_back(la);
        if (context.size() > 12)
            context.erase(context.begin());
    }
}

/// A show with one sequence whose root sub-sequence holds the rows.
class edit_test : public show_model_test {
protected:
    show_data data;
    sequence& seq = *data.sequence_interface_.sequences_[0];
    sub_sequence& root = *seq.sub_sequences_[0];

    /// The XML the root would have with the rows of `after` (current layer as it is now).
    std::string expected_xml(const show_rows& after)
    {
        show_data other;
        sub_sequence& s = *other.sequence_interface_.sequences_[0]->sub_sequences_[0];
        s.layers_[0]->id = root.layers_[0]->id;
        layer_container& master = *s.layers_[0]->containers_[0];
        master.id = root.layers_[0]->containers_[0]->id;
        if (master.state_.cccs)
            master.state_.cccs->set_clip_id(master.id);
        s.sequence_id = root.sequence_id;
        build_rows(s, after);
        for (std::size_t i = 1; i < s.layers_.size() && i < root.layers_.size(); ++i) {
            s.layers_[i]->id = root.layers_[i]->id;
            s.layers_[i]->name = root.layers_[i]->name;
        }
        s.current_layer_id_ = root.current_layer_id_;
        s.next_generate_region_id.set(root.next_generate_region_id.get());
        return xml_of(s);
    }
};

} // namespace kesa::show::test
