#include "kesa/sg/scene_kinds.h"

#include "kesa/sg/model_3d.h"

namespace kesa::sg {

depth_sensor_mesher::depth_sensor_mesher(const std::string& model_name)
    : object(model_name), mesh_(std::make_shared<model_3d>())
{
    display_bbox_ = true;
}

depth_sensor_mesher::depth_sensor_mesher(const depth_sensor_mesher& other)
    : object(other), rps_(other.rps_), mintl_(other.mintl_), maxtl_(other.maxtl_), minvn_(other.minvn_),
      mre_(other.mre_), urm_(other.urm_), urb_(other.urb_), psb_(other.psb_), mrpi_(other.mrpi_),
      umci_(other.umci_), mesher_id_(other.mesher_id_), mesher_flag_(other.mesher_flag_),
      mesh_(std::make_shared<model_3d>())
{
}

} // namespace kesa::sg
