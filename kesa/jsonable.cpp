#include "kesa/jsonable.h"

#include <nlohmann/json.hpp>

#include "kesa/kesa_utils.h"

namespace kesa::json {

namespace {

template <class T>
T get_value(const nlohmann::json& j, const std::string& key, T def)
{
    try {
        return j.at(key).get<T>();
    } catch (const nlohmann::json::out_of_range&) {
        return def;
    } catch (const std::exception& e) {
        report_key_error(key, e.what());
        return def;
    }
}

} // namespace

void report_key_error(const std::string& key, const char* what)
{
    const std::string msg = "Exception caught while getting value for key '" + key + "' " + what;
    report_assertion(false, "false", "kesa/jsonable", 79, msg.c_str());
}

bool read_object(const nlohmann::json& j, const std::string& key, jsonable& out)
{
    try {
        if (!j.is_object())
            return false;
        const auto it = j.find(key);
        if (it == j.end())
            return false;
        out.from_json(*it);
    } catch (const std::exception& e) {
        report_key_error(key, e.what());
        return false;
    }
    return true;
}

std::int64_t get_int64(const nlohmann::json& j, const std::string& key, std::int64_t def)
{
    return get_value<std::int64_t>(j, key, def);
}

std::int32_t get_int32(const nlohmann::json& j, const std::string& key, std::int32_t def)
{
    return get_value<std::int32_t>(j, key, def);
}

std::int16_t get_int16(const nlohmann::json& j, const std::string& key, std::int16_t def)
{
    return get_value<std::int16_t>(j, key, def);
}

std::uint64_t get_uint64(const nlohmann::json& j, const std::string& key, std::uint64_t def)
{
    return get_value<std::uint64_t>(j, key, def);
}

double get_double(const nlohmann::json& j, const std::string& key, double def)
{
    return get_value<double>(j, key, def);
}

float get_float(const nlohmann::json& j, const std::string& key, float def)
{
    return get_value<float>(j, key, def);
}

bool get_bool(const nlohmann::json& j, const std::string& key, bool def)
{
    return get_value<bool>(j, key, def);
}

std::string get_string(const nlohmann::json& j, const std::string& key, const std::string& def)
{
    return get_value<std::string>(j, key, def);
}

} // namespace kesa::json

namespace kesa {

void from_json(const nlohmann::json& j, jsonable& value)
{
    value.from_json(j);
}

} // namespace kesa
