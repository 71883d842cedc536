// Connecting boxes by message and function: argument forms, colours, hidden
// cords, duplicates, disconnecting, fastening, cord look-ups and filters.
#include "patcher_read_fixture.h"

using namespace doc_test;

namespace {

// Builds a new patcher with three boxes, of which a has two outlets. The caller owns it and frees
// it.
t_jpatcher *three_nodes() {
  return patcher_from_json(document({box("doc_node", "a", 10, "\"test_outlets\":2,\"test_inlets\":1"),
                                     box("doc_node", "b", 100, "\"test_outlets\":1,\"test_inlets\":1"),
                                     box("doc_node", "c", 200)},
                                    {}));
}

}  // namespace

TEST_F(DocTest, ConnectMessageForms) {
  struct row {
    const char *what;
    // A function and not a ready list, because the box pointers exist only once the row's patcher
    // has been loaded.
    std::vector<t_atom> (*atoms)(t_jpatcher *);
    t_qor_err result;
    char hidden;
    bool custom;
  };
  const row rows[] = {
      {"indices (the head is the newest box)", [](t_jpatcher *) {
         std::vector<t_atom> v(4);
         // Indices count from the newest box, so c is 0, b is 1 and a is 2. These atoms ask for a
         // cord from outlet 0 of b to inlet 0 of c.
         atom_setlong(&v[0], 1), atom_setlong(&v[1], 0), atom_setlong(&v[2], 0), atom_setlong(&v[3], 0);
         return v;
       }, QOR_ERR_NONE, 0, false},
      {"hidden by -1", [](t_jpatcher *p) {
         std::vector<t_atom> v(5);
         atom_setobj(&v[0], box_by_id(p, "a")), atom_setlong(&v[1], 0), atom_setobj(&v[2], box_by_id(p, "b"));
         // The optional fifth atom carries the look of the cord: -1 hides it, while the 3 in the
         // next row gives it a colour of its own and leaves it visible.
         atom_setlong(&v[3], 0), atom_setlong(&v[4], -1);
         return v;
       }, QOR_ERR_NONE, 1, false},
      {"colour 3", [](t_jpatcher *p) {
         std::vector<t_atom> v(5);
         atom_setobj(&v[0], box_by_id(p, "a")), atom_setlong(&v[1], 1), atom_setobj(&v[2], box_by_id(p, "b"));
         atom_setlong(&v[3], 1), atom_setlong(&v[4], 3);
         return v;
       }, QOR_ERR_NONE, 0, true},
      {"too few atoms", [](t_jpatcher *) {
         std::vector<t_atom> v(3);
         atom_setlong(&v[0], 0), atom_setlong(&v[1], 0), atom_setlong(&v[2], 1);
         return v;
       }, QOR_ERR_GENERIC, 0, false},
      {"symbol outlet", [](t_jpatcher *) {
         std::vector<t_atom> v(4);
         atom_setlong(&v[0], 0), atom_setsym(&v[1], gensym("x")), atom_setlong(&v[2], 1), atom_setlong(&v[3], 0);
         return v;
       }, QOR_ERR_GENERIC, 0, false},
      {"index past the list", [](t_jpatcher *) {
         std::vector<t_atom> v(4);
         // The atoms have the right form here, but only three boxes exist, so the failure comes
         // from finding box 99.
         atom_setlong(&v[0], 0), atom_setlong(&v[1], 0), atom_setlong(&v[2], 99), atom_setlong(&v[3], 0);
         return v;
       }, QOR_ERR_GENERIC, 0, false},
  };
  for (const row &r : rows) {
    SCOPED_TRACE(r.what);
    // Each row gets its own patcher, so the cord count starts at zero and last-cord state cannot
    // leak from one row to the next.
    t_jpatcher *p = three_nodes();
    ASSERT_NE(p, nullptr);
    std::vector<t_atom> v = r.atoms(p);
    console_capture::console_lines();
    EXPECT_EQ(jpatcher_connect(p, gensym("connect"), (long)v.size(), v.data()), r.result);
    if (r.result == QOR_ERR_NONE) {
      ASSERT_EQ(cords(p), 1);
      t_jpatchline *l = (t_jpatchline *)p->p_lastnewline;
      ASSERT_NE(l, nullptr);
      EXPECT_EQ(l->l_hidden, r.hidden);
      // Only whether a custom colour is set is compared, not which colour it is.
      EXPECT_EQ(l->l_customcolor != 0, r.custom);
      // The same four values again: refused, still one cord.
      EXPECT_EQ(jpatcher_connect(p, gensym("connect"), 4, v.data()), QOR_ERR_GENERIC);
      EXPECT_EQ(cords(p), 1);
    } else {
      EXPECT_EQ(cords(p), 0);
      // The console text is expected only for malformed atoms: too few, or an outlet that is not
      // an integer. The row with index 99 fails without this check being made.
      if (v.size() < 4 || v[1].a_type != A_INT)
        EXPECT_TRUE(has_line(console_capture::console_texts(), "patcher: connect: invalid arguments"));
    }
    object_free(p);
  }
}

TEST_F(DocTest, DisconnectFastenAndLineColour) {
  t_jpatcher *p = three_nodes();
  ASSERT_NE(p, nullptr);
  t_object *a = box_by_id(p, "a"), *b = box_by_id(p, "b");
  t_atom v[7];
  // The first four atoms name the two ends and are used again for disconnecting; the three after
  // them are midpoint coordinates for fasten alone.
  atom_setobj(&v[0], a), atom_setlong(&v[1], 0), atom_setobj(&v[2], b), atom_setlong(&v[3], 0);
  atom_setlong(&v[4], 10), atom_setlong(&v[5], 20), atom_setlong(&v[6], 30);
  ASSERT_EQ(jpatcher_fasten(p, gensym("fasten"), 7, v), QOR_ERR_NONE);
  t_jpatchline *l = (t_jpatchline *)p->p_lastnewline;
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(jpatchline_getnummidpoints(l), 1);  // 10 20; the odd 30 is ignored
  // No cord is passed: the colour goes to the one in p_lastnewline, which fasten has just set.
  jpatcher_lcolor(p, 1);
  t_jrgba c;
  jpatchline_getcolor(l, &c);
  EXPECT_NEAR(c.red, 0.6667, 1e-6);
  EXPECT_EQ(jpatcher_getpatchline(p, a, 0, b, 0), &l->l_ob);
  EXPECT_EQ(jpatcher_linefromobjects(p, held(a), held(b), 0, 5), &l->l_ob);  // inlet not matched
  // The outlet does count in this look-up: the cord leaves outlet 0, so asking for outlet 1 finds
  // nothing.
  EXPECT_EQ(jpatcher_linefromobjects(p, held(a), held(b), 1, 0), nullptr);
  EXPECT_EQ(jpatcher_disconnect(p, gensym("disconnect"), 4, v), QOR_ERR_NONE);
  EXPECT_EQ(cords(p), 0);
  // The cord is already gone, so the same request now reports an error instead of passing
  // silently.
  EXPECT_EQ(jpatcher_disconnect(p, gensym("disconnect"), 4, v), QOR_ERR_GENERIC);
  // A failed connect leaves no last cord: lcolor changes nothing.
  atom_setlong(&v[1], 9);
  EXPECT_EQ(jpatcher_connect(p, gensym("connect"), 4, v), QOR_ERR_GENERIC);
  // The pointer is cleared by the failed attempt, so a colour message meant for the refused cord
  // cannot reach an older one.
  EXPECT_EQ(p->p_lastnewline, nullptr);
  jpatcher_lcolor(p, 1);
  object_free(p);
}

// The look-up by ends follows every way a cord comes and goes.
TEST_F(DocTest, CordLookUpFollowsConnectDisconnectAndFreedCords) {
  t_jpatcher *p = three_nodes();
  ASSERT_NE(p, nullptr);
  t_object *a = box_by_id(p, "a"), *b = box_by_id(p, "b"), *c = box_by_id(p, "c");
  ASSERT_EQ(jpatcher_connectobj(p, a, 0, b, 0, 1, 0, 0), QOR_ERR_NONE);
  // Kept at once, since the next successful connect overwrites p_lastnewline.
  t_object *ab = p->p_lastnewline;
  ASSERT_EQ(jpatcher_connectobj(p, a, 1, b, 0, 1, 0, 0), QOR_ERR_NONE);
  ASSERT_EQ(jpatcher_connectobj(p, a, 0, c, 0, 1, 0, 0), QOR_ERR_NONE);
  t_object *ac = p->p_lastnewline;
  // The four cords share ends on purpose: two run from a to b and differ only in the outlet, and
  // two leave outlet 0 of a for different boxes. A look-up that compared only some of the ends
  // would return the wrong one.
  ASSERT_EQ(jpatcher_connectobj(p, b, 0, c, 0, 1, 0, 0), QOR_ERR_NONE);
  EXPECT_EQ(jpatcher_getpatchline(p, a, 0, b, 0), ab);
  EXPECT_EQ(jpatcher_getpatchline(p, a, 0, c, 0), ac);
  // Direction matters: a cord from a to b is not found when asked for from b to a.
  EXPECT_EQ(jpatcher_getpatchline(p, b, 0, a, 0), nullptr);
  EXPECT_EQ(jpatcher_connectobj(p, a, 0, b, 0, 1, 0, 0), QOR_ERR_GENERIC);  // a duplicate
  EXPECT_EQ(cords(p), 4);

  t_atom v[4];
  atom_setobj(&v[0], a), atom_setlong(&v[1], 0), atom_setobj(&v[2], b), atom_setlong(&v[3], 0);
  ASSERT_EQ(jpatcher_disconnect(p, gensym("disconnect"), 4, v), QOR_ERR_NONE);
  EXPECT_EQ(jpatcher_getpatchline(p, a, 0, b, 0), nullptr);
  // This would be refused as a duplicate if the look-up still held the removed cord.
  ASSERT_EQ(jpatcher_connectobj(p, a, 0, b, 0, 1, 0, 0), QOR_ERR_NONE);  // made again
  // Compared with the new cord and not with ab, which points to a freed object by now.
  EXPECT_EQ(jpatcher_getpatchline(p, a, 0, b, 0), p->p_lastnewline);

  // The cords of a box freed with it, and one freed on its own.
  jpatcher_freeconnectedlines(p, c);
  EXPECT_EQ(jpatcher_getpatchline(p, a, 0, c, 0), nullptr);
  EXPECT_EQ(jpatcher_getpatchline(p, b, 0, c, 0), nullptr);
  EXPECT_EQ(jpatcher_connectobj(p, a, 0, c, 0, 1, 0, 0), QOR_ERR_NONE);
  // Frees the cord directly, without a disconnect message; the look-up has to forget it all the
  // same.
  object_free(p->p_lastnewline);
  EXPECT_EQ(jpatcher_getpatchline(p, a, 0, c, 0), nullptr);
  // Four cords, less one disconnected, plus one made again, less the two into c, plus and less the
  // last one: 4 - 1 + 1 - 2 + 1 - 1 = 2. Both run from a to b.
  EXPECT_EQ(cords(p), 2);
  object_free(p);
}

TEST_F(DocTest, ConnectionFiltersAndNearestInlet) {
  t_jpatcher *p = three_nodes();
  ASSERT_NE(p, nullptr);
  t_object *a = box_by_id(p, "a"), *b = box_by_id(p, "b"), *c = box_by_id(p, "c");
  t_atom list[3];
  atom_setobj(&list[0], a), atom_setobj(&list[1], b), atom_setobj(&list[2], c);
  // Goes in as the length of the list and comes back as the number of boxes kept. Those are moved
  // to the front in their old order, so entries from n onwards no longer count.
  long n = 3;
  // Boxes that can feed inlet 0 of c: a and b have outlets, c itself not.
  EXPECT_EQ(jpatcher_inletcanconnect(p, c, 0, &n, list), QOR_ERR_NONE);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(atom_getobj(&list[0]), a);
  EXPECT_EQ(atom_getobj(&list[1]), b);
  EXPECT_EQ(jpatcher_inletcanconnect(p, c, 0, nullptr, list), QOR_ERR_GENERIC);
  atom_setobj(&list[0], b), atom_setobj(&list[1], c);
  t_object *found = nullptr;
  // Neither a real inlet nor the -1 that means none, so a call that failed to write the index
  // would show.
  t_qor_int index = -2;
  t_rect r;
  jbox_getrect((t_jbox *)c, gensym("patching_rect"), &r);
  // The point lies 2 to the right of the left edge of c, at its top, so c has to win over b, the
  // other candidate.
  EXPECT_EQ(jpatcher_nearestinlet(p, nullptr, r.x + 2, r.y, 2, list, &found, &index), QOR_ERR_NONE);
  EXPECT_EQ(found, c);
  EXPECT_EQ(index, 0);
  // An empty list is no error. Both results are still written, so the c found by the call before
  // does not linger.
  EXPECT_EQ(jpatcher_nearestinlet(p, nullptr, 0, 0, 0, list, &found, &index), QOR_ERR_NONE);
  EXPECT_EQ(found, nullptr);
  EXPECT_EQ(index, -1);
  object_free(p);
}
