#include "kesa/vision/lt_id_manager_impl.h"

#include "kesa/kesa_utils.h"

namespace kesa::vision {

namespace {

// Book sizes for the lengths 10 to 20, so that the list never regrows.
constexpr std::int32_t known_sizes[] = {71, 121, 224, 387, 703, 1258, 2281, 210, 328, 492, 765};

struct enumeration {
    std::int32_t length;
    // Longest run of zeros a word may hold (read from the top bit down).
    std::int32_t max_zero_run;
    std::vector<std::int32_t>* out;

    void accept(std::int32_t w) const
    {
        if ((w & 1) == 0)
            return;
        // A block of ones at the bottom with nothing above it never blinks a phase.
        if (max_zero_run == 3 && (w & (w + 1)) == 0)
            return;
        if (is_smallest_rotation(w, length))
            out->push_back(w);
    }

    // Depth first from the top bit, 0 before 1: the words come out ascending.
    void place(std::int32_t bit, std::int32_t w, std::int32_t zero_run) const
    {
        if (bit < 0) {
            accept(w);
            return;
        }
        if (zero_run < max_zero_run)
            place(bit - 1, w, zero_run + 1);
        place(bit - 1, w | (1 << bit), 0);
    }
};

} // namespace

std::int32_t rotate_left(std::int32_t w, std::int32_t count, std::int32_t code_length)
{
    const std::uint32_t u = static_cast<std::uint32_t>(w);
    const std::uint32_t low_mask = (1u << (code_length - count)) - 1u;
    const std::uint32_t high = (u >> (code_length - count)) & ((1u << count) - 1u);
    return static_cast<std::int32_t>(high | ((u & low_mask) << count));
}

bool is_smallest_rotation(std::int32_t w, std::int32_t code_length)
{
    for (std::int32_t c = 1; c < code_length; ++c) {
        if (rotate_left(w, c, code_length) < w)
            return false;
    }
    return true;
}

lt_code_book lt_code_book::build(std::int32_t code_length)
{
    lt_code_book book;
    if (code_length < 1 || code_length > 20)
        return book;
    if (code_length >= 10)
        book.codes.reserve(static_cast<std::size_t>(known_sizes[code_length - 10]));
    if (code_length <= 16) {
        // No more than three zeros in a row.
        enumeration{code_length, 3, &book.codes}.place(code_length - 1, 0, 0);
    } else {
        // Top bit 0 and no two zeros side by side.
        enumeration{code_length, 1, &book.codes}.place(code_length - 2, 0, 1);
    }
    for (std::size_t i = 0; i < book.codes.size(); ++i)
        book.code_index[book.codes[i]] = static_cast<std::int32_t>(i);
    book.rotation_table.assign(std::size_t{1} << code_length, -1);
    for (std::int32_t d : book.codes) {
        book.rotation_table[static_cast<std::size_t>(d)] = d;
        for (std::int32_t j = 1; j < code_length; ++j)
            book.rotation_table[static_cast<std::size_t>(rotate_left(d, j, code_length))] = d;
    }
    book.code_length = code_length;
    return book;
}

lt_bit_cache& lt_bit_cache::instance()
{
    // Static initialisation is the global lock of the first use.
    static lt_bit_cache cache;
    return cache;
}

lt_code_book lt_bit_cache::get(std::int32_t code_length)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    auto it = books_.find(code_length);
    if (it == books_.end()) {
        it = books_.emplace(code_length, lt_code_book::build(code_length)).first;
        ++builds_;
    }
    return it->second;
}

std::int32_t lt_bit_cache::build_count() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return builds_;
}

void lt_id_manager::load_bit_cache(std::int32_t code_length)
{
    if (!KESA_ASSERT(code_length > 0 && code_length <= 20))
        code_length = 20;
    book_ = lt_bit_cache::instance().get(code_length);
}

std::int32_t lt_id_manager::id_of(std::int32_t code) const
{
    if (code == -1)
        return -1;
    const std::int32_t id = code;
    if (!KESA_ASSERT(id > 0 && id < ((1 << 20) - 1)))
        return -1;
    const auto it = book_.code_index.find(code);
    return it == book_.code_index.end() ? -1 : it->second + 1;
}

} // namespace kesa::vision
