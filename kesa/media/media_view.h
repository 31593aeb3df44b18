// A media view's requests from the show editor: a text and a data event run
// through the toolkit at once, addressed to the view's own widget.
#pragma once

#include <string>

namespace kesa::media {

class media_view {
public:
    /// The item id of the view's toolkit widget; -1 while it has none.
    void set_widget_id(int id) { widget_id_ = id; }
    int get_widget_id() const { return widget_id_; }

    /// Dispatches a type-13 event carrying `text` as its string value.
    void post_text_event(const std::string& text) const;
    /// Dispatches a type-13 event carrying `text` as its string data and
    /// `flag` as its bool value.
    void post_data_event(const std::string& text, bool flag) const;

    static constexpr int event_type = 13;

private:
    int widget_id_ = -1;
};

} // namespace kesa::media
