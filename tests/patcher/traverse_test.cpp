// Iterating boxes and traversing patcher trees: flags, order, stops,
// abstractions skipped, unique visits, box searches.
#include "patcher_read_fixture.h"

#include "core/objects/hashtab.h"

using namespace doc_test;

namespace {

struct seen {
  std::vector<t_object *> items;
  t_object *stopat = nullptr;
};

t_qor_int record_target(void *arg, t_object *target) {
  seen *s = (seen *)arg;
  s->items.push_back(target);
  return target == s->stopat ? 0x10000 | 1 : 0x10000;  // high bits alone never stop
}

t_qor_int record_patcher(t_object *p, void *arg) { return record_target(arg, p); }

// A patcher with a node and a box holding a subpatcher of two nodes.
t_jpatcher *nested() {
  const std::string inner = document({box("doc_node", "i1", 10), box("doc_node", "i2", 10)}, {});
  return patcher_from_json(document({box("doc_node", "n", 10), box("doc_sub", "s", 10, "\"embedded\":" + inner)}, {}));
}

t_jpatcher *sub_of(t_jpatcher *p) { return (t_jpatcher *)((sub *)box_by_id(p, "s"))->patcher; }

}  // namespace

TEST_F(DocTest, IterateWithFlags) {
  t_jpatcher *p = nested();
  ASSERT_NE(p, nullptr);
  ASSERT_NE(sub_of(p), nullptr);
  struct row {
    t_qor_int flags;
    size_t calls;
  };
  for (const row &r : {row{0, 2}, row{JPATCHER_ITERATE_SUBPATCHERS, 4}, row{JPATCHER_ITERATE_BOXES, 2}}) {
    SCOPED_TRACE(r.flags);
    seen s;
    t_object *result = (t_object *)1;
    EXPECT_EQ(jpatcher_iterate(p, record_target, &s, r.flags, &result), QOR_ERR_NONE);
    EXPECT_EQ(s.items.size(), r.calls);
    EXPECT_EQ(result, nullptr);
  }
  // A stop inside the subpatcher answers the top-level box holding it.
  seen s;
  s.stopat = held(box_by_id(sub_of(p), "i1"));
  t_object *result = nullptr;
  jpatcher_iterate(p, record_target, &s, JPATCHER_ITERATE_SUBPATCHERS, &result);
  EXPECT_EQ(result, box_by_id(p, "s"));
  object_free(p);
}

TEST_F(DocTest, TraverseOrdersAndUniqueVisits) {
  t_jpatcher *p = nested();
  ASSERT_NE(p, nullptr);
  t_jpatcher *inner = sub_of(p);
  seen pre, post;
  t_qor_int stop = -1;
  jpatcher_traverse_flags(p, record_patcher, &pre, &stop, 0);
  EXPECT_EQ(pre.items, (std::vector<t_object *>{&p->p_ob, &inner->p_ob}));
  EXPECT_EQ(stop, 0);
  jpatcher_traverse_flags(p, record_patcher, &post, &stop, JPATCHER_TRAVERSE_POSTORDER);
  EXPECT_EQ(post.items, (std::vector<t_object *>{&inner->p_ob, &p->p_ob}));

  // A subpatcher with a folder of its own is an abstraction: skipped.
  inner->p_path = 1;
  seen noabs;
  jpatcher_traverse_flags(p, record_patcher, &noabs, &stop, JPATCHER_TRAVERSE_NOABSTRACTIONS);
  EXPECT_EQ(noabs.items.size(), 1u);
  inner->p_path = 0;

  t_hashtab *visited = hashtab_new(0);
  hashtab_flags(visited, QOR_HOLD_DATA);
  seen first, second;
  jpatcher_traverseunique(p, record_patcher, &first, visited, &stop);
  jpatcher_traverseunique(p, record_patcher, &second, visited, &stop);
  EXPECT_EQ(first.items.size(), 2u);
  EXPECT_TRUE(second.items.empty());
  hashtab_chuck(visited);

  // A stop at the top ends the walk at once.
  seen stopped;
  stopped.stopat = &p->p_ob;
  jpatcher_traverse_flags(p, record_patcher, &stopped, &stop, 0);
  EXPECT_EQ(stopped.items.size(), 1u);
  EXPECT_EQ(stop, 1);
  object_free(p);
}

TEST_F(DocTest, BoxSearches) {
  t_jpatcher *p = patcher_from_json(
      document({box("doc_node", "x1", 10), box("doc_node", "x2", 10), box("doc_node", "x3", 10)}, {}));
  ASSERT_NE(p, nullptr);
  t_atom q[2];
  atom_setsym(&q[0], gensym("doc_core"));
  atom_setlong(&q[1], 2);
  EXPECT_EQ(jpatcher_nthintobox(p, nullptr, 2, q), jpatcher_getnthobject(p, 1));
  atom_setlong(&q[1], 4);
  EXPECT_EQ(jpatcher_nthintobox(p, nullptr, 2, q), nullptr);
  EXPECT_TRUE(jpatcher_findnamedextern(held(box_by_id(p, "x1")), gensym("doc_core")));
  EXPECT_EQ(jpatcher_findnamedsubpatcher(p, gensym("none.qorpat")), nullptr);
  object_free(p);
}
