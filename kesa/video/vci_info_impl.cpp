// Reading and writing the info file of the own video container.
#include "kesa/video/vci_info.h"

#include <cstring>
#include <iostream>
#include <sstream>

#include "kesa/kesa_utils.h"
#include "kesa/log_stream.h"
#include "kesa/media/video_format.h"
#include "kesa/xml_value_element.h"

namespace kesa::video {

namespace {

using xml_utils::write_value_element;

std::string close_tag(const std::string& open) { return "</" + open.substr(1); }

/// The bytes left in the stream after its current position.
std::uint64_t remaining(std::istream& is)
{
    const auto here = is.tellg();
    if (here < 0)
        return 0;
    is.seekg(0, std::ios::end);
    const auto end = is.tellg();
    is.seekg(here);
    return end > here ? static_cast<std::uint64_t>(end - here) : 0;
}

/// A simple element's value after its open tag, then its closing tag checked.
template <class T>
void read_value(std::istream& is, const std::string& tag, T& value)
{
    T v{};
    if (is >> v)
        value = v;
    else
        is.clear(is.rdstate() & ~std::ios::failbit);
    std::string token;
    is >> token;
    KESA_ASSERT(close_tag(tag) == token, "get_close_tag( tag) == closing_tag");
}

bool type_from_word(const std::string& word, vci_type& type)
{
    if (word == "uncompressed")
        type = vci_type::uncompressed;
    else if (word == "h264")
        type = vci_type::h264;
    else if (word == "h264_alpha")
        type = vci_type::h264_alpha;
    else if (word == "aci")
        type = vci_type::aci;
    else
        return false;
    return true;
}

std::int32_t read_i32(const std::uint8_t* p)
{
    std::int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

} // namespace

std::string vci_type_name(vci_type type)
{
    switch (type) {
    case vci_type::uncompressed: return "uncompressed";
    case vci_type::h264: return "h264";
    case vci_type::h264_alpha: return "h264_alpha";
    case vci_type::aci: return "aci";
    default: return "unknown";
    }
}

std::string vcd_file_path(const std::string& vci_path, std::int32_t index)
{
    const std::size_t dot = vci_path.find_last_of('.');
    const std::size_t sep = vci_path.find_last_of("/\\");
    const std::string stem =
        (dot == std::string::npos || (sep != std::string::npos && dot < sep)) ? vci_path : vci_path.substr(0, dot);
    return stem + std::to_string(index) + ".vcd";
}

std::uint32_t vci_frame_size(std::int32_t format, std::int32_t width, std::int32_t height)
{
    if (width < 0 || height < 0)
        return 0;
    const std::uint64_t w = static_cast<std::uint64_t>(width);
    const std::uint64_t h = static_cast<std::uint64_t>(height);
    std::uint64_t size = 0;
    switch (format) {
    case 1: case 9: size = 3 * w * h; break;
    case 2: size = w * h + 2 * (w / 2) * (h / 2); break;
    case 10: size = w * h + 3 * (w / 2) * (h / 2); break;
    case 3: case 11: case 16: size = 2 * w * h; break;
    case 8: case 39: size = 4 * w * h; break;
    case 32: case 38: size = 6 * w * h; break;
    case 30: case 37: size = 8 * w * h; break;
    case 40: size = 4 * h * ((30 * w + 31) / 32); break;
    default: return 0;
    }
    // A size past 32 bits has no frame size: the files could not place it.
    return size > 0xFFFFFFFFull ? 0 : static_cast<std::uint32_t>(size);
}

// ---------------------------------------------------------------- nested records

std::istream& vci_split_parameters::read(std::istream& is)
{
    const auto start = is.tellg();
    std::string token;
    if (!(is >> token) || token != "<vci_split_parameters>") {
        is.clear();
        is.seekg(start);
        return is;
    }
    while (is >> token && token != "</vci_split_parameters>") {
        if (token == "<video_width>") read_value(is, token, video_width);
        else if (token == "<video_height>") read_value(is, token, video_height);
        else if (token == "<stream_width>") read_value(is, token, stream_width);
        else if (token == "<stream_height>") read_value(is, token, stream_height);
        else if (token == "<stream_start_x>") read_value(is, token, stream_start_x);
        else if (token == "<stream_start_y>") read_value(is, token, stream_start_y);
    }
    KESA_ASSERT(token == "</vci_split_parameters>", "get_close_tag( tag_vci_split_parameters ) == token");
    return is;
}

std::ostream& vci_split_parameters::write(std::ostream& os) const
{
    os << "<vci_split_parameters>\n";
    write_value_element(os, "video_width", video_width);
    write_value_element(os, "video_height", video_height);
    write_value_element(os, "stream_width", stream_width);
    write_value_element(os, "stream_height", stream_height);
    write_value_element(os, "stream_start_x", stream_start_x);
    write_value_element(os, "stream_start_y", stream_start_y);
    os << "</vci_split_parameters>\n";
    return os;
}

std::int32_t vci_h264_info::display_width() const
{
    return read_i32(video_format.data() + 32) - read_i32(video_format.data() + 24);
}

std::int32_t vci_h264_info::display_height() const
{
    return read_i32(video_format.data() + 36) - read_i32(video_format.data() + 28);
}

std::uint32_t vci_h264_info::codec() const { return static_cast<std::uint32_t>(read_i32(video_format.data())); }
std::int32_t vci_h264_info::coded_width() const { return read_i32(video_format.data() + 16); }
std::int32_t vci_h264_info::coded_height() const { return read_i32(video_format.data() + 20); }

std::istream& vci_h264_info::read(std::istream& is, std::uint64_t data_size)
{
    const auto start = is.tellg();
    std::string token;
    if (!(is >> token) || token != "<h264_info>") {
        is.clear();
        is.seekg(start);
        return is;
    }
    frame_offsets.clear();
    while (is >> token && token != "</h264_info>") {
        if (token == "<format>") {
            is.get();
            is.read(reinterpret_cast<char*>(video_format.data()), 64);
            is >> token;
            KESA_ASSERT(token == "</format>", "get_close_tag( tag_cuvideo_format ) == token");
        } else if (token == "<num_frames>") {
            std::uint64_t count = 0;
            read_value(is, token, count);
            // The offsets must lie in the file: a count past its bytes is refused
            // before anything is allocated for it.
            if (count > data_size / 8 || count > remaining(is) / 8) {
                log_error() << "vci_info : num_frames " << count << " exceeds the info file";
                is.setstate(std::ios::failbit);
                return is;
            }
            frame_offsets.assign(static_cast<std::size_t>(count), 0);
        } else if (token == "<frame_offsets>") {
            if (!KESA_ASSERT(!frame_offsets.empty(), "num_frames != 0"))
                continue;
            is.get();
            is.read(reinterpret_cast<char*>(frame_offsets.data()),
                    static_cast<std::streamsize>(frame_offsets.size() * 8));
            is >> token;
            KESA_ASSERT(token == "</frame_offsets>", "get_close_tag( tag_h264_frames ) == token");
        }
    }
    KESA_ASSERT(token == "</h264_info>", "end_token == token");
    return is;
}

std::ostream& vci_h264_info::write(std::ostream& os) const
{
    os << "<h264_info>\n<format>\n";
    os.write(reinterpret_cast<const char*>(video_format.data()), 64);
    os << "</format>\n";
    write_value_element(os, "num_frames", static_cast<std::uint64_t>(frame_offsets.size()));
    os << "<frame_offsets>\n";
    os.write(reinterpret_cast<const char*>(frame_offsets.data()),
             static_cast<std::streamsize>(frame_offsets.size() * 8));
    os << "</frame_offsets>\n</h264_info>\n";
    return os;
}

// ---------------------------------------------------------------- vci_info

vci_info::vci_info() : color_info(color_correction::primaries_chromaticities(0)) {}

std::int32_t vci_info::get_displayed_width() const { return h264_info ? h264_info->display_width() : video_width; }

std::int32_t vci_info::get_displayed_height() const
{
    return h264_info ? h264_info->display_height() : video_height;
}

std::int64_t vci_info::get_frame_count() const
{
    return h264_info ? static_cast<std::int64_t>(h264_info->frame_offsets.size()) : frame_count;
}

std::uint32_t vci_info::get_frame_size() const
{
    return vci_frame_size(video_format, get_displayed_width(), get_displayed_height());
}

std::ostream& vci_info::write(std::ostream& os) const
{
    os << "<vci_info>\n";
    write_value_element(os, "vci_type", vci_type_name(type));
    write_value_element(os, "vci_version", vci_version);
    os << "<color_info>\n";
    const std::int32_t p = color_correction::find_standard_primaries(color_info);
    if (p >= 0)
        write_value_element(os, "primaries", color_correction::primaries_name(p));
    else
        write_chromaticities(color_info, os);
    os << "</color_info>\n";
    write_value_element(os, "sequence_start", sequence_start);
    switch (type) {
    case vci_type::uncompressed:
        write_value_element(os, "vcd_count", vcd_count);
        write_value_element(os, "video_format", video_format);
        write_value_element(os, "video_width", get_displayed_width());
        write_value_element(os, "video_height", get_displayed_height());
        write_value_element(os, "original_video_width", original_video_width);
        write_value_element(os, "original_video_height", original_video_height);
        write_value_element(os, "frame_count", get_frame_count());
        write_value_element(os, "video_max_block_length", video_max_block_length);
        write_value_element(os, "file_path", file_path);
        write_value_element(os, "base_name", base_name);
        write_value_element(os, "frame_rate", frame_rate);
        if (split_parameters) {
            os << "<video_split_parameters>\n";
            split_parameters->write(os);
            os << "\n</video_split_parameters>\n";
        }
        break;
    case vci_type::h264:
    case vci_type::h264_alpha:
        write_value_element(os, "vcd_count", vcd_count);
        write_value_element(os, "original_video_width", original_video_width);
        write_value_element(os, "original_video_height", original_video_height);
        write_value_element(os, "frame_rate", frame_rate);
        os << "<codec_specific>\n";
        if (KESA_ASSERT(h264_info != nullptr, "h264_info_"))
            h264_info->write(os);
        os << "\n</codec_specific>\n";
        break;
    case vci_type::aci:
        write_value_element(os, "frame_count", get_frame_count());
        write_value_element(os, "frame_rate", frame_rate);
        break;
    default:
        break;
    }
    os << "</vci_info>\n";
    return os;
}

void vci_info::read_color_info(std::istream& is)
{
    std::string token;
    for (;;) {
        const auto here = is.tellg();
        if (!(is >> token))
            return;
        if (token == "</color_info>")
            break;
        if (token == "<primaries>") {
            std::string name;
            is >> name >> token;
            KESA_ASSERT(token == "</primaries>", "get_close_tag( tag_primaries ) == token");
            const std::int32_t P = color_correction::primaries_from_name(name);
            if (KESA_ASSERT(P != -1, "primaries::unknown != P")) {
                color_info = color_correction::primaries_chromaticities(P);
            } else {
                log_warning() << "Unknown colorspace enum : " << P << ". Will use default instead";
                color_info = color_correction::primaries_chromaticities(0);
            }
            continue;
        }
        is.clear();
        is.seekg(here);
        if (!read_chromaticities(color_info, is)) {
            is >> token; // not an element we know: skip the token
            if (token == "</color_info>")
                break;
            continue;
        }
        std::ostringstream text;
        write_chromaticities(color_info, text);
        log_warning() << "Custom chromaticities were found : [" << text.str() << "]";
    }
    KESA_ASSERT(token == "</color_info>", "get_close_tag( tag ) == token");
}

std::istream& vci_info::read(std::istream& is)
{
    valid_ = true;
    const std::uint64_t size_at_start = remaining(is);
    const auto start = is.tellg();
    std::string token;
    if (!(is >> token) || token != "<vci_info>") {
        is.clear();
        is.seekg(start);
        read_old_layout(is);
        original_video_width = get_displayed_width();
        original_video_height = get_displayed_height();
        check_values();
        return is;
    }
    color_info = color_correction::primaries_chromaticities(2);
    while (is >> token && token != "</vci_info>") {
        if (token == "<vci_version>") {
            read_value(is, token, vci_version);
        } else if (token == "<vci_type>") {
            std::string word;
            is >> word;
            vci_type t = type;
            const std::string message = "Unrecognized codec type : '" + word + "'";
            if (KESA_ASSERT(type_from_word(word, t), message.c_str())) {
                type = t;
                if (type == vci_type::h264 || type == vci_type::h264_alpha)
                    vcd_count = 1;
            }
            is >> token;
            KESA_ASSERT(token == "</vci_type>", "get_close_tag( tag) == closing_tag");
        } else if (token == "<color_info>") {
            read_color_info(is);
        } else if (token == "<frame_count>") {
            read_value(is, token, frame_count);
        } else if (token == "<vcd_count>") {
            read_value(is, token, vcd_count);
        } else if (token == "<video_width>") {
            read_value(is, token, video_width);
        } else if (token == "<video_height>") {
            read_value(is, token, video_height);
        } else if (token == "<original_video_width>") {
            read_value(is, token, original_video_width);
        } else if (token == "<original_video_height>") {
            read_value(is, token, original_video_height);
        } else if (token == "<video_max_block_length>") {
            read_value(is, token, video_max_block_length);
        } else if (token == "<video_format>") {
            read_value(is, token, video_format);
        } else if (token == "<frame_rate>") {
            read_value(is, token, frame_rate);
        } else if (token == "<sequence_start>") {
            read_value(is, token, sequence_start);
        } else if (token == "<file_path>" || token == "<base_name>") {
            std::string& target = token == "<file_path>" ? file_path : base_name;
            // The name is the whole next line, which may be empty.
            std::string rest;
            std::getline(is, rest);
            std::getline(is, target);
            if (!target.empty() && target.back() == '\r')
                target.pop_back();
            const std::string tag = token;
            is >> token;
            KESA_ASSERT(close_tag(tag) == token, tag == "<file_path>"
                                                     ? "get_close_tag( tag_vci_file_path ) == token"
                                                     : "get_close_tag( tag_vci_file_base_name ) == token");
        } else if (token == "<video_split_parameters>") {
            split_parameters = std::make_shared<vci_split_parameters>();
            split_parameters->read(is);
            is >> token;
            KESA_ASSERT(token == "</video_split_parameters>", "get_close_tag( tag) == closing_tag");
        } else if (token == "<codec_specific>") {
            if (type == vci_type::h264 || type == vci_type::h264_alpha) {
                h264_info = std::make_shared<vci_h264_info>();
                h264_info->read(is, size_at_start);
                if (is.fail()) {
                    valid_ = false;
                    h264_info.reset();
                    break;
                }
            }
            is >> token;
            KESA_ASSERT(token == "</codec_specific>", "specifics_end == token");
        }
    }
    KESA_ASSERT(token == "</vci_info>", "get_close_tag( tag_vci_info ) == token");
    if (original_video_width < 1)
        original_video_width = get_displayed_width();
    if (original_video_height < 1)
        original_video_height = get_displayed_height();
    check_values();
    return is;
}

void vci_info::read_old_layout(std::istream& is)
{
    const auto start = is.tellg();
    std::string token;
    is >> token;
    if (token == "<vci_type>") {
        std::string word, end;
        is >> word >> end;
        vci_type t = type;
        if (!type_from_word(word, t) || end != "</vci_type>") {
            is.clear();
            is.seekg(start);
            return;
        }
        type = t;
    } else {
        type = vci_type::uncompressed;
        is.clear();
        is.seekg(start);
    }
    const auto count_at = is.tellg();
    if (is >> token && token == "<vcd_count>") {
        is >> vcd_count >> token;
        KESA_ASSERT(token == "</vcd_count>", "token == \"</vcd_count>\"");
    } else {
        is.clear();
        is.seekg(count_at);
    }
    switch (type) {
    case vci_type::uncompressed: {
        is >> video_format >> video_width >> video_height >> frame_count >> video_max_block_length;
        std::string line;
        std::getline(is, line);
        std::getline(is, line);
        std::getline(is, line);
        int split = 0;
        if (!(is >> split))
            return;
        if (split == 1) {
            auto p = std::make_shared<vci_split_parameters>();
            is >> p->video_width >> p->video_height >> p->stream_width >> p->stream_height >> p->stream_start_x >>
                p->stream_start_y;
            split_parameters = p;
        }
        for (int i = 0; i < 2 && is >> token; ++i) {
            if (token.size() >= 12 && token.find("<frame_rate>") != std::string::npos) {
                double rate = 0.0;
                is >> rate >> token;
                if (rate > 0.0)
                    frame_rate = rate;
                break;
            }
        }
        break;
    }
    case vci_type::h264:
    case vci_type::h264_alpha: {
        auto info = std::make_shared<vci_h264_info>();
        is.get();
        is.read(reinterpret_cast<char*>(info->video_format.data()), 64);
        std::vector<char> block(16384);
        while (is) {
            is.read(block.data(), static_cast<std::streamsize>(block.size()));
            const std::size_t whole = static_cast<std::size_t>(is.gcount()) / 8;
            for (std::size_t i = 0; i < whole; ++i) {
                std::uint64_t v;
                std::memcpy(&v, block.data() + i * 8, 8);
                info->frame_offsets.push_back(v);
            }
        }
        std::cout << "\tNum frames :        " << info->frame_offsets.size() << std::endl;
        h264_info = info;
        video_width = info->display_width();
        video_height = info->display_height();
        frame_count = static_cast<std::int32_t>(std::min<std::size_t>(info->frame_offsets.size(), INT32_MAX));
        break;
    }
    case vci_type::aci:
        while (is >> token) {
            if (token == "<frame_count>") {
                is >> frame_count >> token;
                KESA_ASSERT(token == "</frame_count>", "token == \"</frame_count>\"");
            } else if (token == "<frame_rate>") {
                is >> frame_rate >> token;
                KESA_ASSERT(token == "</frame_rate>", "token == \"</frame_rate>\"");
            }
        }
        break;
    default:
        break;
    }
}

void vci_info::check_values()
{
    // Values from the file size and place frames: anything that would wrap,
    // go negative or ask for more than the files can hold makes the info invalid.
    auto refuse = [this](const std::string& what, std::int64_t value) {
        log_error() << "vci_info : invalid " << what << " : " << value;
        valid_ = false;
    };
    if (frame_count < 0)
        refuse("frame_count", frame_count);
    if (vcd_count < 0)
        refuse("vcd_count", vcd_count);
    if (type == vci_type::uncompressed) {
        const std::int32_t w = get_displayed_width();
        const std::int32_t h = get_displayed_height();
        if (w <= 0 || h <= 0)
            refuse("size", static_cast<std::int64_t>(w) * h);
        const std::uint32_t size = get_frame_size();
        if (size == 0)
            refuse("video_format or size, no frame size for format", video_format);
        if (video_max_block_length <= 0)
            refuse("video_max_block_length", video_max_block_length);
        else if (size > 0 && frame_count > 0) {
            const std::int64_t files_needed =
                (static_cast<std::int64_t>(frame_count) + video_max_block_length - 1) / video_max_block_length;
            if (vcd_count < files_needed)
                refuse("vcd_count", vcd_count);
        }
    } else if (type != vci_type::h264 && type != vci_type::h264_alpha && type != vci_type::aci) {
        refuse("vci_type", static_cast<std::int32_t>(type));
    }
}

bool vci_info::is_valid() const { return valid_; }

} // namespace kesa::video
