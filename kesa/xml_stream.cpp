#include "kesa/xml_stream.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <deque>
#include <istream>
#include <limits>
#include <sstream>
#include <utility>

#include <sys/mman.h>

#include "kesa/kesa_utils.h"
#include "kesa/log_stream.h"
#include "kesa/xml_utils.h"

namespace kesa {

namespace {

constexpr const char* source_name = "kesa/xml_stream";
constexpr auto npos = std::string_view::npos;

bool is_blank(char c)
{
    return c == ' ' || c == '\t';
}

// The first character that is not a blank, nor "<" (nor ">" with
// `skip_gt`). Lines are short: a loop beats a search per character.
std::size_t first_tag_char(std::string_view text, bool skip_gt)
{
    for (std::size_t k = 0; k < text.size(); ++k) {
        const char c = text[k];
        if (!is_blank(c) && c != '<' && !(skip_gt && c == '>'))
            return k;
    }
    return npos;
}

std::size_t first_blank(std::string_view text)
{
    for (std::size_t k = 0; k < text.size(); ++k)
        if (is_blank(text[k]))
            return k;
    return npos;
}

std::size_t first_non_blank(std::string_view text)
{
    for (std::size_t k = 0; k < text.size(); ++k)
        if (!is_blank(text[k]))
            return k;
    return npos;
}

// Classifies a line by where its first "<" and first ">" stand: i the
// first "<", j the first ">", k the first character that may start a tag
// text; a tag needs i < k < j, so only the part before j is looked at.
int classify(std::string_view line, bool skip_gt)
{
    if (line.size() <= 2)
        return -1;
    const std::size_t j = line.find('>');
    if (j == npos)
        return -1;
    const std::string_view head = line.substr(0, j);
    const std::size_t i = head.find('<');
    const std::size_t k = first_tag_char(head, skip_gt);
    if (i == npos || k == npos || !(i < k))
        return -1;
    if (line[i + 1] == '/')
        return 1;
    if (line[j - 1] == '/')
        return 2;
    if (line[i + 1] == '?')
        return 3;
    return 0;
}

bool is_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

} // namespace

// Bump allocation of nodes, child arrays and texts for one document (or one
// node made by code). Nothing is freed before the whole arena goes, so the
// nodes' destructors are not run: they hold nothing but arena memory.
struct xml_stream::arena {
    std::weak_ptr<arena> self;
    /// Set while a node built by a constructor holds this arena.
    std::shared_ptr<arena> owner_keep;
    /// Children added from other arenas (or nodes of their own), kept alive here.
    std::vector<ptr> keepers;
    /// The node the document was parsed into, and the text around it.
    const xml_stream* root = nullptr;
    std::string header;
    std::string footer;

    static std::shared_ptr<arena> make()
    {
        auto a = std::make_shared<arena>();
        a->self = a;
        return a;
    }

    arena() : next_(first_block_), end_(first_block_ + sizeof first_block_) {}
    arena(const arena&) = delete;
    arena& operator=(const arena&) = delete;

    char* allocate(std::size_t size, std::size_t align)
    {
        auto at = reinterpret_cast<std::uintptr_t>(next_);
        at = (at + align - 1) & ~(std::uintptr_t{align} - 1);
        if (at + size > reinterpret_cast<std::uintptr_t>(end_)) {
            // Large texts get a block of their own; blocks grow to 4 MiB.
            const std::size_t bytes = std::max(block_size_, size + align);
            blocks_.emplace_back(bytes);
            next_ = blocks_.back().data;
            end_ = next_ + bytes;
            block_size_ = std::min<std::size_t>(block_size_ * 2, huge_page * 2);
            at = (reinterpret_cast<std::uintptr_t>(next_) + align - 1) & ~(std::uintptr_t{align} - 1);
        }
        next_ = reinterpret_cast<char*>(at + size);
        return reinterpret_cast<char*>(at);
    }

    xml_stream* create_node() { return new (allocate(sizeof(xml_stream), alignof(xml_stream))) xml_stream(this); }

    /// The text behind a 32-bit length; nothing for an empty text.
    const char* store(std::string_view text)
    {
        if (text.empty())
            return nullptr;
        if (text.size() > std::numeric_limits<std::uint32_t>::max()) {
            log_error("xml") << "xml_stream : a text of " << text.size() << " bytes is cut to 4 GiB";
            text = text.substr(0, std::numeric_limits<std::uint32_t>::max());
        }
        const auto n = static_cast<std::uint32_t>(text.size());
        char* p = allocate(sizeof n + n, 1);
        std::memcpy(p, &n, sizeof n);
        std::memcpy(p + sizeof n, text.data(), n);
        return p + sizeof n;
    }

    /// Stores each distinct tag of a document once.
    const char* intern(std::string_view text)
    {
        if (text.empty())
            return nullptr;
        if (2 * (tag_count_ + 1) > tags_.size())
            grow_tags();
        const std::size_t mask = tags_.size() - 1;
        for (std::size_t i = hash(text) & mask;; i = (i + 1) & mask) {
            if (!tags_[i]) {
                ++tag_count_;
                return tags_[i] = store(text);
            }
            if (view(tags_[i]) == text)
                return tags_[i];
        }
    }

private:
    static std::size_t hash(std::string_view text)
    {
        std::uint64_t h = 1469598103934665603ull;
        for (const char c : text)
            h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
        return static_cast<std::size_t>(h ^ (h >> 29));
    }

    void grow_tags()
    {
        std::vector<const char*> old(std::max<std::size_t>(32, tags_.size() * 2), nullptr);
        old.swap(tags_);
        const std::size_t mask = tags_.size() - 1;
        for (const char* t : old) {
            if (!t)
                continue;
            std::size_t i = hash(view(t)) & mask;
            while (tags_[i])
                i = (i + 1) & mask;
            tags_[i] = t;
        }
    }

    static constexpr std::size_t huge_page = 2u << 20;

    // Blocks of whole huge pages are placed on them and marked for the
    // kernel: a large document then takes a few hundred page faults
    // instead of tens of thousands.
    struct block {
        explicit block(std::size_t bytes) : huge(bytes % huge_page == 0)
        {
            if (!huge) {
                data = new char[bytes];
                return;
            }
            data = static_cast<char*>(::operator new(bytes, std::align_val_t{huge_page}));
            madvise(data, bytes, MADV_HUGEPAGE);
        }
        block(block&& other) noexcept : data(std::exchange(other.data, nullptr)), huge(other.huge) {}
        block(const block&) = delete;
        block& operator=(const block&) = delete;
        block& operator=(block&&) = delete;
        ~block()
        {
            if (huge)
                ::operator delete(data, std::align_val_t{huge_page});
            else
                delete[] data;
        }
        char* data = nullptr;
        bool huge = false;
    };

    std::vector<block> blocks_;
    std::vector<const char*> tags_;
    std::size_t tag_count_ = 0;
    std::size_t block_size_ = 4096;
    char* next_;
    char* end_;
    // Room for a node made by code with a short tag and value.
    alignas(alignof(std::max_align_t)) char first_block_[160];
};

// The lines of the text being parsed, from a stream or straight from a
// string. Consumed text is skipped by position, never erased, so a long
// line with many tags stays linear. The string form keeps the end-of-text
// flags a stream's getline would set, so both parse alike.
struct xml_stream::line_cursor {
    std::istream* is = nullptr;
    std::string_view data;
    std::size_t next = 0;
    bool eof = false;
    bool fail = false;
    std::string buffer;
    std::string_view text;
    std::size_t pos = 0;

    std::string_view rest() const { return text.substr(pos); }
    bool empty() const { return pos >= text.size(); }
    void consume(std::size_t n) { pos += n; }
    void clear()
    {
        text = {};
        pos = 0;
    }
    bool ended() const { return is ? is->fail() || is->eof() : fail || eof; }
    bool good() const { return is ? is->good() : !(fail || eof); }

    // Reads the next line without its line end (LF or CR LF).
    bool read()
    {
        clear();
        if (is) {
            if (!std::getline(*is, buffer))
                return false;
            text = buffer;
        } else {
            if (next >= data.size()) {
                eof = fail = true;
                return false;
            }
            const std::size_t end = data.find('\n', next);
            if (end == npos) {
                text = data.substr(next);
                next = data.size();
                eof = true;
            } else {
                text = data.substr(next, end - next);
                next = end + 1;
            }
        }
        if (!text.empty() && text.back() == '\r')
            text.remove_suffix(1);
        return true;
    }

    // One white-space-delimited token, as `is >> token` reads it.
    std::string token()
    {
        std::string out;
        if (is) {
            *is >> out;
            return out;
        }
        if (!good()) {
            fail = true;
            return out;
        }
        while (next < data.size() && is_space(data[next]))
            ++next;
        const std::size_t begin = next;
        while (next < data.size() && !is_space(data[next]))
            ++next;
        eof = next == data.size();
        fail = begin == next;
        return std::string(data.substr(begin, next - begin));
    }
};

// The children and value text of each element still open, by depth. A
// deque keeps references to them valid while deeper levels are added.
struct xml_stream::parse_state {
    bool aborted = false;
    std::deque<std::vector<xml_stream*>> children;
    std::deque<std::string> values;

    void reach(int depth)
    {
        while (children.size() <= static_cast<std::size_t>(depth)) {
            children.emplace_back();
            values.emplace_back();
        }
    }
};

int xml_stream::line_type(std::string_view line)
{
    return classify(line, false);
}

xml_stream::text_view xml_stream::view(const char* stored)
{
    if (!stored)
        return {};
    std::uint32_t n = 0;
    std::memcpy(&n, stored - sizeof n, sizeof n);
    return std::string_view(stored, n);
}

const std::string& xml_stream::header() const
{
    static const std::string none;
    return arena_->root == this ? arena_->header : none;
}

const std::string& xml_stream::footer() const
{
    static const std::string none;
    return arena_->root == this ? arena_->footer : none;
}

// A large document holds millions of nodes: their size is most of its memory.
static_assert(sizeof(void*) != 8 || sizeof(xml_stream) == 40);

xml_stream::xml_stream(arena* owner_arena) : arena_(owner_arena) {}

xml_stream::xml_stream(const std::string& tag)
{
    auto own = arena::make();
    own->owner_keep = own;
    own->root = this;
    arena_ = own.get();
    owns_arena_ = true;
    tag_ = arena_->store(tag);
    report_assertion(!tag.empty(), "!tag.empty()", source_name, 250, "xml_stream::xml_stream : invalid tag");
}

xml_stream::xml_stream(std::istream& is, bool no_footer)
{
    auto own = arena::make();
    own->owner_keep = own;
    own->root = this;
    arena_ = own.get();
    owns_arena_ = true;
    line_cursor line;
    line.is = &is;
    parse(line, no_footer);
}

xml_stream::~xml_stream()
{
    // The arena may go with its last holder: nothing of it is touched after.
    if (owns_arena_)
        std::shared_ptr<arena>(std::move(arena_->owner_keep)).reset();
}

xml_stream::ptr xml_stream::make_in_new_arena(std::string_view tag, std::string_view value)
{
    report_assertion(!tag.empty(), "!tag.empty()", source_name, 250, "xml_stream::xml_stream : invalid tag");
    auto own = arena::make();
    xml_stream* node = own->create_node();
    own->root = node;
    node->tag_ = own->store(tag);
    node->value_ = own->store(value);
    return ptr(std::move(own), node);
}

xml_stream::ptr xml_stream::make(const std::string& tag)
{
    return make_in_new_arena(tag, {});
}

xml_stream::ptr xml_stream::make_shared(const std::string& tag, const std::string& value)
{
    return make_in_new_arena(tag, value);
}

xml_stream::ptr xml_stream::make_shared(std::istream& is, bool no_footer)
{
    auto own = arena::make();
    xml_stream* node = own->create_node();
    own->root = node;
    line_cursor line;
    line.is = &is;
    node->parse(line, no_footer);
    return ptr(std::move(own), node);
}

xml_stream::ptr xml_stream::parse_text(const std::string& text)
{
    auto own = arena::make();
    xml_stream* node = own->create_node();
    own->root = node;
    line_cursor line;
    line.data = text;
    node->parse(line, false);
    return ptr(std::move(own), node);
}

xml_stream::ptr xml_stream::make_value(const std::string& tag, std::int32_t value)
{
    return make_in_new_arena(tag, std::to_string(value));
}

xml_stream::ptr xml_stream::make_value(const std::string& tag, std::uint32_t value)
{
    return make_in_new_arena(tag, std::to_string(value));
}

xml_stream::ptr xml_stream::make_value(const std::string& tag, bool value)
{
    return make_in_new_arena(tag, value ? "1" : "0");
}

void xml_stream::add_child(const ptr& child)
{
    if (!child)
        return;
    child->is_root_ = false;
    const std::weak_ptr<arena>& here = arena_->self;
    if (child.owner_before(here) || here.owner_before(child))
        arena_->keepers.push_back(child);
    const std::uint32_t capacity =
        children_exact_ || child_count_ == 0 ? child_count_ : std::max<std::uint32_t>(4, std::bit_ceil(child_count_));
    if (child_count_ == capacity) {
        const std::uint32_t grown_capacity = std::max<std::uint32_t>(4, std::bit_ceil(child_count_ + 1));
        auto* grown =
            reinterpret_cast<xml_stream**>(arena_->allocate(grown_capacity * sizeof(xml_stream*), alignof(xml_stream*)));
        std::copy_n(children_, child_count_, grown);
        children_ = grown;
        children_exact_ = false;
    }
    children_[child_count_++] = child.get();
}

void xml_stream::remove_children()
{
    // The next added child gets a new array; the old one stays in the arena.
    child_count_ = 0;
}

xml_stream::ptr xml_stream::share_child(std::size_t i) const
{
    xml_stream* child = children_[i];
    if (!child->owns_arena_)
        return ptr(child->arena_->self.lock(), child);
    // A node built by a constructor is held through the pointer it was added with.
    for (const auto& kept : arena_->keepers)
        if (kept.get() == child)
            return kept;
    return nullptr;
}

xml_stream::ptr xml_stream::find_child(std::string_view tag) const
{
    for (std::uint32_t i = 0; i < child_count_; ++i)
        if (children_[i]->tag() == tag)
            return share_child(i);
    return nullptr;
}

std::vector<xml_stream::ptr> xml_stream::find_children(std::string_view tag) const
{
    std::vector<ptr> out;
    for (std::uint32_t i = 0; i < child_count_; ++i)
        if (children_[i]->tag() == tag)
            out.push_back(share_child(i));
    return out;
}

void xml_stream::collect(std::string_view tag, std::vector<ptr>& out) const
{
    for (std::uint32_t i = 0; i < child_count_; ++i) {
        if (children_[i]->tag() == tag)
            out.push_back(share_child(i));
        children_[i]->collect(tag, out);
    }
}

std::vector<xml_stream::ptr> xml_stream::find_all(std::string_view tag) const
{
    std::vector<ptr> out;
    collect(tag, out);
    return out;
}

bool xml_stream::find_value(std::string_view tag, std::string& target) const
{
    if (this->tag() == tag) {
        target = value();
        return true;
    }
    for (std::uint32_t i = 0; i < child_count_; ++i)
        if (children_[i]->find_value(tag, target))
            return true;
    return false;
}

namespace {

template <class T>
void read_number_text(std::string_view text, T& target)
{
    std::istringstream is{std::string(text)};
    xml_utils::read_number(is, target);
}

} // namespace

bool xml_stream::get_value(std::string_view tag, std::int32_t& target) const
{
    std::string text;
    if (!find_value(tag, text))
        return false;
    read_number_text(text, target);
    return true;
}

bool xml_stream::get_value(std::string_view tag, double& target) const
{
    std::string text;
    if (!find_value(tag, text))
        return false;
    read_number_text(text, target);
    return true;
}

bool xml_stream::get_value(std::string_view tag, std::string& target) const
{
    std::string text;
    if (!find_value(tag, text))
        return false;
    std::istringstream is(text);
    is >> target;
    return true;
}

bool xml_stream::get(std::int32_t& target) const
{
    if (!value_)
        return false;
    read_number_text(value(), target);
    return true;
}

bool xml_stream::get(double& target) const
{
    if (!value_)
        return false;
    read_number_text(value(), target);
    return true;
}

void xml_stream::parse(line_cursor& line, bool no_footer)
{
    parse_state state;
    state.reach(1);
    int type = -1;
    do {
        type = -1;
        while (line.read()) {
            if (line_type(line.rest()) == -1) {
                arena_->header += line.text;
                continue;
            }
            type = extract_tag(line, state, 1);
            if (type == 0)
                build(line, 1, state);
            break;
        }
    } while (line.good() && type == 3 && !state.aborted);
    finish(state, 1);
    if (!no_footer && !state.aborted)
        arena_->footer = line.token();
}

int xml_stream::extract_tag(line_cursor& line, parse_state& state, int depth)
{
    const std::string_view rest = line.rest();
    const int type = classify(rest, true);
    if (type == -1)
        return -1;
    const std::size_t j = rest.find('>');
    std::size_t begin = first_tag_char(rest, true);
    std::size_t end = type == 2 ? j - 1 : j;
    if (type == 3 && rest[begin] == '?')
        ++begin;
    const std::string_view text = end > begin ? rest.substr(begin, end - begin) : std::string_view();
    const std::size_t name_end = first_blank(text);
    tag_ = arena_->intern(text.substr(0, name_end));
    if (name_end != npos)
        extract_attributes(text.substr(name_end), state, depth);
    line.consume(j + 1);
    return type;
}

void xml_stream::extract_attributes(std::string_view text, parse_state& state, int depth)
{
    std::size_t pos = 0;
    while (pos < text.size()) {
        pos = text.find_first_not_of(" \t=\"/>", pos);
        if (pos == npos)
            return;
        const std::size_t eq = text.find("=\"", pos);
        if (eq == npos)
            return;
        const std::size_t value_begin = eq + 2;
        const std::size_t value_end = text.find('"', value_begin);
        if (value_end == npos)
            return;
        const std::string_view name = text.substr(pos, eq - pos);
        const std::string_view value = text.substr(value_begin, value_end - value_begin);
        if (!name.empty() && !value.empty()) {
            xml_stream* child = arena_->create_node();
            child->is_root_ = false;
            child->tag_ = arena_->intern(name);
            child->value_ = arena_->store(value);
            state.children[depth].push_back(child);
        }
        pos = value_end + 1;
    }
}

void xml_stream::build(line_cursor& line, int depth, parse_state& state)
{
    const std::string_view tag = this->tag();
    std::string& value = state.values[depth];
    // "</tag>", compared in place.
    const auto end_tag_at = [tag](std::string_view text) {
        return text.size() >= tag.size() + 3 && text.substr(0, 2) == "</" && text.substr(2, tag.size()) == tag &&
               text[2 + tag.size()] == '>';
    };
    bool done = false;
    for (bool first_round = true;; first_round = false) {
        const std::string_view rest = line.rest();
        // The same classification decides the end tag and the kind of line.
        const int type = line_type(rest);
        if (rest.size() >= 4 && type != -1) {
            const std::size_t p = first_non_blank(rest);
            if (end_tag_at(rest.substr(p))) {
                line.consume(p + tag.size() + 3);
                done = true;
                break;
            }
        }
        if (line.empty() && line.ended())
            break;
        if (line.empty()) {
            if (line.read() && !first_round && line_type(line.rest()) == -1)
                value += '\n';
            continue;
        }
        if (type == 0 || type == 2 || type == 3) {
            if (depth >= xml_utils::max_depth) {
                state.aborted = true;
                log_error("xml") << "xml_stream : elements nested deeper than " << xml_utils::max_depth
                                 << " levels inside <" << tag << ">, the rest of the text is not read";
                return;
            }
            state.reach(depth + 1);
            xml_stream* child = arena_->create_node();
            child->is_root_ = false;
            if (child->extract_tag(line, state, depth + 1) == 0)
                child->build(line, depth + 1, state);
            child->finish(state, depth + 1);
            state.children[depth].push_back(child);
            if (state.aborted)
                return;
            continue;
        }
        if (!report_assertion(!line.empty(), "!line.empty()", source_name, 471,
                              "xml_stream::extract_value : invalid value extracted")) {
            const std::string message = "xml_stream::build : an error occured during building process, cannot "
                                        "extract value for tag <" +
                                        std::string(tag) + "> at line : " + std::string(rest) + ".";
            report_assertion(false, "false", source_name, 322, message.c_str());
            line.clear();
            continue;
        }
        // Text up to the next "<" joins the value; a "<" that starts no tag of
        // this element joins it on its own, so a stray end tag becomes text.
        const std::size_t lt = rest.front() == '<' ? 1 : rest.find('<');
        const std::string_view part = rest.substr(0, lt);
        value += part;
        line.consume(part.size());
    }
    if (!done) {
        const std::string message = "xml_stream::build : an error occured during building process, cannot find "
                                    "closing for tag <" +
                                    std::string(tag) + ">.";
        report_assertion(false, "building_done", source_name, 351, message.c_str());
    }
}

// Moves the children and value gathered for the element at `depth` into
// the arena, each in one piece of the size it needs.
void xml_stream::finish(parse_state& state, int depth)
{
    std::vector<xml_stream*>& children = state.children[depth];
    if (!children.empty()) {
        const std::size_t n = children.size();
        children_ = reinterpret_cast<xml_stream**>(arena_->allocate(n * sizeof(xml_stream*), alignof(xml_stream*)));
        std::copy_n(children.data(), n, children_);
        child_count_ = static_cast<std::uint32_t>(n);
        children.clear();
    }
    std::string& value = state.values[depth];
    if (!value.empty()) {
        value_ = arena_->store(value);
        value.clear();
    }
}

void xml_stream::print(std::string& out) const
{
    if (!header().empty()) {
        report_assertion(is_root_, "is_root_", source_name, 892,
                         "xml_stream::to_string : header should not be present for sub stream");
        out += header();
        out += '\n';
    }
    const text_view tag = this->tag();
    out += '<';
    out += tag;
    out += ">\n";
    if (value_) {
        out += value();
        out += '\n';
    }
    for (std::uint32_t i = 0; i < child_count_; ++i)
        children_[i]->print(out);
    out += "</";
    out += tag;
    out += ">\n";
    if (!footer().empty()) {
        report_assertion(is_root_, "is_root_", source_name, 922,
                         "xml_stream::to_string : footer should not be present for sub stream");
        out += footer();
        out += '\n';
    }
}

std::string xml_stream::to_string() const
{
    std::string out;
    print(out);
    return out;
}

} // namespace kesa
