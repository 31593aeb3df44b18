// State the media effects share process-wide: the show's time code list.
#pragma once

#include <memory>

#include "kesa/noncopyable.h"
#include "kesa/singleton.h"

namespace kesa::show::type {
class time_code_data;
}

namespace kesa::media::fx {

/// The effects' shared state. Its copy of the time code list keeps the list
/// alive after the show that made it is gone.
class fx_shared_state : public singleton<fx_shared_state>, public noncopyable {
public:
    std::shared_ptr<show::type::time_code_data> time_code_data;

private:
    friend class singleton<fx_shared_state>;
    fx_shared_state() = default;
    ~fx_shared_state() = default;
};

} // namespace kesa::media::fx
