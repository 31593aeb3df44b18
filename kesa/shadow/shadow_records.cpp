#include "kesa/shadow/shadow_records.h"

namespace kesa::shadow {

shadow_session::shadow_session(const std::string& session_name, const std::string& session_source,
                               std::int32_t first, std::int32_t second)
    : name(session_name), first_number(first), second_number(second)
{
    set_name(session_name);
    set_source(session_source, session_name);
}

void shadow_session::set_name(const std::string& session_name)
{
    name = session_name;
}

void shadow_session::set_source(const std::string& session_source, const std::string& session_name)
{
    source = session_source;
    name = session_name;
}

shadow::shadow(std::int32_t shadow_id, const std::string& shadow_name)
    : id(shadow_id), name(shadow_name), folder(shadow_folder_name(shadow_name, timing::date_time()))
{
}

std::string shadow_folder_name(const std::string& name, timing::date_time when)
{
    when.date_separator.clear();
    when.time_separator.clear();
    return name + "_" + when.format_year() + "_" + when.format_hour() + "/";
}

} // namespace kesa::shadow
