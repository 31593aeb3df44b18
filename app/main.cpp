// tavin: the render and playback server.
#include <string>
#include <vector>

#include "app/run_application.h"
#include "kesa/build_info.h"
#include "kesa/product_version_info.h"

int main(int argc, char** argv)
{
    kesa::set_application_version(kesa::build::product_name, kesa::build::version_major, kesa::build::version_minor,
                                  kesa::build::build_text, kesa::build::build_kind,
                                  kesa::timing::date_time(kesa::build::build_year, kesa::build::build_month,
                                                          kesa::build::build_day));
    std::vector<std::string> args;
    if (argv)
        args.assign(argv, argv + argc);
    kesa::run_application(nullptr, args);
    return 0;
}
