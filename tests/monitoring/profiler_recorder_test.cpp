// Profiler recordings: a recording written through the view's hierarchy
// refresh, read back and played frame by frame; the file pair's format;
// damaged or hostile files.
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "kesa/monitoring/section_id.h"
#include "kesa/monitoring/section_record.h"
#include "kesa/monitoring/server_message.h"
#include "kesa/monitoring/view/profiler_view.h"
#include "kesa/system/directory_manager.h"
#include "tests/monitoring/profiler_v2_support.h"

namespace mon = kesa::monitoring;
namespace mv = kesa::monitoring::view;
using kesa::test::fake_list;
using kesa::test::log_capture;
using kesa::test::quiet_store;

namespace {

using kesa::test::read_file;

std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream is(text);
    for (std::string line; std::getline(is, line);)
        lines.push_back(line);
    return lines;
}

std::string stem_of(const std::string& header_path)
{
    return header_path.substr(0, header_path.size() - std::string(mon::profiler_recorder::header_extension).size());
}

std::shared_ptr<mon::profiler> record(std::uint32_t id, std::int32_t calls, double last)
{
    auto r = std::make_shared<mon::profiler>();
    r->set_id(id);
    r->set_statistics({calls, last, last / 2, last * 2, last * calls, last * calls * 0.1}, {});
    return r;
}

/// A view of host-a whose list shows thread 7 with sections A, B, C and D,
/// recording into a folder of the test's own.
class recording : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder_ = kesa::test::make_temp_subdir("monitoring") + "/";
        kesa::directory_manager::instance().set_directory(kesa::dir_monitoring, folder_);
        view().set_hierarchy_list(list_);
        deliver_thread_7(store_, {"A", "B", "C", "D"});
        view().refresh();
    }
    mv::profiler_view& view() { return store_.get_view(); }
    mon::profiler_recorder& recorder() { return *view().get_recorder(); }
    static std::uint32_t id(const std::string& name) { return mon::section_id("host-a\\7\\" + name); }

    /// One local frame-data message and the refresh that shows (and records) it.
    void frame(std::vector<std::shared_ptr<mon::profiler>> records) { deliver_frame(store_, std::move(records)); }
    std::string cell(const std::string& name, int index) { return list_->find(id(name))->cells.at(index); }

    std::string folder_;
    quiet_store store_{"host-a"};
    std::shared_ptr<fake_list> list_ = std::make_shared<fake_list>();
};

TEST_F(recording, start_and_stop_without_frames)
{
    EXPECT_FALSE(recorder().stop()) << "nothing to stop";
    ASSERT_TRUE(recorder().start());
    EXPECT_FALSE(recorder().start()) << "one recording at a time";
    ASSERT_TRUE(recorder().stop());
    const std::string stem = stem_of(recorder().get_header_path());
    // rec_ and the local date and time, as in rec_2025-07-10_09h05m03.
    const std::string name = stem.substr(folder_.size());
    ASSERT_EQ(name.size(), 23u) << name;
    EXPECT_EQ(name.substr(0, 4), "rec_");
    for (std::size_t i : {4u, 5u, 6u, 7u, 9u, 10u, 12u, 13u, 15u, 16u, 18u, 19u, 21u, 22u})
        EXPECT_TRUE(name[i] >= '0' && name[i] <= '9') << name;
    EXPECT_EQ(name[8], '-');
    EXPECT_EQ(name[11], '-');
    EXPECT_EQ(name[14], '_');
    EXPECT_EQ(name[17], 'h');
    EXPECT_EQ(name[20], 'm');
    EXPECT_EQ(read_file(stem + ".pmrd"), std::string(mon::profiler_recorder::column_names) + "\n");
    EXPECT_EQ(read_file(stem + ".pmr"), "{\"frame_count\":0,\"root_profiler\":{\"c\":null,\"n\":\"\"}}");
    EXPECT_FALSE(mon::open_recording(view(), stem + ".pmr")) << "no frames";
    EXPECT_FALSE(view().is_playing_back());
}

TEST_F(recording, written_read_back_and_played_frame_by_frame)
{
    ASSERT_TRUE(recorder().start());
    frame({record(id("A"), 10, 0.5), record(id("B"), 1, 2.0), record(id("C"), 3, 0.25)});
    frame({record(id("A"), 11, 0.75), record(id("B"), 2, 1.0), record(id("C"), 4, 0.125)});
    // D first appears in the third frame, B is missing from it.
    frame({record(id("A"), 12, 1.5), record(id("D"), 7, 0.001), record(id("C"), 5, 3.0)});
    ASSERT_TRUE(recorder().stop());
    const std::string stem = stem_of(recorder().get_header_path());

    const std::vector<std::string> rows = lines_of(read_file(stem + ".pmrd"));
    ASSERT_EQ(rows.size(), 10u);
    EXPECT_EQ(rows[0], mon::profiler_recorder::column_names);
    EXPECT_EQ(rows[1], "0," + std::to_string(id("A")) + ",10,0.5,0.25,1,5,0.5,0,1.79769e+308,0,0,0");
    EXPECT_EQ(rows[8].substr(0, 2), "2,");
    EXPECT_EQ(rows[8], "2," + std::to_string(id("D")) + ",7,0.001,0.0005,0.002,0.007,0.0007,0,1.79769e+308,0,0,0");

    // The header: three frames, the sections in the order first recorded,
    // below the thread root; compact sorted JSON as Python writes it.
    const std::string header = read_file(stem + ".pmr");
    EXPECT_EQ(header, "{\"frame_count\":3,\"root_profiler\":{\"c\":[{\"c\":[{\"c\":null,\"n\":\"A\"},{\"c\":null,\"n\":\"B\"},"
                      "{\"c\":null,\"n\":\"C\"},{\"c\":null,\"n\":\"D\"}],\"n\":\"7\"}],\"n\":\"\"}}");
    EXPECT_EQ(kesa::test::python_canonical({header}), std::vector<std::string>{header});

    // Played back through the data file's name: frame 0 first, then step by step.
    auto plots = std::make_shared<kesa::test::fake_plots>();
    view().set_plot_feed(plots);
    ASSERT_TRUE(mon::open_recording(view(), stem + ".pmrd"));
    EXPECT_EQ(plots->cursor, 0.0f);
    EXPECT_EQ(plots->shown.at(id("A")), 10);
    EXPECT_EQ(plots->shown.at(id("D")), 0) << "an empty record where the frame lacks the section";
    EXPECT_TRUE(view().is_playing_back());
    EXPECT_EQ(view().playback_header_->frame_count_, 3);
    view().refresh();
    EXPECT_EQ(cell("A", 1), "   10");
    EXPECT_EQ(cell("B", 1), "    1");
    EXPECT_EQ(cell("D", 1), "...") << "not in frame 0";
    view().step_playback(1, true);
    view().refresh();
    EXPECT_EQ(cell("A", 1), "   11");
    EXPECT_EQ(cell("C", 2), "0.0625") << "the CPU minimum as recorded";
    view().step_playback(99, true);
    view().refresh();
    EXPECT_EQ(*view().playback_frame_, 2) << "kept within the recording";
    EXPECT_EQ(plots->cursor, 2.0f);
    EXPECT_EQ(plots->shown.at(id("D")), 7);
    EXPECT_EQ(cell("D", 1), "    7");
    EXPECT_EQ(cell("B", 1), "...");
    view().step_playback(-4, true);
    view().refresh();
    EXPECT_EQ(cell("A", 1), "   10");

    // A recording that cannot be opened ends the playback of the earlier one.
    EXPECT_FALSE(mon::open_recording(view(), folder_ + "missing.pmr"));
    EXPECT_FALSE(view().is_playing_back());
    view().step_playback(1, true);
    view().refresh();

    view().leave_playback();
    EXPECT_FALSE(view().is_playing_back());
    EXPECT_TRUE(plots->cleared);
    view().refresh();
    EXPECT_EQ(list_->size(), 0u) << "the list starts again from the next hierarchy message";
}

TEST_F(recording, two_recordings_in_one_second_get_their_own_files)
{
    // Files of the current second already there, as another recording left them.
    const std::string taken = folder_ + mon::profiler_recorder::make_session_name();
    std::ofstream(taken + ".pmrd") << "x";
    ASSERT_TRUE(recorder().start());
    frame({record(id("A"), 1, 1.0)});
    ASSERT_TRUE(recorder().stop());
    const std::string first = recorder().get_header_path();
    ASSERT_TRUE(recorder().start());
    frame({record(id("B"), 2, 1.0)});
    frame({record(id("B"), 3, 1.0)});
    ASSERT_TRUE(recorder().stop());
    const std::string second = recorder().get_header_path();
    EXPECT_NE(first, second);
    EXPECT_NE(stem_of(first), taken);
    EXPECT_EQ(read_file(taken + ".pmrd"), "x");

    mon::recording_header header;
    mon::frame_table frames;
    ASSERT_TRUE(mon::read_recording(first, header, frames));
    EXPECT_EQ(header.frame_count_, 1);
    EXPECT_EQ(frames[0].count(id("A")), 1u);
    mon::recording_header header2;
    mon::frame_table frames2;
    ASSERT_TRUE(mon::read_recording(second, header2, frames2));
    EXPECT_EQ(header2.frame_count_, 2);
    EXPECT_EQ(frames2[1].at(id("B"))->get_num_iter(), 3);
}

TEST_F(recording, destroying_the_recorder_while_recording_keeps_a_readable_header)
{
    std::string header_path;
    {
        mon::profiler_recorder recorder;
        ASSERT_TRUE(recorder.start());
        std::lock_guard<std::recursive_mutex> lock(recorder.get_mutex());
        recorder.write_row(*record(5, 1, 1.0), *recorder.get_session());
        recorder.end_frame();
        header_path = recorder.get_header_path();
    }
    mon::recording_header header;
    mon::frame_table frames;
    ASSERT_TRUE(mon::read_recording(header_path, header, frames));
    EXPECT_EQ(header.frame_count_, 1);
    EXPECT_EQ(frames[0].count(5), 1u);
}

/// Writes a file pair in a fresh folder; returns the stem.
std::string write_pair(const std::string& name, const std::string& header, const std::string& data)
{
    const std::string stem = kesa::test::make_temp_subdir(name) + "/rec";
    if (!header.empty())
        std::ofstream(stem + ".pmr", std::ios::binary) << header;
    std::ofstream(stem + ".pmrd", std::ios::binary) << data;
    return stem;
}

std::string row(int frame, const std::string& signature, int calls)
{
    return std::to_string(frame) + "," + signature + "," + std::to_string(calls) + ",1,1,1,1,0.1,0,1.79769e+308,0,0,0\n";
}

TEST(recording_files, damaged_and_hostile_pairs)
{
    const std::string columns = std::string(mon::profiler_recorder::column_names) + "\n";
    const std::string good_header = "{\"frame_count\":2,\"root_profiler\":{\"c\":[{\"c\":null,\"n\":\"7\"}],\"n\":\"\"}}";
    struct file_case {
        std::string name;
        std::string header;
        std::string data;
        bool accepted;
        /// A logged text that must appear; empty when no error is logged.
        std::string logged;
    };
    const file_case cases[] = {
        {"good", good_header, columns + row(0, "5", 1) + row(1, "5", 2), true, ""},
        {"no_column_line", good_header, row(0, "5", 1), false, ""},
        {"empty_first_line", good_header, "\n" + row(0, "5", 1), false, ""},
        {"no_data_file_rows", good_header, columns, true, ""},
        {"zero_frames", "{\"frame_count\":0,\"root_profiler\":{\"c\":null,\"n\":\"\"}}", columns, false, ""},
        {"count_beyond_the_file", "{\"frame_count\":4000000000000,\"root_profiler\":{\"c\":null,\"n\":\"\"}}",
         columns + row(0, "5", 1), false, "claims 4000000000000 frames"},
        {"no_header", "", columns, false, "deserialization of header recording file: "},
        {"not_json", "frame_count=2", columns, false, "exception id: 101"},
        {"missing_root", "{\"frame_count\":2}", columns, false, "exception id: 403"},
        {"text_count", "{\"frame_count\":\"2\",\"root_profiler\":{}}", columns, false, "exception id: 302"},
        {"deep", "{\"frame_count\":2,\"root_profiler\":" + std::string(400, '[') + std::string(400, ']') + "}",
         columns, false, "nests deeper than 256 levels"},
        {"bad_node", "{\"frame_count\":2,\"root_profiler\":{\"c\":[{\"a\":0}]}}", columns, false,
         "exception id: 302"},
    };
    for (const file_case& c : cases) {
        log_capture log;
        const std::string stem = write_pair(c.name, c.header, c.data);
        mon::recording_header header;
        mon::frame_table frames;
        EXPECT_EQ(mon::read_recording(stem + ".pmr", header, frames), c.accepted) << c.name;
        if (c.logged.empty())
            EXPECT_TRUE(log.containing("Profiler:").empty()) << c.name;
        else
            EXPECT_EQ(log.containing(c.logged).size(), 1u) << c.name;
    }
}

TEST(recording_files, rows_as_they_are_read)
{
    const std::string columns = std::string(mon::profiler_recorder::column_names) + "\n";
    // A second header appended to the first: the first counts, and so do
    // the rows up to the second column line. Rows repeat a section, name a
    // frame past the end, carry ids above 2^31 written signed and unsigned.
    const std::string header = "{\"frame_count\":2,\"root_profiler\":{\"c\":null,\"n\":\"\"}}"
                               "{\"frame_count\":1,\"root_profiler\":{\"c\":null,\"n\":\"\"}}";
    const std::string data = columns + row(0, "5", 1) + row(0, "5", 99) + row(0, "4294967295", 3) + row(1, "-2", 4) +
                             row(2, "5", 6) + row(-1, "5", 7) + row(1, "8", 8) + columns + row(0, "9", 9);
    const std::string stem = write_pair("rows", header, data);
    log_capture log;
    mon::recording_header read_header;
    mon::frame_table frames;
    ASSERT_TRUE(mon::read_recording(stem + ".txt", read_header, frames)) << "any extension names the pair";
    EXPECT_EQ(read_header.frame_count_, 2);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].at(5)->get_num_iter(), 1) << "the first row of a section in a frame counts";
    EXPECT_EQ(frames[0].at(4294967295u)->get_num_iter(), 3);
    EXPECT_EQ(frames[1].at(4294967294u)->get_num_iter(), 4);
    EXPECT_EQ(frames[1].at(8)->get_num_iter(), 8) << "rows past a skipped one are still read";
    EXPECT_EQ(frames[1].at(8)->get_gpu_count(), 8);
    EXPECT_EQ(frames[1].count(9), 0u) << "reading ends at the second column line";
    EXPECT_EQ(log.containing("frame_index < header.frame_count_").size(), 2u);

    // A dot in a folder name is not an extension.
    const std::string dotted = kesa::test::make_temp_subdir("v1.2") + "/rec";
    std::ofstream(dotted + ".pmr") << "{\"frame_count\":1,\"root_profiler\":{\"c\":null,\"n\":\"\"}}";
    std::ofstream(dotted + ".pmrd") << columns << row(0, "5", 1);
    mon::frame_table dotted_frames;
    ASSERT_TRUE(mon::read_recording(dotted, read_header, dotted_frames));
    EXPECT_EQ(dotted_frames.at(0).count(5), 1u);

    // A damaged line ends the reading; what came before stays.
    const std::string cut = write_pair("cut", "{\"frame_count\":1,\"root_profiler\":{\"c\":null,\"n\":\"\"}}",
                                       columns + row(0, "5", 1) + "0,6,2,1,1\n" + row(0, "7", 3));
    mon::frame_table short_frames;
    ASSERT_TRUE(mon::read_recording(cut + ".pmr", read_header, short_frames));
    EXPECT_EQ(short_frames[0].size(), 1u);
}

} // namespace
