// The node-tree form of tag-per-line XML: a tree of tags, raw text values
// and ordered children, parsed line by line from a text or built by code,
// searched by tag and printed back. For records held or passed around
// before they are applied (undo payloads, clipboard contents, task
// descriptions); large documents go through the streaming reader instead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kesa {

/// One node: a tag, its text value (raw: entities are not decoded) and its
/// children. Attributes (name="value") of a start tag become child nodes
/// placed before the content. Text before the root element is kept as the
/// header, one token after it as the footer. Parse problems are reported
/// through KESA_ASSERT and parsing goes on with what it has; elements nested
/// deeper than xml_utils::max_depth stop the parse with an error in the log.
///
/// A parsed document (and each node made by `make`, `make_shared` or
/// `make_value`) keeps its nodes and texts in one arena: a pointer to any of
/// its nodes keeps the whole arena alive. A child from another arena keeps
/// that arena alive for as long as its new parent's arena lives.
/// Nodes are not locked: one thread at a time.
class xml_stream {
public:
    using ptr = std::shared_ptr<xml_stream>;
    struct arena;

    /// A tag or value: a view of text the node's arena holds, valid while the
    /// node lives; converts to std::string where a copy is wanted.
    class text_view : public std::string_view {
    public:
        text_view() = default;
        text_view(std::string_view text) : std::string_view(text) {}
        operator std::string() const { return std::string(data(), size()); }
    };

    /// The children of a node, in order, handed out as shared pointers.
    class child_list {
    public:
        class iterator {
        public:
            using iterator_category = std::input_iterator_tag;
            using value_type = ptr;
            using difference_type = std::ptrdiff_t;
            using reference = ptr;
            using pointer = void;
            iterator(const xml_stream* parent, std::size_t i) : parent_(parent), i_(i) {}
            ptr operator*() const { return parent_->share_child(i_); }
            iterator& operator++()
            {
                ++i_;
                return *this;
            }
            bool operator==(const iterator& other) const { return i_ == other.i_; }

        private:
            const xml_stream* parent_;
            std::size_t i_;
        };

        explicit child_list(const xml_stream& parent) : parent_(&parent) {}
        std::size_t size() const { return parent_->child_count_; }
        bool empty() const { return size() == 0; }
        ptr operator[](std::size_t i) const { return parent_->share_child(i); }
        ptr front() const { return (*this)[0]; }
        ptr back() const { return (*this)[size() - 1]; }
        iterator begin() const { return {parent_, 0}; }
        iterator end() const { return {parent_, size()}; }
        operator std::vector<ptr>() const { return {begin(), end()}; }

    private:
        const xml_stream* parent_;
    };

    /// An empty root node; an empty tag is reported and kept.
    explicit xml_stream(const std::string& tag);
    /// Parses one document from the stream; with `no_footer` nothing is read
    /// after the root element's end.
    xml_stream(std::istream& is, bool no_footer);
    ~xml_stream();
    xml_stream(const xml_stream&) = delete;
    xml_stream& operator=(const xml_stream&) = delete;

    static ptr make(const std::string& tag);
    static ptr make_shared(const std::string& tag, const std::string& value);
    static ptr make_shared(std::istream& is, bool no_footer);
    /// Parses a document, footer included.
    static ptr parse_text(const std::string& text);
    /// A node whose value is the number's text (booleans "1" or "0").
    static ptr make_value(const std::string& tag, std::int32_t value);
    static ptr make_value(const std::string& tag, std::uint32_t value);
    static ptr make_value(const std::string& tag, bool value);

    /// Appends a child (which stops being a root); an empty pointer is ignored.
    void add_child(const ptr& child);
    /// Drops every child (their texts stay in the arena until it goes).
    void remove_children();

    /// The first direct child with the tag, or an empty pointer.
    ptr find_child(std::string_view tag) const;
    /// The direct children with the tag, in order.
    std::vector<ptr> find_children(std::string_view tag) const;
    /// Every descendant with the tag (not this node), depth first.
    std::vector<ptr> find_all(std::string_view tag) const;
    /// Copies the value of the first node with the tag, this node first, then
    /// each child's subtree in order; false when there is none.
    bool find_value(std::string_view tag, std::string& target) const;
    /// find_value, then the text is read as a number (target unchanged when
    /// it is not one) or, for text, as its first white-space-delimited word.
    /// Returns whether the tag was found.
    bool get_value(std::string_view tag, std::int32_t& target) const;
    bool get_value(std::string_view tag, double& target) const;
    bool get_value(std::string_view tag, std::string& target) const;
    /// Reads this node's own value the same way; false when it is empty.
    bool get(std::int32_t& target) const;
    bool get(double& target) const;

    /// The node and its subtree as text: tags and values on lines of their
    /// own, values raw, no indentation, attributes as child elements.
    std::string to_string() const;

    text_view tag() const { return view(tag_); }
    text_view value() const { return view(value_); }
    const std::string& header() const;
    const std::string& footer() const;
    child_list children() const { return child_list(*this); }
    bool is_root() const { return is_root_; }

    /// -1 text, 0 start tag, 1 end tag, 2 empty element, 3 header tag.
    static int line_type(std::string_view line);

private:
    struct parse_state;
    struct line_cursor;

    explicit xml_stream(arena* owner_arena);
    /// Text the arena stores: a 32-bit length, then the characters.
    static text_view view(const char* stored);
    /// A node of a new arena of its own, as a shared pointer.
    static ptr make_in_new_arena(std::string_view tag, std::string_view value);
    ptr share_child(std::size_t i) const;
    void parse(line_cursor& line, bool no_footer);
    int extract_tag(line_cursor& line, parse_state& state, int depth);
    void extract_attributes(std::string_view text, parse_state& state, int depth);
    void build(line_cursor& line, int depth, parse_state& state);
    void finish(parse_state& state, int depth);
    void print(std::string& out) const;
    void collect(std::string_view tag, std::vector<ptr>& out) const;

    // Nodes are many: 40 bytes each, children as an array of node pointers
    // in the arena, texts stored once in the arena (tags once per document).
    arena* arena_ = nullptr;
    xml_stream** children_ = nullptr;
    const char* tag_ = nullptr;
    const char* value_ = nullptr;
    std::uint32_t child_count_ = 0;
    bool is_root_ = true;
    /// Built by a constructor: this node holds its arena rather than lives in it.
    bool owns_arena_ = false;
    /// The child array has room for exactly its children (as parsed);
    /// otherwise, once added to, for the next power of two (at least 4).
    bool children_exact_ = true;
};

} // namespace kesa
