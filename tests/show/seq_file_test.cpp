// Sequence files: export and import under new ids with every reference kept
// consistent, the path rules, a full file system keeping the old file, and
// the edit-list loader.
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "clip_fixture.h"
#include "kesa/show/edit_list.h"
#include "kesa/show/editor_modules.h"
#include "kesa/show/sequence.h"
#include "kesa/show/sequence_interface.h"
#include "kesa/show/show_data.h"
#include "kesa/show/show_xml.h"
#include "show_fixture.h"
#include "tests/support/test_support.h"

namespace kesa::show::test {
namespace {

namespace fs = std::filesystem;

class seq_file_test : public show_model_test {
protected:
    seq_file_test() : dir_(kesa::test::make_temp_subdir("seq_files")) {}

    /// A sequence on two screens: per screen a source layer and a layer of
    /// proxy, effect and composer clips reading it, and a linked screen.
    sequence& build()
    {
        sequence& s = *show_.sequence_interface_.sequences_[0];
        s.ssd_name = "Main  show";
        s.sub_sequences_.push_back(s.add_sub_sequence(8));
        for (sub_sequence* sub : s.sub_sequences_) {
            auto* source = new layer("source", &show_);
            source->id = next_generate_layer_id().take();
            auto* user = new layer("user", &show_);
            user->id = next_generate_layer_id().take();
            sub->layers_.push_back(source);
            sub->layers_.push_back(user);
            for (std::int32_t kind : {clip_kind::proxy, clip_kind::fx_stack, clip_kind::composer}) {
                auto clip = full_clip(kind);
                clip->id = next_generate_container_id().take();
                clip->state_.cccs->set_clip_id(clip->id);
                clip->state_.fx_src_1 = source->id;
                clip->state_.fx_src_2 = source->id;
                clip->composer_.sources = {{source->id, 1, 1.0}};
                clip->ti.from_frame(100 * kind);
                user->containers_.push_back(clip);
            }
            auto media = full_clip(clip_kind::media);
            media->id = next_generate_container_id().take();
            media->state_.cccs->set_clip_id(media->id);
            source->containers_.push_back(media);
        }
        s.sub_sequences_[1]->linked_id = s.sub_sequences_[0]->sequence_id;
        return s;
    }

    std::string dir_;
    show_data show_;
};

/// Every reference inside the sequence names a layer of its own sub-sequence.
void expect_consistent(const sequence& s)
{
    std::set<std::int32_t> sub_ids;
    for (const sub_sequence* sub : s.sub_sequences_)
        sub_ids.insert(sub->sequence_id);
    for (const sub_sequence* sub : s.sub_sequences_) {
        if (sub->linked_id >= 0) {
            EXPECT_TRUE(sub_ids.count(sub->linked_id)) << sub->linked_id;
        }
        ASSERT_GE(sub->layers_.size(), 3u);
        const std::int32_t source = sub->layers_[1]->id;
        EXPECT_EQ(sub->layers_[1]->name, "source");
        // Each clip kind names its source layers in its own fields.
        for (const auto& clip : sub->layers_[2]->containers_) {
            const std::int32_t kind = clip->media_mode();
            if (kind == clip_kind::proxy || kind == clip_kind::fx_stack) {
                EXPECT_EQ(clip->state_.fx_src_1, source);
            }
            if (kind == clip_kind::fx_stack) {
                EXPECT_EQ(clip->state_.fx_src_2, source);
            }
            if (kind == clip_kind::composer) {
                ASSERT_EQ(clip->composer_.sources.size(), 1u);
                EXPECT_EQ(clip->composer_.sources[0].id, source);
            }
        }
        for (const layer* l : sub->layers_)
            for (const auto& clip : l->containers_)
                EXPECT_EQ(clip->state_.cccs->id, clip->id);
    }
}

std::set<std::int32_t> all_ids(const sequence& s, std::size_t& count)
{
    std::set<std::int32_t> ids;
    count = 0;
    for (const sub_sequence* sub : s.sub_sequences_) {
        ids.insert(1000000 + sub->sequence_id);
        ++count;
        for (const layer* l : sub->layers_) {
            ids.insert(2000000 + l->id);
            ++count;
            for (const auto& clip : l->containers_) {
                ids.insert(3000000 + clip->id);
                ++count;
            }
        }
    }
    return ids;
}

TEST_F(seq_file_test, export_then_import_twice_gives_new_consistent_ids)
{
    sequence& s = build();
    const std::string path = dir_ + "/main";
    ASSERT_TRUE(sequence::export_seq(&s, path));
    ASSERT_TRUE(fs::exists(path + ".seq"));
    EXPECT_EQ(kesa::test::read_file(path + ".seq"), text_of(s));

    sequence_interface& si = show_.sequence_interface_;
    sequence::import_seq(si, {path + ".seq", path + ".seq"});
    ASSERT_EQ(si.sequences_.size(), 3u);
    EXPECT_EQ(si.current_sequence_id, si.sequences_[2]->ssd_id);
    std::set<std::int32_t> every;
    std::size_t total = 0;
    for (const sequence* seq : si.sequences_) {
        std::size_t count = 0;
        const auto ids = all_ids(*seq, count);
        EXPECT_EQ(ids.size(), count);
        every.insert(ids.begin(), ids.end());
        total += count;
    }
    EXPECT_EQ(every.size(), total) << "an id is shared between sequences";
    EXPECT_NE(si.sequences_[1]->ssd_id, si.sequences_[2]->ssd_id);
    for (const sequence* seq : si.sequences_) {
        SCOPED_TRACE(seq->ssd_id);
        expect_consistent(*seq);
        EXPECT_EQ(seq->ssd_name, "Main  show");
        EXPECT_EQ(seq->sub_sequences_.size(), 2u);
    }
}

TEST_F(seq_file_test, path_rules)
{
    kesa::test::log_capture log;
    sequence& s = build();
    ASSERT_TRUE(sequence::export_seq(&s, dir_ + "/show"));
    EXPECT_TRUE(fs::exists(dir_ + "/show.seq"));
    ASSERT_TRUE(sequence::export_seq(&s, dir_ + "/a.seq.bak"));
    EXPECT_TRUE(fs::exists(dir_ + "/a.seq.bak"));
    EXPECT_FALSE(fs::exists(dir_ + "/a.seq.bak.seq"));
    EXPECT_FALSE(sequence::export_seq(&s, "x"));
    EXPECT_FALSE(sequence::export_seq(nullptr, dir_ + "/none"));
    EXPECT_TRUE(log.containing("Export").empty());
    EXPECT_FALSE(sequence::export_seq(&s, dir_ + "/no/such/folder/f"));
    EXPECT_FALSE(log.containing("Export sequence error: \nunable to write to file : " + dir_ + "/no/such/folder/f.seq")
                     .empty());
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 2);

    // An empty path ends the import; a missing file is reported and skipped;
    // a file that is no sequence adds a default one.
    sequence_interface& si = show_.sequence_interface_;
    std::ofstream(dir_ + "/other.seq") << "<other> 1 </other>\n";
    sequence::import_seq(si, {dir_ + "/missing.seq", dir_ + "/other.seq", dir_ + "/show.seq", "",
                              dir_ + "/show.seq"});
    EXPECT_FALSE(log.containing("Import sequence error: \nunable to find file : " + dir_ + "/missing.seq").empty());
    ASSERT_EQ(si.sequences_.size(), 3u);
    EXPECT_EQ(si.sequences_[1]->ssd_name, "Sequence " + std::to_string(si.sequences_[1]->ssd_id));
    EXPECT_EQ(si.sequences_[2]->ssd_name, "Main  show");

    // Written on Windows: CR LF line ends read the same.
    std::ofstream(dir_ + "/windows.seq", std::ios::binary) << crlf(text_of(s));
    sequence::import_seq(si, {dir_ + "/windows.seq"});
    ASSERT_EQ(si.sequences_.size(), 4u);
    sequence& windows = *si.sequences_[3];
    EXPECT_EQ(windows.ssd_name, "Main  show");
    expect_consistent(windows);
    // The limit of 99 sequences skips the file silently.
    while (si.add_sequence(false)) {
    }
    sequence::import_seq(si, {dir_ + "/show.seq"});
    EXPECT_EQ(si.sequences_.size(), sequence_interface::max_sequences);
}

TEST_F(seq_file_test, a_full_file_system_keeps_the_earlier_file)
{
    const char* small = std::getenv("KESA_SMALL_TMPFS");
    if (small) {
        kesa::test::log_capture log;
        sequence& s = build();
        const std::string path = std::string(small) + "/show.seq";
        ASSERT_TRUE(sequence::export_seq(&s, path));
        const std::string old = kesa::test::read_file(path);
        layer* big = s.sub_sequences_[0]->layers_[1];
        for (int k = 0; k < 400; ++k)
            big->add_container_copy(*big->containers_[0]);
        EXPECT_FALSE(sequence::export_seq(&s, path));
        EXPECT_FALSE(log.containing("Export sequence error: \nunable to write to file : " + path).empty());
        EXPECT_EQ(kesa::test::read_file(path), old);
        EXPECT_EQ(std::distance(fs::directory_iterator(small), fs::directory_iterator()), 1);
        return;
    }
    if (std::system("unshare -rm true >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no private mount namespaces here";
    const std::string mount_point = dir_ + "/small";
    fs::create_directory(mount_point);
    const std::string command = "KESA_SMALL_TMPFS='" + mount_point +
                                "' timeout 120 unshare -rm sh -c 'mount -t tmpfs -o size=256k tmpfs \"$0\" && exec " +
                                fs::read_symlink("/proc/self/exe").string() +
                                " --gtest_filter=seq_file_test.a_full_file_system_keeps_the_earlier_file' '" +
                                mount_point + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

TEST_F(seq_file_test, edit_list_files_load_their_header)
{
    std::ofstream(dir_ + "/cut.edl", std::ios::binary) << "TITLE: Reel  one\r\nFCM: NON-DROP FRAME\r\n\r\n"
                                                          "001  AX V C 00:00:00:00 00:00:01:00 01:00:00:00\r\n";
    edit_list list = time_line::load_edit_list_file(dir_ + "/cut.edl");
    EXPECT_EQ(list.title, "Reel  one");
    EXPECT_EQ(list.drop_frame, 0);
    std::ofstream(dir_ + "/drop.edl") << "FCM: DROP FRAME\n";
    EXPECT_EQ(time_line::load_edit_list_file(dir_ + "/drop.edl").drop_frame, 1);
    std::ofstream(dir_ + "/bare.edl") << "001 x\n";
    EXPECT_EQ(time_line::load_edit_list_file(dir_ + "/bare.edl").drop_frame, -1);

    // The installed reader gets the stream after the header.
    std::string first_event;
    const edit_list_reader saved = installed_edit_list_reader();
    installed_edit_list_reader() = [&](std::istream& is, std::vector<edit_event>& events, std::string& title,
                                       std::int32_t& drop) {
        read_edit_list_header(is, title, drop);
        std::getline(is, first_event);
        events.push_back({});
    };
    list = time_line::load_edit_list_file(dir_ + "/cut.edl");
    installed_edit_list_reader() = saved;
    EXPECT_EQ(first_event.substr(0, 3), "001");
    EXPECT_EQ(list.events.size(), 1u);

    const edit_list missing = time_line::load_edit_list_file(dir_ + "/missing.edl");
    EXPECT_TRUE(missing.title.empty());
    EXPECT_EQ(missing.drop_frame, -1);
    EXPECT_TRUE(missing.events.empty());
}

} // namespace
} // namespace kesa::show::test
