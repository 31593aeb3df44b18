// Numbered file sequences: still images named with a running number
// (shot_0001.png, shot_0002.png ...) found among paths or in a folder,
// merged, and stored as the "sequence_info" element.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace kesa::system {

/// One sequence: folder, the text before the number, the digit count, the
/// first number, the number of frames and the extension.
class sequence_info {
public:
    /// The start of a record without frames.
    static constexpr std::uint64_t no_start = ~std::uint64_t(0);
    /// The widest number a record may name its frames with; file names hold
    /// at most 255 bytes, so a wider digit count can only come from bad input.
    static constexpr std::uint64_t max_digits = 255;

    sequence_info() = default;
    sequence_info(std::string directory, std::string base_name, std::string extension, std::uint64_t length,
                  std::uint64_t start, std::uint64_t digits);

    /// Directory, base name and extension given, at least one frame, a start
    /// and a digit count of at most `max_digits`.
    bool is_valid() const { return valid_; }
    /// One past the last frame number.
    std::uint64_t end() const { return sequence_start_ + sequence_length_; }
    /// base name + (start + index) zero-padded to the digit count + extension;
    /// empty for an invalid record.
    std::string frame_file_name(std::uint64_t index) const;
    /// The frame's file name joined to the directory; empty for an invalid record.
    std::string frame_path(std::uint64_t index) const;
    /// The sequence name + ".seq", the name of the sequence as one media item.
    std::string seq_file_name() const;

    bool operator==(const sequence_info& other) const;
    bool operator<(const sequence_info& other) const;
    /// Equal, or the same naming pattern in the same folder (frame ranges not compared).
    bool can_merge(const sequence_info& other) const;

    std::uint64_t sequence_length() const { return sequence_length_; }
    std::uint64_t sequence_start() const { return sequence_start_; }
    std::uint64_t num_digits() const { return num_digits_; }
    const std::string& directory() const { return directory_; }
    const std::string& base_name() const { return base_name_; }
    const std::string& sequence_name() const { return sequence_name_; }
    const std::string& extension() const { return extension_; }

private:
    friend bool read_sequence_info(sequence_info& record, std::istream& is);
    void update_valid();

    std::uint64_t sequence_length_ = 0;
    std::uint64_t sequence_start_ = no_start;
    std::uint64_t num_digits_ = 4;
    std::string directory_;
    std::string base_name_;
    std::string sequence_name_;
    std::string extension_;
    bool valid_ = false;
};

/// Whether the file name's extension is one of the still-image kinds that
/// form sequences (".exr", ".jpg", ".jpeg", ".png", ".tga", ".tif", ".tiff", any case).
bool is_sequence_image(const std::string& file_name);

/// The sequences (runs of two or more consecutive numbers) among the paths,
/// folders ascending, then extensions, prefixes, digit counts and starts.
/// `paths` is rewritten to the input paths that went into no sequence, in
/// ascending order.
std::vector<sequence_info> find_sequences(std::vector<std::string>& paths);
/// The sequences among the files of one folder (not its sub-folders).
std::vector<sequence_info> find_sequences_in_folder(const std::string& folder);
/// Joins records of one naming pattern into one spanning all their frames,
/// in the order of each family's first record.
std::vector<sequence_info> merge_sequences(const std::vector<sequence_info>& records);

/// Writes the "sequence_info" element (tag-per-line XML).
void write_sequence_info(const sequence_info& record, std::ostream& os);
/// Reads a "sequence_info" element; when the stream holds another element
/// it is left where it was and false is returned.
bool read_sequence_info(sequence_info& record, std::istream& is);

} // namespace kesa::system
