// The undo manager, its actions and the enabled flags it saves.
#include "kesa/undo_manager.h"

#include <algorithm>
#include <istream>
#include <ostream>

#include "kesa/kesa_utils.h"
#include "kesa/log_stream.h"
#include "kesa/xml_utils.h"

namespace kesa {

namespace {

constexpr const char* channel = "undo_manager";

std::string next_token(std::istream& is)
{
    std::string token;
    is >> token;
    return token;
}

bool erase_action(std::deque<std::unique_ptr<undo_action>>& stack, const undo_action* action)
{
    auto it = std::find_if(stack.begin(), stack.end(), [&](const auto& a) { return a.get() == action; });
    if (it == stack.end())
        return false;
    stack.erase(it);
    return true;
}

} // namespace

// ---- undo_action ----

undo_action::undo_action(undoable_object* owner_, std::string type)
    : owner(owner_), action_type(type), action_description(std::move(type))
{
}

undo_action::undo_action(undoable_object* owner_, std::string type, std::string description)
    : owner(owner_), action_type(std::move(type)), action_description(std::move(description))
{
}

std::int64_t undo_action::size() const
{
    return fixed_size + static_cast<std::int64_t>(action_type.size() + action_description.size() +
                                                  undo_action_state.size() + redo_action_state.size());
}

void undo_action::write_xml(std::ostream& os) const
{
    xml_utils::xml_writer writer(os);
    writer.begin("undo_action");
    if (owner)
        writer.write("owner_id", owner->type_id());
    writer.write("action_type", action_type)
        .write("action_description", action_description)
        .write("undo_action_state", undo_action_state)
        .write("redo_action_state", redo_action_state)
        .end("undo_action");
}

bool undo_action::read_xml(std::istream& is)
{
    xml_utils::xml_reader reader(is);
    std::string owner_id;
    const bool found = reader.read_element("undo_action", [&] {
        reader.on("owner_id", owner_id)
            .on("action_type", action_type)
            .on("action_description", action_description)
            .on("undo_action_state", undo_action_state)
            .on("redo_action_state", redo_action_state);
    });
    if (found)
        owner = owner_id.empty() ? nullptr : undo_manager::instance().find_object(owner_id);
    return found;
}

// ---- undoable_object ----

undoable_object::undoable_object()
{
    undo_manager::instance().register_object(this);
}

undoable_object::~undoable_object()
{
    if (undo_manager::has_instance())
        undo_manager::instance().unregister_object(this);
}

void undoable_object::apply_redo_action(const undo_action& action)
{
    apply_action(action);
}

// ---- undo_manager ----

undo_manager::~undo_manager()
{
    remove_panel();
}

void undo_manager::register_object(undoable_object* object)
{
    if (std::find(registry_.begin(), registry_.end(), object) == registry_.end())
        registry_.push_back(object);
}

void undo_manager::unregister_object(undoable_object* object)
{
    std::erase(registry_, object);
    bool dropped = false;
    for (auto it = undo_stack_.begin(); it != undo_stack_.end();) {
        if ((*it)->owner == object) {
            stack_size_estimate_ -= (*it)->size();
            it = undo_stack_.erase(it);
            dropped = true;
        } else {
            ++it;
        }
    }
    dropped |= std::erase_if(redo_stack_, [&](const auto& a) { return a->owner == object; }) > 0;
    if (dropped)
        refresh_panel();
}

void undo_manager::log_stack(const char* operation, const undo_action& action) const
{
    log_debug(channel) << "undo_manager::" << operation << "()\n"
                       << (action.owner ? action.owner->type_id() : std::string()) << " - " << action.action_type
                       << "\nestimated stack size in bytes = " << stack_size_estimate_;
}

void undo_manager::push_action(std::unique_ptr<undo_action> action)
{
    report_assertion(action == nullptr || is_enable_, "action == 0 || is_enable_", "kesa/undo_manager_impl", 144,
                     "No action should be pushed when undo_manager is disabled.");
    if (processing_) {
        log_error(channel) << "Trying to push an action when processing an undo/redo.";
        return;
    }
    if (!action)
        return;
    stack_size_estimate_ += action->size();
    const undo_action& pushed = *action;
    undo_stack_.push_back(std::move(action));
    while (undo_stack_.size() >= 2 && stack_size_estimate_ > max_stack_size_) {
        stack_size_estimate_ -= undo_stack_.front()->size();
        undo_stack_.pop_front();
    }
    log_stack("push_action", pushed);
    redo_stack_.clear();
    refresh_panel();
}

void undo_manager::undo()
{
    if (undo_stack_.empty())
        return;
    processing_ = true;
    const undo_action* action = undo_stack_.back().get();
    if (undoable_object* owner = action->owner) {
        if (auto counter = owner->make_counter_action(*action))
            redo_stack_.push_back(std::move(counter));
        owner->apply_action(*action);
        stack_size_estimate_ -= action->size();
        log_stack("undo", *action);
    } else {
        // No module can apply it; keeping it would block every older action.
        log_warning(channel) << "Dropping the undo action \"" << action->action_description
                             << "\": no module applies it.";
        stack_size_estimate_ -= action->size();
    }
    erase_action(undo_stack_, action);
    processing_ = false;
    refresh_panel();
}

void undo_manager::redo()
{
    if (redo_stack_.empty())
        return;
    processing_ = true;
    const undo_action* action = redo_stack_.back().get();
    if (undoable_object* owner = action->owner) {
        if (auto counter = owner->make_counter_action(*action)) {
            stack_size_estimate_ += counter->size();
            const undo_action& pushed = *counter;
            undo_stack_.push_back(std::move(counter));
            log_stack("redo", pushed);
        }
        owner->apply_redo_action(*action);
    } else {
        log_warning(channel) << "Dropping the redo action \"" << action->action_description
                             << "\": no module applies it.";
    }
    erase_action(redo_stack_, action);
    processing_ = false;
    refresh_panel();
}

void undo_manager::clear()
{
    undo_stack_.clear();
    redo_stack_.clear();
    stack_size_estimate_ = 0;
    refresh_panel();
}

const undo_action* undo_manager::last_undo_action() const
{
    return undo_stack_.empty() ? nullptr : undo_stack_.back().get();
}

const undo_action* undo_manager::last_redo_action() const
{
    return redo_stack_.empty() ? nullptr : redo_stack_.back().get();
}

undoable_object* undo_manager::find_object(const std::string& type_id) const
{
    for (undoable_object* object : registry_) {
        if (object->type_id() == type_id)
            return object;
    }
    return nullptr;
}

std::vector<std::string> undo_manager::object_names() const
{
    std::vector<std::string> names;
    names.reserve(registry_.size());
    for (const undoable_object* object : registry_)
        names.push_back(object->type_id());
    return names;
}

std::ostream& undo_manager::write_xml(std::ostream& os) const
{
    os << "<undo_manager>\n";
    for (const undoable_object* object : registry_) {
        os << "<undoable_obj_iter>\n"
           << "<type_id>\n"
           << object->type_id() << "\n</type_id>\n"
           << "<is_enabled>\n"
           << (object->is_enabled() ? "1" : "0") << "\n</is_enabled>\n"
           << "\n</undoable_obj_iter>\n";
    }
    os << "</undo_manager>\n";
    return os;
}

void undo_manager::read_xml(std::istream& is)
{
    const std::istream::pos_type start = is.tellg();
    std::string token = next_token(is);
    if (token != "<undo_manager>") {
        is.clear();
        is.seekg(start);
        return;
    }
    while (is && (token = next_token(is)) != "</undo_manager>") {
        if (token != "<undoable_obj_iter>")
            continue;
        bool enabled = false;
        undoable_object* object = nullptr;
        while (is && (token = next_token(is)) != "</undoable_obj_iter>") {
            if (token == "<type_id>") {
                // Whole lines: type ids may hold blanks.
                std::string line;
                while (std::getline(is, line)) {
                    if (!line.empty() && line.back() == '\r')
                        line.pop_back();
                    if (!line.empty())
                        break;
                }
                if (line != "</type_id>") {
                    object = find_object(line);
                    token = next_token(is);
                    report_assertion(token == "</type_id>", "token == \"</type_id>\"", "kesa/undo_manager_impl", 360);
                }
            } else if (token == "<is_enabled>") {
                const std::string value = next_token(is);
                if (value == "0" || value == "1")
                    enabled = value == "1";
                else
                    is.setstate(std::ios::failbit);
                token = next_token(is);
                report_assertion(token == "</is_enabled>", "token == \"</is_enabled>\"", "kesa/undo_manager_impl", 365);
            }
        }
        report_assertion(token == "</undoable_obj_iter>", "token == \"</undoable_obj_iter>\"",
                         "kesa/undo_manager_impl", 369);
        if (object && is)
            object->set_enabled(enabled);
    }
    report_assertion(token == "</undo_manager>", "token == \"</undo_manager>\"", "kesa/undo_manager_impl", 375);
}

} // namespace kesa
