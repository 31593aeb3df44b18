#include "kesa/sg/import_file.h"

#include <fstream>
#include <sstream>

#include "kesa/log_stream.h"

namespace kesa::sg {

std::string read_import_file(const std::string& path)
{
    if (path.size() <= 3)
        return {};
    std::ifstream file(path);
    if (!file) {
        log_warning("sg.sg_ui") << "Import primitives error: \nunable to find file : " << path;
        return {};
    }
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

} // namespace kesa::sg
