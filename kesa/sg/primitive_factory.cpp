#include "kesa/sg/primitive_factory.h"

#include <map>

#include "kesa/sg/null_primitive.h"
#include "kesa/sg/object.h"
#include "kesa/sg/projector.h"

namespace kesa::sg {

std::int32_t primitive_factory::type_of(const std::string& type_name)
{
    static const std::map<std::string, std::int32_t> types = {
        {"LED Processor", led_processor_type}, {"Virtual Camera", virtual_camera_type},
        {"Virtual Projector", virtual_projector_type}, {"Projector", projector_type},
        {"Camera", camera_type}, {"Moving Light", moving_light_type},
        {"Depth Sensor", depth_sensor_type}, {"Depth Sensor Mesher", depth_sensor_mesher_type},
        {"Null", null_primitive_type}, {"Automation", automation_primitive_type},
        {"Curve", curve_primitive_type}, {"Measurement", measurement_primitive_type},
    };
    const auto it = types.find(type_name);
    return it == types.end() ? object_type : it->second;
}

std::unique_ptr<primitive> primitive_factory::create(const std::string& type_name)
{
    switch (type_of(type_name)) {
    case null_primitive_type:
        return std::make_unique<null_primitive>(type_name);
    case virtual_camera_type:
        return std::make_unique<virtual_camera>(type_name);
    case virtual_projector_type:
        return std::make_unique<virtual_projector>(type_name);
    case projector_type:
        return std::make_unique<projector>(type_name);
    case moving_light_type:
        return std::make_unique<moving_light>(type_name);
    default:
        return std::make_unique<object>(type_name);
    }
}

} // namespace kesa::sg
