// Builds a small automation plug-in library for the tests with the system's
// C compiler: an independent library that exports the plug-in's two entry
// points (or only some of them).
#pragma once

#include <cstdlib>
#include <fstream>
#include <string>

namespace kesa::test {

/// Compiles a plug-in into `library` whose "get_name" returns `name`
/// (omitted when `with_get_name` is false); false when no compiler ran.
inline bool build_vap_plugin(const std::string& library, const std::string& name, bool with_get_name = true)
{
    const std::string source = library + ".c";
    {
        std::ofstream out(source);
        out << "#include <stdint.h>\n#include <string.h>\n";
        if (with_get_name)
            out << "void get_name(char* b, uint64_t* n) { const char* s = \"" << name
                << "\"; size_t k = strlen(s) + 1; if (k > *n) k = *n; memcpy(b, s, k); *n = k; }\n";
        out << "_Bool process_packet(const unsigned char* d, uint64_t n, unsigned char* o, uint64_t* on)"
               " { (void)d; (void)n; (void)o; *on = 0; return 1; }\n";
    }
    const std::string command = "cc -shared -fPIC -o '" + library + "' '" + source + "' 2>/dev/null";
    return std::system(command.c_str()) == 0;
}

} // namespace kesa::test
