// Creating primitives by type id or type name, and copying one without its
// children: the only way kinds come into being.
#include <array>
#include <utility>

#include "kesa/log_stream.h"
#include "kesa/sg/curve_primitive.h"
#include "kesa/sg/led_processor.h"
#include "kesa/sg/measurement_primitive.h"
#include "kesa/sg/projector.h"
#include "kesa/sg/scene_graph.h"
#include "kesa/sg/scene_kinds.h"
#include "kesa/sg/volumetric_model.h"

namespace kesa::sg {

namespace {

constexpr std::array<double, 4> virtual_projector_color{1.0, 1.0, 0.2, 1.0};

// A camera or moving light: a projector of that kind.
std::shared_ptr<projector> make_output_device(const std::string& model_name, std::int32_t type)
{
    auto p = std::make_shared<projector>(model_name);
    p->set_projector_kind(type);
    return p;
}

std::shared_ptr<primitive> refuse_creation()
{
    log_error("scene_graph") << "scene_graph::create_primitive : could not create primitive";
    return nullptr;
}

std::shared_ptr<primitive> refuse_clone()
{
    log_warning("scen_graph") << "scene_graph::create_primitive : could not create primitive";
    return nullptr;
}

// A copy by the class the source claims to be; a source whose class does not
// match its type id is refused.
template <class Kind>
std::shared_ptr<Kind> copy_as(const primitive& source)
{
    const auto* kind = dynamic_cast<const Kind*>(&source);
    return kind ? std::make_shared<Kind>(*kind) : nullptr;
}

} // namespace

std::shared_ptr<primitive> scene_graph::create_primitive(std::uint32_t type, const std::string& model_name)
{
    switch (type) {
    case object_type:
        return std::make_shared<object>(model_name);
    case virtual_camera_type:
        return std::make_shared<virtual_camera>(model_name);
    case volumetric_model_type:
        return std::make_shared<volumetric_model>(model_name);
    case dravel_primitive_type:
        return std::make_shared<dravel_primitive>(model_name);
    case projector_type:
        return std::make_shared<projector>(model_name);
    case camera_type: {
        auto p = make_output_device(model_name, camera_type);
        p->texture_projection_mix_ = 0.0;
        p->set_silhouette_opacity(0.3);
        return p;
    }
    case led_processor_type:
        return std::make_shared<led_processor>(model_name);
    case null_primitive_type: {
        auto p = std::make_shared<null_primitive>(model_name);
        p->lt_id_ = -1;
        return p;
    }
    case automation_primitive_type:
        return std::make_shared<automation_primitive>(model_name);
    case moving_light_type:
        return make_output_device(model_name, moving_light_type);
    case measurement_primitive_type:
        return std::make_shared<measurement_primitive>(model_name);
    case curve_primitive_type:
        return std::make_shared<curve_primitive>(model_name);
    case depth_sensor_type: {
        auto p = std::make_shared<depth_sensor_primitive>(model_name);
        p->projection_color_ = {0.0, 1.0, 1.0, 1.0};
        return p;
    }
    case depth_sensor_mesher_type:
        return std::make_shared<depth_sensor_mesher>(model_name);
    case virtual_projector_type: {
        auto p = std::make_shared<virtual_camera>(model_name);
        p->projection_color_ = virtual_projector_color;
        return p;
    }
    default:
        return refuse_creation();
    }
}

std::shared_ptr<primitive> scene_graph::create_primitive_by_type_name(const std::string& type_name)
{
    static const std::pair<const char*, std::uint32_t> names[] = {
        {"Virtual Camera", virtual_camera_type},
        {"Projector", projector_type},
        {"Camera", camera_type},
        {"LED Processor", led_processor_type},
        {"Null", null_primitive_type},
        {"Automation", automation_primitive_type},
        {"Moving Light", moving_light_type},
        {"Measurement", measurement_primitive_type},
        {"Curve", curve_primitive_type},
        {"Depth Sensor", depth_sensor_type},
        {"Depth Sensor Mesher", depth_sensor_mesher_type},
        {"Virtual Projector", virtual_projector_type},
    };
    std::uint32_t type = object_type;
    for (const auto& [name, id] : names)
        if (type_name == name)
            type = id;
    return create_primitive(type, type_name);
}

std::shared_ptr<primitive> scene_graph::clone_primitive(const primitive* source)
{
    if (!source)
        return nullptr;
    std::shared_ptr<primitive> copy;
    switch (source->type()) {
    case object_type:
        copy = copy_as<object>(*source);
        break;
    case virtual_camera_type:
        copy = copy_as<virtual_camera>(*source);
        break;
    case volumetric_model_type:
        copy = copy_as<volumetric_model>(*source);
        break;
    case projector_type:
    case camera_type:
    case moving_light_type:
        copy = copy_as<projector>(*source);
        break;
    case led_processor_type:
        copy = copy_as<led_processor>(*source);
        break;
    case null_primitive_type:
        copy = copy_as<null_primitive>(*source);
        break;
    case automation_primitive_type:
        log_warning() << "You can only have one instance of an Automation object!";
        return nullptr;
    case measurement_primitive_type:
        copy = copy_as<measurement_primitive>(*source);
        break;
    case curve_primitive_type:
        copy = copy_as<curve_primitive>(*source);
        break;
    case depth_sensor_type:
        copy = copy_as<depth_sensor_primitive>(*source);
        break;
    case depth_sensor_mesher_type:
        copy = copy_as<depth_sensor_mesher>(*source);
        break;
    case virtual_projector_type:
        if (auto camera = copy_as<virtual_camera>(*source)) {
            camera->projection_color_ = virtual_projector_color;
            copy = camera;
        }
        break;
    default:
        break;
    }
    return copy ? copy : refuse_clone();
}

} // namespace kesa::sg
