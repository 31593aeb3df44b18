// The layered transform checked against an independent Eigen computation of
// the same formula: local = I · P · F · T(p + dp) · T(c) · R(u, a + da) ·
// E(e + de) · S(s) · T(-c) · S(sf), world = parent world · local.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <Eigen/Geometry>
#include <cmath>
#include <memory>
#include <random>

#include "kesa/sg/euler_angles.h"
#include "kesa/sg/null_primitive.h"
#include "tests/sg/test_kind.h"

namespace {

using kesa::sg::affine3x4;
using kesa::sg::matrix3;
using kesa::sg::primitive;
using kesa::sg::vec2;
using kesa::sg::vec3;
using kesa::sg::test::test_kind;

constexpr double pi = 3.14159265358979323846;

Eigen::Matrix4d to_eigen(const affine3x4& m)
{
    Eigen::Matrix4d e = Eigen::Matrix4d::Identity();
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            e(r, c) = m(r, c);
    return e;
}

Eigen::Vector3d v(const vec3& a) { return {a[0], a[1], a[2]}; }

Eigen::Matrix4d T(const Eigen::Vector3d& t)
{
    Eigen::Matrix4d m = Eigen::Matrix4d::Identity();
    m.block<3, 1>(0, 3) = t;
    return m;
}

Eigen::Matrix4d S(const Eigen::Vector3d& s)
{
    Eigen::Matrix4d m = Eigen::Matrix4d::Identity();
    m.block<3, 3>(0, 0) = s.asDiagonal();
    return m;
}

Eigen::Matrix4d L(const Eigen::Matrix3d& r)
{
    Eigen::Matrix4d m = Eigen::Matrix4d::Identity();
    m.block<3, 3>(0, 0) = r;
    return m;
}

Eigen::Matrix3d axis_angle(const Eigen::Vector3d& axis, double degrees)
{
    const double a = degrees * pi / 180.0;
    if (axis.norm() == 0.0)
        return std::cos(a) * Eigen::Matrix3d::Identity();
    return Eigen::AngleAxisd(a, axis.normalized()).toRotationMatrix();
}

Eigen::Matrix3d euler(const Eigen::Vector3d& deg)
{
    const Eigen::Vector3d r = deg * pi / 180.0;
    return (Eigen::AngleAxisd(r.x(), Eigen::Vector3d::UnitX()) * Eigen::AngleAxisd(r.y(), Eigen::Vector3d::UnitY()) *
            Eigen::AngleAxisd(r.z(), Eigen::Vector3d::UnitZ()))
        .toRotationMatrix();
}

Eigen::Matrix4d oracle_animated(const primitive& p, bool off, bool swap)
{
    const Eigen::Vector3d dp = off ? v(p.translation_offset_) : Eigen::Vector3d::Zero();
    const Eigen::Vector3d de = off ? v(p.rotation_offset_) : Eigen::Vector3d::Zero();
    const double da = off ? p.rotation_angle_offset_ : 0.0;
    const Eigen::Vector3d c = v(p.tco_);
    Eigen::Matrix4d a = T(v(p.translation_abs_) + dp) * T(c) * L(axis_angle(v(p.axis_rotation_), p.axis_rotation_angle_ + da)) *
                        L(euler(v(p.rotation_abs_) + de)) * S(v(p.scale_abs_)) * T(-c) * S(v(p.scale_freeze_));
    if (swap)
        a.col(1).swap(a.col(2));
    return a;
}

Eigen::Matrix4d oracle_local(const primitive& p, bool off, bool swap = false)
{
    return to_eigen(p.init_pose_) * to_eigen(p.pose_matrix_) * to_eigen(p.transformation_freeze_) *
           oracle_animated(p, off, swap);
}

Eigen::Matrix4d oracle_world(const primitive& p, bool off)
{
    const auto* k = dynamic_cast<const test_kind*>(&p);
    const Eigen::Matrix4d local = oracle_local(p, off, k && k->swap_);
    if (p.get_parent() && !p.ipt_)
        return oracle_world(*p.get_parent(), off) * local;
    return local;
}

double max_diff(const affine3x4& m, const Eigen::Matrix4d& e)
{
    return (to_eigen(m) - e).cwiseAbs().maxCoeff();
}

affine3x4 random_affine(std::mt19937& rng)
{
    std::uniform_real_distribution<double> d(-1.0, 1.0);
    affine3x4 m;
    for (std::size_t r = 0; r < 3; ++r)
        for (std::size_t c = 0; c < 4; ++c)
            m(r, c) = (r == c ? 1.5 : 0.0) + 0.4 * d(rng);
    return m;
}

vec3 random_vec(std::mt19937& rng, double lo, double hi)
{
    std::uniform_real_distribution<double> d(lo, hi);
    return vec3{d(rng), d(rng), d(rng)};
}

// Every layer of the transform set to a random value.
void randomise(primitive& p, std::mt19937& rng, bool with_offsets = true)
{
    p.set_translation_abs(random_vec(rng, -5, 5), false);
    p.set_scale_abs(random_vec(rng, 0.5, 2.0), false);
    p.set_rotation_abs(random_vec(rng, -170, 170), false);
    p.set_axis_rotation(random_vec(rng, -1, 1));
    p.set_axis_rotation_angle(std::uniform_real_distribution<double>(-170, 170)(rng), false);
    p.set_tco(random_vec(rng, -2, 2));
    p.set_rotation_abs(random_vec(rng, -170, 170), false);
    p.set_axis_rotation_angle(std::uniform_real_distribution<double>(-170, 170)(rng), false);
    p.scale_freeze_ = random_vec(rng, 0.5, 2.0);
    p.transformation_freeze_ = random_affine(rng);
    p.set_init_pose(random_affine(rng));
    p.set_pose_matrix(random_affine(rng));
    if (with_offsets) {
        p.set_translation_offset(random_vec(rng, -1, 1));
        p.set_rotation_offset(random_vec(rng, -30, 30));
        p.set_rotation_angle_offset(std::uniform_real_distribution<double>(-30, 30)(rng));
    }
}

struct three_levels {
    std::shared_ptr<test_kind> a = std::make_shared<test_kind>();
    std::shared_ptr<test_kind> b = std::make_shared<test_kind>();
    std::shared_ptr<test_kind> c = std::make_shared<test_kind>();
    explicit three_levels(unsigned seed)
    {
        std::mt19937 rng(seed);
        for (auto* p : {a.get(), b.get(), c.get()})
            randomise(*p, rng);
        a->add_child(b);
        b->add_child(c);
    }
    ~three_levels() { a->clear_children(); }
};

TEST(primitive_transform, defaults_give_identities)
{
    kesa::sg::null_primitive p("");
    const affine3x4 id;
    for (bool off : {false, true}) {
        EXPECT_EQ(p.get_local_matrix(off), id);
        EXPECT_EQ(p.get_world_matrix(off), id);
        EXPECT_EQ(p.get_animated_world_matrix(off), id);
        EXPECT_EQ(p.get_parent_world_matrix(off), id);
        EXPECT_EQ(p.get_world_inverse(off), id);
    }
    EXPECT_EQ(p.get_base_pose(), id);
    EXPECT_EQ(p.to_world(vec3{1.5, -2.0, 3.0}, true), (vec3{1.5, -2.0, 3.0}));
}

TEST(primitive_transform, three_level_tree_matches_eigen)
{
    for (unsigned seed = 1; seed <= 20; ++seed) {
        three_levels t(seed);
        for (bool off : {false, true}) {
            EXPECT_LT(max_diff(t.c->get_local_matrix(off), oracle_local(*t.c, off)), 1e-12) << seed;
            EXPECT_LT(max_diff(t.c->get_world_matrix(off), oracle_world(*t.c, off)), 1e-11) << seed;
            EXPECT_LT(max_diff(t.c->get_animated_world_matrix(off),
                               oracle_world(*t.b, off) * oracle_animated(*t.c, off, false)),
                      1e-11);
            EXPECT_LT(max_diff(t.c->get_world_inverse(off), oracle_world(*t.c, off).inverse()), 1e-9) << seed;
            // The parent matrix always includes the offsets.
            EXPECT_LT(max_diff(t.c->get_parent_world_matrix(off), oracle_world(*t.b, true)), 1e-11);
        }
        const Eigen::Vector4d q = oracle_world(*t.c, true) * Eigen::Vector4d(0.3, -0.7, 1.1, 1.0);
        const vec3 w = t.c->to_world(vec3{0.3, -0.7, 1.1}, true);
        EXPECT_LT((Eigen::Vector3d(w[0], w[1], w[2]) - q.head<3>()).norm(), 1e-10);
    }
}

TEST(primitive_transform, ipt_stops_the_world_chain_at_the_primitive)
{
    three_levels t(7);
    t.b->set_ipt(true);
    EXPECT_LT(max_diff(t.b->get_world_matrix(true), oracle_local(*t.b, true)), 1e-12);
    EXPECT_EQ(t.b->get_parent_world_matrix(true), affine3x4{});
    EXPECT_LT(max_diff(t.b->get_animated_world_matrix(false), oracle_animated(*t.b, false, false)), 1e-12);
    // Its child still includes it.
    EXPECT_LT(max_diff(t.c->get_world_matrix(true), oracle_local(*t.b, true) * oracle_local(*t.c, true)), 1e-11);
}

TEST(primitive_transform, object_axis_swap_and_frozen_parts)
{
    std::mt19937 rng(3);
    test_kind p;
    randomise(p, rng);
    p.swap_ = true;
    EXPECT_LT(max_diff(p.get_local_matrix(true), oracle_local(p, true, true)), 1e-12);
    Eigen::Matrix4d frozen = to_eigen(p.transformation_freeze_) * S(v(p.scale_freeze_));
    frozen.col(1).swap(frozen.col(2));
    EXPECT_LT(max_diff(p.get_transformation_freeze(), frozen), 1e-12);
    EXPECT_LT(max_diff(p.get_base_pose(), to_eigen(p.init_pose_) * to_eigen(p.pose_matrix_) * frozen), 1e-12);
    EXPECT_EQ(p.get_freeze_translation(),
              (vec3{p.transformation_freeze_(0, 3), p.transformation_freeze_(1, 3), p.transformation_freeze_(2, 3)}));
}

TEST(primitive_transform, zero_axis_is_not_normalised)
{
    test_kind p;
    p.set_axis_rotation(vec3{0.0, 0.0, 0.0});
    p.set_axis_rotation_angle(60.0, false);
    const affine3x4 m = p.get_local_matrix(false);
    EXPECT_NEAR(m(0, 0), 0.5, 1e-15);
    EXPECT_NEAR(m(1, 1), 0.5, 1e-15);
    EXPECT_NEAR(m(0, 1), 0.0, 1e-15);
}

TEST(primitive_transform, world_rotation_is_the_nearest_rotation)
{
    three_levels t(11);
    matrix3 r;
    vec3 pos;
    t.c->get_world_rotation_position(true, r, pos);
    const Eigen::Matrix4d w = oracle_world(*t.c, true);
    Eigen::JacobiSVD<Eigen::Matrix3d> svd(w.block<3, 3>(0, 0), Eigen::ComputeFullU | Eigen::ComputeFullV);
    Eigen::Matrix3d u = svd.matrixU();
    if ((u * svd.matrixV().transpose()).determinant() < 0)
        u.col(2) *= -1.0;
    const Eigen::Matrix3d expected = u * svd.matrixV().transpose();
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(pos[static_cast<std::size_t>(i)], w(i, 3), 1e-10);
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(r(static_cast<std::size_t>(i), static_cast<std::size_t>(j)), expected(i, j), 1e-9);
    }
}

TEST(primitive_transform, freeze_keeps_the_local_matrix_and_rebases_the_keys)
{
    for (unsigned seed = 1; seed <= 10; ++seed) {
        std::mt19937 rng(seed);
        test_kind p;
        randomise(p, rng, false);
        p.set_translation_abs(p.translation_abs_, true);
        p.set_scale_abs(p.scale_abs_, true);
        p.set_rotation_abs(p.rotation_abs_, true);
        p.set_axis_rotation_angle(p.axis_rotation_angle_, true);
        p.set_opacity(0.25, true);
        const int other = p.state_keys_.add_key("other");
        p.state_keys_.find_key(other)->translate_ = vec3{9.0, 9.0, 9.0};
        p.state_keys_.current_id_ = 1;

        const vec3 s = p.scale_abs_, c = p.tco_, sf = p.scale_freeze_;
        const vec3 key_t = p.state_keys_.find_key(1)->translate_;
        const affine3x4 before = p.get_local_matrix(false);
        p.freeze_transformation();
        EXPECT_LT(max_diff(p.get_local_matrix(false), to_eigen(before)), 1e-11) << seed;
        EXPECT_EQ(p.translation_abs_, (vec3{0.0, 0.0, 0.0}));
        EXPECT_EQ(p.rotation_abs_, (vec3{0.0, 0.0, 0.0}));
        EXPECT_EQ(p.scale_abs_, (vec3{1.0, 1.0, 1.0}));
        EXPECT_EQ(p.axis_rotation_angle_, 0.0);
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_DOUBLE_EQ(p.scale_freeze_[i], sf[i] * s[i]);
            EXPECT_DOUBLE_EQ(p.tco_[i], c[i] * s[i]);
        }
        const auto* current = p.state_keys_.find_key(1);
        EXPECT_EQ(current->translate_, (vec3{0.0, 0.0, 0.0}));
        EXPECT_EQ(current->scale_, (vec3{1.0, 1.0, 1.0}));
        EXPECT_NEAR(current->opacity_, 0.25, 1e-15);
        const auto* moved = p.state_keys_.find_key(other);
        for (std::size_t i = 0; i < 3; ++i)
            EXPECT_NEAR(moved->translate_[i], 9.0 - key_t[i], 1e-12);
    }
}

TEST(primitive_transform, moving_the_pivot_keeps_the_local_matrix)
{
    for (unsigned seed = 1; seed <= 10; ++seed) {
        std::mt19937 rng(seed + 100);
        test_kind p;
        randomise(p, rng);
        const vec3 s = p.scale_abs_, c = p.tco_, scale_before = p.scale_abs_;
        const vec3 q = random_vec(rng, -3, 3);
        const affine3x4 before = p.get_local_matrix(false);
        p.set_tco(q);
        EXPECT_LT(max_diff(p.get_local_matrix(false), to_eigen(before)), 1e-11) << seed;
        EXPECT_EQ(p.scale_abs_, scale_before);
        EXPECT_EQ(p.tco_, q);
        for (std::size_t i = 0; i < 3; ++i)
            EXPECT_NEAR(p.translation_abs_[i], -(c[i] - q[i]) * (s[i] - 1.0), 1e-12);
    }
}

TEST(primitive_transform, set_local_matrix_restores_the_values)
{
    for (unsigned seed = 1; seed <= 20; ++seed) {
        std::mt19937 rng(seed + 200);
        test_kind p;
        randomise(p, rng, false);
        p.set_rotation_abs(random_vec(rng, -80, 80), false);
        const vec3 t = p.translation_abs_, s = p.scale_abs_, e = p.rotation_abs_;
        const affine3x4 m = p.get_local_matrix(false);
        p.set_translation_abs(vec3{0.0, 0.0, 0.0}, false);
        p.set_scale_abs(vec3{1.0, 1.0, 1.0}, false);
        p.set_rotation_abs(vec3{0.0, 0.0, 0.0}, false);
        p.set_local_matrix(m, false);
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_NEAR(p.translation_abs_[i], t[i], 1e-9) << seed;
            EXPECT_NEAR(p.scale_abs_[i], s[i], 1e-9) << seed;
            EXPECT_NEAR(p.rotation_abs_[i], e[i], 1e-8) << seed;
        }
    }
}

TEST(primitive_transform, set_world_matrix_places_the_primitive)
{
    three_levels t(5);
    t.c->set_rotation_offset(vec3{0.0, 0.0, 0.0});
    t.c->set_translation_offset(vec3{0.0, 0.0, 0.0});
    t.c->set_rotation_angle_offset(0.0);
    // A target that the decomposition can reach: the primitive's own world
    // matrix after a change of its editable values.
    t.c->set_translation_abs(vec3{1.0, 2.0, 3.0}, false);
    t.c->set_rotation_abs(vec3{10.0, -20.0, 30.0}, false);
    t.c->set_scale_abs(vec3{1.5, 0.75, 2.0}, false);
    // The parent's part always includes the offsets.
    const affine3x4 target = t.c->get_world_matrix(true);
    t.c->set_translation_abs(vec3{0.0, 0.0, 0.0}, false);
    t.c->set_rotation_abs(vec3{0.0, 0.0, 0.0}, false);
    t.c->set_scale_abs(vec3{1.0, 1.0, 1.0}, false);
    t.c->set_world_matrix(target, false);
    EXPECT_LT(max_diff(t.c->get_world_matrix(true), to_eigen(target)), 1e-9);
}

TEST(primitive_transform, key_writing_setters_respect_the_lock)
{
    test_kind p;
    p.state_keys_.add_key("");
    auto* key = p.state_keys_.get_current_key();
    p.set_translation_abs(vec3{1.0, 2.0, 3.0}, true);
    p.set_scale_abs(vec3{2.0, 2.0, 2.0}, true);
    p.set_rotation_abs(vec3{370.0, 0.0, 0.0}, true);
    p.set_axis_rotation_angle(-725.0, true);
    p.set_opacity(1.5, true);
    EXPECT_EQ(key->translate_, (vec3{1.0, 2.0, 3.0}));
    EXPECT_EQ(key->scale_, (vec3{2.0, 2.0, 2.0}));
    EXPECT_EQ(key->rotate_, (vec3{10.0, 0.0, 0.0}));
    EXPECT_EQ(key->axis_rotate_angle_, -5.0);
    EXPECT_EQ(key->opacity_, 1.0);
    p.set_translation_abs(vec3{7.0, 7.0, 7.0}, false);
    EXPECT_EQ(key->translate_, (vec3{1.0, 2.0, 3.0}));
    p.state_keys_.auto_save_locked_ = true;
    p.set_rotation_abs(vec3{45.0, 0.0, 0.0}, true);
    EXPECT_EQ(key->rotate_, (vec3{10.0, 0.0, 0.0}));
    EXPECT_EQ(p.rotation_abs_, (vec3{45.0, 0.0, 0.0}));
}

TEST(primitive_transform, resets)
{
    std::mt19937 rng(9);
    test_kind p;
    randomise(p, rng);
    p.ps_items_.push_back({});
    p.csbbo_ = vec2{0.5, 0.5};
    p.reset_transformation();
    EXPECT_LT(max_diff(p.get_local_matrix(true), to_eigen(p.init_pose_) * to_eigen(p.pose_matrix_) *
                                                     to_eigen(p.transformation_freeze_) * S(v(p.scale_freeze_))),
              1e-12);
    p.reset_all();
    EXPECT_EQ(p.get_local_matrix(true), affine3x4{});
    EXPECT_TRUE(p.ps_items_.empty());
    EXPECT_TRUE(p.init_pose_pending_);
    EXPECT_EQ(p.csbbo_, (vec2{0.0, 0.0}));
}

} // namespace
