// The smaller kinds the factory creates for other subsystems: the depth
// sensor mesher (an object with a mesh of its own), the Dravel tracking
// primitive and the stage-automation primitive. What the scene core needs of
// them; their subsystems fill the rest.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "kesa/sg/object.h"

namespace kesa::sg {

class model_3d;

class depth_sensor_mesher : public object {
public:
    /// A new empty mesh of its own.
    explicit depth_sensor_mesher(const std::string& model_name);
    /// The settings, and a new empty mesh: meshes are never shared.
    depth_sensor_mesher(const depth_sensor_mesher& other);

    std::int32_t type() const override { return depth_sensor_mesher_type; }
    /// 14 and 0.
    bool is_type_of(int type) const override { return type == depth_sensor_mesher_type || type == object_type; }
    /// Its own mesh in its frame: the triangles while meshing (`mre_`) is
    /// on, else the points; nothing at opacity 0 or without a mesh.
    void render(const render_params* params) override;
    void load(std::istream& is) override;
    void save(std::ostream& os, bool with_children) override;

    double rps_ = 1.0;
    double mintl_ = 0.0;
    double maxtl_ = 1.0;
    std::int32_t minvn_ = 0;
    bool mre_ = false;
    bool urm_ = true;
    double urb_ = 0.0;
    double psb_ = 0.0;
    /// The source depth-sensor device and the UV map's camera; -1 none.
    std::int32_t mrpi_ = -1;
    std::int32_t umci_ = -1;
    std::int64_t mesher_id_ = -1;
    bool mesher_flag_ = false;
    std::shared_ptr<model_3d> mesh_;
};

class dravel_primitive : public primitive {
public:
    explicit dravel_primitive(const std::string& model_name) : primitive(model_name) {}

    std::int32_t type() const override { return dravel_primitive_type; }
    bool is_type_of(int type) const override { return type == dravel_primitive_type; }
    void render(const render_params* params) override;
    bool casts_shadow() const override { return false; }
    /// Also the older `<trk_object>`, which held only base fields; either
    /// way the library's mesh of this name is rebuilt from the tracker points.
    void load(std::istream& is) override;
    void save(std::ostream& os, bool with_children) override;

    std::map<std::int32_t, std::int32_t> rigid_points_;
    double grid_opacity_ = 0.0;
    std::uint32_t grid_resolution_ = 10;
    double unsaved_value_ = 0.0;
    std::int32_t unsaved_count_ = 0;
    bool hide_rigid_points_ = false;
    bool show_trackers_ids_ = true;
    bool use_dynamic_rigid_points_ = false;
    std::int32_t lfi_ = -1;
};

class automation_primitive : public primitive {
public:
    explicit automation_primitive(const std::string& model_name) : primitive(model_name) {}

    std::int32_t type() const override { return automation_primitive_type; }
    bool is_type_of(int type) const override { return type == automation_primitive_type; }
    void render(const render_params*) override {}
    bool casts_shadow() const override { return false; }
    void load(std::istream& is) override;
    void save(std::ostream& os, bool with_children) override;
};

} // namespace kesa::sg
