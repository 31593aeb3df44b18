// Cutting a byte stream at a delimiter, whatever way the stream is split
// into reads, and the bound on an unfinished message.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kesa/socket/message_framing.h"
#include "kesa/socket/socket.h"

namespace ks = kesa::socket;

namespace {

const std::string D(ks::message_delimiter);

struct cut_result {
    std::vector<std::string> messages;
    std::string partial;
};

/// Feeds `stream` in the given read sizes (the last read takes the rest).
cut_result cut(const std::string& stream, const std::vector<std::size_t>& reads, const std::string& delimiter = D)
{
    ks::frame_splitter splitter(delimiter);
    cut_result r;
    std::size_t at = 0;
    for (std::size_t i = 0; at < stream.size(); ++i) {
        const std::size_t n = i < reads.size() ? reads[i] : stream.size() - at;
        splitter.feed(std::string_view(stream).substr(at, n), [&](std::string&& m) { r.messages.push_back(m); });
        at += n;
    }
    r.partial = splitter.partial();
    return r;
}

} // namespace

TEST(frame_splitter, cuts_the_same_whatever_the_reads)
{
    const std::string typed = std::string("\x07\x00\x00\x00", 4) + "<xml/>";
    struct case_t {
        std::string stream;
        std::vector<std::string> messages;
        std::string partial;
    } cases[] = {
        {"abc" + D, {"abc"}, ""},
        {D + D, {"", ""}, ""},
        {"?" + D + "??" + D, {"?", "??"}, ""},
        {"a" + D + "b" + D + "c" + D + "tail", {"a", "b", "c"}, "tail"},
        {typed + D, {typed}, ""},
        // A delimiter prefix inside a payload is payload.
        {"x" + D.substr(0, 40) + "y" + D, {"x" + D.substr(0, 40) + "y"}, ""},
        {"UUUID_3989" + D, {"UUUID_3989"}, ""},
        // Many places that start like the delimiter before the real one.
        {std::string(30, 'U') + D.substr(0, 12) + "UUID" + D + "U" + D, {std::string(30, 'U') + D.substr(0, 12) + "UUID", "U"}, ""},
        {"no delimiter yet " + D.substr(0, 20), {}, "no delimiter yet " + D.substr(0, 20)},
    };
    for (const auto& c : cases) {
        // One read, every split into two reads, and one byte per read.
        std::vector<std::vector<std::size_t>> splits = {{c.stream.size()}, std::vector<std::size_t>(c.stream.size(), 1)};
        for (std::size_t first = 1; first < c.stream.size(); ++first)
            splits.push_back({first});
        for (const auto& reads : splits) {
            const cut_result r = cut(c.stream, reads);
            EXPECT_EQ(r.messages, c.messages) << c.stream << " first read " << reads.front();
            EXPECT_EQ(r.partial, c.partial) << c.stream << " first read " << reads.front();
        }
    }
}

TEST(frame_splitter, empty_delimiter_makes_every_read_a_message)
{
    const cut_result r = cut("abc" + D + "def", {2, 3}, "");
    EXPECT_EQ(r.messages, (std::vector<std::string>{"ab", "c" + D.substr(0, 2), D.substr(2) + "def"}));
    EXPECT_EQ(r.partial, "");
}

TEST(frame_splitter, new_delimiter_recuts_held_bytes)
{
    ks::frame_splitter splitter(D);
    std::vector<std::string> got;
    auto take = [&](std::string&& m) { got.push_back(m); };
    splitter.feed("a\nb", take);
    EXPECT_TRUE(got.empty());
    splitter.set_delimiter("\n");
    splitter.feed("\n", take);
    EXPECT_EQ(got, (std::vector<std::string>{"a", "b"}));
}

TEST(frame_splitter, unfinished_message_past_the_bound_is_discarded)
{
    ks::frame_splitter splitter(D);
    splitter.set_max_partial(100);
    std::vector<std::string> got;
    auto take = [&](std::string&& m) { got.push_back(m); };
    // Complete messages before the bound still arrive; the held tail may
    // reach the bound exactly.
    EXPECT_EQ(splitter.feed("ok" + D + std::string(100, 'x'), take), ks::frame_splitter::result::ok);
    EXPECT_EQ(got, std::vector<std::string>{"ok"});
    EXPECT_EQ(splitter.feed("x", take), ks::frame_splitter::result::overflow);
    EXPECT_TRUE(splitter.partial().empty());
    // A long message spread over many reads is found once it ends.
    splitter.set_max_partial(0);
    got.clear();
    const std::string big(3 << 20, 'b');
    for (std::size_t at = 0; at < big.size(); at += 7168)
        splitter.feed(std::string_view(big).substr(at, 7168), take);
    splitter.feed(D, take);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], big);
}
