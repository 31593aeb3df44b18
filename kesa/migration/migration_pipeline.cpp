#include "kesa/migration/migration_pipeline.h"

#include <istream>
#include <sstream>

namespace kesa::migration {

namespace {
std::string read_rest(std::istream& is)
{
    std::ostringstream text;
    text << is.rdbuf();
    return text.str();
}

// Replaces the stream's content with `text` where it is a string stream;
// other streams keep what they hold (no step rewrites them in this build).
void put_text(std::istream& is, const std::string& text)
{
    if (auto* s = dynamic_cast<std::istringstream*>(&is)) {
        s->str(text);
        s->clear();
    }
}
} // namespace

project_version read_project_version(std::istream& is)
{
    project_version v;
    const auto start = is.tellg();
    std::string token;
    bool in_data = false;
    while (is >> token) {
        if (!in_data) {
            in_data = token == "<data>";
            continue;
        }
        if (token != "<version>")
            continue;
        char dot1 = 0;
        char dot2 = 0;
        if (is >> v.name >> v.major >> dot1 >> v.minor >> dot2 >> v.build)
            v.found = true;
        break;
    }
    is.clear();
    if (start != std::istream::pos_type(-1))
        is.seekg(start);
    return v;
}

std::vector<upgrade_step>& upgrade_steps()
{
    static std::vector<upgrade_step> steps;
    return steps;
}

project_version migration_pipeline(std::istream* project, std::istream* io, std::istream* workspace)
{
    project_version version;
    if (project)
        version = read_project_version(*project);
    if (upgrade_steps().empty())
        return version;
    std::string texts[3];
    std::istream* streams[3] = {project, io, workspace};
    for (int i = 0; i < 3; ++i)
        if (streams[i])
            texts[i] = read_rest(*streams[i]);
    for (const upgrade_step& step : upgrade_steps())
        step(version, texts[0], texts[1], texts[2]);
    for (int i = 0; i < 3; ++i)
        if (streams[i])
            put_text(*streams[i], texts[i]);
    return version;
}

} // namespace kesa::migration
