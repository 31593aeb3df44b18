// The audio analysis module: audio-reactive parameters from the analysed input.
// The audio issue fills it; the shell creates it on demand and destroys it.
#pragma once

#include "kesa/service_singleton.h"

namespace kesa::audio {

/// Created on first use under its own creation lock.
class audio_analysis_interface : public service_singleton<audio_analysis_interface> {
private:
    friend class service_singleton<audio_analysis_interface>;
    audio_analysis_interface() = default;
    ~audio_analysis_interface() = default;
};

} // namespace kesa::audio
