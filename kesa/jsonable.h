// Types readable from and writable to JSON, and the key readers they use.
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace kesa {

/// Base of the framework types with a JSON form.
class jsonable {
public:
    virtual ~jsonable() = default;
    virtual void from_json(const nlohmann::json& j) = 0;
    virtual void to_json(nlohmann::json& j) const = 0;
};

/// Key readers: a missing key gives the default silently; any other error
/// (a value of the wrong type) is reported through KESA_ASSERT and also gives
/// the default.
namespace json {
std::int64_t get_int64(const nlohmann::json& j, const std::string& key, std::int64_t def = 0);
std::int32_t get_int32(const nlohmann::json& j, const std::string& key, std::int32_t def = 0);
std::int16_t get_int16(const nlohmann::json& j, const std::string& key, std::int16_t def = 0);
std::uint64_t get_uint64(const nlohmann::json& j, const std::string& key, std::uint64_t def = 0);
double get_double(const nlohmann::json& j, const std::string& key, double def = 0.0);
float get_float(const nlohmann::json& j, const std::string& key, float def = 0.0f);
bool get_bool(const nlohmann::json& j, const std::string& key, bool def = false);
std::string get_string(const nlohmann::json& j, const std::string& key, const std::string& def = {});

/// Reports a JSON read error for `key` as the key readers do.
void report_key_error(const std::string& key, const char* what);

/// Reads the object under `key` into `out` with its from_json. False when the
/// key is missing (silently) or reading failed (reported as the key readers do).
bool read_object(const nlohmann::json& j, const std::string& key, jsonable& out);
} // namespace json

/// The JSON library's conversion hook: `j.get<T>()` for any jsonable T calls T::from_json.
void from_json(const nlohmann::json& j, jsonable& value);

} // namespace kesa
