// Marker identity codes: the cyclic blink words that active markers repeat,
// the table that turns any observed window of bits into its code, and the
// marker id (the code's 1-based rank). One process-wide cache builds each
// code book once; every manager holds its own copy.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace kesa::vision {

/// The valid codes of one length with their rotation table.
struct lt_code_book {
    std::int32_t code_length = 0;
    /// Valid codes in ascending order; the marker id of a code is its position + 1.
    std::vector<std::int32_t> codes;
    /// Code to its position in `codes`.
    std::unordered_map<std::int32_t, std::int32_t> code_index;
    /// For every window of `code_length` bits, the code whose rotation class
    /// holds it, or -1.
    std::vector<std::int32_t> rotation_table;

    /// Builds the book of length `code_length` (1 to 20).
    static lt_code_book build(std::int32_t code_length);
};

/// True when no rotation of the `code_length`-bit word `w` is smaller than it.
bool is_smallest_rotation(std::int32_t w, std::int32_t code_length);
/// `w` rotated left by `count` places within `code_length` bits.
std::int32_t rotate_left(std::int32_t w, std::int32_t count, std::int32_t code_length);

/// The process-wide cache of code books, one per length, built on first request.
class lt_bit_cache {
public:
    static lt_bit_cache& instance();

    /// A copy of the book for `code_length`, built under the cache's lock
    /// when it is the first request for that length.
    lt_code_book get(std::int32_t code_length);
    /// How many books this cache has built (each length once).
    std::int32_t build_count() const;

private:
    lt_bit_cache() = default;

    mutable std::recursive_mutex mutex_;
    std::map<std::int32_t, lt_code_book> books_;
    std::int32_t builds_ = 0;
};

/// One loaded code book, read by its light analyser.
class lt_id_manager {
public:
    /// Guards the fields while they are reloaded or their length is read.
    std::recursive_mutex& mutex() { return mutex_; }

    /// Loads the book of `code_length` (20 when outside 1 to 20, reported);
    /// called with `mutex` held.
    void load_bit_cache(std::int32_t code_length);
    /// The 1-based rank of `code`; -1 for the code -1, for a code outside
    /// 1 to 1048574 (reported) and for one that is not in the book.
    std::int32_t id_of(std::int32_t code) const;

    std::int32_t code_length() const { return book_.code_length; }
    const std::vector<std::int32_t>& codes() const { return book_.codes; }
    const std::vector<std::int32_t>& rotation_table() const { return book_.rotation_table; }

private:
    std::recursive_mutex mutex_;
    lt_code_book book_;
};

} // namespace kesa::vision
