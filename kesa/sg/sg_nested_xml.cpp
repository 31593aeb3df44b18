#include "kesa/sg/sg_nested_xml.h"

#include <ostream>
#include <string_view>

#include "kesa/sg/automation.h"
#include "kesa/xml_token_stream.h"
#include "kesa/xml_utils.h"

namespace kesa::sg {

namespace {

constexpr const char* source = "kesa/sg/sg_nested_xml";

void write_empty(std::ostream& os, std::string_view tag)
{
    os << '<' << tag << ">\n</" << tag << ">\n";
}

// An optional element whose children are not taken: its tokens are passed
// over up to its closing tag.
void skip_element(std::istream& is, std::string_view open, std::string_view close)
{
    xml_utils::token_reader r(is, source);
    if (!r.open(open))
        return;
    while (r.next(close)) {
    }
    r.check(close, __LINE__);
}

} // namespace

void save_automation_settings(std::ostream& os, automation& input) { input.save(os); }

void load_automation_settings(std::istream& is, automation& input) { input.load(is); }

void save_sg_ui_data(std::ostream& os, sg_ui&) { write_empty(os, "sg_ui_data"); }

void load_sg_ui_data(std::istream& is, sg_ui&) { skip_element(is, "<sg_ui_data>", "</sg_ui_data>"); }

void save_led_processor_ui(std::ostream& os, led_processor_ui&) { write_empty(os, "led_processor_ui"); }

void bind_led_processor_ui(xml_utils::xml_reader&, led_processor_ui&) {}

} // namespace kesa::sg
