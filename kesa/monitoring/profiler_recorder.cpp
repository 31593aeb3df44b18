#include "kesa/monitoring/profiler_recorder.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <limits>
#include <locale>
#include <sstream>

#include <nlohmann/json.hpp>

#include "kesa/kesa_utils.h"
#include "kesa/log_stream.h"
#include "kesa/monitoring/profiler.h"
#include "kesa/monitoring/repository_version.h"
#include "kesa/monitoring/section_record.h"
#include "kesa/monitoring/view/profiler_view.h"
#include "kesa/string_utils.h"
#include "kesa/system/directory_manager.h"
#include "kesa/system/directory_operations.h"
#include "kesa/system/path.h"
#include "kesa/timing/date_time.h"

namespace kesa::monitoring {

namespace {

using json = nlohmann::json;

const char* const write_prefix = "Profiler: Exception raised during serialization of header recording file: ";
const char* const read_prefix = "Profiler: Exception raised during deserialization of header recording file: ";

/// Creates the file only when no file of that name exists yet.
bool create_new_file(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

/// The path without the extension of its last component.
std::string strip_extension(const std::string& path)
{
    const std::size_t dot = path.rfind('.');
    const std::size_t separator = system::find_last_separator(path);
    if (dot == std::string::npos || (separator != std::string::npos && dot < separator))
        return path;
    return path.substr(0, dot);
}

struct data_row {
    std::int64_t frame_index = 0;
    std::uint32_t signature = 0;
    std::int32_t num_iter = 0;
    double values[10] = {};

    /// The five values from `first` on, with the row's count.
    side_values side(int first) const
    {
        return {num_iter, values[first], values[first + 1], values[first + 2], values[first + 3], values[first + 4]};
    }
};

/// One integer field ending at a ",": false when it is missing or too large.
template <class T>
bool parse_field(const char*& p, const char* end, T& value)
{
    const auto [next, error] = std::from_chars(p, end, value);
    if (error != std::errc() || next == end || *next != ',')
        return false;
    p = next + 1;
    return true;
}

/// The thirteen fields of a data line; what follows the last one is not read.
bool parse_row(const std::string& line, data_row& row)
{
    const char* p = line.data();
    const char* end = p + line.size();
    std::int64_t signature = 0;
    if (!parse_field(p, end, row.frame_index) || !parse_field(p, end, signature) || !parse_field(p, end, row.num_iter))
        return false;
    // Ids are written unsigned; a reader of signed numbers may have
    // rewritten them as negative: both mean the same 32 bits.
    if (signature < std::numeric_limits<std::int32_t>::min() || signature > std::numeric_limits<std::uint32_t>::max())
        return false;
    row.signature = static_cast<std::uint32_t>(signature);
    for (int i = 0; i < 10; ++i) {
        const auto [next, error] = std::from_chars(p, end, row.values[i]);
        if (error != std::errc())
            return false;
        p = next;
        if (i < 9) {
            if (p == end || *p != ',')
                return false;
            ++p;
        }
    }
    return true;
}

} // namespace

profiler_recorder::profiler_recorder() = default;

profiler_recorder::~profiler_recorder()
{
    // Without its header a recording cannot be read back.
    if (is_recording())
        stop();
}

std::string profiler_recorder::get_header_path() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return header_path_;
}

std::string profiler_recorder::get_recording_folder()
{
    const std::string folder = directory_manager::instance().get_directory(dir_monitoring);
    if (!folder.empty() && !system::is_directory(folder))
        system::make_directory(folder);
    return folder;
}

std::string profiler_recorder::make_session_name()
{
    timing::date_time now;
    now.date_separator = "-";
    std::string time = now.format_hour();
    for (const char* mark : {"h", "m"}) {
        const std::size_t colon = time.find(':');
        if (colon != std::string::npos)
            time.replace(colon, 1, mark);
    }
    return "rec_" + now.format_year() + "_" + time;
}

bool profiler_recorder::start()
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (recording_)
        return false;
    const std::string folder = get_recording_folder();
    const std::string name = make_session_name();
    // A second start within the same second gets a stem of its own: two
    // recordings in one pair of files could not be told apart.
    std::string stem;
    for (int n = 1; n <= 1000 && stem.empty(); ++n) {
        const std::string candidate = n == 1 ? name : name + "_" + std::to_string(n);
        if (system::file_exists(system::join_path(folder, candidate, header_extension)))
            continue;
        if (create_new_file(system::join_path(folder, candidate, data_extension)))
            stem = candidate;
        else if (!system::file_exists(system::join_path(folder, candidate, data_extension)))
            break; // the folder refuses files: no other name will do better
    }
    if (stem.empty())
        return false;

    data_file_ = std::make_unique<std::ofstream>();
    data_file_->open(system::join_path(folder, stem, data_extension), std::ios::out | std::ios::app);
    if (!data_file_->is_open())
        return false;
    data_file_->imbue(std::locale::classic());
    *data_file_ << column_names << '\n';
    header_path_ = system::join_path(folder, stem, header_extension);
    recording_ = true;
    session_ = std::make_unique<recording_session>();
    return true;
}

bool profiler_recorder::stop()
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (!recording_)
        return false;
    recording_ = false;
    if (data_file_) {
        data_file_->flush();
        data_file_->close();
    }
    std::ofstream header(header_path_, std::ios::out | std::ios::app);
    if (!header.is_open())
        return false;
    if (!write_recording_header(*session_, header))
        return false;
    header.flush();
    return header.good();
}

std::shared_ptr<profiler_data_header> profiler_recorder::add_section(const view::hierarchy_item_metadata& item)
{
    const view::item_ptr parent = item.parent_.lock();
    if (!parent || !session_)
        return nullptr;
    const auto found = session_->index_.find(item.id_);
    if (found != session_->index_.end())
        return found->second;
    auto node = std::make_shared<profiler_data_header>();
    node->name_ = item.name_;
    session_->index_.emplace(item.id_, node);
    if (parent->kind_ == view::ik_host) {
        session_->root_profiler_.children_.push_back(node);
    } else if (const auto parent_node = add_section(*parent)) {
        parent_node->children_.push_back(node);
    }
    return node;
}

void profiler_recorder::write_row(const profiler& record, recording_session& session)
{
    if (!data_file_ || !data_file_->is_open())
        return;
    std::ostream& os = *data_file_;
    os << session.frame_count_ << ',' << record.get_id() << ',' << record.get_num_iter() << ','
       << record.get_cpu_last() << ',' << record.get_cpu_min() << ',' << record.get_cpu_max() << ','
       << record.get_cpu_total() << ',' << record.get_cpu_usage() << ',' << record.get_gpu_last() << ','
       << record.get_gpu_min() << ',' << record.get_gpu_max() << ',' << record.get_gpu_total() << ','
       << record.get_gpu_usage() << '\n';
}

void profiler_recorder::end_frame()
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (session_)
        session_->frame_count_ += 1;
}

bool write_recording_header(const recording_header& header, std::ostream& os)
{
    try {
        json value = json::object();
        value["frame_count"] = header.frame_count_;
        json root = json::object();
        header.root_profiler_.write_json(root);
        value["root_profiler"] = std::move(root);
        os << value.dump();
        return true;
    } catch (const json::exception& e) {
        log_error() << write_prefix << e.what() << "\n exception id: " << e.id;
        return false;
    }
}

bool read_recording(const std::string& path, recording_header& header, frame_table& frames)
{
    const std::string stem = strip_extension(path);
    std::string text;
    {
        std::ifstream file(stem + profiler_recorder::header_extension, std::ios::binary);
        std::ostringstream content;
        content << file.rdbuf();
        text = content.str();
    }
    try {
        if (!json_depth_within(text, max_json_depth)) {
            log_error() << read_prefix << "the text nests deeper than " << max_json_depth << " levels";
            return false;
        }
        // Only the first value counts: whatever follows it is not read.
        std::istringstream is(text);
        json value;
        is >> value;
        if (!value.is_object())
            throw json::type_error::create(302, std::string("type must be object, but is ") + value.type_name(),
                                           &value);
        const auto count = value.find("frame_count");
        const auto root = value.find("root_profiler");
        if (count == value.end() || root == value.end())
            throw json::out_of_range::create(403, "key 'frame_count' or 'root_profiler' not found", &value);
        if (!count->is_number_integer())
            throw json::type_error::create(302, std::string("type must be integer, but is ") + count->type_name(),
                                           &*count);
        header.frame_count_ = count->get<std::int64_t>();
        header.root_profiler_ = profiler_data_header();
        read_hierarchy_node_json(*root, header.root_profiler_);
    } catch (const json::exception& e) {
        log_error() << read_prefix << e.what() << "\n exception id: " << e.id;
        return false;
    }
    if (header.frame_count_ <= 0)
        return false;

    const std::string data_path = stem + profiler_recorder::data_extension;
    std::ifstream data(data_path, std::ios::binary);
    if (!data.is_open())
        return false;
    // Every frame costs a table entry: a count that the data file cannot
    // back (more frames than bytes) would size the table from a number
    // alone. Frames without rows write nothing, hence the generous bound.
    std::error_code error;
    const auto size = std::filesystem::file_size(data_path, error);
    if (error || static_cast<std::uint64_t>(header.frame_count_) > size) {
        log_error() << "Profiler: the recording " << stem << " claims " << header.frame_count_
                    << " frames, more than its data file can hold; not opened.";
        return false;
    }
    frames.assign(static_cast<std::size_t>(header.frame_count_), frame_records());

    std::string line;
    if (!std::getline(data, line) || line.empty() || !std::isalpha(static_cast<unsigned char>(line[0])))
        return false;
    data_row row;
    while (std::getline(data, line) && parse_row(line, row)) {
        const bool inside = row.frame_index >= 0 && row.frame_index < header.frame_count_;
        if (!report_assertion(inside, "frame_index < header.frame_count_", __FILE__, __LINE__))
            continue;
        auto record = std::make_shared<profiler>();
        record->set_id(row.signature);
        record->set_statistics(row.side(0), row.side(5));
        // The first row of a section in a frame counts.
        frames[static_cast<std::size_t>(row.frame_index)].emplace(row.signature, std::move(record));
    }
    return true;
}

bool open_recording(view::profiler_view& view, const std::string& path)
{
    const std::shared_ptr<profiler_recorder>& recorder = view.get_recorder();
    if (profiler_manager::instance().is_enabled()) {
        profiler_manager::instance().get_current()->set_enabled(false);
        if (recorder->is_recording())
            recorder->stop();
    }
    std::lock_guard<std::recursive_mutex> lock(view.get_playback_mutex());
    view.playback_header_ = std::make_unique<recording_header>();
    view.playback_table_ = std::make_unique<frame_table>();
    if (!read_recording(path, *view.playback_header_, *view.playback_table_)) {
        // The frame of an earlier playback must not index the new, empty table.
        view.playback_frame_.reset();
        return false;
    }
    view.playback_frame_ = std::make_unique<std::int32_t>(0);
    view.show_recorded_frame();
    view.flags_.fetch_or(view::profiler_view::resume_entry | view::profiler_view::playback_controls);
    view.get_hierarchy_panel().set_flags(view::hierarchy_panel::rebuild | view::hierarchy_panel::reset |
                                         view::hierarchy_panel::recorded_values);
    if (const auto plots = view.get_plot_feed())
        plots->set_flags(0x8);
    return true;
}

} // namespace kesa::monitoring
