// The arithmetic of expression fields: muParser with its constants cleared
// (only numbers, operators and built-in functions evaluate), and the printed
// form of a result.
#include <muParser.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "kesa/gl/ui/kglui/widgets.h"

namespace kesa::kglui {

bool evaluate_expression(const std::string& text, double& value)
{
    if (text.empty() || text.size() > max_checked_text)
        return false;
    try {
        mu::Parser parser;
        parser.ClearConst();
        parser.SetExpr(text);
        value = parser.Eval();
        return true;
    } catch (...) {
        // Every parser error, and anything else thrown, is a failed evaluation.
        return false;
    }
}

std::string format_expression_value(double v)
{
    const bool negative = std::signbit(v);
    if (std::isinf(v))
        return negative ? "-inf" : "inf";
    if (std::isnan(v)) {
        std::uint64_t bits = 0;
        std::memcpy(&bits, &v, sizeof bits);
        constexpr std::uint64_t quiet = std::uint64_t{1} << 51;
        const std::uint64_t mantissa = bits & ((std::uint64_t{1} << 52) - 1);
        const char* sign = negative ? "-" : "";
        if (negative && mantissa == quiet)
            return "-nan(ind)";
        if (!(mantissa & quiet))
            return std::string(sign) + "nan(snan)";
        return std::string(sign) + "nan";
    }
    char buffer[400]; // %.4f of the largest double is 316 characters
    std::snprintf(buffer, sizeof buffer, "%.4f", v);
    return buffer;
}

} // namespace kesa::kglui
