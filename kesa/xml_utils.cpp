#include "kesa/xml_utils.h"
#include "kesa/xml_value_element.h"

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <istream>
#include <locale>
#include <locale.h>
#include <ostream>
#include <sstream>

#include "kesa/kesa_utils.h"
#include "kesa/log_stream.h"

namespace kesa::xml_utils {

namespace {

constexpr int eof = std::char_traits<char>::eof();

bool is_space(int c)
{
    return c == ' ' || c == '\n' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// Characters a number text may hold: digits, signs, the decimal point, the
// exponent, and the letters of "nan", "inf" and "infinity".
bool is_number_char(int c, bool floating)
{
    if ((c >= '0' && c <= '9') || c == '-' || c == '+')
        return true;
    if (!floating)
        return false;
    switch (c | 0x20) {
    case '.' | 0x20:
        return c == '.';
    case 'e':
    case 'n':
    case 'a':
    case 'i':
    case 'f':
    case 't':
    case 'y':
        return true;
    default:
        return false;
    }
}

// Takes the number text at the stream's position (after white space) into
// `buf`. Returns its length, 0 when there is none; the stream fails then.
std::size_t scan_number(std::istream& is, char* buf, std::size_t size, bool floating)
{
    if (!is.good()) {
        is.setstate(std::ios_base::failbit);
        return 0;
    }
    std::streambuf* sb = is.rdbuf();
    int c = sb->sgetc();
    while (c != eof && is_space(c))
        c = sb->snextc();
    std::size_t n = 0;
    bool too_long = false;
    while (c != eof && is_number_char(c, floating)) {
        if (n + 1 < size)
            buf[n++] = static_cast<char>(c);
        else
            too_long = true;
        c = sb->snextc();
    }
    if (c == eof)
        is.setstate(std::ios_base::eofbit);
    if (n == 0 || too_long) {
        is.setstate(std::ios_base::failbit);
        return 0;
    }
    buf[n] = '\0';
    return n;
}

// A leading '+' is accepted by stream extraction, not by from_chars.
const char* skip_plus(const char* first, const char* last)
{
    return (first != last && *first == '+' && first + 1 != last && *(first + 1) != '-') ? first + 1 : first;
}

locale_t c_locale()
{
    static const locale_t locale = ::newlocale(LC_ALL_MASK, "C", nullptr);
    return locale;
}

} // namespace

namespace detail {

namespace {

// Whether the stream formats numbers the default way (decimal, general
// notation, no sign or point forced, no width, classic locale), so that
// to_chars gives the same text without the cost of the locale's facets.
bool default_number_format(const std::ostream& os)
{
    const auto mask = std::ios_base::basefield | std::ios_base::floatfield | std::ios_base::showpos |
                      std::ios_base::showpoint | std::ios_base::uppercase | std::ios_base::showbase;
    const auto flags = os.flags() & mask;
    if ((flags != std::ios_base::dec && flags != 0) || os.width() != 0 || os.precision() > 64)
        return false;
    static const std::locale classic = std::locale::classic();
    return os.getloc() == classic;
}

// Writes straight into the stream's buffer. A stream in a failed state takes
// nothing, as with `<<`.
void emit(std::ostream& os, std::string_view text)
{
    if (!os.good() || text.empty())
        return;
    const auto n = static_cast<std::streamsize>(text.size());
    if (os.rdbuf()->sputn(text.data(), n) != n)
        os.setstate(std::ios_base::badbit);
}

// Appends the number as the default stream formatting writes it.
template <class T>
void append_number(const std::ostream& os, T value, std::string& out)
{
    char buf[128];
    std::to_chars_result r;
    if constexpr (std::is_floating_point_v<T>)
        r = std::to_chars(buf, buf + sizeof(buf), value, std::chars_format::general, static_cast<int>(os.precision()));
    else
        r = std::to_chars(buf, buf + sizeof(buf), value);
    out.append(buf, r.ptr);
}

void append_escaped(std::string_view text, std::string& out)
{
    std::size_t begin = 0;
    while (true) {
        const std::size_t i = text.find_first_of("<&\n", begin);
        out.append(text.substr(begin, i == std::string_view::npos ? text.npos : i - begin));
        if (i == std::string_view::npos)
            return;
        out += text[i] == '<' ? "&lt;" : text[i] == '&' ? "&amp;" : "&#xA;";
        begin = i + 1;
    }
}

// An element is gathered here and reaches the stream in one piece: one call
// into the stream buffer instead of one per tag, value and line feed.
std::string& element_buffer()
{
    thread_local std::string buffer;
    buffer.clear();
    return buffer;
}

void flush(std::ostream& os, std::string& buffer)
{
    emit(os, buffer);
    if (buffer.capacity() > (1u << 20)) {
        buffer.clear();
        buffer.shrink_to_fit();
    }
}

void append_open(std::string& out, std::string_view name)
{
    out += '<';
    out += name;
    out += ">\n";
}

void append_close(std::string& out, std::string_view name)
{
    out += "\n</";
    out += name;
    out += ">\n";
}

template <class T>
void number_element(std::ostream& os, std::string_view name, T value)
{
    if (!default_number_format(os)) {
        write_open(os, name);
        os << value;
        write_close(os, name);
        return;
    }
    std::string& buffer = element_buffer();
    append_open(buffer, name);
    append_number(os, value, buffer);
    append_close(buffer, name);
    flush(os, buffer);
}

} // namespace

void write_open(std::ostream& os, std::string_view name)
{
    std::string& buffer = element_buffer();
    append_open(buffer, name);
    emit(os, buffer);
}

void write_close(std::ostream& os, std::string_view name)
{
    std::string& buffer = element_buffer();
    append_close(buffer, name);
    emit(os, buffer);
}

void write_inline_open(std::ostream& os, std::string_view name)
{
    std::string& buffer = element_buffer();
    buffer += '<';
    buffer += name;
    buffer += "> ";
    emit(os, buffer);
}

void write_inline_close(std::ostream& os, std::string_view name)
{
    std::string& buffer = element_buffer();
    buffer += " </";
    buffer += name;
    buffer += ">\n";
    emit(os, buffer);
}

void write_element(std::ostream& os, std::string_view name, long long value)
{
    number_element(os, name, value);
}

void write_element(std::ostream& os, std::string_view name, unsigned long long value)
{
    number_element(os, name, value);
}

void write_element(std::ostream& os, std::string_view name, double value)
{
    number_element(os, name, value);
}

namespace {
template <class T>
void append_formatted(const std::ostream& os, T value, std::string& out)
{
    if (default_number_format(os)) {
        append_number<T>(os, value, out);
        return;
    }
    std::ostringstream text;
    text.copyfmt(os);
    text << value;
    out += text.str();
}
} // namespace

void append_number(const std::ostream& os, double value, std::string& out) { append_formatted(os, value, out); }

void append_number(const std::ostream& os, long long value, std::string& out) { append_formatted(os, value, out); }

void write_escaped(std::ostream& os, std::string_view text)
{
    std::string& buffer = element_buffer();
    append_escaped(text, buffer);
    flush(os, buffer);
}

void write_vector_element(std::ostream& os, std::string_view name, const double* values, std::size_t count,
                          bool zero_non_finite)
{
    const bool plain = default_number_format(os);
    std::string& buffer = element_buffer();
    append_open(buffer, name);
    for (std::size_t i = 0; i < count; ++i) {
        if (i)
            buffer += ' ';
        if (zero_non_finite && !std::isfinite(values[i])) {
            buffer += '0';
        } else if (plain) {
            append_number(os, values[i], buffer);
        } else {
            emit(os, buffer);
            buffer.clear();
            os << values[i];
        }
    }
    append_close(buffer, name);
    flush(os, buffer);
}

} // namespace detail

// ---------------------------------------------------------------- writing

xml_writer& xml_writer::write(std::string_view name, bool value)
{
    detail::write_element(*os_, name, value ? 1LL : 0LL);
    return *this;
}

xml_writer& xml_writer::write(std::string_view name, double value)
{
    detail::write_element(*os_, name, value);
    return *this;
}

xml_writer& xml_writer::write(std::string_view name, float value)
{
    return write(name, static_cast<double>(value));
}

xml_writer& xml_writer::write(std::string_view name, std::string_view text)
{
    std::string& buffer = detail::element_buffer();
    detail::append_open(buffer, name);
    detail::append_escaped(text, buffer);
    detail::append_close(buffer, name);
    detail::flush(*os_, buffer);
    return *this;
}

xml_writer& xml_writer::begin(std::string_view name)
{
    detail::write_open(*os_, name);
    return *this;
}

xml_writer& xml_writer::end(std::string_view name)
{
    std::string& buffer = detail::element_buffer();
    buffer += "</";
    buffer += name;
    buffer += ">\n";
    detail::emit(*os_, buffer);
    return *this;
}

xml_writer& write_escaped(xml_writer& writer, std::string_view text)
{
    detail::write_escaped(writer.stream(), text);
    return writer;
}

namespace {
template <class T>
std::string element_string(std::string_view name, const T& value)
{
    std::ostringstream os;
    detail::write_open(os, name);
    os << value;
    detail::write_close(os, name);
    return os.str();
}
} // namespace

std::string element_text(std::string_view name, std::uint32_t value)
{
    return element_string(name, value);
}

std::string element_text(std::string_view name, std::int32_t value)
{
    return element_string(name, value);
}

std::string element_text(std::string_view name, std::uint64_t value)
{
    return element_string(name, value);
}

std::string element_text(std::string_view name, bool value)
{
    return element_string(name, value ? 1 : 0);
}

std::string element_text(std::string_view name, const math::vector<2, float>& value)
{
    std::ostringstream os;
    xml_writer(os).write(name, value);
    return os.str();
}

std::string element_text(std::string_view name, std::string_view text)
{
    return element_string(name, text);
}

std::string get_open_tag(std::string_view name)
{
    std::string tag = "<";
    tag += name;
    tag += '>';
    return tag;
}

std::string get_close_tag(std::string_view name)
{
    std::string tag = "</";
    tag += name;
    tag += '>';
    return tag;
}

// ---------------------------------------------------------------- reading

void read_text(std::istream& is, std::string& target)
{
    target.clear();
    if (!is.good())
        return;
    std::streambuf* sb = is.rdbuf();
    // Entities are matched one character at a time without consuming a
    // character that breaks the match: the characters taken so far ("l",
    // "am", "#x"...) are plain text, so appending them is the same as reading
    // them again from the "&".
    static constexpr std::string_view entities[] = {"lt;", "amp;", "#xA;"};
    static constexpr char decoded[] = {'<', '&', '\n'};
    while (true) {
        int c = sb->sgetc();
        if (c == eof) {
            is.setstate(std::ios_base::eofbit);
            return;
        }
        if (c == '<')
            return;
        sb->sbumpc();
        if (c == '\n')
            continue;
        if (c == '\r') {
            // A CR LF line end (files saved on Windows) goes like a line feed.
            if (sb->sgetc() == '\n')
                continue;
            target += '\r';
            continue;
        }
        if (c != '&') {
            target += static_cast<char>(c);
            continue;
        }
        target += '&';
        const std::size_t amp = target.size() - 1;
        int which = -1;
        for (int e = 0; e < 3; ++e)
            if (sb->sgetc() == entities[e][0])
                which = e;
        if (which < 0)
            continue;
        const std::string_view entity = entities[which];
        std::size_t matched = 0;
        while (matched < entity.size() && sb->sgetc() == entity[matched]) {
            target += entity[matched++];
            sb->sbumpc();
        }
        if (matched == entity.size()) {
            target.resize(amp);
            target += decoded[which];
        }
    }
}

bool read_number(std::istream& is, std::int32_t& target)
{
    char buf[64];
    const std::size_t n = scan_number(is, buf, sizeof(buf), false);
    if (n == 0)
        return false;
    const char* first = skip_plus(buf, buf + n);
    std::int32_t value = 0;
    const auto r = std::from_chars(first, buf + n, value);
    if (r.ec != std::errc()) {
        is.setstate(std::ios_base::failbit);
        return false;
    }
    target = value;
    return true;
}

bool read_number(std::istream& is, double& target)
{
    char buf[512];
    const std::size_t n = scan_number(is, buf, sizeof(buf), true);
    if (n == 0)
        return false;
    const char* first = skip_plus(buf, buf + n);
    double value = 0.0;
    const auto r = std::from_chars(first, buf + n, value);
    if (r.ec == std::errc::result_out_of_range) {
        // Below the smallest subnormal reads as zero, as stream extraction
        // does; beyond the largest double fails.
        value = ::strtod_l(first, nullptr, c_locale());
        if (std::isinf(value)) {
            is.setstate(std::ios_base::failbit);
            return false;
        }
    } else if (r.ec != std::errc()) {
        is.setstate(std::ios_base::failbit);
        return false;
    }
    target = value;
    return true;
}

namespace {

std::istream& check_close_tag(std::istream& is, std::string_view name)
{
    std::string closing_tag;
    is >> closing_tag;
    report_assertion(get_close_tag(name) == closing_tag, "get_close_tag( tag) == closing_tag", "kesa/xml_utils", 122);
    return is;
}

} // namespace

std::istream& read_value(std::istream& is, std::string_view name, std::int32_t& target)
{
    read_number(is, target);
    return check_close_tag(is, name);
}

std::istream& read_value(std::istream& is, std::string_view name, double& target)
{
    read_number(is, target);
    return check_close_tag(is, name);
}

std::istream& read_value(std::istream& is, std::string_view name, bool& target)
{
    bool value = false;
    if (is >> value)
        target = value;
    return check_close_tag(is, name);
}

std::istream& read_value(std::istream& is, std::string_view name, math::vector<3, double>& target)
{
    double v[3] = {target[0], target[1], target[2]};
    if (read_number(is, v[0]) && read_number(is, v[1]) && read_number(is, v[2]))
        target = math::vector<3, double>{v[0], v[1], v[2]};
    return check_close_tag(is, name);
}

// ---------------------------------------------------------------- pull reader

xml_reader::xml_reader(std::istream& is) : is_(&is) {}

xml_reader::~xml_reader()
{
    if (handlers_.empty())
        return;
    try {
        parse();
    } catch (const std::exception& e) {
        log_error("xml") << "xml_reader : reading stopped by an exception: " << e.what();
    } catch (...) {
        log_error("xml") << "xml_reader : reading stopped by an exception";
    }
    handlers_.clear();
}

xml_reader& xml_reader::add_handler(std::string name, handler h)
{
    handlers_.insert_or_assign(std::move(name), std::move(h));
    return *this;
}

void xml_reader::bad_value(const std::string& name)
{
    if (is_->eof()) {
        end_of_text();
        return;
    }
    fault_ = true;
    if (!reported_) {
        reported_ = true;
        log_warning("xml") << "xml_reader : cannot read the value of <" << name << ">, reading stops";
    }
}

xml_reader& xml_reader::on(std::string name, std::int32_t& target)
{
    std::string key = name;
    return add_handler(std::move(key), [this, &target, name = std::move(name)] {
        if (!read_number(*is_, target))
            bad_value(name);
    });
}

xml_reader& xml_reader::on(std::string name, double& target)
{
    std::string key = name;
    return add_handler(std::move(key), [this, &target, name = std::move(name)] {
        if (!read_number(*is_, target))
            bad_value(name);
    });
}

xml_reader& xml_reader::on(std::string name, std::string& target)
{
    return add_handler(std::move(name), [this, &target] { read_text(*is_, target); });
}

xml_reader& xml_reader::on(std::string name, bool& target)
{
    std::string key = name;
    return add_handler(std::move(key), [this, &target, name = std::move(name)] {
        std::int32_t value = 0;
        if (read_number(*is_, value))
            target = value > 0;
        else
            bad_value(name);
    });
}

bool xml_reader::next_start_tag(std::string& tag)
{
    tag.clear();
    return scan_tag(&tag, true);
}

void xml_reader::skip_content()
{
    // Counted rather than recursive, so that deeply nested unknown elements
    // cost no stack.
    std::istream& is = *is_;
    std::streambuf* sb = is.rdbuf();
    std::size_t depth = 0;
    ++open_elements_;
    while (is.good()) {
        int c;
        while ((c = sb->sbumpc()) != '<' && c != eof) {
        }
        if (c == eof)
            break;
        const bool closing = sb->sgetc() == '/';
        if (closing && depth == 0) {
            sb->sputbackc('<');
            --open_elements_;
            return;
        }
        while ((c = sb->sbumpc()) != '>' && c != eof) {
        }
        if (c == eof)
            break;
        if (closing)
            --depth;
        else
            ++depth;
    }
    end_of_text();
    --open_elements_;
}

bool xml_reader::parse()
{
    std::istream& is = *is_;
    if (depth_ == 0) {
        reported_ = false;
        fault_ = false;
    }
    if (depth_ >= max_depth) {
        fault_ = true;
        if (!reported_) {
            reported_ = true;
            log_error("xml") << "xml_reader : elements nested deeper than " << max_depth << " levels, reading stops";
        }
        handlers_.clear();
        is.setstate(std::ios_base::failbit);
        return false;
    }
    ++depth_;
    auto table = std::move(handlers_);
    handlers_.clear();
    std::string tag;
    std::string end_tag;
    while (next_start_tag(tag)) {
        const auto it = table.find(tag);
        if (it == table.end()) {
            skip_content();
        } else {
            ++open_elements_;
            it->second();
            if (!handlers_.empty()) {
                parse();
                handlers_.clear();
            }
            --open_elements_;
        }
        // The element's end tag, whatever it says.
        ++open_elements_;
        skip_tag();
        --open_elements_;
    }
    --depth_;
    return !fault_ && (!is.fail() || (is.eof() && open_elements_ == 0));
}

bool xml_reader::scan_tag(std::string* out, bool leave_end_tag)
{
    std::istream& is = *is_;
    if (!is.good()) {
        // A value read that ran into the end of the text leaves eof set: that
        // is the end of the text too, and a fault when elements are open.
        if (is.eof())
            return end_of_text();
        is.setstate(std::ios_base::failbit);
        return false;
    }
    std::streambuf* sb = is.rdbuf();
    int c;
    while ((c = sb->sbumpc()) != '<') {
        if (c == eof)
            return end_of_text();
    }
    if (leave_end_tag && sb->sgetc() == '/') {
        // The enclosing element's end tag: leave it for that level to read.
        sb->sputbackc('<');
        return false;
    }
    while ((c = sb->sbumpc()) != '>') {
        if (c == eof)
            return end_of_text();
        if (out)
            *out += static_cast<char>(c);
    }
    return true;
}

bool xml_reader::end_of_text()
{
    is_->setstate(std::ios_base::eofbit | std::ios_base::failbit);
    if (open_elements_ > 0 && !reported_) {
        reported_ = true;
        fault_ = true;
        log_warning("xml") << "xml_reader : the text ends inside an element";
    }
    return false;
}

std::string xml_reader::read_tag()
{
    std::string tag;
    scan_tag(&tag, false);
    return tag;
}

void xml_reader::skip_tag()
{
    scan_tag(nullptr, false);
}

bool xml_reader::begin_element(std::string_view name)
{
    std::istream& is = *is_;
    const auto start = is.tellg();
    if (read_tag() == name) {
        ++open_elements_;
        return true;
    }
    if (start != std::istream::pos_type(-1)) {
        is.clear();
        is.seekg(start);
    }
    return false;
}

void xml_reader::end_element()
{
    if (!handlers_.empty()) {
        parse();
        handlers_.clear();
    }
    skip_tag();
    --open_elements_;
}

} // namespace kesa::xml_utils
