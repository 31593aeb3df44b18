#include "kesa/network_log_manager.h"

namespace kesa {

void network_log_manager::send(const log_record&)
{
    if (!has_receivers())
        return;
}

void network_log_manager::start()
{
    started_.store(true);
}

void network_log_manager::stop()
{
    started_.store(false);
}

} // namespace kesa
