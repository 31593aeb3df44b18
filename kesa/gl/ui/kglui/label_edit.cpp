// The label as a text field: edit keys, typed and pasted characters checked
// by text mode, caret and selection by keys and pointer, and the conversion
// of expressions and time codes when an edit ends.
#include <algorithm>
#include <cctype>

#include "kesa/clipboard.h"
#include "kesa/gl/ui/kglui/widgets.h"
#include "kesa/kesa_utils.h"
#include "kesa/log_stream.h"
#include "kesa/system/desktop.h"
#include "kesa/timing/time.h"

namespace kesa::kglui {

namespace {

constexpr const char* source = "kesa/gl/ui/kglui/label_impl";

bool takes_line_breaks(int mode)
{
    return mode == label_text_mode::multi_line || mode == label_text_mode::wrapped;
}

int length_of(const std::string& s)
{
    return static_cast<int>(s.size());
}

// Text from the keyboard or another program: control characters go, line
// breaks (CR LF, CR or LF) stay only where the mode takes them.
std::string filter_input(const std::string& in, int mode)
{
    std::string out;
    out.reserve(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(in[i]);
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < in.size() && in[i + 1] == '\n')
                ++i;
            out.push_back(takes_line_breaks(mode) ? '\n' : ' ');
        } else if (c >= 32 && c != 127) {
            out.push_back(static_cast<char>(c));
        }
    }
    return out;
}

bool expression_start(char c)
{
    static const std::string allowed = " !$%&'()*+-./:;<=>?[]^_{|}~";
    return (c >= 8 && c <= 13) || (c >= '0' && c <= '9') || allowed.find(c) != std::string::npos;
}

char separator_of(int mode)
{
    return mode == label_text_mode::time_code ? ':' : ' ';
}

} // namespace

int count_char(const std::string& text, char c)
{
    return static_cast<int>(std::count(text.begin(), text.end(), c));
}

std::string key_to_text(int key, bool shift)
{
    if (key == 32)
        return " ";
    if (key >= '0' && key <= '9') {
        static const char shifted[] = ")!@#$%^&*(";
        return std::string(1, shift ? shifted[key - '0'] : static_cast<char>(key));
    }
    if (key >= 'A' && key <= 'Z')
        return std::string(1, shift ? static_cast<char>(key) : static_cast<char>(key - 'A' + 'a'));
    if (key >= 96 && key <= 111 && key != 108) {
        if (shift)
            return {};
        static const char pad[] = "0123456789*+?-./";
        return std::string(1, pad[key - 96]);
    }
    struct punct {
        int key;
        char plain;
        char shifted;
    };
    static const punct table[] = {{186, ';', ':'}, {187, '=', '+'}, {188, ',', '<'}, {189, '-', '_'},
                                  {190, '.', '>'}, {191, '/', '?'}, {192, '`', '~'}, {219, '[', '{'},
                                  {220, '\\', '|'}, {221, ']', '}'}, {222, '\'', '"'}};
    for (const punct& p : table)
        if (p.key == key)
            return std::string(1, shift ? p.shifted : p.plain);
    return {};
}

// ---- checks ----

bool label::is_valid_decimal(const std::string& t)
{
    if (t.empty())
        return true;
    const char first = t[0];
    if (!(std::isdigit(static_cast<unsigned char>(first)) || first == '-' || first == '.' || first == ','))
        return false;
    bool separator = first == '.' || first == ',';
    for (std::size_t i = 1; i < t.size(); ++i) {
        const char c = t[i];
        if (std::isdigit(static_cast<unsigned char>(c)))
            continue;
        if ((c == '.' || c == ',') && !separator) {
            separator = true;
            continue;
        }
        return false;
    }
    return true;
}

bool label::is_valid_number_pair(const std::string& t)
{
    const int blanks = count_char(t, ' ');
    if (blanks > 1)
        return false;
    if (blanks == 0)
        return is_valid_decimal(t);
    const std::size_t b = t.find(' ');
    return is_valid_decimal(t.substr(0, b)) && is_valid_decimal(t.substr(b + 1));
}

bool label::is_time_code_text(const std::string& t)
{
    if (t.empty())
        return true;
    const char first = t[0];
    if (!(first == '.' || first == ':' || first == '+' || first == '-' || std::isdigit(static_cast<unsigned char>(first))))
        return false;
    int separators = first == '.' || first == ':';
    for (std::size_t i = 1; i < t.size(); ++i) {
        const char c = t[i];
        if (c == '.' || c == ':')
            ++separators;
        else if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
    }
    return separators <= 3;
}

// ---- positions ----

std::vector<int> label::line_starts() const
{
    std::vector<int> starts;
    if (!takes_line_breaks(text_mode_)) {
        starts.push_back(0);
        return starts;
    }
    // Display lines cover consecutive stretches of each paragraph; lines
    // read from a file need not agree with the text, so every start stays
    // inside it.
    const int total = length_of(text_);
    std::size_t line = 0;
    int pos = 0;
    while (line < label_text_lines_.size()) {
        const std::size_t end = text_.find('\n', static_cast<std::size_t>(std::min(pos, total)));
        const int paragraph_end = end == std::string::npos ? total : static_cast<int>(end);
        const int length = std::max(0, paragraph_end - pos);
        int consumed = 0;
        do {
            starts.push_back(std::min(pos + consumed, total));
            consumed += length_of(label_text_lines_[line].label_string_);
            ++line;
        } while (consumed < length && line < label_text_lines_.size());
        pos = paragraph_end + 1;
        if (end == std::string::npos)
            break;
    }
    while (starts.size() < label_text_lines_.size())
        starts.push_back(total);
    if (starts.empty())
        starts.push_back(0);
    return starts;
}

std::pair<int, int> label::line_column_of(int index) const
{
    const int total = length_of(text_);
    if (index < 0 || index > total) {
        report_assertion(false, "label_index <= label_.length()", source, 0);
        index = std::clamp(index, 0, total);
    }
    if (!takes_line_breaks(text_mode_))
        return {0, index};
    const std::vector<int> starts = line_starts();
    const int count = static_cast<int>(label_text_lines_.size());
    for (int k = 0; k < count; ++k) {
        const int length = length_of(label_text_lines_[static_cast<std::size_t>(k)].label_string_);
        const int start = starts[static_cast<std::size_t>(k)];
        if (index >= start && index <= start + length)
            return {k, index - start};
    }
    report_assertion(false, "line_index < label_text_lines_.size()", source, 0);
    if (count == 0)
        return {0, 0};
    const int last = count - 1;
    const int length = length_of(label_text_lines_.back().label_string_);
    return {last, std::clamp(index - starts[static_cast<std::size_t>(last)], 0, length)};
}

int label::index_of(int line, int column) const
{
    const int total = length_of(text_);
    int result = column;
    if (takes_line_breaks(text_mode_) && !label_text_lines_.empty()) {
        const std::vector<int> starts = line_starts();
        const int k = std::clamp(line, 0, static_cast<int>(label_text_lines_.size()) - 1);
        const int length = length_of(label_text_lines_[static_cast<std::size_t>(k)].label_string_);
        result = starts[static_cast<std::size_t>(k)] + std::clamp(column, 0, length);
    }
    if (result < 0 || result > total) {
        report_assertion(false, "label_marker_pos <= label_.length()", source, 0);
        result = std::clamp(result, 0, total);
    }
    return result;
}

int label::column_at(int line, int x, const font_description& font) const
{
    if (line < 0 || line >= static_cast<int>(label_text_lines_.size()))
        return 0;
    const label_line& l = label_text_lines_[static_cast<std::size_t>(line)];
    auto& fonts = font_manager::instance();
    if (!fonts.get_font(font))
        return 0;
    const int o = line_offset_x(l.label_width);
    int advances = 0;
    const std::string& s = l.label_string_;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const int w = fonts.text_width(std::string(1, s[i]), font);
        if (x - o < advances + w / 2)
            return static_cast<int>(i);
        advances += w;
    }
    return length_of(s);
}

int label::line_at(int y) const
{
    auto& fonts = font_manager::instance();
    const int h = fonts.get_font(font_) ? fonts.get_line_height(font_) : 0;
    const int last = std::max(0, static_cast<int>(label_text_lines_.size()) - 1);
    if (h <= 0)
        return 0;
    return std::clamp(y / h, 0, last);
}

std::string label::selected_text() const
{
    const int total = length_of(text_);
    const int a = std::clamp(std::min(selection_anchor_, caret_pos_), 0, total);
    const int b = std::clamp(std::max(selection_anchor_, caret_pos_), 0, total);
    return text_.substr(static_cast<std::size_t>(a), static_cast<std::size_t>(b - a));
}

void label::clamp_selection()
{
    const int total = length_of(text_);
    selection_anchor_ = std::clamp(selection_anchor_, 0, total);
    caret_pos_ = std::clamp(caret_pos_, 0, total);
}

// ---- changing the text ----

void label::set_input_pattern(const std::string& pattern)
{
    validation_regex_ = pattern;
    text_mode_ = label_text_mode::regex;
    apply_text(text_);
}

bool label::insert_text(const std::string& raw)
{
    clamp_selection();
    std::string s = filter_input(raw, text_mode_);
    if (s.empty())
        return false;
    const int a = std::min(selection_anchor_, caret_pos_);
    const int b = std::max(selection_anchor_, caret_pos_);
    auto replace_all = [&s](char from, char to) { std::replace(s.begin(), s.end(), from, to); };
    const auto candidate = [&] {
        return text_.substr(0, static_cast<std::size_t>(a)) + s + text_.substr(static_cast<std::size_t>(b));
    };
    bool accepted = false;
    switch (text_mode_) {
    case label_text_mode::plain:
    case label_text_mode::search:
    case label_text_mode::multi_line:
    case label_text_mode::wrapped: accepted = true; break;
    case label_text_mode::decimal:
        replace_all(',', '.');
        accepted = is_valid_decimal(candidate());
        break;
    case label_text_mode::number_pair:
        replace_all(',', '.');
        accepted = is_valid_number_pair(candidate());
        break;
    case label_text_mode::expression:
        replace_all(',', '.');
        accepted = expression_start(s[0]);
        break;
    case label_text_mode::time_code:
        replace_all('.', ':');
        accepted = is_time_code_text(candidate());
        break;
    case label_text_mode::regex: accepted = matches_regex(candidate(), validation_regex_); break;
    default: break;
    }
    if (!accepted)
        return false;
    apply_text(candidate());
    selection_anchor_ = caret_pos_ = a + length_of(s);
    blink_counter_ = 0;
    if (text_mode_ == label_text_mode::search)
        send_text_event();
    return true;
}

void label::erase_range(int from, int to)
{
    if (to <= from)
        return;
    apply_text(text_.substr(0, static_cast<std::size_t>(from)) + text_.substr(static_cast<std::size_t>(to)));
    selection_anchor_ = caret_pos_ = from;
    if (text_mode_ == label_text_mode::search)
        send_text_event();
}

void label::convert_edited_text()
{
    if (text_mode_ == label_text_mode::expression) {
        double v = 0;
        if (evaluate_expression(text_, v))
            text_ = format_expression_value(v);
    } else if (text_mode_ == label_text_mode::time_code) {
        timing::time t;
        if (!timing::time_code::parse(text_before_edit_, t))
            t = timing::time();
        if (timing::time_code::parse(text_, t)) {
            const std::int64_t rate = t.frame_rate > 0 ? t.frame_rate : timing::get_default_frame_rate();
            text_ = t.to_time_code_string(rate);
        }
    }
}

// ---- keys and characters ----

bool label::on_key(int key, const int& phase)
{
    const bool handled = item::on_key(key, phase);
    if (!editable_ || !editing_)
        return handled;
    if (mouse_selecting_ || handled)
        return true;
    skip_next_char_ = false;
    const int blink = blink_counter_;
    blink_counter_ = 0;
    if (phase == 3)
        return true;
    clamp_selection();
    const auto mods = system::get_modifier_keys();
    const bool ctrl_only = mods.control && !mods.alt && !mods.shift;
    const int total = length_of(text_);
    const bool selection = selection_anchor_ != caret_pos_;
    const int lo = std::min(selection_anchor_, caret_pos_);
    const int hi = std::max(selection_anchor_, caret_pos_);
    auto [line, column] = line_column_of(caret_pos_);
    const int line_count = std::max(1, static_cast<int>(label_text_lines_.size()));
    auto line_text = [this](int k) -> const std::string& {
        static const std::string none;
        return k >= 0 && k < static_cast<int>(label_text_lines_.size()) ? label_text_lines_[static_cast<std::size_t>(k)].label_string_
                                                                      : none;
    };
    auto move_caret = [&](int new_line, int new_column) {
        caret_pos_ = index_of(new_line, new_column);
        if (!mods.shift)
            selection_anchor_ = caret_pos_;
    };
    const char sep = separator_of(text_mode_);
    auto step_left = [&] {
        const std::string& l = line_text(line);
        if (mods.control) {
            if (column > 0 && l[static_cast<std::size_t>(column - 1)] == sep)
                return move_caret(line, column - 1);
            int c = column - 1;
            while (c > 0 && l[static_cast<std::size_t>(c - 1)] != sep)
                --c;
            return move_caret(line, std::max(0, c));
        }
        if (column > 0)
            return move_caret(line, column - 1);
        if (line > 0)
            return move_caret(line - 1, length_of(line_text(line - 1)));
        move_caret(line, 0);
    };
    auto step_right = [&] {
        const std::string& l = line_text(line);
        const int length = length_of(l);
        if (mods.control) {
            int c = column;
            if (c < length && l[static_cast<std::size_t>(c)] == sep)
                ++c;
            while (c < length && l[static_cast<std::size_t>(c)] != sep)
                ++c;
            return move_caret(line, c);
        }
        if (column < length)
            return move_caret(line, column + 1);
        if (line + 1 < line_count)
            return move_caret(line + 1, 0);
        move_caret(line, length);
    };
    auto select = [this](int from, int to) {
        selection_anchor_ = from;
        caret_pos_ = to;
    };

    switch (key) {
    case 13:
        if (takes_line_breaks(text_mode_) && mods.control)
            insert_text("\n");
        else
            set_editing(false);
        return true;
    case 27:
        text_ = text_before_edit_;
        display_text_ = text_before_edit_;
        text_before_edit_.clear();
        set_editing(false);
        return true;
    case 46:
    case 8:
        if (selection) {
            erase_range(lo, hi);
            return true;
        }
        if (key == 46) {
            if (caret_pos_ >= total)
                return true;
            if (text_mode_ == label_text_mode::number_pair &&
                static_cast<std::size_t>(caret_pos_) == text_.find(' '))
                return true;
            erase_range(caret_pos_, caret_pos_ + 1);
            return true;
        }
        if (caret_pos_ == 0)
            return true;
        if (text_mode_ == label_text_mode::number_pair) {
            if (static_cast<std::size_t>(caret_pos_ - 1) != text_.find(' '))
                erase_range(caret_pos_ - 1, caret_pos_);
            return true;
        }
        if (!mods.control) {
            erase_range(caret_pos_ - 1, caret_pos_);
            return true;
        }
        {
            const std::size_t cut = text_.find_last_of("\\/:,.; \t");
            const int at = cut == std::string::npos ? 0 : static_cast<int>(cut);
            erase_range(at, total);
            selection_anchor_ = caret_pos_ = at;
        }
        return true;
    case 9:
        if (text_mode_ == label_text_mode::number_pair) {
            const std::size_t b = text_.find(' ');
            if (b == std::string::npos)
                select(0, total);
            else if (static_cast<int>(b) >= selection_anchor_)
                select(static_cast<int>(b) + 1, total);
            else
                select(0, static_cast<int>(b));
        } else if (text_mode_ == label_text_mode::time_code) {
            std::vector<int> colons;
            for (int i = 0; i < total; ++i)
                if (text_[static_cast<std::size_t>(i)] == ':')
                    colons.push_back(i);
            const int n = static_cast<int>(colons.size());
            int t = 0;
            while (t < n && colons[static_cast<std::size_t>(t)] < selection_anchor_)
                ++t;
            auto c = [&colons](int i) { return colons[static_cast<std::size_t>(i)]; };
            if (n == 0)
                select(0, total);
            else if (!mods.shift)
                t >= n ? select(0, c(0)) : select(c(t) + 1, t + 1 < n ? c(t + 1) : total);
            else if (t == 0)
                select(c(n - 1) + 1, total);
            else if (t == 1)
                select(0, c(0));
            else
                select(c(t - 2) + 1, c(t - 1));
        }
        return true;
    case 32:
        if (text_mode_ == label_text_mode::number_pair) {
            const std::size_t b = text_.find(' ');
            if (b != std::string::npos && static_cast<int>(b) >= selection_anchor_) {
                select(static_cast<int>(b) + 1, total);
                return true;
            }
        }
        break;
    case 36:
    case 38:
        if (!selection) {
            if (caret_pos_ == 0)
                return false;
            caret_pos_ = 0;
            if (!mods.shift)
                selection_anchor_ = 0;
        } else if (key == 36) {
            if (!mods.shift)
                select(0, 0);
            else if (selection_anchor_ < caret_pos_)
                selection_anchor_ = 0;
            else
                caret_pos_ = 0;
        } else if (mods.shift) {
            if (line > 0)
                caret_pos_ = index_of(line - 1, std::min(column, length_of(line_text(line - 1))));
        } else {
            select(lo, lo);
        }
        return true;
    case 35:
    case 40:
        if (!selection) {
            if (caret_pos_ == total)
                return false;
            caret_pos_ = total;
            if (!mods.shift)
                selection_anchor_ = total;
        } else if (key == 35) {
            if (!mods.shift)
                select(total, total);
            else if (selection_anchor_ > caret_pos_)
                selection_anchor_ = total;
            else
                caret_pos_ = total;
        } else if (mods.shift) {
            if (line + 1 < line_count)
                caret_pos_ = index_of(line + 1, std::min(column, length_of(line_text(line + 1))));
        } else {
            select(hi, hi);
        }
        return true;
    case 37:
        if (selection && !mods.shift)
            select(lo, lo);
        else
            step_left();
        return true;
    case 39:
        if (selection && !mods.shift)
            select(hi, hi);
        else
            step_right();
        return true;
    default: break;
    }
    if (ctrl_only && key == 'A') {
        select(0, total);
        return true;
    }
    if (ctrl_only && key == 'C') {
        if (selection)
            clipboard::instance().set(clipboard_item::make_text(selected_text()));
        return true;
    }
    if (ctrl_only && key == 'V') {
        clipboard& board = clipboard::instance().get();
        if (board.get_type() == clipboard_item::text_type) {
            std::string pasted = board.get_text();
            // Another program's clipboard can hold megabytes: cut it so the
            // interface keeps its pace.
            if (pasted.size() > max_paste_bytes) {
                log_warning("kglui") << "Pasted text cut to " << max_paste_bytes << " bytes";
                pasted.resize(max_paste_bytes);
            }
            if (!pasted.empty())
                insert_text(pasted);
        }
        return true;
    }
    blink_counter_ = blink;
    return !key_to_text(key, mods.shift).empty();
}

bool label::on_char(int character)
{
    if (!editable_ || !editing_ || skip_next_char_)
        return false;
    if (mouse_selecting_)
        return true;
    const auto mods = system::get_modifier_keys();
    if (mods.control != mods.alt)
        return true;
    const int c = character & 0xFF;
    if (c <= 31)
        return true;
    insert_text(std::string(1, static_cast<char>(c)));
    return true;
}

void label::on_focus_lost(item* next)
{
    if (focused_ && editing_)
        set_editing(false);
    item::on_focus_lost(next);
}

// ---- pointer ----

bool label::edit_mouse_event(const mouse_event& e)
{
    if (!font_manager::instance().get_font(font_))
        return false;
    clamp_selection();
    switch (e.state) {
    case 0: {
        if (e.button != 0)
            return false;
        if (style_ == 185) {
            search_press(e);
            if (!editing_)
                return true;
        }
        const int l = line_at(e.local.y);
        selection_anchor_ = caret_pos_ = index_of(l, column_at(l, e.local.x, font_));
        blink_counter_ = 0;
        mouse_selecting_ = true;
        return true;
    }
    case 1:
    case 3: {
        if (!mouse_selecting_)
            return false;
        const int l = line_at(e.local.y);
        int c = index_of(l, column_at(l, e.local.x, font_));
        if (text_mode_ == label_text_mode::number_pair) {
            // The selection stays inside the number the anchor is in.
            const std::size_t b = text_.find(' ');
            if (b != std::string::npos) {
                const int blank = static_cast<int>(b);
                c = blank < selection_anchor_ ? std::clamp(c, blank + 1, length_of(text_)) : std::clamp(c, 0, blank);
            }
        }
        caret_pos_ = c;
        if (e.state == 1)
            mouse_selecting_ = false;
        return true;
    }
    case 4: {
        if (e.button != 0)
            return false;
        const int l = line_at(e.local.y);
        const int col = column_at(l, e.local.x, font_);
        const std::string& s = label_text_lines_.empty() ? text_ : label_text_lines_[static_cast<std::size_t>(l)].label_string_;
        const char sep = separator_of(text_mode_);
        const int length = length_of(s);
        int at = std::min(col, length);
        // On a separator: the word before it, up to the first separator of that run.
        while (at > 0 && at < length && s[static_cast<std::size_t>(at)] == sep && s[static_cast<std::size_t>(at - 1)] == sep)
            --at;
        int from = at;
        while (from > 0 && s[static_cast<std::size_t>(from - 1)] != sep)
            --from;
        int to = at;
        while (to < length && s[static_cast<std::size_t>(to)] != sep)
            ++to;
        selection_anchor_ = index_of(l, from);
        caret_pos_ = index_of(l, to);
        return true;
    }
    default: return false;
    }
}

} // namespace kesa::kglui
