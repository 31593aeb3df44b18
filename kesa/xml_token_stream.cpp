#include "kesa/xml_token_stream.h"

#include <cmath>
#include <istream>
#include <limits>
#include <ostream>

#include "kesa/kesa_utils.h"
#include "kesa/log_stream.h"
#include "kesa/xml_utils.h"

namespace kesa::xml_utils {

namespace {

void report_close(std::string_view close, const char* source, unsigned line)
{
    std::string expression = "token == \"";
    expression += close;
    expression += '"';
    report_assertion(false, expression.c_str(), source, line);
}

} // namespace

bool read_line(std::istream& is, std::string& line)
{
    if (!std::getline(is, line))
        return false;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return true;
}

bool token_reader::good() const { return is_.good(); }

const std::string& token_reader::read_token()
{
    token_.clear();
    is_ >> token_;
    return token_;
}

bool token_reader::open(std::string_view tag) { return open_any({tag}) == 0; }

int token_reader::open(std::string_view first, std::string_view second) { return open_any({first, second}) + 1; }

int token_reader::open_any(std::initializer_list<std::string_view> tags)
{
    if (!is_.good())
        return -1;
    const auto start = is_.tellg();
    std::string word;
    is_ >> word;
    int index = 0;
    for (std::string_view tag : tags) {
        if (word == tag) {
            token_ = std::move(word);
            return index;
        }
        ++index;
    }
    is_.clear();
    is_.seekg(start);
    return -1;
}

bool token_reader::next(std::string_view close) { return next(close, close); }

bool token_reader::next(std::string_view close, std::string_view other_close)
{
    if (!is_.good() || token_ == close || token_ == other_close)
        return false;
    read_token();
    return true;
}

bool token_reader::check(std::string_view close, unsigned line) const
{
    if (token_ == close)
        return true;
    report_close(close, source_, line);
    return false;
}

bool token_reader::expect(std::string_view close, unsigned line)
{
    read_token();
    return check(close, line);
}

bool token_reader::check_either(std::string_view close, std::string_view other_close, unsigned line) const
{
    if (token_ == close || token_ == other_close)
        return true;
    std::string expression = "token == \"";
    expression.append(close).append("\" || token == \"").append(other_close).append("\"");
    report_assertion(false, expression.c_str(), source_, line);
    return false;
}

bool token_reader::read(std::int32_t& v) { return read_number(is_, v); }

bool token_reader::read(double& v)
{
    double value = 0.0;
    if (!read_number(is_, value))
        return false;
    if (!std::isfinite(value)) {
        is_.setstate(std::ios_base::failbit);
        return false;
    }
    v = value;
    return true;
}

bool token_reader::read(float& v)
{
    double value = 0.0;
    if (!read(value))
        return false;
    if (std::fabs(value) > static_cast<double>(std::numeric_limits<float>::max())) {
        is_.setstate(std::ios_base::failbit);
        return false;
    }
    v = static_cast<float>(value);
    return true;
}

bool token_reader::read(bool& v)
{
    std::int32_t value = 0;
    if (!read_number(is_, value))
        return false;
    if (value != 0 && value != 1) {
        is_.setstate(std::ios_base::failbit);
        return false;
    }
    v = value == 1;
    return true;
}

bool token_reader::read_int_bool(bool& v)
{
    std::int32_t value = 0;
    if (!read_number(is_, value))
        return false;
    v = value != 0;
    return true;
}

bool token_reader::read(math::vector<2, double>& v)
{
    double x = 0.0, y = 0.0;
    if (!read(x) || !read(y))
        return false;
    v = math::vector<2, double>{x, y};
    return true;
}

bool token_reader::read(math::vector<3, double>& v)
{
    double x = 0.0, y = 0.0, z = 0.0;
    if (!read(x) || !read(y) || !read(z))
        return false;
    v = math::vector<3, double>{x, y, z};
    return true;
}

bool token_reader::read(std::array<std::int32_t, 2>& v)
{
    std::int32_t a = 0, b = 0;
    if (!read(a) || !read(b))
        return false;
    v = {a, b};
    return true;
}

bool token_reader::read(math::affine3x4& m)
{
    double values[16];
    for (double& value : values)
        if (!read(value))
            return false;
    for (std::size_t r = 0; r < 3; ++r)
        for (std::size_t c = 0; c < 4; ++c)
            m(r, c) = values[r * 4 + c];
    return true;
}

void token_reader::text(std::string& target, std::string_view close, std::string_view empty_text, unsigned line)
{
    std::string text_line;
    while (read_line(is_, text_line))
        if (!text_line.empty())
            break;
    if (!is_) {
        // The text ran into the end of the stream: empty, and the element
        // ends with the failed stream.
        target.clear();
        token_.clear();
        return;
    }
    if (text_line == close) {
        target = empty_text;
        token_ = text_line;
        return;
    }
    target = std::move(text_line);
    expect(close, line);
}

void token_reader::lines(std::string& target, std::string_view close, unsigned line)
{
    std::string text_line;
    read_line(is_, text_line); // the rest of the opening tag's line
    std::string joined;
    bool first = true;
    while (read_line(is_, text_line)) {
        if (text_line == close) {
            token_ = std::move(text_line);
            target = std::move(joined);
            return;
        }
        if (!first)
            joined += '\n';
        joined += text_line;
        first = false;
    }
    token_.clear();
    check(close, line);
}

// ---------------------------------------------------------------- writer

namespace {
constexpr std::size_t flush_size = 1 << 16;
} // namespace

token_writer::token_writer(std::ostream& os) : os_(os) { buffer_.reserve(flush_size + 1024); }

token_writer::~token_writer() { flush(); }

std::ostream& token_writer::stream()
{
    flush();
    return os_;
}

void token_writer::flush()
{
    if (buffer_.empty())
        return;
    if (os_.good())
        os_.write(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
    buffer_.clear();
}

token_writer& token_writer::put(std::string_view literal)
{
    buffer_ += literal;
    if (buffer_.size() > flush_size)
        flush();
    return *this;
}

token_writer& token_writer::put(char c)
{
    buffer_ += c;
    return *this;
}

token_writer& token_writer::number(std::int64_t v)
{
    detail::append_number(os_, static_cast<long long>(v), buffer_);
    return *this;
}

token_writer& token_writer::number(double v)
{
    if (!std::isfinite(v))
        return put('0');
    detail::append_number(os_, v, buffer_);
    return *this;
}

token_writer& token_writer::numbers(const math::vector<2, double>& v)
{
    number(v[0]).put(' ');
    return number(v[1]);
}

token_writer& token_writer::numbers(const math::vector<3, double>& v)
{
    number(v[0]).put(' ').number(v[1]).put(' ');
    return number(v[2]);
}

token_writer& token_writer::numbers(const math::affine3x4& m)
{
    for (std::size_t r = 0; r < 3; ++r) {
        for (std::size_t c = 0; c < 4; ++c) {
            if (c)
                put(' ');
            number(m(r, c));
        }
        put('\n');
    }
    return put("0 0 0 1");
}

token_writer& token_writer::text(std::string_view tag, std::string_view text)
{
    open_line(tag);
    const std::size_t start = buffer_.size();
    buffer_ += text;
    for (std::size_t i = start; i < buffer_.size(); ++i)
        if (buffer_[i] == '\n' || buffer_[i] == '\r')
            buffer_[i] = ' ';
    return close_line(tag);
}

token_writer& token_writer::open_line(std::string_view tag)
{
    put('<').put(tag);
    return put(">\n");
}

token_writer& token_writer::close_line(std::string_view tag)
{
    put("\n</").put(tag);
    return put(">\n");
}

// ---------------------------------------------------------------- nesting

namespace {
thread_local int nesting_depth = 0;
thread_local bool nesting_reported = false;
} // namespace

nesting_guard::nesting_guard()
{
    if (nesting_depth == 0)
        nesting_reported = false;
    ++nesting_depth;
}

nesting_guard::~nesting_guard() { --nesting_depth; }

bool nesting_guard::room_for_child(const char* what)
{
    if (nesting_depth < max_depth)
        return true;
    if (!nesting_reported) {
        nesting_reported = true;
        log_error("xml") << what << " : elements nested deeper than " << max_depth
                         << " levels are skipped";
    }
    return false;
}

} // namespace kesa::xml_utils
