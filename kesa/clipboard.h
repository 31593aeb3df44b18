// The process-wide clipboard: the last value copied inside the program, a
// typed record with an XML node tree; plain text is also exchanged with the
// system clipboard.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "kesa/noncopyable.h"
#include "kesa/singleton.h"

namespace kesa {

class xml_stream;

/// A copied value: a type name chosen by the copying module and its data.
/// Copies share the data tree.
class clipboard_item {
public:
    /// The type of plain text values.
    static constexpr const char* text_type = "text_type";
    /// The tag of the node that holds a plain text.
    static constexpr const char* text_value_tag = "text_value";

    /// A value with a new id, that type and no data.
    explicit clipboard_item(std::string type);
    /// A "text_type" value with a new id whose data is one "text_value" node holding `text`.
    static clipboard_item make_text(const std::string& text);

    std::int32_t get_id() const { return id_; }
    const std::string& get_type() const { return type_; }
    /// A new shared reference to the data tree (empty when there is none).
    std::shared_ptr<xml_stream> get_data() const { return data_; }
    void set_data(std::shared_ptr<xml_stream> data) { data_ = std::move(data); }
    /// The text of a plain text value; empty for every other value.
    std::string get_text() const;

private:
    std::int32_t id_;
    std::string type_;
    std::shared_ptr<xml_stream> data_;
};

/// The system side of the clipboard: plain text only, in the program's
/// 8-bit Windows-1252 form.
class system_clipboard {
public:
    virtual ~system_clipboard() = default;
    /// Whether the system clipboard can be reached now.
    virtual bool is_available() = 0;
    /// Replaces what other applications see; an empty text empties it.
    virtual void set_text(const std::string& text) = 0;
    /// The text other applications placed there, if any.
    virtual std::optional<std::string> get_text() = 0;
};

/// The system clipboard through SDL's text clipboard (UTF-8 converted to and
/// from Windows-1252); unavailable while SDL's video subsystem is not running.
std::unique_ptr<system_clipboard> make_sdl_clipboard();

/// The process-wide clipboard; its own fields are the current value.
/// Set and get run on the thread that handles user commands.
class clipboard : public clipboard_item, public singleton<clipboard>, public noncopyable {
public:
    /// Makes `value` the current value; a plain text also replaces the system
    /// clipboard's text, any other value empties it.
    void set(const clipboard_item& value);
    /// Takes the system clipboard's text, when there is some, as the current
    /// value; returns the clipboard for the caller to inspect by type.
    clipboard& get();

    /// The clipboard format number kept for the program's own values (none
    /// is ever placed on the system clipboard in it).
    std::uint32_t get_registered_format() const { return registered_format_; }

    /// Replaces the system side (tests; a later platform). Null keeps values in the process.
    void set_system_clipboard(std::unique_ptr<system_clipboard> system);

private:
    friend class singleton<clipboard>;
    clipboard();
    ~clipboard();

    std::uint32_t registered_format_ = 0;
    std::unique_ptr<system_clipboard> system_;
};

} // namespace kesa
