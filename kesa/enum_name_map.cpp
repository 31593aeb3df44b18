// The framework's one built-in name table.
#include "kesa/enum_name_map.h"

namespace kesa {

const enum_name_map<platform_flag_key>& platform_flag_names()
{
    static const enum_name_map<platform_flag_key> table = [] {
        enum_name_map<platform_flag_key> t;
        t.insert({0, 1}, "PLATFORM_WINDOWS");
        t.insert({0, 2}, "PLATFORM_ANDROID");
        t.insert({1, 1}, "OCULUS_SUPPORT");
        return t;
    }();
    return table;
}

} // namespace kesa
