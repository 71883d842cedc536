// Group operations on boxes: moving with cord midpoints, sizing, layering
// passes, background, hidden creation, scaling and the paste offset.
#include "patcher_read_fixture.h"
#include "core/objects/attr_access.h"
#include "core/runtime/sysmem.h"
#include "patcher/accessors.h"
#include "patcher/patcher_arrange.h"

using namespace doc_test;

namespace {

// Builds patchers of named boxes from small JSON documents, runs the group operations on them and
// checks stacking order, rectangles, marks and return codes. The box list runs from back to front,
// and order turns it into a string such as A B C D for comparison. Operations take boxes as atoms,
// either symbols with the id or object pointers. The last test needs no expected strings: it
// applies a pass to one patcher and single box moves to an identical one, then compares order and
// zorder notices. Every test frees the patchers it makes.
t_jpatcher *abcd() {
  return patcher_from_json(document({box("doc_node", "A", 10, "\"test_outlets\":1,\"test_inlets\":1"),
                                     box("doc_node", "B", 100, "\"test_outlets\":1,\"test_inlets\":1"),
                                     box("doc_node", "C", 200), box("doc_node", "D", 300)},
                                    {}));
}

// The document's boxes put in the order A B C D, back to front.
t_jpatcher *abcd_ordered() {
  // Raising each box in turn puts D in front last, so the starting order does not depend on how
  // the loader stacked them.
  t_jpatcher *p = abcd();
  for (const char *id : {"A", "B", "C", "D"}) jbox_bringtofront((t_jbox *)box_by_id(p, id));
  return p;
}

// Ids of the boxes from the back to the front.
std::string order(t_jpatcher *p) {
  std::string s;
  for (t_object *b = jpatcher_getfirstobject(p); b; b = jbox_get_nextobject(b))
    s += std::string(s.empty() ? "" : " ") + ((t_jbox *)b)->b_id->s_name;
  return s;
}

std::vector<t_atom> ids(std::initializer_list<const char *> names) {
  std::vector<t_atom> v;
  for (const char *n : names) {
    t_atom a;
    atom_setsym(&a, gensym(n));
    v.push_back(a);
  }
  return v;
}

t_rect rect(t_object *box, const char *which = "patching_rect") {
  t_rect r{};
  jbox_getrect((t_jbox *)box, gensym(which), &r);
  return r;
}

}  // namespace

TEST_F(DocTest, LayeringPassesKeepTheRelativeOrderOfTheMovedBoxes) {
  struct row {
    t_qor_err (*pass)(t_jpatcher *, t_symbol *, long, t_atom *);
    std::initializer_list<const char *> boxes;
    const char *after;
  };
  // Moved boxes keep their order in the list, not the order of the arguments: C, A gives the same
  // B D A C as A, C. In bringforward each box passes one neighbour: A passes B and C passes D,
  // giving B A D C.
  const row rows[] = {
      {jpatcher_bringtofront, {"A", "C"}, "B D A C"},
      {jpatcher_bringtofront, {"C", "A"}, "B D A C"},
      {jpatcher_sendtoback, {"C", "D"}, "C D A B"},
      {jpatcher_bringforward, {"A", "C"}, "B A D C"},
      {jpatcher_sendbackward, {"D"}, "A B D C"},
      {jpatcher_bringtofront, {}, "A B C D"},
  };
  for (const row &r : rows) {
    t_jpatcher *p = abcd_ordered();
    ASSERT_EQ(order(p), "A B C D");
    std::vector<t_atom> v = ids(r.boxes);
    EXPECT_EQ(r.pass(p, nullptr, (long)v.size(), v.data()), QOR_ERR_NONE);
    EXPECT_EQ(order(p), r.after);
    EXPECT_EQ(p->p_tempmarkbit, 0);  // the mark bit is released
    object_free(p);
  }
}

TEST_F(DocTest, BackgroundPassesAndOldFormatBackground) {
  t_jpatcher *p = abcd_ordered();
  std::vector<t_atom> v = ids({"C", "D"});
  jpatcher_includebg(p, nullptr, (long)v.size(), v.data());
  EXPECT_EQ(order(p), "C D A B");  // the background layer comes first, in order
  EXPECT_EQ(jpatcher_getbgcount(p), 2);
  jpatcher_excludebg(p, nullptr, (long)v.size(), v.data());
  EXPECT_EQ(jpatcher_getbgcount(p), 0);
  jpatcher_background(p);
  EXPECT_EQ(jbox_get_background(jpatcher_getfirstobject(p)), 1);
  object_free(p);

  t_jpatcher *empty = patcher_from_json(document({}, {}));
  jpatcher_background(empty);  // nothing to do
  jpatcher_noclick(empty);
  object_free(empty);
}

TEST_F(DocTest, MoveBoxesOffsetsMidpointsOnceAndOnlyInPatchingRect) {
  for (const char *which : {"patching_rect", "presentation_rect"}) {
    t_jpatcher *p = abcd_ordered();
    t_object *a = box_by_id(p, "A"), *b = box_by_id(p, "B");
    t_atom f[6];
    // Each end of the cord is a box and the index 0; the last two atoms are its one midpoint, at
    // 50, 60.
    atom_setobj(&f[0], a), atom_setlong(&f[1], 0), atom_setobj(&f[2], b), atom_setlong(&f[3], 0);
    atom_setlong(&f[4], 50), atom_setlong(&f[5], 60);
    ASSERT_EQ(jpatcher_fasten(p, gensym("fasten"), 6, f), QOR_ERR_NONE);
    t_jpatchline *l = (t_jpatchline *)p->p_lastnewline;
    ASSERT_EQ(jpatchline_getnummidpoints(l), 1);
    const t_rect before = rect(a, which);

    t_atom m[5];
    // Rectangle name, horizontal and vertical offset, then the boxes, here one as an object and
    // one by id.
    atom_setsym(&m[0], gensym(which)), atom_setlong(&m[1], 10), atom_setfloat(&m[2], 0);
    atom_setobj(&m[3], a), atom_setsym(&m[4], gensym("B"));
    EXPECT_EQ(jpatcher_moveboxes(p, nullptr, 5, m), QOR_ERR_NONE);
    EXPECT_EQ(rect(a, which).x, before.x + 10) << which;
    t_qor_int n = 0;
    t_atom *pts = nullptr;
    object_attr_getvalueof(l, gensym("midpoints"), &n, &pts);
    ASSERT_GE(n, 2);
    // Both ends of the cord move by 10, yet the midpoint moves once: 50 becomes 60, not 70. strcmp
    // is not 0 for presentation_rect, where the midpoint stays at 50.
    EXPECT_EQ(atom_getfloat(&pts[0]), strcmp(which, "patching_rect") ? 50 : 60) << which;
    sysmem_freeptr(pts);
    EXPECT_EQ(jpatcher_moveboxes(p, nullptr, 3, m), QOR_ERR_GENERIC);  // fewer than four atoms
    object_free(p);
  }
}

TEST_F(DocTest, SizeBoxesAndTheSingleBoxForms) {
  t_jpatcher *p = abcd_ordered();
  t_object *c = box_by_id(p, "C");
  t_atom m[4];
  atom_setsym(&m[0], gensym("patching_rect")), atom_setlong(&m[1], 5), atom_setlong(&m[2], 7);
  atom_setsym(&m[3], gensym("C"));
  EXPECT_EQ(jpatcher_sizeboxes(p, nullptr, 4, m), QOR_ERR_NONE);
  EXPECT_EQ(rect(c).width, 55);
  EXPECT_EQ(rect(c).height, 27);
  EXPECT_EQ(jpatcher_sizeboxes(p, nullptr, 3, m), QOR_ERR_GENERIC);
  // C starts at 200, 10, so the move ends at x 0 and y 11.
  jpatcher_movebox(p, c, gensym("patching_rect"), -200, 1);
  EXPECT_EQ(rect(c).x, 0);
  EXPECT_EQ(rect(c).y, 11);
  object_free(p);
}

TEST_F(DocTest, ScaleAndScaleFontsClampTheirFactor) {
  t_jpatcher *p = abcd_ordered();
  t_object *b = box_by_id(p, "B");
  struct row {
    double factor;
    double x, width;
  };
  // The factor is held between 1 and 10 and applies to the original size, not the current one: 0.5
  // counts as 1, a second 2 leaves B at 200 instead of 400, and 20 counts as 10, giving 1000. The
  // rows share one patcher, so their order matters.
  const row rows[] = {{0.5, 100, 50}, {2, 200, 100}, {2, 200, 100}, {1, 100, 50}, {20, 1000, 500}};
  for (const row &r : rows) {
    jpatcher_scale(p, r.factor);
    EXPECT_DOUBLE_EQ(rect(b).x, r.x) << r.factor;
    EXPECT_DOUBLE_EQ(rect(b).width, r.width) << r.factor;
  }
  const double size = jbox_get_fontsize(b);
  jpatcher_scalefonts(p, 2);
  EXPECT_DOUBLE_EQ(jbox_get_fontsize(b), size * 2);
  // 0 is also raised to 1, which brings back the original font size.
  jpatcher_scalefonts(p, 0);
  EXPECT_DOUBLE_EQ(jbox_get_fontsize(b), size);
  object_free(p);
}

TEST_F(DocTest, HiddenMakesHiddenBoxesAndRestoresTheFlag) {
  t_jpatcher *p = abcd_ordered();
  t_atom bad;
  atom_setlong(&bad, 1);
  EXPECT_EQ(jpatcher_hidden(p, nullptr, 1, &bad), nullptr);
  // A value other than 0 or 1 shows that the flag is put back as it was and not just cleared:
  // 0x102 keeps 0x02.
  p->p_hidenextbox = 0x102;  // only the low byte is kept
  t_atom m[5];
  atom_setsym(&m[0], gensym("newex")), atom_setlong(&m[1], 10), atom_setlong(&m[2], 10);
  atom_setlong(&m[3], 40), atom_setsym(&m[4], gensym("doc_node"));
  jpatcher_hidden(p, nullptr, 5, m);
  EXPECT_EQ(p->p_hidenextbox, 2);
  ASSERT_EQ(jpatcher_getcount(p), 5);
  EXPECT_EQ(((t_jbox *)p->p_lastnewobject)->b_hidden, 1);
  object_free(p);
}

TEST_F(DocTest, OffsetObjectMovesBothRectanglesOnlyWhenSet) {
  t_jpatcher *p = abcd_ordered();
  t_object *a = box_by_id(p, "A");
  EXPECT_EQ(jpatcher_offsetobject(p, a), 0);
  jbox_setrect((t_jbox *)a, gensym("presentation_rect"), t_rect{1, 2, 30, 40});
  p->p_pasteoffset = {5, 6};
  EXPECT_NE(jpatcher_offsetobject(p, a), 0);
  // A starts at 10, 10, so an offset of 5, 6 gives 15, 16; the presentation rectangle goes from 1,
  // 2 to 6, 8.
  EXPECT_EQ(rect(a).x, 15);
  EXPECT_EQ(rect(a).y, 16);
  EXPECT_EQ(rect(a, "presentation_rect").x, 6);
  EXPECT_EQ(rect(a, "presentation_rect").y, 8);
  p->p_pasteoffset = {0, 0};
  object_free(p);
}

TEST_F(DocTest, OffsetAndBorderWithoutContainingBoxDoNothing) {
  t_jpatcher *p = abcd_ordered();
  // This patcher sits in no box, so p_box is null and both calls have to return without using it.
  jpatcher_offset(p, 3, 4);
  jpatcher_border(p, 1);
  EXPECT_EQ(p->p_box, nullptr);
  object_free(p);
}

namespace {

// Records "zorder <id>" for each box notice "zorder".
struct zorder_view {
  t_object ob;
  std::vector<std::string> *seen;
};

void zorder_view_boxnotify(zorder_view *v, t_symbol *, long argc, t_atom *argv) {
  // argv holds the notice name and then the box, so two atoms are needed before argv + 1 is read.
  if (argc >= 2 && atom_getsym(argv) == gensym("zorder"))
    v->seen->push_back(std::string("zorder ") + ((t_jbox *)atom_getobj(argv + 1))->b_id->s_name);
}

void zorder_view_ignore(zorder_view *, t_symbol *, long, t_atom *) {}

zorder_view *make_zorder_view(t_jpatcher *p, std::vector<std::string> *seen) {
  static t_class *c = [] {
    t_class *k = class_new("arrangetest_zorderview", nullptr, nullptr, sizeof(zorder_view), nullptr, 0);
    class_addmethod(k, M(zorder_view_boxnotify), "boxnotify", A_GIMME, 0);
    for (const char *other : {"linenotify", "patchernotify"}) class_addmethod(k, M(zorder_view_ignore), other, A_GIMME, 0);
    return k;
  }();
  auto *v = (zorder_view *)object_alloc(c);
  // Set before linking, so a notice sent during or after the link already finds the vector.
  v->seen = seen;
  jpatcher_linkview(p, &v->ob);
  return v;
}

// Six boxes, B and A in the background: B A C D E F.
t_jpatcher *six() {
  std::vector<std::string> boxes;
  for (const char *id : {"A", "B", "C", "D", "E", "F"}) boxes.push_back(box("doc_node", id, 10));
  t_jpatcher *p = patcher_from_json(document(boxes, {}));
  for (const char *id : {"A", "B", "C", "D", "E", "F"}) jbox_bringtofront((t_jbox *)box_by_id(p, id));
  for (const char *id : {"A", "B"}) jbox_setbackground((t_jbox *)box_by_id(p, id), 1);
  return p;
}

// The moves one box at a time, from a walk of the list in the pass's direction.
void box_by_box(t_jpatcher *p, std::initializer_list<const char *> set, bool front) {
  // The walk is copied first, because each move relinks the list being read. For the back it is
  // reversed: to send C and D back, D moves first and C lands behind it, so they stay C D.
  std::vector<t_object *> walk;
  for (t_object *b = jpatcher_getfirstobject(p); b; b = jbox_get_nextobject(b)) walk.push_back(b);
  if (!front) std::reverse(walk.begin(), walk.end());
  for (t_object *b : walk)
    for (const char *id : set)
      if (b == box_by_id(p, id)) front ? jbox_bringtofront((t_jbox *)b) : jbox_sendtoback((t_jbox *)b);
}

}  // namespace

TEST_F(DocTest, FrontAndBackPassesMatchTheBoxByBoxMovesAcrossBothLayers) {
  struct row {
    bool front;
    std::initializer_list<const char *> boxes;
    bool scramble;  // E flagged background without moving: layers out of order
  };
  const row rows[] = {
      {true, {"A", "C"}, false},      {true, {"E", "C", "B"}, false}, {true, {"B", "A", "F"}, false},
      {true, {"A", "B", "C", "D", "E", "F"}, false},                  {false, {"E", "A"}, false},
      {false, {"D", "F", "B"}, false}, {false, {"A", "B", "C"}, false}, {false, {}, false},
      {true, {"C", "E"}, true},       {false, {"F", "B"}, true},
  };
  for (const row &r : rows) {
    t_jpatcher *pass = six(), *reference = six();
    std::vector<std::string> seen_pass, seen_reference;
    // Linked only after six has stacked the boxes, so the vectors hold just the notices of the
    // compared moves.
    make_zorder_view(pass, &seen_pass);
    make_zorder_view(reference, &seen_reference);
    // The flag is written directly, without jbox_setbackground, so E is marked background but
    // stays between D and F in the list.
    if (r.scramble)
      for (t_jpatcher *p : {pass, reference}) ((t_jbox *)box_by_id(p, "E"))->b_background = 1;
    ASSERT_EQ(order(pass), "B A C D E F");
    std::vector<t_atom> v = ids(r.boxes);
    EXPECT_EQ((r.front ? jpatcher_bringtofront : jpatcher_sendtoback)(pass, nullptr, (long)v.size(), v.data()),
              QOR_ERR_NONE);
    box_by_box(reference, r.boxes, r.front);
    EXPECT_EQ(order(pass), order(reference)) << (r.front ? "front" : "back") << " " << v.size();
    // The sequence of notices must match too, so a pass that reached the right order with more or
    // fewer notices would fail.
    EXPECT_EQ(seen_pass, seen_reference);
    EXPECT_EQ(pass->p_tempmarkbit, 0);
    for (t_object *b = jpatcher_getfirstobject(pass); b; b = jbox_get_nextobject(b))
      EXPECT_FALSE(((t_jbox *)b)->b_temp) << ((t_jbox *)b)->b_id->s_name;  // marks cleared
    object_free(pass);
    object_free(reference);
  }
}
