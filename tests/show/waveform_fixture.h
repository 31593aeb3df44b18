// A show whose one selected clip plays a stereo sound with a waveform beside
// it in the content folder, for the waveform view's tests.
#pragma once

#include <cmath>
#include <fstream>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "kesa/audio/aci_media_file_decoder.h"
#include "kesa/show/layer.h"
#include "kesa/show/layer_container.h"
#include "kesa/show/sequence.h"
#include "kesa/show/show_interface.h"
#include "kesa/show/sub_sequence.h"
#include "kesa/show/waveform_view.h"
#include "kesa/system/directory_manager.h"
#include "kesa/timing/time.h"
#include "show_fixture.h"
#include "tests/support/test_support.h"

namespace kesa::show::test {

inline constexpr int sample_rate = 48000;
inline constexpr int point_count = 100;
/// Points per second of audio (one point per 441 samples).
inline constexpr double points_per_second = sample_rate / 441.0;

/// The two channels' values at point k.
inline float left(int k) { return static_cast<float>(0.8 * std::sin(k * 0.3)); }
inline float right(int k) { return static_cast<float>(-0.25 + 0.5 * std::cos(k * 0.7)); }

inline timing::time frames(std::int64_t f)
{
    timing::time t;
    t.frame_rate = 25000;
    t.from_frame(f);
    return t;
}

inline timing::time seconds(double s)
{
    timing::time t(s * 1e6);
    t.frame_rate = 25000;
    return t;
}

/// A stereo float .aci of `points` waveform points beside media `name`.
inline void write_sound(const std::string& folder, const std::string& name, int points)
{
    const std::string stem = folder + "/" + name.substr(0, name.rfind('.'));
    audio::aci_header h;
    h.sample_rate = sample_rate;
    h.channels = 2;
    h.frame_count = static_cast<std::uint64_t>(points) * 441;
    h.bytes_per_frame = 4;
    {
        std::ofstream info(stem + ".aci", std::ios::binary);
        h.write(info);
    }
    std::ofstream data(stem + ".acd", std::ios::binary);
    for (int k = 0; k < points; ++k)
        for (int f = 0; f < 441; ++f)
            for (const float v : {left(k), right(k)})
                data.write(reinterpret_cast<const char*>(&v), 4);
}

class waveform_view_test : public show_model_test {
protected:
    void SetUp() override
    {
        old_rate_ = timing::set_default_frame_rate(25000);
        folder_ = kesa::test::make_temp_subdir("waveform_content");
        old_content_ = directory_manager::instance().get_directory(7);
        directory_manager::instance().set_directory(7, folder_ + "/");
        write_sound(folder_, "tone.wav", point_count);

        s_ = show_.show_data_.sequence_interface_.sequences_[0];
        s_->duration = frames(100);
        sub_sequence& sub = *s_->sub_sequences_[0];
        layer* l = sub.insert_layer_copy(layer("audio", &show_.show_data_), -1, true, false);
        clip_ = sub.add_new_container(l->id, frames(20), clip_kind::media);
        ASSERT_TRUE(clip_);
        clip_->ti = frames(20);
        clip_->du = frames(40); // x from 0.2 to 0.6 of the whole sequence
        clip_->state_.media_name = "tone.wav";
        clip_->state_.offset_start = seconds(0.1);
        clip_->state_.offset_end = seconds(0.5);
        set_play_mode(1);
        clip_->selected_ = true;
        view_.draw_mode = 1;
    }
    void TearDown() override
    {
        directory_manager::instance().set_directory(7, old_content_);
        timing::set_default_frame_rate(old_rate_);
    }

    void set_play_mode(double mode)
    {
        clip_->add_default_keyframe(18);
        clip_->find_parameter_entry(18)->default_keyframe.set_value(mode);
    }

    /// Where the view puts point n of the strip: the first point at the
    /// clip's start, one waveform duration over the clip's scale.
    double x_of(std::int64_t n) const
    {
        const double duration_frames = point_count / points_per_second * 25.0;
        return 0.2 + static_cast<double>(n - first_) * duration_frames / 100.0 / point_count;
    }

    show_interface show_;
    sequence* s_ = nullptr;
    std::shared_ptr<layer_container> clip_;
    waveform_view view_{&show_.show_data_};
    std::string folder_;
    std::string old_content_;
    std::int64_t old_rate_ = 0;
    const std::int64_t first_ = static_cast<std::int64_t>(0.1 * points_per_second); // 10
    const std::int64_t last_ = static_cast<std::int64_t>(0.5 * points_per_second);  // 54
};

} // namespace kesa::show::test
