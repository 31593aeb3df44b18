#include "kesa/composite.h"

#include <gtest/gtest.h>

#include <memory>

#include "tests/support/test_support.h"

namespace {

struct node : kesa::composite<node> {
    explicit node(int id = -1) { set_id(id); }
};

using ptr = std::shared_ptr<node>;

ptr make(int id) { return std::make_shared<node>(id); }

// a(1) -> b(2) -> {c(3), d(4), e(5)}; a -> f(6)
struct small_tree {
    ptr a = make(1), b = make(2), c = make(3), d = make(4), e = make(5), f = make(6);
    small_tree()
    {
        a->add_child(b);
        b->add_child(c);
        b->add_child(d);
        b->add_child(e);
        a->add_child(f);
    }
    ~small_tree() { a->clear_children(); }
};

TEST(composite, refused_additions_change_nothing)
{
    small_tree t;
    t.c->add_child(t.a); // an ancestor
    t.c->add_child(t.c); // itself
    t.a->add_child(t.d); // already below (a grandchild)
    t.a->add_child(nullptr);
    EXPECT_EQ(t.a->count_descendants(), 5);
    EXPECT_EQ(t.c->count_descendants(), 0);
    EXPECT_EQ(t.d->get_parent(), t.b.get());
    EXPECT_EQ(t.a->get_children(), (std::vector<node*>{t.b.get(), t.f.get()}));
}

TEST(composite, counts_descendants)
{
    small_tree t;
    EXPECT_EQ(t.a->count_descendants(), 5);
    EXPECT_EQ(t.c->count_descendants(), 0);
    EXPECT_EQ(t.a->get_descendants(),
              (std::vector<node*>{t.b.get(), t.c.get(), t.d.get(), t.e.get(), t.f.get()}));
}

TEST(composite, moving_a_node_empties_the_old_parents_caches)
{
    small_tree t;
    ASSERT_EQ(t.a->find_descendant(4), t.d.get());
    ASSERT_FALSE(t.a->get_descendants().empty());
    t.f->add_child(t.d);
    EXPECT_EQ(t.d->get_parent(), t.f.get());
    EXPECT_EQ(t.b->get_children(), (std::vector<node*>{t.c.get(), t.e.get()}));
    EXPECT_TRUE(t.b->get_tree_changed());
    EXPECT_EQ(t.a->get_descendants(),
              (std::vector<node*>{t.b.get(), t.c.get(), t.e.get(), t.f.get(), t.d.get()}));
    EXPECT_EQ(t.b->find_descendant(4), nullptr);
}

TEST(composite, moving_a_child_into_an_earlier_sibling)
{
    auto g = make(1), n = make(2), c = make(3);
    g->add_child(n);
    g->add_child(c);
    n->add_child(c);
    EXPECT_EQ(g->get_children(), std::vector<node*>{n.get()});
    EXPECT_EQ(n->get_children(), std::vector<node*>{c.get()});
    EXPECT_EQ(c->get_parent(), n.get());
    g->clear_children();
}

TEST(composite, insert_child_places_by_index)
{
    struct row {
        int index;
        std::vector<int> order;
    };
    for (const row& r : {row{0, {9, 1, 2}}, row{1, {1, 9, 2}}, row{-1, {1, 2, 9}}, row{2, {1, 2, 9}},
                         row{7, {1, 2, 9}}}) {
        auto p = make(0);
        p->add_child(make(1));
        p->add_child(make(2));
        p->insert_child(r.index, make(9));
        std::vector<int> ids;
        for (node* n : p->get_children())
            ids.push_back(n->get_id());
        EXPECT_EQ(ids, r.order) << "index " << r.index;
        p->clear_children();
    }
}

TEST(composite, remove_by_id_takes_the_first_in_depth_first_order)
{
    small_tree t;
    t.e->set_id(6); // f carries 6 too, later in depth-first order
    EXPECT_TRUE(t.a->remove_descendant_by_id(6));
    EXPECT_EQ(t.e->get_parent(), nullptr);
    EXPECT_EQ(t.f->get_parent(), t.a.get());
    EXPECT_EQ(t.b->get_children(), (std::vector<node*>{t.c.get(), t.d.get()}));
    EXPECT_FALSE(t.a->remove_descendant_by_id(42));
}

TEST(composite, removed_ids_are_not_found_from_a_stale_cache)
{
    small_tree t;
    ASSERT_EQ(t.a->find_descendant(5), t.e.get());
    ASSERT_EQ(t.b->find_descendant(5), t.e.get());
    EXPECT_TRUE(t.a->remove_descendant(t.e.get()));
    EXPECT_EQ(t.a->find_descendant(5), nullptr);
    EXPECT_EQ(t.b->find_descendant(5), nullptr);
    EXPECT_FALSE(t.a->remove_descendant(t.e.get()));
    EXPECT_EQ(t.a->find_descendant(1), nullptr); // the node's own id
}

TEST(composite, clear_children_takes_the_subtree_apart)
{
    small_tree t;
    t.a->clear_children();
    for (const ptr& n : {t.b, t.c, t.d, t.e, t.f}) {
        EXPECT_EQ(n->get_parent(), nullptr);
        EXPECT_EQ(n->child_count(), 0u);
    }
    EXPECT_EQ(t.a->count_descendants(), 0);
    EXPECT_TRUE(t.a->get_descendants().empty());
}

TEST(composite, destroying_an_attached_node_reports_once_and_detaches)
{
    kesa::test::log_capture log;
    auto parent = make(1);
    {
        node child(2);
        // A reference that does not own the node: only such a holder can let
        // an attached node die.
        parent->add_child(std::shared_ptr<node>(&child, [](node*) {}));
        ASSERT_EQ(parent->find_descendant(2), &child);
    }
    EXPECT_EQ(log.containing("composite : child has been deleted without being removed from its parent.").size(), 1u);
    EXPECT_EQ(parent->child_count(), 0u);
    EXPECT_EQ(parent->find_descendant(2), nullptr);
}

} // namespace
