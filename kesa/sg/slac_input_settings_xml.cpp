#include "kesa/sg/slac_input_settings_xml.h"

#include "kesa/sg/sg_animation_key_interface.h"
#include "kesa/xml_utils.h"

namespace kesa::sg {

void write_slac_input_settings(xml_utils::xml_writer& writer, const slac_input_settings& settings)
{
    writer.write("slac_input_settings", [&](xml_utils::xml_writer w) {
        w.write("gain", settings.gain).write("ir_power", settings.ir_power).write("threshold", settings.threshold);
        w.write("frame_rate", settings.frame_rate).write("exposure", settings.exposure);
        w.write("video_mode", settings.video_mode);
        w.write("ir_filter", settings.ir_filter).write("track_marvelins", settings.track_marvelins);
    });
}

} // namespace kesa::sg
