// The project document: byte-exact round trips with sections carried through
// unread, the reader's edge cases as one table, the model's file handling
// (plain, compressed, Windows line ends, damaged and hostile files) and the
// durable save that never loses the previous file.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "app/data.h"
#include "app/project_file.h"
#include "app/sivrel_model.h"
#include "kesa/mapping/mapping_manager.h"
#include "kesa/sg/object.h"
#include "kesa/show/show_interface.h"
#include "kesa/system/compression.h"
#include "tests/support/test_support.h"
#include "tests/system/child_process.h"

namespace {

using kesa::data;
namespace Sivrel = kesa::Sivrel;

using kesa::test::read_file;

void write_file(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::string deflate_text(const std::string& text)
{
    std::istringstream in(text);
    std::string out;
    EXPECT_EQ(kesa::system::compress_stream(in, out, 6), 0);
    return out;
}

std::string save_text(data& d)
{
    std::ostringstream os;
    Sivrel::save(d, os);
    return os.str();
}

/// A project with two outputs, masters, the limiter and sections of
/// subsystems without readers.
void fill_project(data& d)
{
    d.set_local_sivrel_id("host-a");
    kesa::sivrel_data& local = *d.find_sivrel_data("host-a");
    local.add_output().name = "Left";
    local.add_output().name = "Right projector";
    local.canvas_width = 3840;
    d.get_or_create_sivrel_data("host-b").sivrel_type = 0;
    d.dmx_master = "host-b";
    d.accurate_vsync = true;
    d.vsync_fps = 60.0;
    d.local_network_id = 42;
    d.carried_sections["slac_v2"] = "\n<slac>\n<m> 1 2 </m>\n</slac>\n\n";
    kesa::mapping::mapping_manager& mappings = kesa::mapping::mapping_manager::instance();
    mappings.clear();
    kesa::mapping_data fader;
    fader.external_device_type = "MIDI";
    fader.local_event.string_id = "</sid> 1 </cid> 4 </p> 1";
    mappings.add_mapping(fader);
    // Sections and show children whose owners read and write them.
    d.get_scene().world_size = kesa::sg::vec3{1.0, 2.0, 3.0};
    kesa::show::show_controller& modules = d.get_show().get_show_controller();
    auto source = modules.time_code_interface_.add_time_code_parameters();
    ASSERT_NE(source, nullptr);
    source->name = "Desk LTC";
    source->mode = 2;
    modules.preview_window_manager_.windows_.resize(2);
    modules.preview_window_manager_.windows_[1].view_zoom = 1.5;
    modules.rendering_interface_.settings_.frame_rate = 25000;
    d.get_show().get_show_data().sequence_interface_.sequences_[0]->ssd_name = "First  sequence";
}

TEST(project_file, round_trip_is_byte_exact_and_carries_unread_sections)
{
    // One show at a time: each registers its editors with the process-wide undo manager.
    std::string text;
    {
        data first;
        fill_project(first);
        text = save_text(first);
    }
    EXPECT_EQ(text.rfind(std::string(Sivrel::magic_token) + "\n<data>\n<version>\nTavin 11.5.13437\n</version>\n", 0),
              0u);
    EXPECT_NE(text.find("<slac_v2>\n<slac>\n<m> 1 2 </m>\n</slac>\n\n</slac_v2>\n"), std::string::npos);
    // The mappings section holds the mapping manager's element.
    const std::size_t mappings_at = text.find("</slac_v2>\n<mappings>\n<mapping_manager>\n");
    EXPECT_NE(mappings_at, std::string::npos);
    EXPECT_LT(mappings_at, text.find("\n</sid> 1 </cid> 4 </p> 1\n"));
    EXPECT_NE(text.find("</mapping_manager>\n\n</mappings>\n<scene_graph>\n"), std::string::npos);
    kesa::mapping::mapping_manager::instance().clear();
    // The map list in key order, whatever the insertion order was.
    EXPECT_LT(text.find("<key>\nhost-a\n</key>"), text.find("<key>\nhost-b\n</key>"));

    data second;
    second.set_local_sivrel_id("host-a");
    std::istringstream in(text);
    EXPECT_TRUE(Sivrel::load(second, in));
    EXPECT_EQ(save_text(second), text);
    ASSERT_EQ(kesa::mapping::mapping_manager::instance().mappings().size(), 1u);
    kesa::mapping::mapping_manager::instance().clear();
    ASSERT_NE(second.find_sivrel_data("host-a"), nullptr);
    const auto& outputs = second.find_sivrel_data("host-a")->outputs;
    ASSERT_EQ(outputs.size(), 2u);
    EXPECT_EQ(outputs[1].name, "Right projector");
    EXPECT_EQ(second.find_sivrel_data("host-b")->sivrel_type, 0);
    EXPECT_EQ(second.dmx_master, "host-b");
    EXPECT_EQ(second.dravel_master, "");
    EXPECT_TRUE(second.accurate_vsync);
    EXPECT_EQ(second.local_network_id, 42u);
    EXPECT_EQ(second.get_show().get_show_data().default_resolution[0], 3840);
    // The scene, the time code list, the preview windows and the render
    // settings were read by their owners, not carried.
    EXPECT_EQ(second.carried_sections.count("scene_graph"), 0u);
    EXPECT_NE(text.find("<scene_graph>\n<sg>\n<root_primitive>\n"), std::string::npos);
    EXPECT_EQ(second.get_scene().world_size, (kesa::sg::vec3{1.0, 2.0, 3.0}));
    kesa::show::show_controller& modules = second.get_show().get_show_controller();
    const auto sources = second.get_show().get_show_data().time_code_data_->snapshot();
    ASSERT_EQ(sources.size(), 1u);
    EXPECT_EQ(sources.begin()->second->name, "Desk LTC");
    EXPECT_EQ(sources.begin()->second->mode, 2);
    ASSERT_EQ(modules.preview_window_manager_.windows_.size(), 2u);
    EXPECT_EQ(modules.preview_window_manager_.windows_[1].view_zoom, 1.5);
    EXPECT_EQ(modules.rendering_interface_.settings_.frame_rate, 25000);
    EXPECT_TRUE(second.get_show().carried_elements_.count("time_code_interface") == 0);
}

TEST(project_file, the_scene_section_is_read_by_the_scene)
{
    std::string text;
    {
        data first;
        fill_project(first);
        auto screen = std::make_shared<kesa::sg::object>("Main screen");
        ASSERT_TRUE(first.get_scene().assign_primitive_id(*screen));
        screen->set_translation_abs(kesa::sg::vec3{1.5, -2.0, 3.0}, false);
        first.get_scene().root().add_child(screen);
        text = save_text(first);
    }
    data second;
    std::istringstream in(text);
    EXPECT_TRUE(Sivrel::load(second, in));
    ASSERT_EQ(second.get_scene().primitive_count(), 1);
    kesa::sg::primitive* screen = second.get_scene().get_primitive_at(0);
    EXPECT_EQ(screen->get_model_name(), "Main screen");
    EXPECT_EQ(screen->get_translation_abs(), (kesa::sg::vec3{1.5, -2.0, 3.0}));
    EXPECT_EQ(second.carried_sections.count("scene_graph"), 0u);
}

TEST(project_file, the_scheduler_section_is_read_by_the_scheduler)
{
    std::string text;
    {
        data first;
        fill_project(first);
        kesa::scheduler_event_playlist& playlist = first.get_scheduler_playlists().add_playlist();
        auto media = kesa::scheduler_playlist_manager::make_event(1);
        media->name = "intro.vc4";
        playlist.add_event(std::move(media));
        text = save_text(first);
    }
    data second;
    std::istringstream in(text);
    EXPECT_TRUE(Sivrel::load(second, in));
    ASSERT_EQ(second.get_scheduler_playlists().size(), 1u);
    const kesa::scheduler_event_playlist& playlist = *second.get_scheduler_playlists().playlist_at(0);
    EXPECT_EQ(playlist.name, "Playlist 0");
    ASSERT_EQ(playlist.size(), 1u);
    EXPECT_EQ(playlist.event_at(0)->event_type, 1);
    EXPECT_EQ(playlist.event_at(0)->name, "intro.vc4");
    // Events take new ids from the saved counter on every load.
    EXPECT_EQ(playlist.event_at(0)->id, 1);
    EXPECT_EQ(playlist.next_event_id, 2);
    EXPECT_EQ(second.carried_sections.count("scheduler"), 0u);
}

/// A document built from the writer's output with `edit` applied.
std::string edited(const std::function<void(std::string&)>& edit)
{
    data d;
    fill_project(d);
    std::string text = save_text(d);
    edit(text);
    return text;
}

void replace(std::string& text, const std::string& from, const std::string& to)
{
    const std::size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
}

TEST(project_file, reader_edge_cases)
{
    struct row {
        const char* name;
        std::string text;
        bool complete;
        const char* logged; ///< a text the log must hold, or null
        std::function<void(data&)> check;
    };
    const std::string token = Sivrel::magic_token;
    const std::vector<row> rows = {
        {"map size announces three, holds two",
         edited([](std::string& t) { replace(t, "<sivrel_data_map_size> 2 ", "<sivrel_data_map_size> 3 "); }), true,
         "data_map_size == iter",
         [](data& d) {
             EXPECT_NE(d.find_sivrel_data("host-a"), nullptr);
             EXPECT_NE(d.find_sivrel_data("host-b"), nullptr);
         }},
        {"nested data does not end the document",
         edited([](std::string& t) {
             replace(t, "<dmx_master>", "<data>\n<unknown>\n</unknown>\n</data>\n<dmx_master>");
         }),
         true, nullptr, [](data& d) { EXPECT_TRUE(d.accurate_vsync); }},
        {"missing local entry takes the default settings under its own name",
         edited([](std::string& t) {
             replace(t, "<default_sivrel_settings_id>\n-1\n", "<default_sivrel_settings_id>\nhost-a\n");
         }),
         true, nullptr,
         [](data& d) {
             const kesa::sivrel_data* local = d.find_sivrel_data("other");
             ASSERT_NE(local, nullptr);
             EXPECT_EQ(local->get_name(), "other");
             EXPECT_EQ(local->outputs.size(), 2u);
         }},
        {"selected id naming no entry becomes the local id",
         edited([](std::string& t) { replace(t, "<selected_sivrel>\nhost-a\n", "<selected_sivrel>\nnobody\n"); }),
         true, nullptr, [](data& d) { EXPECT_EQ(d.selected_sivrel, "other"); }},
        {"first line with a trailing carriage return", edited([](std::string& t) { t.insert(36, "\r"); }), false,
         "magic_token == std::string",
         [](data& d) {
             EXPECT_TRUE(d.accurate_vsync);
             EXPECT_TRUE(std::filesystem::exists("logs/network_error.log"));
         }},
        {"missing final token line",
         edited([&](std::string& t) { t.resize(t.size() - token.size() - 1); }), false, "magic_token == std::string",
         [](data& d) {
             EXPECT_EQ(d.vsync_fps, 60.0);
             EXPECT_TRUE(std::filesystem::exists("config/network_error.log"));
         }},
        {"truncated inside a carried section",
         edited([](std::string& t) { t.resize(t.find("<m> 1 2 </m>")); }), false, "</data>", nullptr},
        {"second token other than <data> reads nothing",
         token + "\n<date>\n<accurate_vsync>\n1\n</accurate_vsync>\n</data>\n" + token + "\n", false, nullptr,
         [](data& d) { EXPECT_FALSE(d.accurate_vsync); }},
        {"sections in another order and an unknown one",
         token + "\n<data>\n<vsync_fps>\n30\n</vsync_fps>\n<novel>\n<x>\n1\n</x>\n</novel>\n<version>\nTavin "
                 "11.5.13437\n</version>\n</data>\n" +
             token + "\n",
         true, "Loading project from version : Tavin 11.5.13437", [](data& d) { EXPECT_EQ(d.vsync_fps, 30.0); }},
        {"an empty master value reads back empty",
         edited([](std::string& t) { replace(t, "<dmx_master>\nhost-b\n", "<dmx_master>\n\n"); }), true, nullptr,
         [](data& d) { EXPECT_EQ(d.dmx_master, ""); }},
    };
    std::filesystem::create_directories("logs");
    std::filesystem::create_directories("config");
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        std::filesystem::remove("logs/network_error.log");
        std::filesystem::remove("config/network_error.log");
        kesa::test::log_capture log;
        data d;
        d.set_local_sivrel_id("other");
        d.reset_sivrel_data();
        std::istringstream in(r.text);
        EXPECT_EQ(Sivrel::load(d, in), r.complete);
        if (r.logged) {
            EXPECT_FALSE(log.containing(r.logged).empty());
        }
        if (r.check)
            r.check(d);
    }
}

class project_files : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = kesa::test::make_temp_subdir("project_files");
        path_ = dir_ + "/show.svd";
    }
    std::string dir_;
    std::string path_;
};

TEST_F(project_files, plain_compressed_and_windows_files_load_alike)
{
    std::string text;
    {
        kesa::sivrel_model saver;
        fill_project(saver.get_data());
        ASSERT_TRUE(saver.save(path_));
        text = read_file(path_);
        EXPECT_EQ(text, save_text(saver.get_data()));
    }
    EXPECT_FALSE(std::filesystem::exists(dir_ + "/show.tmp.svd"));

    std::string crlf;
    for (char c : text) {
        if (c == '\n')
            crlf += '\r';
        crlf += c;
    }
    write_file(dir_ + "/packed.SVZ", deflate_text(text));
    write_file(dir_ + "/windows.svd", crlf);
    write_file(dir_ + "/packed.svd.bak", deflate_text(text));
    for (const char* name : {"show.svd", "packed.SVZ", "windows.svd"}) {
        SCOPED_TRACE(name);
        kesa::sivrel_model m;
        m.get_data().set_local_sivrel_id("host-a");
        EXPECT_TRUE(m.load_project(dir_ + "/" + name, 0));
        EXPECT_EQ(save_text(m.get_data()), text);
    }
    // Only the extension decides: compressed bytes under another name fail the token check.
    kesa::sivrel_model wrong;
    EXPECT_FALSE(wrong.load_project(dir_ + "/packed.svd.bak", 0));
}

/// The saving side of the crash test, run in a child process of this
/// program: it loads the project, changes one value as a user would, and
/// saves it over the same file, as the server's exit save does. A marker
/// file tells the parent that the save begins.
void run_save_child(const std::string& path)
{
    kesa::sivrel_model m;
    m.get_data().set_local_sivrel_id("host-a");
    ASSERT_TRUE(m.load_project(path, 0));
    m.get_data().vsync_fps = 50.0;
    write_file(path + ".saving", "");
    ASSERT_TRUE(m.save(path));
}

constexpr int crash_shards = 10;
constexpr int kills_per_shard = 5;

class project_crash_save : public project_files, public ::testing::WithParamInterface<int> {};

// Fifty kills in all, in ten shards that run as tests of their own.
TEST_P(project_crash_save, killed_at_any_moment_of_a_save_the_file_is_the_whole_old_or_new_project)
{
    if (const char* child = std::getenv("KESA_SAVE_CHILD")) {
        run_save_child(child);
        return;
    }
    // The old project: large enough for the save to take a while.
    std::string old_text;
    {
        kesa::sivrel_model saver;
        fill_project(saver.get_data());
        std::string filler = "\n<slac>\n";
        while (filler.size() < (4u << 20))
            filler += "<m> 0123456789 abcdefghijklmnopqrstuvwxyz 0123456789 abcdefghijklmnopqrst </m>\n";
        saver.get_data().carried_sections["slac_v2"] = filler + "</slac>\n\n";
        old_text = save_text(saver.get_data());
    }
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter = std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name();
    const int null_fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    ::setenv("KESA_SAVE_CHILD", path_.c_str(), 1);
    std::mt19937 rng(777u + static_cast<unsigned>(GetParam()));
    std::string new_text;
    double save_ms = 0.0;
    int killed = 0;
    for (int run = 0; run <= kills_per_shard; ++run) {
        SCOPED_TRACE(run);
        write_file(path_, old_text);
        std::filesystem::remove(path_ + ".saving");
        const pid_t pid = kesa::test::spawn_child({self, filter}, -1, null_fd);
        ASSERT_GT(pid, 0);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!std::filesystem::exists(path_ + ".saving") && std::chrono::steady_clock::now() < deadline &&
               ::kill(pid, 0) == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const auto saving = std::chrono::steady_clock::now();
        if (run > 0) {
            // Anywhere from the start of the save to a little past its usual end;
            // under load a save can outrun every draw of a shard, so the
            // shard's last kill lands at the start when none has landed yet.
            double wait_ms = std::uniform_real_distribution<double>(0.0, save_ms * 1.1)(rng);
            if (run == kills_per_shard && killed == 0)
                wait_ms = 0.0;
            std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(wait_ms));
            ::kill(pid, SIGKILL);
        }
        const int status = kesa::test::wait_child_for(pid, std::chrono::seconds(90));
        const std::string now = read_file(path_);
        if (run == 0) {
            ASSERT_EQ(status, 0);
            save_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - saving).count();
            new_text = now;
            ASSERT_NE(new_text, old_text);
            ASSERT_NE(new_text.find("<vsync_fps>\n50\n</vsync_fps>"), std::string::npos);
            continue;
        }
        EXPECT_TRUE(now == old_text || now == new_text) << "size " << now.size();
        if (status != 0)
            ++killed;
    }
    ::unsetenv("KESA_SAVE_CHILD");
    ::close(null_fd);
    EXPECT_GT(killed, 0);
    data d;
    std::istringstream in(read_file(path_));
    EXPECT_TRUE(Sivrel::load(d, in));
}

INSTANTIATE_TEST_SUITE_P(shards, project_crash_save, ::testing::Range(0, crash_shards));

TEST_F(project_files, damaged_files_are_reported_and_the_old_file_survives_the_next_save)
{
    kesa::sivrel_model saver;
    fill_project(saver.get_data());
    std::ostringstream text;
    Sivrel::save(saver.get_data(), text);
    const std::string packed = deflate_text(text.str());
    // A bomb: a small file inflating far past the limit.
    const std::string bomb = deflate_text(std::string(64 << 20, ' '));
    struct row {
        const char* name;
        std::string file;
        const char* logged;
    };
    const std::vector<row> rows = {
        {"truncated.svz", packed.substr(0, packed.size() / 2), "Failed to inflate project file"},
        {"corrupt.svz", std::string(packed).replace(20, 8, "XXXXXXXX"), "Failed to inflate project file"},
        {"bomb.svz", bomb, "passes the limit"},
        {"no_end.svd", text.str().substr(0, text.str().size() - 37), "did not load completely"},
    };
    const std::size_t old_limit = kesa::sivrel_model::get_max_inflated_bytes();
    kesa::sivrel_model::set_max_inflated_bytes(16 << 20);
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        const std::string path = dir_ + "/" + r.name;
        write_file(path, r.file);
        kesa::test::log_capture log;
        kesa::sivrel_model m;
        m.get_data().vsync_fps = 25.0;
        EXPECT_FALSE(m.load_project(path, 0));
        EXPECT_FALSE(log.containing(r.logged).empty());
        if (std::string(r.name).ends_with(".svz")) {
            EXPECT_EQ(m.get_data().vsync_fps, 25.0) << "a failed inflation is not loaded";
        }
        // Saving over an unread project keeps the original aside first.
        const std::string target = std::string(r.name).ends_with(".svd") ? path : dir_ + "/" + r.name + ".svd";
        if (target != path) {
            write_file(target, r.file);
            EXPECT_FALSE(m.load_project(target, 0));
        }
        ASSERT_TRUE(m.save(target));
        bool kept = false;
        for (const auto& e : std::filesystem::directory_iterator(dir_))
            if (e.path().string().starts_with(target + ".") && e.path().string().ends_with(".unread"))
                kept = kept || read_file(e.path().string()) == r.file;
        EXPECT_TRUE(kept);
    }
    kesa::sivrel_model::set_max_inflated_bytes(old_limit);
}

TEST_F(project_files, a_failing_save_leaves_the_old_file)
{
    kesa::sivrel_model m;
    fill_project(m.get_data());
    ASSERT_TRUE(m.save(path_));
    const std::string old = read_file(path_);
    m.get_data().vsync_fps = 24.0;
    // The temporary name is taken by a folder: the new file cannot be written.
    std::filesystem::create_directory(dir_ + "/show.tmp.svd");
    kesa::test::log_capture log;
    EXPECT_FALSE(m.save(path_));
    EXPECT_FALSE(log.containing("Sivrel_model - Failed to open file : " + dir_ + "/show.tmp.svd").empty());
    EXPECT_EQ(read_file(path_), old);
    std::filesystem::remove(dir_ + "/show.tmp.svd");
    EXPECT_TRUE(m.save(path_));
    EXPECT_NE(read_file(path_), old);
    EXPECT_FALSE(m.save(""));
}

TEST_F(project_files, a_full_disk_fails_the_save_and_keeps_the_old_file)
{
    if (const char* small = std::getenv("KESA_SMALL_TMPFS")) {
        // In the private mount namespace: a 256 KiB file system.
        const std::string path = std::string(small) + "/show.svd";
        kesa::sivrel_model m;
        fill_project(m.get_data());
        ASSERT_TRUE(m.save(path));
        const std::string old = read_file(path);
        m.get_data().carried_sections["slac_v2"] = std::string(1 << 20, 'x');
        kesa::test::log_capture log;
        EXPECT_FALSE(m.save(path));
        EXPECT_FALSE(log.containing("No space left on device").empty());
        EXPECT_EQ(read_file(path), old);
        EXPECT_FALSE(std::filesystem::exists(std::string(small) + "/show.tmp.svd"));
        return;
    }
    if (std::system("unshare -rm true >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no private mount namespaces here";
    const std::string mount_point = dir_ + "/small";
    std::filesystem::create_directory(mount_point);
    const std::string command = "KESA_SMALL_TMPFS='" + mount_point +
                                "' timeout 120 unshare -rm sh -c 'mount -t tmpfs -o size=256k tmpfs \"$0\" && exec " +
                                std::filesystem::read_symlink("/proc/self/exe").string() +
                                " --gtest_filter=project_files.a_full_disk_fails_the_save_and_keeps_the_old_file' '" +
                                mount_point + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

} // namespace
namespace {

// The demo project that `make run` starts on reads back to the same bytes,
// the sections of subsystems without readers included.
TEST(project_file, demo_project_round_trips)
{
    const std::string path = std::string(KESA_SOURCE_DIR) + "/assets/demo/default_save.svd";
    const std::string text = read_file(path);
    ASSERT_FALSE(text.empty());
    data d;
    d.set_local_sivrel_id("demo");
    std::istringstream in(text);
    EXPECT_TRUE(Sivrel::load(d, in));
    EXPECT_EQ(save_text(d), text);
    EXPECT_TRUE(d.accurate_vsync);
    EXPECT_EQ(d.vsync_fps, 60.0);
    EXPECT_EQ(d.find_sivrel_data("demo")->outputs.size(), 2u);
    const auto& sequences = d.get_show().get_show_data().sequence_interface_.sequences_;
    ASSERT_EQ(sequences.size(), 2u);
    EXPECT_EQ(sequences[1]->ssd_name, "Main show");
    EXPECT_EQ(sequences[1]->sub_sequences_[0]->layers_[1]->name, "Overlay");
}

} // namespace
