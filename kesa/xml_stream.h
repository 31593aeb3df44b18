// The node-tree form of tag-per-line XML: a tree of tags, raw text values
// and ordered children, parsed line by line from a text or built by code,
// searched by tag and printed back. For records held or passed around
// before they are applied (undo payloads, clipboard contents, task
// descriptions); large documents go through the streaming reader instead.
#pragma once

#include <cstdint>
#include <iosfwd>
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
/// Nodes are not locked: one thread at a time.
class xml_stream {
public:
    using ptr = std::shared_ptr<xml_stream>;

    /// An empty root node; an empty tag is reported and kept.
    explicit xml_stream(const std::string& tag);
    /// Parses one document from the stream; with `no_footer` nothing is read
    /// after the root element's end.
    xml_stream(std::istream& is, bool no_footer);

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

    const std::string& tag() const { return tag_; }
    const std::string& value() const { return value_; }
    const std::string& header() const;
    const std::string& footer() const;
    const std::vector<ptr>& children() const { return children_; }
    bool is_root() const { return is_root_; }

    /// -1 text, 0 start tag, 1 end tag, 2 empty element, 3 header tag.
    static int line_type(std::string_view line);

private:
    struct parse_state;
    struct line_cursor;
    /// Text around a root element: most nodes have none, so it is kept
    /// apart from the node.
    struct outer_text {
        std::string header;
        std::string footer;
    };

    xml_stream() = default;
    outer_text& outer();
    int extract_tag(line_cursor& line);
    void extract_attributes(std::string_view text);
    void build(line_cursor& line, std::istream& is, int depth, parse_state& state);
    bool extract_value(line_cursor& line);
    void print(std::string& out) const;
    void collect(std::string_view tag, std::vector<ptr>& out) const;

    bool is_root_ = true;
    std::vector<ptr> children_;
    std::unique_ptr<outer_text> outer_;
    std::string tag_;
    std::string value_;
};

} // namespace kesa
