#include "kesa/sg/mesh_lookup.h"

#include "kesa/sg/model_3d.h"
#include "kesa/sg/model_library.h"

namespace kesa::sg {

std::shared_ptr<model_3d> find_mesh(const std::string& name) { return model_library::instance().find_model(name); }

bool mesh_label(const std::string& name, std::string& label)
{
    const auto mesh = find_mesh(name);
    if (!mesh)
        return false;
    label = mesh->display_name_;
    return true;
}

} // namespace kesa::sg
