#include "kesa/sg/slac_input_settings_xml.h"

#include <ostream>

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

void read_slac_input_settings(std::istream& is, slac_input_settings& settings)
{
    xml_utils::xml_reader reader(is);
    reader.read_element("slac_input_settings", [&] {
        reader.on("gain", settings.gain).on("ir_power", settings.ir_power).on("threshold", settings.threshold);
        reader.on("frame_rate", settings.frame_rate).on("exposure", settings.exposure);
        reader.on("video_mode", settings.video_mode);
        reader.on("ir_filter", settings.ir_filter).on("track_marvelins", settings.track_marvelins);
    });
}

void write_preset_input_settings(std::ostream& os, const preset_input_settings& settings)
{
    xml_utils::xml_writer writer(os);
    writer.write("input_settings", [&](xml_utils::xml_writer w) {
        const auto slot = [&](const char* tag, const slac_input_settings& s) {
            w.write(tag, [&](xml_utils::xml_writer inner) {
                write_slac_input_settings(inner, s);
                // The element ends with its own line break; the slot's
                // closing line follows an empty one.
                inner.stream() << '\n';
            });
        };
        slot("camera", settings.camera);
        slot("projector", settings.projector);
        slot("reconstruction", settings.reconstruction);
    });
}

void read_preset_input_settings(std::istream& is, preset_input_settings& settings)
{
    xml_utils::xml_reader reader(is);
    reader.read_element("input_settings", [&] {
        reader.on("camera", [&] { read_slac_input_settings(reader.stream(), settings.camera); });
        reader.on("projector", [&] { read_slac_input_settings(reader.stream(), settings.projector); });
        reader.on("reconstruction", [&] { read_slac_input_settings(reader.stream(), settings.reconstruction); });
    });
}

} // namespace kesa::sg
