// Undo and redo for the whole program: modules derived from undoable_object
// record undo_action records with the XML states to restore; the manager
// stacks them within a size budget and hands them back on undo and redo.
#pragma once

#include <cstdint>
#include <deque>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "kesa/noncopyable.h"
#include "kesa/singleton.h"

namespace kesa {

namespace kglui {
class widget;
}

class undoable_object;

/// One recorded change: the module that applies it, its kind, the text shown
/// to the user and the two XML states to restore.
struct undo_action {
    /// The fixed part of an action's size in the stack budget.
    static constexpr std::int64_t fixed_size = 136;

    undo_action() = default;
    /// The description is the type.
    undo_action(undoable_object* owner, std::string type);
    undo_action(undoable_object* owner, std::string type, std::string description);

    /// The action's share of the stack budget: the fixed part plus the lengths of its four texts.
    std::int64_t size() const;

    /// Writes the "undo_action" element (tag-per-line XML).
    void write_xml(std::ostream& os) const;
    /// Reads an "undo_action" element; the owner is the registered module
    /// named by its "owner_id" (none when that is missing or unknown). When the
    /// next element is another one, nothing is read, the stream is left where
    /// it was and the result is false.
    bool read_xml(std::istream& is);

    undoable_object* owner = nullptr; ///< not owned; may be empty
    std::string action_type;
    std::string action_description;
    std::string undo_action_state;
    std::string redo_action_state;
};

/// Base of every module that takes part in undo. Constructing one registers it
/// with the undo manager; destroying it unregisters it and drops its actions.
class undoable_object {
public:
    undoable_object();
    virtual ~undoable_object();
    undoable_object(const undoable_object&) = delete;
    undoable_object& operator=(const undoable_object&) = delete;

    /// The module's fixed name, unique among modules ("Timeline", "Clip Creator"...).
    virtual std::string type_id() const = 0;
    /// The action that reverses `action` (about to be undone or redone), or null.
    virtual std::unique_ptr<undo_action> make_counter_action(const undo_action& action) = 0;
    /// Applies an action that is being undone.
    virtual void apply_action(const undo_action& action) = 0;
    /// Applies an action that is being redone; by default as `apply_action`.
    virtual void apply_redo_action(const undo_action& action);

    /// Whether this module records actions.
    bool is_enabled() const { return is_enabled_; }
    void set_enabled(bool enabled) { is_enabled_ = enabled; }

protected:
    bool is_enabled_ = true;
};

/// The process-wide undo and redo stacks. Used on the main thread only.
class undo_manager : public singleton<undo_manager>, public noncopyable {
public:
    /// The default budget of the undo stack: 50 MiB.
    static constexpr std::int64_t default_max_stack_size = 52428800;

    /// Records a change (the manager takes it) and forgets everything that could be redone.
    /// Pushing while an undo or redo is applied drops the action with an error.
    void push_action(std::unique_ptr<undo_action> action);
    /// Undoes the newest action, if any.
    void undo();
    /// Redoes the next action, if any.
    void redo();
    /// Deletes every action of both stacks.
    void clear();

    /// The newest action of the undo stack, or null.
    const undo_action* last_undo_action() const;
    /// The next action to redo, or null.
    const undo_action* last_redo_action() const;
    /// Undo stack oldest first, redo stack with the next action to redo last.
    const std::deque<std::unique_ptr<undo_action>>& undo_stack() const { return undo_stack_; }
    const std::deque<std::unique_ptr<undo_action>>& redo_stack() const { return redo_stack_; }

    /// The first registered module whose type id is exactly `type_id`, or null.
    undoable_object* find_object(const std::string& type_id) const;
    /// The type ids of the registered modules in registration order.
    std::vector<std::string> object_names() const;

    /// Writes the modules' enabled flags as the "<undo_manager>" element.
    std::ostream& write_xml(std::ostream& os) const;
    /// Reads the enabled flags back; a stream not at "<undo_manager>" is left untouched.
    void read_xml(std::istream& is);

    /// The sum of the sizes of the actions on the undo stack.
    std::int64_t get_stack_size_estimate() const { return stack_size_estimate_; }
    std::int64_t get_max_stack_size() const { return max_stack_size_; }
    void set_max_stack_size(std::int64_t bytes) { max_stack_size_ = bytes; }
    bool is_processing() const { return processing_; }

    /// Brings the Undo Stack panel up to date when it exists and is shown.
    void refresh_panel();
    /// Builds the Undo Stack panel with id `base_id` (replacing one of
    /// another id) and adds it to the toolkit.
    void build_panel(std::int32_t base_id);
    /// Shows (and refreshes) or hides the panel when it exists.
    void set_panel_visible(bool visible);
    bool is_panel_visible() const;
    /// True when the panel is the front-most top-level widget.
    bool is_panel_in_front() const;
    std::int32_t get_panel_base_id() const { return panel_base_id_; }

    /// Whether undo is recorded at all. Callers test it (and the module's own
    /// flag) before they build an action; replays clear it while they run.
    bool is_enable_ = true;

private:
    friend class singleton<undo_manager>;
    friend class undoable_object;
    undo_manager() = default;
    ~undo_manager();

    void register_object(undoable_object* object);
    // Forgets the module and every action it owns.
    void unregister_object(undoable_object* object);
    void log_stack(const char* operation, const undo_action& action) const;
    void remove_panel();

    std::vector<undoable_object*> registry_;
    std::deque<std::unique_ptr<undo_action>> undo_stack_;
    std::deque<std::unique_ptr<undo_action>> redo_stack_;
    bool processing_ = false;
    std::int64_t stack_size_estimate_ = 0;
    std::int64_t max_stack_size_ = default_max_stack_size;
    std::int32_t panel_base_id_ = -999999999;
    kglui::widget* panel_ = nullptr;
};

} // namespace kesa
