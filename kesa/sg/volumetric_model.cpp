#include "kesa/sg/volumetric_model.h"

namespace kesa::sg {

volumetric_model::volumetric_model(const std::string& model_name) : primitive(model_name)
{
    primitive::reset_transformation();
}

volumetric_model::~volumetric_model() = default;

// Drawing belongs to the scene renderer; the element "volumetric_model" to
// the scene persistence.

} // namespace kesa::sg
