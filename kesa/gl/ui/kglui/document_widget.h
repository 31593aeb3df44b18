// The panel that shows Markdown documents as a column of toolkit items (a
// wrapped label per run of text, a link button per run of link text, an
// icon per image) with a table of contents built from the headings beside
// it. Choosing a heading scrolls the document to it.
#pragma once

#include <functional>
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

/// A Markdown document viewer (type 56).
class document_widget : public widget {
public:
    document_widget(const std::string& name, int id, bool visible, bool title_bar_visible, bool fixed,
                    point position);
    ~document_widget() override;
    int get_type() const override { return 56; }
    using widget::set_size;
    /// Resizes and lays the panes out again (see layout_panes).
    void set_size(int width, int height) override;
    /// The contents pane 250 wide, the document pane the rest; every item
    /// of the document takes the new width and labels wrap again.
    void layout_panes();
    /// The wheel (the document pane has scrolled already): the first
    /// contents row of the selected section whose heading is in view
    /// becomes the selected one.
    bool on_mouse_event(const mouse_event& e) override;

    /// Appends the document at `path` (only a ".md" file) below what is
    /// shown; images are looked up inside `folder`. False for another
    /// extension or when the parser fails.
    bool load_markdown(const std::string& path, const std::string& folder);
    /// The path of a heading of `level` 1 to 6 under the headings before
    /// it: their texts joined with "|", a missing level as "-". Empty for
    /// other levels.
    std::string heading_path(const std::string& text, int level);
    static std::string path_root(const std::string& path);
    /// The path without its last component and the "-" components that
    /// then end it; empty for a path of one component or more than six.
    static std::string path_parent(const std::string& path);
    /// Selects the contents row that carries `name`, without an event.
    void select_toc_entry(const std::string& name);
    /// Scrolls the document to the heading of the selected contents row.
    void scroll_to_selected_heading();
    /// A contents row was chosen (event type 13): the document scrolls to it.
    void on_toc_event(const event& e);

    /// The styles by index: 0 body, 1 list item, 2 to 7 headings 1 to 6, 8 link.
    const std::map<int, document_text_style>& style_table() const { return styles_; }
    container* toc_pane() const { return toc_pane_; }
    container* content_pane() const { return content_pane_; }
    const document_text_style& render_style() const { return render_style_; }
    const std::string& selected_path() const { return selected_path_; }
    /// Whether the Markdown parser record is set up (its five callbacks bound).
    bool parser_ready() const;

    /// Opens a link's destination; the platform's handler unless replaced.
    /// Only http and https destinations reach it.
    std::function<bool(const std::string&)> link_opener_;

    // Reading state, driven by the parser's callbacks.
    int list_depth_ = 0;
    bool ordered_list_ = false;
    int item_number_ = 0;
    std::string item_marker_;
    std::string marker_suffix_ = " ";
    bool item_started_ = false;
    int current_style_ = 0;
    int saved_style_ = 0;
    int heading_indent_level_ = 0;
    std::string link_target_;

    void enter_block(int type, const void* detail);
    void leave_block(int type);
    void enter_span(int type, const void* detail);
    void leave_span(int type);
    void add_text(const std::string& text);
    void add_image(const std::string& source);
    void add_toc_entry(const std::string& text, const std::string& path);
    /// Opens `target` when it is an http or https address; anything else
    /// is refused with a log line.
    void open_link(const std::string& target);

private:
    struct parser_record;
    list* section(const std::string& root) const;
    label* heading_label(const std::string& path) const;

    std::unique_ptr<parser_record> parser_;
    container* toc_pane_ = nullptr;
    container* content_pane_ = nullptr;
    std::string heading_path_;
    std::string selected_path_;
    document_text_style render_style_;
    std::string document_folder_;
    std::map<int, document_text_style> styles_;
};

} // namespace kesa::kglui
