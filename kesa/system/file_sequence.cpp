// Finding, merging and storing numbered file sequences.
#include "kesa/system/file_sequence.h"

#include <algorithm>
#include <filesystem>
#include <istream>
#include <list>
#include <map>
#include <ostream>
#include <set>
#include <tuple>

#include "kesa/kesa_utils.h"
#include "kesa/log_stream.h"
#include "kesa/string_utils.h"
#include "kesa/system/file_structure.h"
#include "kesa/system/path.h"
#include "kesa/xml_utils.h"

namespace kesa::system {

namespace {

std::string sequence_name_of(const std::string& base_name)
{
    if (!base_name.empty() && (base_name.back() == '.' || base_name.back() == '-' || base_name.back() == '_'))
        return base_name.substr(0, base_name.size() - 1);
    return base_name;
}

struct split_name {
    std::string prefix;
    std::uint64_t number = 0;
    std::uint64_t digits = 0;
};

// "shot_0010" gives shot_, 10 and 4 digits; names without a trailing number,
// or made of digits only, give nothing.
bool split_file_name(const std::string& name, split_name& out)
{
    const std::size_t last = name.find_last_not_of("0123456789");
    if (last == std::string::npos || last + 1 == name.size())
        return false;
    out.prefix = name.substr(0, last + 1);
    const std::string digits = name.substr(last + 1);
    out.digits = digits.size();
    constexpr std::uint64_t saturated = 9223372036854775807ull;
    std::uint64_t value = 0;
    for (char c : digits) {
        const auto d = static_cast<std::uint64_t>(c - '0');
        if (value > (saturated - d) / 10) {
            value = saturated;
            break;
        }
        value = value * 10 + d;
    }
    out.number = value;
    return true;
}

struct named_path {
    std::string name;
    std::string path;
};

struct numbered_path {
    std::uint64_t number;
    std::uint64_t digits;
    std::string path;
};

// Cuts the numbers of one naming pattern into runs of consecutive numbers;
// runs of two or more become records, and their paths leave `remaining`.
void add_runs(const std::string& folder, const std::string& prefix, const std::string& extension,
              std::uint64_t digits, const std::map<std::uint64_t, std::vector<std::string>>& frames,
              std::vector<sequence_info>& result, std::set<std::string>& remaining)
{
    auto it = frames.begin();
    while (it != frames.end()) {
        const std::uint64_t start = it->first;
        auto run_end = it;
        std::uint64_t length = 0;
        while (run_end != frames.end() && run_end->first == start + length) {
            ++length;
            ++run_end;
        }
        if (length > 1) {
            result.emplace_back(folder, prefix, extension, length, start, digits);
            for (auto frame = it; frame != run_end; ++frame)
                for (const std::string& path : frame->second)
                    remaining.erase(path);
        }
        it = run_end;
    }
}

void find_in_extension_group(const std::string& folder, const std::string& extension,
                             const std::vector<named_path>& files, std::vector<sequence_info>& result,
                             std::set<std::string>& remaining)
{
    // Prefix in byte order; names of one prefix in input order.
    std::map<std::string, std::vector<numbered_path>> by_prefix;
    for (const named_path& file : files) {
        split_name parts;
        if (split_file_name(get_file_name(file.name, false), parts))
            by_prefix[parts.prefix].push_back({parts.number, parts.digits, file.path});
    }
    for (auto& [prefix, entries] : by_prefix) {
        while (!entries.empty()) {
            const std::uint64_t digits = entries.front().digits;
            std::map<std::uint64_t, std::vector<std::string>> frames;
            std::erase_if(entries, [&](const numbered_path& e) {
                if (e.digits != digits)
                    return false;
                frames[e.number].push_back(e.path);
                return true;
            });
            add_runs(folder, prefix, extension, digits, frames, result, remaining);
        }
    }
}

void read_unsigned(std::istream& is, std::uint64_t& target)
{
    std::uint64_t value = 0;
    if (is >> value)
        target = value;
}

} // namespace

sequence_info::sequence_info(std::string directory, std::string base_name, std::string extension,
                             std::uint64_t length, std::uint64_t start, std::uint64_t digits)
    : sequence_length_(length),
      sequence_start_(start),
      num_digits_(digits),
      directory_(std::move(directory)),
      base_name_(std::move(base_name)),
      sequence_name_(sequence_name_of(base_name_)),
      extension_(std::move(extension))
{
    update_valid();
}

void sequence_info::update_valid()
{
    valid_ = !directory_.empty() && !base_name_.empty() && !extension_.empty() && sequence_length_ != 0 &&
             sequence_start_ != no_start && num_digits_ <= max_digits;
}

std::string sequence_info::frame_file_name(std::uint64_t index) const
{
    if (!valid_)
        return {};
    std::string number = std::to_string(sequence_start_ + index);
    if (number.size() < num_digits_)
        number.insert(0, num_digits_ - number.size(), '0');
    return base_name_ + number + extension_;
}

std::string sequence_info::frame_path(std::uint64_t index) const
{
    if (!valid_)
        return {};
    return join_path(directory_, frame_file_name(index), "");
}

std::string sequence_info::seq_file_name() const
{
    return sequence_name_ + ".seq";
}

bool sequence_info::operator==(const sequence_info& o) const
{
    return seq_file_name() == o.seq_file_name() && num_digits_ == o.num_digits_ && directory_ == o.directory_ &&
           extension_ == o.extension_ && sequence_start_ == o.sequence_start_ && end() == o.end();
}

bool sequence_info::operator<(const sequence_info& o) const
{
    return std::make_tuple(seq_file_name(), num_digits_, sequence_start_, end(), std::cref(extension_),
                           std::cref(directory_)) <
           std::make_tuple(o.seq_file_name(), o.num_digits_, o.sequence_start_, o.end(), std::cref(o.extension_),
                           std::cref(o.directory_));
}

bool sequence_info::can_merge(const sequence_info& o) const
{
    return *this == o || (num_digits_ == o.num_digits_ && directory_ == o.directory_ && base_name_ == o.base_name_ &&
                          seq_file_name() == o.seq_file_name() && extension_ == o.extension_);
}

bool is_sequence_image(const std::string& file_name)
{
    static const std::set<std::string> image_extensions = {".exr", ".jpg", ".jpeg", ".png", ".tga", ".tif", ".tiff"};
    return image_extensions.count(string_utils::to_lower(get_extension(file_name))) != 0;
}

std::vector<sequence_info> find_sequences(std::vector<std::string>& paths)
{
    std::vector<sequence_info> result;
    if (paths.empty())
        return result;
    std::map<std::string, std::vector<named_path>> by_folder;
    std::set<std::string> remaining;
    for (const std::string& path : paths) {
        by_folder[path::parent_folder(path)].push_back({get_file_name(path, true), path});
        remaining.insert(path);
    }
    for (const auto& [folder, files] : by_folder) {
        std::map<std::string, std::vector<named_path>> by_extension;
        for (const named_path& file : files) {
            if (is_sequence_image(file.name))
                by_extension[get_extension(file.name)].push_back(file);
        }
        for (const auto& [extension, group] : by_extension)
            find_in_extension_group(folder, extension, group, result, remaining);
    }
    paths.assign(remaining.begin(), remaining.end());
    return result;
}

std::vector<sequence_info> find_sequences_in_folder(const std::string& folder)
{
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec))
        return {};
    auto root = std::make_shared<file_structure>();
    list_folder(root, folder, 1, list_files, false);
    const std::vector<file_structure_ptr> sub_folders = root->folders();
    report_assertion(sub_folders.empty(), "sub_folders.empty()", "kesa/system/file_sequence", __LINE__);
    for (const file_structure_ptr& sub : sub_folders)
        root->remove_child(sub);
    if (root->child_count() == 0)
        return {};
    std::vector<std::string> paths;
    full_paths(root->children(), paths);
    return find_sequences(paths);
}

std::vector<sequence_info> merge_sequences(const std::vector<sequence_info>& records)
{
    if (records.size() <= 1)
        return records;
    std::list<sequence_info> pending(records.begin(), records.end());
    std::vector<sequence_info> result;
    while (!pending.empty()) {
        sequence_info current = pending.front();
        pending.pop_front();
        for (auto it = pending.begin(); it != pending.end();) {
            if (!current.can_merge(*it)) {
                ++it;
                continue;
            }
            const std::uint64_t start = std::min(current.sequence_start(), it->sequence_start());
            const std::uint64_t end = std::max(current.end(), it->end());
            current = sequence_info(current.directory(), current.base_name(), current.extension(), end - start,
                                    start, current.num_digits());
            it = pending.erase(it);
        }
        result.push_back(std::move(current));
    }
    return result;
}

void write_sequence_info(const sequence_info& record, std::ostream& os)
{
    xml_utils::xml_writer(os)
        .begin("sequence_info")
        .write("sequence_length_", record.sequence_length())
        .write("sequence_start_", record.sequence_start())
        .write("num_digits_", record.num_digits())
        .write("directory_", record.directory())
        .write("base_name_", record.base_name())
        .write("sequence_name_", record.sequence_name())
        .write("extension_", record.extension())
        .end("sequence_info");
}

bool read_sequence_info(sequence_info& record, std::istream& is)
{
    xml_utils::xml_reader reader(is);
    const bool found = reader.read_element("sequence_info", [&] {
        reader.on("sequence_length_", [&] { read_unsigned(is, record.sequence_length_); })
            .on("sequence_start_", [&] { read_unsigned(is, record.sequence_start_); })
            .on("num_digits_", [&] { read_unsigned(is, record.num_digits_); })
            .on("directory_", [&] { xml_utils::read_text(is, record.directory_); })
            .on("base_name_", [&] { xml_utils::read_text(is, record.base_name_); })
            .on("sequence_name_", [&] { xml_utils::read_text(is, record.sequence_name_); })
            .on("extension_", [&] { xml_utils::read_text(is, record.extension_); });
    });
    if (!found)
        return false;
    if (record.num_digits_ > sequence_info::max_digits)
        log_warning("system.sequence") << "A numbered sequence with " << record.num_digits_
                                       << " digits is out of range; the sequence is not usable.";
    record.update_valid();
    return true;
}

} // namespace kesa::system
