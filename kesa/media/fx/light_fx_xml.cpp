// An effect's own element: its parameter values by record index. Names,
// ranges and kinds are the constructor's, so only the values are stored.
#include <istream>
#include <map>
#include <ostream>
#include <string>

#include "kesa/kesa_utils.h"
#include "kesa/media/fx/light_fx.h"
#include "kesa/show/element_reader.h"

namespace kesa::media::fx {

namespace {
constexpr const char* source = "kesa/media/fx/light_fx";

/// One "<parameter>" element into `values`; false when it is damaged.
bool read_parameter(show::xml::element_reader& r, std::map<std::int64_t, double>& values)
{
    std::int64_t id = -1;
    bool has_id = false;
    double value = 0.0; // a record without "<value>" sets the value to 0
    while (r.next() && !r.is("</parameter>")) {
        if (r.is("<id>")) {
            if (!r.extract(id))
                return false;
            has_id = true;
            if (!r.expect("</id>"))
                return false;
        } else if (r.is("<value>")) {
            if (!r.extract(value))
                return false;
            if (!r.expect("</value>"))
                return false;
        } else if (r.is("<s_value>")) {
            // No record of ours holds a text: the text is passed over.
            while (r.next() && !r.is("</s_value>")) {
            }
            if (!r.check("</s_value>"))
                return false;
        }
    }
    if (!r.check("</parameter>"))
        return false;
    if (has_id)
        values[id] = value; // a later element with the same id wins
    return true;
}
} // namespace

void light_fx::write_xml(std::ostream& os) const
{
    os << '<' << type_name_ << ">\n";
    for (std::size_t i = 0; i < parameters_.size(); ++i)
        os << "<parameter>\n<id>\n" << i << "\n</id>\n<value>\n" << parameters_[i].value << "\n</value>\n</parameter>\n";
    os << "</" << type_name_ << ">\n";
}

bool light_fx::read_xml(std::istream& is)
{
    show::xml::element_reader r(is, source);
    if (!r.open("<" + type_name_ + ">"))
        return false;
    const std::string close = "</" + type_name_ + ">";
    std::map<std::int64_t, double> values;
    bool sound = true;
    while (sound && r.next() && !r.is(close)) {
        if (r.is("<parameter>"))
            sound = read_parameter(r, values);
    }
    // Half a setting list would leave the effect in a state nobody saved:
    // a damaged element changes nothing.
    if (!sound || !r.is(close)) {
        report_assertion(false, ("token == \"" + close + "\"").c_str(), source, 0,
                         ("The settings of effect " + type_name_ + " are damaged; its values are left as they were.")
                             .c_str());
        return false;
    }
    for (const auto& [id, value] : values)
        if (id >= 0 && id < static_cast<std::int64_t>(parameters_.size()))
            parameters_[static_cast<std::size_t>(id)].value = value;
    return true;
}

} // namespace kesa::media::fx
