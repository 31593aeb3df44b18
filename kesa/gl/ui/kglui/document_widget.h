// The panel that shows Markdown documents as a column of toolkit items with
// a contents pane beside it. Here: its construction, the style table and
// the parser set-up; reading documents into items comes with its behaviour.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "kesa/gl/ui/kglui/widgets.h"

namespace kesa::kglui {

/// One text style of a document: font, alignment, indent, spacing, prefix.
struct document_text_style {
    std::string font_name;
    int font_size = 11;
    float scale = 1.0f;
    bool flag = false;
    int horizontal_alignment = 1; ///< 0 centre, 1 left, 2 right
    int vertical_alignment = 0;   ///< 0 centre, 1 top, 2 bottom
    int indent_level = 0;
    int spacing = 2;
    std::string prefix;
    std::string separator;
};

/// The state of the Markdown list being read.
struct document_list_state {
    int depth = 0;
    bool ordered = false;
    int next_number = 0;
    std::string mark;
    std::string separator = " ";
    int started = 0;
};

/// A Markdown document viewer (type 56).
class document_widget : public widget {
public:
    document_widget(const std::string& name, int id, bool visible, bool title_bar_visible, bool fixed,
                    point position);
    ~document_widget() override;
    int get_type() const override { return 56; }
    /// The styles by index: 0 body, 1 list item, 2 to 7 headings 1 to 6, 8 link.
    const std::map<int, document_text_style>& style_table() const { return styles_; }
    container* side_pane() const { return side_pane_; }
    container* content() const { return content_; }
    const document_text_style& current_style() const { return current_style_; }
    /// Whether the Markdown parser record is set up (its five callbacks bound).
    bool parser_ready() const;

private:
    struct parser_record;

    document_list_state list_state_;
    int current_style_index_ = 0;
    int saved_style_index_ = 0;
    std::unique_ptr<parser_record> parser_;
    container* side_pane_ = nullptr;
    container* content_ = nullptr;
    std::string anchor_name_;
    std::string anchor_text_;
    document_text_style current_style_;
    std::string link_target_;
    std::string pending_text_;
    std::map<int, document_text_style> styles_;
};

} // namespace kesa::kglui
