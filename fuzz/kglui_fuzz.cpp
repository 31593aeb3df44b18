// Fuzz target for the toolkit's readers: the item, container and panel
// elements (children recreated by root tag, nesting capped), the UI state
// block with its workspaces, and the event reader. Whatever a panel reads
// must come back with the same children, and an item to the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "kesa/gl/ui/kglui/event.h"
#include "kesa/gl/ui/kglui/file_dialog.h"
#include "kesa/gl/ui/kglui/kglui_interface.h"
#include "kesa/gl/ui/kglui/ui_state.h"
#include "kesa/gl/ui/kglui/widgets.h"

namespace {

using namespace kesa::kglui;

// A text that does not come back the same is kept beside the crash input.
void check_same(const std::string& first, const std::string& second)
{
    if (first == second)
        return;
    std::ofstream("roundtrip-first.txt") << first;
    std::ofstream("roundtrip-second.txt") << second;
    std::abort();
}

std::string written(const item& it)
{
    std::ostringstream os;
    it.write_xml(os);
    return os.str();
}

void panel(const std::string& text)
{
    widget w("", invalid_id, true, false, false, {0, 0});
    std::istringstream is(text);
    w.read_xml(is);
    // A second read replaces the children the first one made.
    w.read_xml(is);
    const std::string once = written(w);
    widget again("", invalid_id, true, false, false, {0, 0});
    std::istringstream is2(once);
    again.read_xml(is2);
    // Layout may move what the text held; the children must all come back.
    if (again.child_count() != w.child_count())
        check_same(once, written(again));
}

void plain_item(const std::string& text)
{
    button b("", 0);
    std::istringstream is(text);
    b.item::read_xml(is);
    std::ostringstream os;
    b.item::write_xml(os);
    button c("", 0);
    std::istringstream is2(os.str());
    c.item::read_xml(is2);
    std::ostringstream os2;
    c.item::write_xml(os2);
    check_same(os.str(), os2.str());
}

void ui_state(const std::string& text)
{
    auto& ui = kglui_interface::instance();
    std::istringstream is(text);
    read_ui_state(is, ui);
    ui.apply_workspace(1);
    for (int slot = 0; slot < 5; ++slot)
        ui.apply_workspace(slot);
}

void events(const std::string& text)
{
    std::istringstream is(text);
    event e;
    event::read_xml(is, e);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static bool ready = [] {
        auto& ui = kglui_interface::instance();
        ui.resize(800, 600);
        for (int id : {1, 2, 3, 15})
            ui.add_widget(new widget("panel", id, true, true, false, {0, 0}));
        return true;
    }();
    (void)ready;
    const std::string text(reinterpret_cast<const char*>(data), size);
    panel(text);
    plain_item(text);
    ui_state(text);
    events(text);
    file_dialog::bookmarks().clear();
    return 0;
}
