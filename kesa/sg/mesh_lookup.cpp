#include "kesa/sg/mesh_lookup.h"

namespace kesa::sg {

// No mesh library yet: every name is missing, which every caller handles.
std::shared_ptr<model_3d> find_mesh(const std::string&) { return nullptr; }

bool mesh_label(const std::string&, std::string&) { return false; }

} // namespace kesa::sg
