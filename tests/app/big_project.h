// A project whose save takes a while: the demo project with a large section
// of a subsystem without a reader, carried through byte for byte. Used by
// the crash-mid-save test and the exit-save benchmark.
#pragma once

#include <cstddef>
#include <string>

namespace kesa::test {

/// `demo` (a whole project document) with its "<slac_v2>" section grown to
/// about `megabytes` MiB.
inline std::string big_project(const std::string& demo, std::size_t megabytes)
{
    const std::string line = "<m> 0123456789 abcdefghijklmnopqrstuvwxyz 0123456789 abcdefghijklmnopqrst </m>\n";
    std::string filler = "\n<slac>\n";
    filler.reserve((megabytes << 20) + line.size() + 64);
    while (filler.size() < megabytes << 20)
        filler += line;
    filler += "</slac>\n\n";
    std::string text = demo;
    const std::size_t open = text.find("<slac_v2>");
    const std::size_t close = text.find("</slac_v2>");
    if (open == std::string::npos || close == std::string::npos)
        return text;
    const std::size_t at = open + std::string("<slac_v2>").size();
    text.replace(at, close - at, filler);
    return text;
}

} // namespace kesa::test
