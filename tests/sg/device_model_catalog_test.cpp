// The device model catalogue read from .bmi files in a temporary folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "kesa/sg/device_model_catalog.h"
#include "kesa/system/directory_manager.h"
#include "kesa/system/file_structure.h"
#include "tests/support/test_support.h"

namespace {

using kesa::sg::device_model_entry;
using kesa::sg::read_device_model;

void write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

TEST(device_model_catalog, reads_the_tags_of_one_file)
{
    struct row {
        const char* text;
        std::int32_t type;
        const char* name;
        const char* file;
    };
    const row rows[] = {
        {"<model_name>\nCam A\n</model_name>\n<model_file_name>\ncam_a.obj\n</model_file_name>\n"
         "<device_type>\ncamera_device\n</device_type>\n",
         5, "Cam A", "cam_a.obj"},
        // The value after an empty line, with spaces around it; CR LF ends.
        {"<model_name>\r\n\r\n  Two Words  \r\n</model_name>\r\n<device_type> moving_light_device </device_type>\r\n", 10,
         "Two Words", ""},
        // On the tag's own line, closed there.
        {"<model_name> Beamer 3 </model_name>\n<model_file_name> b.obj</model_file_name>\n", 4, "Beamer 3", "b.obj"},
        // An unknown device word keeps the type; the last value wins.
        {"<device_type> camera_device </device_type> <device_type> laser_device </device_type>\n"
         "<model_name>\nfirst\n<model_name>\nsecond\n",
         5, "second", ""},
        {"nothing to see\n", 4, "", ""},
    };
    for (const row& r : rows) {
        std::istringstream is(r.text);
        const device_model_entry e = read_device_model(is);
        EXPECT_EQ(e.device_type, r.type) << r.text;
        EXPECT_EQ(e.model_name, r.name) << r.text;
        EXPECT_EQ(e.model_file_name, r.file) << r.text;
    }
}

TEST(device_model_catalog, lists_bmi_files_by_type_in_listing_order)
{
    const std::string dir = kesa::test::make_temp_subdir("device_models") + "/";
    const std::string models = dir + "models";
    std::filesystem::create_directories(models);
    write(models + "/a.bmi", "<model_name>\nCam A\n</model_name>\n<device_type>\ncamera_device\n</device_type>\n");
    write(models + "/b.BMI", "<model_name>\nCam B\n</model_name>\n<device_type>\ncamera_device\n</device_type>\n");
    write(models + "/c.bmi", "<model_name>\nEmpty\n</model_name>\n<model_file_name>\nempty.obj\n</model_file_name>\n"
                             "<device_type>\nprojector_device\n</device_type>\n");
    write(models + "/d.txt", "<model_name>\nNot a model\n</model_name>\n");
    write(models + "/e.bmi", "<model_name>\nOdd\n</model_name>\n<device_type>\nlaser_device\n</device_type>\n");

    // The order the folder listing gives.
    auto listing = std::make_shared<kesa::system::file_structure>();
    kesa::system::list_folder(listing, models, 1, kesa::system::list_files, true);
    std::vector<std::string> cameras;
    for (const auto& f : listing->children())
        if (f->full_path().ends_with("a.bmi") || f->full_path().ends_with("b.BMI"))
            cameras.push_back(f->full_path().ends_with("a.bmi") ? "Cam A" : "Cam B");

    const kesa::sg::device_model_list list(models);
    ASSERT_EQ(list.entries().size(), 2u);
    ASSERT_EQ(list.entries().at(5).size(), 2u);
    EXPECT_EQ(list.entries().at(5)[0].model_name, cameras[0]);
    EXPECT_EQ(list.entries().at(5)[1].model_name, cameras[1]);
    ASSERT_EQ(list.entries().at(4).size(), 2u); // Empty and Odd
    EXPECT_EQ(list.find(-1, "Cam B")->device_type, 5);
    EXPECT_EQ(list.find(4, "Empty")->model_file_name, "empty.obj");
    EXPECT_FALSE(list.find(5, "Empty"));
    EXPECT_FALSE(kesa::sg::device_model_list(dir + "missing").entries().size());

    // The process-wide catalogue, behind the scene core's lookup.
    kesa::directory_manager::instance().set_directory(kesa::dir_assets, dir);
    EXPECT_EQ(kesa::sg::find_device_model(5, "Cam A").model_name, "Cam A");
    EXPECT_EQ(kesa::sg::find_device_model(-1, "Empty").model_file_name, "empty.obj");
    EXPECT_EQ(kesa::sg::find_device_model(10, "Cam A").model_file_name, "projector.obj");
    EXPECT_EQ(&kesa::sg::device_model_list::instance(), &kesa::sg::device_model_list::instance());
}

} // namespace
