// The pattern check of text fields with an input pattern (ECMAScript).
#include <stdexcept>

// GCC 12 sees uninitialised members inside libstdc++'s regex automaton at
// -O1 with the sanitizers; the warning is about the library's own code.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <regex>
#pragma GCC diagnostic pop

#include "kesa/gl/ui/kglui/widgets.h"
#include "kesa/log_stream.h"

namespace kesa::kglui {

bool label::matches_regex(const std::string& text, const std::string& pattern)
{
    if (pattern.empty())
        return true;
    // The library's matcher recurses per character: long texts could run
    // the stack out.
    if (text.size() > max_checked_text || pattern.size() > max_checked_text)
        return false;
    try {
        const std::regex re(pattern, std::regex::ECMAScript);
        return std::regex_match(text, re);
    } catch (const std::exception& e) {
        log_error("kglui") << "Exception in validate_regex() - " << e.what();
        return false;
    }
}

} // namespace kesa::kglui
