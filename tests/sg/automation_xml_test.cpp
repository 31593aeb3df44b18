// The automation input's settings element, the axis binding element with its
// response curve (and the older bare control points), and the curve's own
// element.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "kesa/gl/splines/curve_interface.h"
#include "kesa/log_record.h"
#include "kesa/sg/automation.h"
#include "kesa/sg/automation_data.h"
#include "kesa/sg/sg_nested_xml.h"
#include "tests/support/test_support.h"

namespace {

using namespace kesa::sg;
using kesa::gl::splines::curve_interface;
using kesa::test::log_capture;

std::string saved(automation& a)
{
    std::ostringstream os;
    a.save(os);
    return os.str();
}

std::string saved(const automation_data& d)
{
    std::ostringstream os;
    save_automation_data(os, d);
    return os.str();
}

TEST(automation_xml, settings_round_trip_and_older_values)
{
    automation defaults;
    // In the tracking mode the reader's network operations only store, so
    // this test binds no socket.
    defaults.mode_ = automation::tln_mode;
    const std::string text = saved(defaults);
    EXPECT_EQ(text, "<automation>\n<port> 55510 </port>\n<multicast_enabled> 0 </multicast_enabled>\n"
                    "<multicast_addr>\n239.195.0.1\n</multicast_addr>\n<network_id> 0 </network_id>\n"
                    "<mode> 15 </mode>\n<protocol_name>\n\n</protocol_name>\n<extrapolation> 0 </extrapolation>\n"
                    "<latency> 0 </latency>\n<active> 1 </active>\n<pos_filter> 0 </pos_filter>\n"
                    "<pos_treshold> 0 </pos_treshold>\n<update_rate> 10 </update_rate>\n"
                    "<update_rate_treshold> 0 </update_rate_treshold>\n"
                    "<adaptive_filtering> 0 </adaptive_filtering>\n<speed_threshold> 0.3 </speed_threshold>\n"
                    "<sigma> 1.05 </sigma>\n</automation>\n");

    automation changed;
    changed.mode_ = automation::tln_mode;
    changed.port_ = 14002;
    changed.multicast_enabled_ = true;
    changed.multicast_addr_ = "239.1.2.3";
    changed.protocol_name_ = "Kinesys Net";
    changed.extrapolation_ = 2;
    changed.latency_ = 40;
    changed.active_ = false;
    changed.pos_filter_ = 25;
    changed.pos_treshold_ = 0.5;
    changed.update_rate_ = 20;
    changed.update_rate_treshold_ = 250;
    changed.adaptive_filtering_ = true;
    changed.speed_threshold_ = 0.4;
    changed.sigma_ = 1.5;
    const std::string changed_text = saved(changed);

    log_capture log;
    automation read;
    read.protocol_name_ = "old";
    std::istringstream is(changed_text + "<next>");
    read.load(is);
    EXPECT_EQ(saved(read), changed_text);
    EXPECT_EQ(read.protocol_name_, "Kinesys Net");
    EXPECT_EQ(read.multicast_addr_, "239.1.2.3");
    std::string next;
    is >> next;
    EXPECT_EQ(next, "<next>");
    EXPECT_TRUE(log.containing("token ==").empty());
    EXPECT_EQ(log.containing("Selected Automation IP : ").size(), 1u);

    // An empty protocol name comes back empty.
    std::istringstream empty_name(text);
    read.load(empty_name);
    EXPECT_EQ(read.protocol_name_, "");

    // `active` is an older integer flag; `multicast_enabled` must be 0 or 1.
    std::istringstream two("<automation>\n<mode> 15 </mode>\n<active> 2 </active>\n</automation>\n");
    read.active_ = false;
    read.load(two);
    EXPECT_TRUE(read.active_);
    log.clear();
    std::istringstream bad("<automation>\n<mode> 15 </mode>\n<multicast_enabled> 2 </multicast_enabled>\n"
                           "<port> 1 </port>\n</automation>\n");
    read.load(bad);
    EXPECT_TRUE(bad.fail());
    EXPECT_EQ(read.port_, 55510) << "nothing after the failure is read";
    EXPECT_FALSE(log.containing("</automation>").empty());

    // Another element leaves the stream and the settings alone.
    std::istringstream other("<automation_data>\n");
    read.load(other);
    std::string token;
    other >> token;
    EXPECT_EQ(token, "<automation_data>");
}

TEST(automation_xml, the_protocols_in_the_editors_order)
{
    std::vector<std::int32_t> modes;
    for (const auto& [mode, label] : automation::get_protocol_names())
        if (mode != 13)
            modes.push_back(mode);
    EXPECT_EQ(modes, (std::vector<std::int32_t>{14, 5, 15, 1, 2, 3, 6, 11, 12, 10, 8, 9}));
    EXPECT_EQ(automation::get_protocol_names().back().second, "WATCHOUT");
}

TEST(automation_xml, a_binding_round_trips_with_its_curve)
{
    automation_data d;
    EXPECT_EQ(d.curve_interpolation_v2_.control_points_.size(), 2u);
    EXPECT_EQ(d.curve_interpolation_v2_.control_points_[0].ease_out, (kesa::math::vector<2, double>{0.333333, 0.333333}));
    d.id_ = 12;
    d.axis_ = 4;
    d.src_v1_ = -100;
    d.src_v2_ = 250.5;
    d.axis_v1_ = 0.25;
    d.axis_v2_ = 3;
    d.active_ = false;
    d.clamp_enable_ = true;
    d.curve_interpolation_enable_ = true;
    d.curve_interpolation_v2_.add_point({0.5, 0.75});
    d.curve_interpolation_v2_.control_points_[2].selected = true;
    d.curve_interpolation_v2_.control_points_[2].interpolation_type = 2;
    automation_data not_finite;
    not_finite.src_v2_ = std::numeric_limits<double>::infinity();
    not_finite.curve_interpolation_v2_.control_points_[1].position = {std::nan(""), 1.0};
    EXPECT_NE(saved(not_finite).find("<src_v2> 0 </src_v2>"), std::string::npos);
    EXPECT_NE(saved(not_finite).find("<position>\n0 1\n</position>"), std::string::npos);
    const std::string text = saved(d);
    EXPECT_EQ(text.rfind("<automation_data>\n<id> 12 </id>\n<axis> 4 </axis>\n<src_v1> -100 </src_v1>\n", 0), 0u);
    EXPECT_NE(text.find("<curve_interpolation_v2> <curve_interface>\n<control_points_size> 3</control_points_size>\n"
                        "<control_point_iter> <control_point>\n<position>\n0 0\n</position>\n\n"),
              std::string::npos);

    automation_data read;
    const std::int32_t own_id = read.ad_id_;
    std::istringstream is(text + "<next>");
    load_automation_data(is, read);
    EXPECT_EQ(saved(read), text);
    EXPECT_EQ(read.ad_id_, d.ad_id_);
    EXPECT_NE(read.ad_id_, own_id);
    std::string next;
    is >> next;
    EXPECT_EQ(next, "<next>");

    // Without `<ad_id>` the record keeps the id it took at creation;
    // `<active>` and `<clamp_enable>` are older integer flags.
    automation_data partial;
    const std::int32_t partial_id = partial.ad_id_;
    std::istringstream no_id("<automation_data>\n<id> 3 </id>\n<active> 5 </active>\n<clamp_enable> 7 </clamp_enable>\n"
                             "</automation_data>\n");
    partial.active_ = false;
    load_automation_data(no_id, partial);
    EXPECT_EQ(partial.ad_id_, partial_id);
    EXPECT_EQ(partial.id_, 3);
    EXPECT_TRUE(partial.active_);
    EXPECT_TRUE(partial.clamp_enable_);
    EXPECT_EQ(partial.curve_interpolation_v2_.control_points_.size(), 2u);
}

TEST(automation_xml, the_older_curve_adds_only_the_points_it_reads)
{
    struct row {
        const char* text;
        std::size_t points;
        bool fails;
    };
    const row rows[] = {
        {"<ctrl_pts> 2 0 0 1 1 </ctrl_pts>", 2, false},
        {"<skipped> <ctrl_pts> 1 0.5 0.25 </ctrl_pts>", 1, false},
        {"<ctrl_pts> 2000000000 0 0 1 1 </ctrl_pts>", 2, true},
        {"<ctrl_pts> -4 </ctrl_pts>", 0, false},
        {"<ctrl_pts> x </ctrl_pts>", 0, true},
    };
    for (const auto& r : rows) {
        automation_data d;
        std::istringstream is(std::string("<automation_data>\n<curve_interpolation> ") + r.text +
                              " </curve_interpolation>\n<axis> 2 </axis>\n</automation_data>\n");
        log_capture log;
        load_automation_data(is, d);
        const auto& points = d.curve_interpolation_v2_.control_points_;
        ASSERT_EQ(points.size(), r.points) << r.text;
        EXPECT_EQ(is.fail(), r.fails) << r.text;
        EXPECT_EQ(d.axis_, r.fails ? 0 : 2) << r.text;
        EXPECT_EQ(log.containing("token ==").empty(), !r.fails) << r.text;
        if (r.points == 2) {
            EXPECT_EQ(points[0].position, (kesa::math::vector<2, double>{0, 0}));
            EXPECT_EQ(points[1].position, (kesa::math::vector<2, double>{1, 1}));
        }
    }
}

TEST(curve_interface, element_resizes_from_the_front_and_refuses_huge_counts)
{
    curve_interface five;
    for (int i = 0; i < 5; ++i)
        five.add_point({double(i), double(i)});
    EXPECT_EQ(five.next_point_id(), 5);
    five.control_points_[1].id = 7;
    EXPECT_EQ(five.next_point_id(), 1);

    curve_interface two;
    two.add_point({0.1, 0.2});
    two.add_point({0.9, 0.8});
    std::ostringstream os;
    two.write_xml(os);
    std::istringstream is(os.str());
    five.read_xml(is);
    ASSERT_EQ(five.control_points_.size(), 2u);
    EXPECT_EQ(five.control_points_[1].position, (kesa::math::vector<2, double>{0.9, 0.8}));
    std::ostringstream again;
    five.write_xml(again);
    EXPECT_EQ(again.str(), os.str());

    log_capture log;
    curve_interface huge;
    std::istringstream big("<curve_interface>\n<control_points_size> 2000000000</control_points_size>\n"
                           "</curve_interface>\n");
    huge.read_xml(big);
    EXPECT_TRUE(huge.control_points_.empty());
    // The count is refused on its own; the element is still read to its end.
    EXPECT_FALSE(big.fail());
    EXPECT_EQ(log.containing("is refused").size(), 1u);
}

} // namespace
