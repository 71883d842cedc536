// The box record and class: construction from a box dictionary, inlet and
// outlet placement and order, sizes and fonts, field setters, layering.
#include "jbox_fixture.h"

#include <cmath>
#include <string>

#include "core/objects/attr_access.h"
#include "core/objects/attr_typed.h"
#include "core/objects/linklist.h"

namespace jbox_test {
namespace {

// gensym hands back the same symbol for equal names, so the tests can compare names such as
// b_varname and b_fontname by pointer.
t_symbol *S(const char *s) { return gensym(s); }

// ---- Inlets and outlets -------------------------------------------------------------

TEST_F(BoxTest, InletPlacementFollowsTheWidthAndCountRules) {
  // Expected left edge and width of one inlet. index counts from 0 and includes the held first
  // inlet. On a box 60 wide the inlet is 9 wide and centred at 9.5, so x = 9.5 - 4.5 = 5; the last
  // of two is centred at 50.5, so x = 50.5 - 4.5 = 46.
  struct row {
    double width;
    int inlets;  // the held object's first inlet counts as one
    int index;
    double x, w;
  };
  const row rows[] = {
      {60, 1, 0, 5.0, 9.0},    // one inlet: centred at 9.5
      {60, 2, 0, 5.0, 9.0},    // two: centres 9.5 and 50.5
      {60, 2, 1, 46.0, 9.0},
      {40, 12, 0, 0.0, 4.0},   // twelve on 40: width 4, first centre raised to 0, never negative
      {8, 1, 0, 0.8, 6.0},     // too narrow: 0.8 * 8 = 6.4 capped at 6
      {12, 1, 0, 3.0, 6.0},    // narrow, wider than 10: x = w - 9
      {16, 1, 0, 6.0, 7.0},    // rem = 16 - 9.5 - 3 = 3.5 >= 3: width 2 * rem centred at 9.5
  };
  // Boxes narrower than the default minimum width.
  class_attr_addattr_parse(box_class(k_small), "patching_size", "min", S("atom"), 0, "1. 1.");
  // The minimum has to be lowered before the boxes are made, since construction already applies
  // it: with the default of 10 the row of width 8 would come out 10 wide. The change stays on the
  // registered class, which is why k_small is kept for this test.
  t_jpatcher *p = patcher();
  for (const row &r : rows) {
    char attrs[128];
    // testbox_new makes only the extra inlets, so the dictionary asks for one fewer than the row
    // counts.
    snprintf(attrs, sizeof attrs, "@patching_rect 0 0 %g 22 @test_inlets %d", r.width, r.inlets - 1);
    t_jbox *b = make_box(p, k_small, attrs);
    // Stops the test if the class limits altered the width; the placement figures below hold only
    // for the width in the row.
    ASSERT_EQ(b->b_patching_rect.width, r.width);
    ASSERT_EQ(jbox_numinlets(b), r.inlets);
    t_rect place;
    ASSERT_EQ(jbox_ioplacement(b, nullptr, r.index, &place, nullptr, 0), QOR_ERR_NONE);
    EXPECT_NEAR(place.x, r.x, 1e-9) << r.width << " " << r.inlets << " " << r.index;
    EXPECT_NEAR(place.width, r.w, 1e-9) << r.width << " " << r.inlets << " " << r.index;
    // The index equal to the inlet count is one past the last inlet and must be refused.
    EXPECT_EQ(jbox_ioplacement(b, nullptr, r.inlets, &place, nullptr, 0), QOR_ERR_GENERIC);
  }
}

TEST_F(BoxTest, ClassWithoutFirstInletShowsItsProxiesOnly) {
  t_jpatcher *p = patcher();
  t_jbox *b = make_box(p, k_noinlet, "@patching_rect 0 0 60 22 @test_inlets 2 @test_outlets 1");
  // The class sets c_noinlet, so the box itself is not counted and the two inlets are just the two
  // made from test_inlets.
  EXPECT_EQ(jbox_numinlets(b), 2);
  EXPECT_EQ(jbox_getinlet(b, 0), (void *)inlet_nth(b, 1));
  // The numbering shifts here: jbox_getinlet counts the shown inlets from 0, while the index it is
  // looked up by keeps 0 for the box itself. The second shown inlet therefore has index 2.
  EXPECT_EQ(jbox_getinletindex(b, jbox_getinlet(b, 1)), 2);
  EXPECT_EQ(jbox_numoutlets(b), 1);
  EXPECT_EQ(jbox_getoutlet(b, 1), nullptr);
  t_rect place;
  // The last argument picks the side: 1 asks for outlets, 0 in the calls above for inlets.
  ASSERT_EQ(jbox_ioplacement(b, nullptr, 0, &place, nullptr, 1), QOR_ERR_NONE);
  EXPECT_DOUBLE_EQ(place.y, 22 - 3.0);  // outlets sit on the bottom edge
}

TEST_F(BoxTest, OutletServesConnectionsRightToLeftThenLowerFirst) {
  t_jpatcher *p = patcher();
  t_jbox *src = make_box(p, k_plain, "@patching_rect 0 0 60 22 @test_outlets 1");
  t_jbox *at100 = make_box(p, k_plain, "@patching_rect 100 50 60 22");
  t_jbox *at40 = make_box(p, k_plain, "@patching_rect 40 50 60 22");
  t_jbox *at40low = make_box(p, k_plain, "@patching_rect 40 90 60 22");
  void *out = jbox_getoutlet(src, 0);
  ASSERT_NE(out, nullptr);
  // Reads the outlet's link chain from its head at every call, so the same lambda shows the order
  // before and after a sort.
  auto order = [&] {
    std::vector<t_jbox *> seen;
    for (t_dll *c = ((t_outlet *)out)->connections; c; c = c->next) seen.push_back((t_jbox *)c->target);
    return seen;
  };
  // Connected in an order that is neither the expected one nor its reverse, so the result must
  // come from the sort.
  for (t_jbox *dst : {at40, at100, at40low}) ASSERT_EQ(outlet_add(out, dst), 0);
  jbox_sort_outlet(src, out);
  // The larger x goes first: 100 before 40. The two boxes at x = 40 are told apart by y, the lower
  // one (y = 90) before the one at y = 50.
  EXPECT_EQ(order(), (std::vector<t_jbox *>{at100, at40low, at40}));
  t_atom pos[2];
  atom_setfloat(&pos[0], 200);
  atom_setfloat(&pos[1], 50);
  // Moves at40 from x = 40 to x = 200, which makes it the rightmost target; the next sort must
  // read the new position and put it first.
  object_attr_setvalueof(at40, S("patching_position"), 2, pos);
  jbox_sort_outlet(src, out);
  EXPECT_EQ(order(), (std::vector<t_jbox *>{at40, at100, at40low}));
  // Links stay consistent both ways.
  t_dll *first = ((t_outlet *)out)->connections;
  // Sorting relinks the chain, so the new head must have no predecessor and its neighbour must
  // point back to it.
  EXPECT_EQ(first->prev, nullptr);
  EXPECT_EQ(first->next->prev, first);
}

TEST_F(BoxTest, ConnectionRulesRefuseSelfMissingAndAnyToAny) {
  t_jpatcher *p = patcher();
  t_jbox *a = make_box(p, k_plain, "@test_outlets 2");
  t_jbox *b = make_box(p, k_plain, "@test_inlets 1");
  t_jbox *none = make_box(p, k_noinlet, "");
  // Arguments run target box, source box, outlet index, inlet index; -1 means allowed and 0
  // refused. Box b has two inlets, the held first one and one proxy, so inlet 1 exists.
  EXPECT_EQ(jbox_outletcanconnecttoinlet(b, a, 0, 1), -1);
  EXPECT_EQ(jbox_outletcanconnecttoinlet(a, a, 0, 0), 0);     // its own box
  EXPECT_EQ(jbox_outletcanconnecttoinlet(b, a, 2, 0), 0);     // no outlet 2
  EXPECT_EQ(jbox_outletcanconnecttoinlet(b, a, -1, -1), 0);   // both open
  EXPECT_EQ(jbox_outletcanconnecttoinlet(none, a, 0, 0), 0);  // no inlets
  // In the one-sided questions the second argument owns the port asked about: inlet 1 of b here,
  // outlet 1 of a in the next line. Box a has only its first inlet, so swapped arguments would ask
  // for an inlet it lacks.
  EXPECT_EQ(jbox_inletcanconnect(a, b, 1), -1);
  EXPECT_EQ(jbox_outletcanconnect(b, a, 1), -1);
}

TEST_F(BoxTest, DynamicInletsAreMirroredAndAnnounced) {
  t_jpatcher *p = patcher();
  std::vector<std::string> seen;
  keep(make_view(p, &seen));
  t_jbox *b = make_box(p, k_plain, "@test_inlets 1");
  ASSERT_EQ(jbox_numinlets(b), 2);
  // Drops whatever was recorded while the box was made, so that a notice found below comes from
  // the added inlet.
  seen.clear();
  // An inlet added after construction goes between begin and end; the count and the notice are
  // checked once the pair is closed.
  jbox_dynlet_begin(b);
  inlet_new(b, nullptr);
  jbox_dynlet_end(b);
  EXPECT_EQ(jbox_numinlets(b), 3);
  EXPECT_NE(std::find(seen.begin(), seen.end(), "inletoutlet"), seen.end());
}

// ---- Construction -----------------------------------------------------------------------

TEST_F(BoxTest, StartValuesComeFromFlagsAndPatcher) {
  t_jpatcher *p = patcher();
  t_jbox *b = make_box(p, k_plain);
  EXPECT_EQ(b->b_patcher, &p->p_ob);
  // rfind with start position 0 can match only at the beginning, so this tests for the prefix
  // "obj-"; the rest of the id is left open.
  EXPECT_EQ(std::string(b->b_id->s_name).rfind("obj-", 0), 0u);
  EXPECT_EQ(b->b_drawfirstin, 1);
  EXPECT_EQ(b->b_outline, 1);
  EXPECT_EQ(b->b_useimagebuffer, 1);
  EXPECT_EQ(b->b_hidden, 0);
  EXPECT_EQ(b->b_fontname, p->p_default_fontname);
  EXPECT_EQ(b->b_fontsize, p->p_default_fontsize);
  EXPECT_EQ(b->b_color.red, 1.0);
  EXPECT_EQ(b->b_binbuf, nullptr);
  // The box can be found in three ways after construction: in its own obex under "#B", in the
  // patcher by its id, and through the s_thing of a global symbol that points to the box made
  // last.
  t_object *self = nullptr;
  object_obex_lookup(&b->b_ob, S("#B"), &self);
  EXPECT_EQ(self, (t_object *)b);
  EXPECT_EQ(jpatcher_getboxfromid(&p->p_ob, b->b_id), (t_object *)b);
  EXPECT_EQ(S("g_qor_newest_box")->s_thing, (t_object *)b);
  // Inside the patcher's "hidden" message boxes come out hidden: the class
  // prototype's "hidden" replaces the start value, and the patcher hides the
  // box it made.
  p->p_hidenextbox = 1;
  // newobject takes an entry that wraps the box's own dictionary under the key "box"; the class
  // name travels inside it as "qorclass".
  t_dictionary *entry = dictionary_new();
  dictionary_appenddictionary(entry, S("box"),
                              (t_object *)dictionary_fromtext("@qorclass jbtest_plain @patching_rect 0 0 20 20"));
  t_atom a, rv;
  atom_setobj(&a, entry);
  ASSERT_EQ(object_method_typed(&p->p_ob, S("newobject"), 1, &a, &rv), QOR_ERR_NONE);
  ASSERT_NE(atom_getobj(&rv), nullptr);
  EXPECT_EQ(((t_jbox *)atom_getobj(&rv))->b_hidden, 1);
  object_free(entry);
  p->p_hidenextbox = 0;
  // A class without font bits has no font attributes, yet holds the default font.
  EXPECT_EQ(object_attr_get(b, S("fontname")), nullptr);
  EXPECT_EQ(object_attr_get(b, S("textcolor")), nullptr);
}

TEST_F(BoxTest, OldRectNameAndPresentationRectangleRules) {
  t_jpatcher *p = patcher();
  // Made here and kept, not passed as text, because the text form of make_box frees its dictionary
  // before returning and the test still has to look into it.
  t_dictionary *d = keep(dictionary_fromtext("@rect 10 20 60 22"));
  t_jbox *b = make_box(p, k_plain, d);
  EXPECT_EQ(rect_of(b->b_patching_rect), (std::vector<double>{10, 20, 60, 22}));
  // The constructor writes the rectangle into the caller's dictionary under the present name, so
  // the dictionary handed in does not come back unchanged.
  EXPECT_TRUE(dictionary_hasentry(d, S("patching_rect")));
  // A zero-width presentation rectangle is not applied; the copy made by
  // "presentation" stays.
  t_jbox *c = make_box(p, k_plain, "@patching_rect 1 2 30 40 @presentation 1 @presentation_rect 5 5 0 10");
  // "presentation 1" first copies the patching rectangle, {1, 2, 30, 40}. The given {5, 5, 0, 10}
  // has width 0 and leaves that copy alone, whereas {5, 6, 70, 80} in the next case replaces it.
  EXPECT_EQ(rect_of(c->b_presentation_rect), (std::vector<double>{1, 2, 30, 40}));
  t_jbox *e = make_box(p, k_plain, "@patching_rect 1 2 30 40 @presentation 1 @presentation_rect 5 6 70 80");
  EXPECT_EQ(rect_of(e->b_presentation_rect), (std::vector<double>{5, 6, 70, 80}));
}

TEST_F(BoxTest, BoxCounterFollowsNewAndFree) {
  t_jpatcher *p = patcher();
  // The counter covers boxes of other patchers and tests too, so only the difference from this
  // reading is checked.
  t_qor_int before = jbox_instancecount();
  t_jbox *b = make_box(p, k_plain);
  EXPECT_EQ(jbox_instancecount(), before + 1);
  object_free(b);
  EXPECT_EQ(jbox_instancecount(), before);
  // Freeing a box also takes it out of its patcher's list; otherwise the fixture, which frees the
  // patcher later, would do so with a dead box in it.
  EXPECT_EQ(linklist_getsize(p->p_boxes), 0);
}

TEST_F(BoxTest, FreeTellsTheViewsAndLeavesTheIndex) {
  t_jpatcher *p = patcher();
  std::vector<std::string> seen;
  keep(make_view(p, &seen));
  t_jbox *b = make_box(p, k_plain);
  // The id is read while the box still exists; after object_free it may no longer be read from b.
  t_symbol *id = b->b_id;
  seen.clear();
  object_free(b);
  // The whole record is compared, so the free must raise exactly one box notice, and no other
  // beside it.
  EXPECT_EQ(seen, (std::vector<std::string>{"free"}));
  EXPECT_EQ(jpatcher_getboxfromid(&p->p_ob, id), nullptr);
}

// A class whose constructor takes the box dictionary, the patcher under "#P".
struct dictbox {
  // First member, so that a pointer to the whole instance is also a valid pointer to its t_jbox;
  // make_dictbox casts the new object on that ground.
  t_jbox b;
};

dictbox *dictbox_new(t_symbol *, long argc, t_atom *argv) {
  // Looked up once and kept. That works because make_dictbox registers the class before it asks
  // for the first instance, so the lookup cannot run too early.
  static t_class *c = class_findbyname(gensym("box"), gensym("jbtest_dict"));
  dictbox *x = (dictbox *)object_alloc(c);
  // The arguments go on unchanged: argv[0] is the box dictionary, and jbox_new has to find the
  // patcher in it. No attr_dictionary_process follows as in testbox_new, yet the rectangle is
  // expected to be set, so the jbox calls must read it themselves.
  jbox_new(&x->b, 0, argc, argv);
  x->b.b_firstin = &x->b.b_ob;
  // Comes last, once b_firstin is set, as in testbox_new: the box is declared ready only when its
  // fields are complete.
  jbox_ready(&x->b);
  return x;
}

void dictbox_free(dictbox *x) { jbox_free(&x->b); }

t_jbox *make_dictbox(t_dictionary *d) {
  // A static initialiser runs once per process, so the class is registered at the first call and
  // only looked up by name afterwards.
  static t_class *c = [] {
    t_class *k = class_new("jbtest_dict", M(dictbox_new), M(dictbox_free), sizeof(dictbox), nullptr, A_GIMME, 0);
    // Marks the constructor as taking the dictionary as its one argument. make_box, by contrast,
    // passes the patcher first and the dictionary second.
    k->c_flags |= QOR_CLASS_TAKESDICT;
    jbox_initclass(k, 0);
    class_register(gensym("box"), k);
    return k;
  }();
  (void)c;
  t_atom a;
  atom_setobj(&a, d);
  return (t_jbox *)object_new_typed(gensym("box"), gensym("jbtest_dict"), 1, &a);
}

TEST_F(BoxTest, DictionaryConstructorFindsThePatcherInTheDictionary) {
  t_jpatcher *p = patcher();
  t_dictionary *d = keep(dictionary_fromtext("@patching_rect 1 2 30 40"));
  // The fixture owns the patcher and frees it before the kept dictionary, so this entry may only
  // refer to it. An entry that owned the patcher would free it a second time.
  dictionary_appendobject_flags(d, S("#P"), &p->p_ob, QOR_HOLD_REF);
  t_jbox *b = make_dictbox(d);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->b_patcher, &p->p_ob);
  EXPECT_EQ(jpatcher_getboxfromid(&p->p_ob, b->b_id), (t_object *)b);
  // Without "#P" the box is made all the same, in no patcher.
  t_dictionary *lone = keep(dictionary_fromtext("@patching_rect 1 2 30 40"));
  // No patcher holds this box, so it must be kept for the fixture to free. Kept objects are freed
  // in the order they were kept, so the dictionary goes before the box made from it.
  t_jbox *orphan = keep(make_dictbox(lone));
  ASSERT_NE(orphan, nullptr);
  EXPECT_EQ(orphan->b_patcher, nullptr);
  EXPECT_EQ(rect_of(orphan->b_patching_rect), (std::vector<double>{1, 2, 30, 40}));
}

TEST_F(BoxTest, PaintAttributesRequestARedrawOnceReady) {
  t_jpatcher *p = patcher();
  t_jbox *b = make_box(p, k_text, "@text hi");
  // Clears any request left over from construction; b_spooled then shows only what the attribute
  // changes below ask for.
  b->b_spooled = 0;
  object_attr_setlong(b, S("hidden"), 1);  // not a painting attribute
  EXPECT_EQ(b->b_spooled, 0);
  t_jrgba blue = {0, 0, 1, 1};
  object_attr_setcolor(&b->b_ob, S("textcolor"), &blue);  // its setter repaints nothing itself
  // 2 is the value jbox_redraw leaves, against 1 for jbox_redrawcontents, so a painting attribute
  // asks for the full redraw.
  EXPECT_EQ(b->b_spooled, 2);
}

// ---- Field setters and redraw requests ------------------------------------------------------

TEST_F(BoxTest, ColourTakesPaletteIndexOrComponents) {
  t_jpatcher *p = patcher();
  t_jbox *b = make_box(p, k_plain);
  // The rows run in order on one box. The last one relies on that: its refused value must leave
  // the colour set by the row before it.
  struct row {
    const char *value;
    t_qor_err err;
    double r, g, b, a;
  };
  const row rows[] = {
      {"1", 0, 204 / 255.0, 156 / 255.0, 97 / 255.0, 1},
      {"20", 0, 1, 1, 1, 1},  // outside the palette: entry 0
      {"0.5 0.25 0.125", 0, 0.5, 0.25, 0.125, 1},
      {"0.5 0.25 0.125 0.5", 0, 0.5, 0.25, 0.125, 0.5},
      {"0.1 0.2", QOR_ERR_GENERIC, 0.5, 0.25, 0.125, 0.5},  // two values: refused, unchanged
  };
  for (const row &r : rows) {
    t_atom av[4];
    // atom_setparse is given the local array and its size, so it fills that memory; ac goes in as
    // the room for 4 atoms and comes back as the number parsed.
    t_atom *pv = av;
    t_qor_int ac = 4;
    atom_setparse(&ac, &pv, r.value);
    EXPECT_EQ(object_attr_setvalueof(b, S("color"), ac, av), r.err) << r.value;
    EXPECT_NEAR(b->b_color.red, r.r, 1e-6) << r.value;
    EXPECT_NEAR(b->b_color.green, r.g, 1e-6) << r.value;
    EXPECT_NEAR(b->b_color.blue, r.b, 1e-6) << r.value;
    EXPECT_NEAR(b->b_color.alpha, r.a, 1e-6) << r.value;
  }
}

TEST_F(BoxTest, BogusColourIsThePatcherClassColour) {
  t_jpatcher *p = patcher();
  t_jbox *b = make_box(p, k_plain);
  // got starts at -1, which no colour component takes, so a call that wrote nothing would fail the
  // comparisons.
  t_jrgba want, got = {-1, -1, -1, -1};
  ASSERT_EQ(object_attr_getcolor(&p->p_ob, S("boguscolor"), &want), QOR_ERR_NONE);
  jbox_get_boguscolor(b, &got);
  EXPECT_EQ(got.red, want.red);
  EXPECT_EQ(got.alpha, want.alpha);
  EXPECT_EQ(jbox_get_bogus(b), 0);
}

TEST_F(BoxTest, LastRedrawRequestWins) {
  t_jpatcher *p = patcher();
  t_jbox *b = make_box(p, k_plain);
  // Both orders are tried because the later request has to replace the earlier one even when it
  // asks for less: 1 then 2 ends at 2, and 2 then 1 ends at 1, not at the larger of the two.
  jbox_redrawcontents(b);
  jbox_redraw(b);
  EXPECT_EQ(b->b_spooled, 2);
  jbox_redraw(b);
  jbox_redrawcontents(b);
  EXPECT_EQ(b->b_spooled, 1);
}

TEST_F(BoxTest, HintAndAnnotationAreOwnedTexts) {
  t_jpatcher *p = patcher();
  t_jbox *b = make_box(p, k_plain, "@hint \"press here\"");
  ASSERT_NE(b->b_hint, nullptr);
  // The field holds plain characters, while the attribute getter answers with a symbol made from
  // them; both views are checked.
  EXPECT_STREQ(b->b_hint, "press here");
  EXPECT_EQ(object_attr_getsym(b, S("hint")), S("press here"));
  t_atom two[2];
  atom_setlong(&two[0], 1);
  atom_setlong(&two[1], 2);
  // The count is 1, so only the integer in two[0] is looked at. The refused value must leave the
  // old text in place.
  EXPECT_EQ(object_attr_setvalueof(b, S("hint"), 1, two), QOR_ERR_GENERIC);  // not a symbol
  EXPECT_STREQ(b->b_hint, "press here");
  EXPECT_EQ(object_attr_getsym(b, S("annotation")), S(""));
  object_attr_setsym(b, S("annotation"), S("note"));
  EXPECT_STREQ(b->b_annotation, "note");
}

TEST_F(BoxTest, IgnoreClickDisablesTheAnnotation) {
  t_jpatcher *p = patcher();
  t_jbox *b = make_box(p, k_plain);
  object_attr_setlong(b, S("ignoreclick"), 1);
  EXPECT_EQ(b->b_ignoreclick, 1);
  // "disabled" is an attribute of the annotation attribute, hence the getter with two names. It
  // has to follow ignoreclick in both directions.
  EXPECT_EQ(object_attr_attr_getlong((t_object *)b, S("annotation"), S("disabled")), 1);
  object_attr_setlong(b, S("ignoreclick"), 0);
  EXPECT_EQ(object_attr_attr_getlong((t_object *)b, S("annotation"), S("disabled")), 0);
}

// ---- Geometry ------------------------------------------------------------------------------

TEST_F(BoxTest, SizesKeepTheClassLimits) {
  t_jpatcher *p = patcher();
  t_jbox *b = make_box(p, k_plain, "@patching_rect 0 0 3 3");
  // Both sides are raised from 3 to 10, the default minimum of the class.
  EXPECT_EQ(rect_of(b->b_patching_rect), (std::vector<double>{0, 0, 10, 10}));
  // The maximum stays on the class for the rest of the run. k_noinlet can bear it, since the other
  // tests make its boxes no wider than 60 or with no size given.
  class_attr_addattr_parse(box_class(k_noinlet), "patching_size", "max", S("atom"), 0, "100. 100.");
  t_jbox *c = make_box(p, k_noinlet, "@patching_rect 0 0 150 20");
  // The sides are limited separately: 150 is cut to 100, while 20 lies within the limits and
  // stays.
  EXPECT_EQ(rect_of(c->b_patching_rect), (std::vector<double>{0, 0, 100, 20}));
}

// The size a box takes when its patching rectangle is set to w by h.
std::vector<double> sized(t_jbox *b, double w, double h) {
  // The size is read back from the box, because the setter applies the limits and may store
  // something other than w by h.
  jbox_setrect(b, gensym("patching_rect"), t_rect{0, 0, w, h});
  return std::vector<double>{b->b_patching_rect.width, b->b_patching_rect.height};
}

double s_asked_min = 0;

// A "min" getter of its own, answering whatever the test last put in s_asked_min.
t_qor_err asked_min(t_object *, t_object *, t_qor_int *ac, t_atom **av) {
  *av = (t_atom *)sysmem_newptr(2 * sizeof(t_atom));
  // The array is new at each call and holds two atoms, width then height, the same shape as a
  // "min" given as text.
  atom_setfloat(*av, s_asked_min);
  atom_setfloat(*av + 1, s_asked_min);
  *ac = 2;
  return QOR_ERR_NONE;
}

// The limits a box was sized by before stay in force only until they change:
// a limit added, a value set or a getter of its own installed.
TEST_F(BoxTest, SizeLimitsChangedAfterUseTakeEffect) {
  // A class of its own, since the limits set below stay on the class and would change the sizes in
  // other tests.
  const box_kind k_limits = {"jbtest_limits", 0, QOR_BOX_FIRSTINLET, false};
  t_jpatcher *p = patcher();
  // The box is sized before any limit changes, so a limit remembered from these first calls would
  // show up as a wrong size further down.
  t_jbox *b = make_box(p, k_limits, "@patching_rect 0 0 150 150");
  EXPECT_EQ(sized(b, 150, 150), (std::vector<double>{150, 150}));
  EXPECT_EQ(sized(b, 3, 3), (std::vector<double>{10, 10}));

  t_class *c = box_class(k_limits);
  class_attr_addattr_parse(c, "patching_size", "max", S("atom"), 0, "100. 100.");
  EXPECT_EQ(sized(b, 150, 150), (std::vector<double>{100, 100}));

  // The size attribute is itself an object with attributes, so its limits can be changed by
  // setting "max" and "min" on it. Differing values for the two sides show that the first is the
  // width and the second the height.
  t_object *size = class_attr_get(c, S("patching_size"));
  ASSERT_NE(size, nullptr);
  t_atom v[2];
  atom_setfloat(v, 60);
  atom_setfloat(v + 1, 70);
  object_attr_setvalueof(size, S("max"), 2, v);
  EXPECT_EQ(sized(b, 150, 150), (std::vector<double>{60, 70}));
  atom_setfloat(v, 20);
  atom_setfloat(v + 1, 25);
  object_attr_setvalueof(size, S("min"), 2, v);
  EXPECT_EQ(sized(b, 3, 3), (std::vector<double>{20, 25}));

  // A getter of its own may answer differently at every call.
  attr_setmethod(object_attr_get(size, S("min")), S("get"), (method)asked_min);
  s_asked_min = 30;
  EXPECT_EQ(sized(b, 3, 3), (std::vector<double>{30, 30}));
  // Only the variable changes here; neither the class nor the attribute is touched. The new answer
  // can reach the box only if the getter is called again.
  s_asked_min = 40;
  EXPECT_EQ(sized(b, 3, 3), (std::vector<double>{40, 40}));

  // Another box of the class made afterwards is sized by the same limits.
  t_jbox *other = make_box(p, k_limits, "@patching_rect 0 0 150 150");
  // The request of 150 by 150 is cut to the maximum of 60 by 70; the minimum of 40 by 40 that the
  // getter now answers lies below both.
  EXPECT_EQ(rect_of(other->b_patching_rect), (std::vector<double>{0, 0, 60, 70}));
}

// A size attribute of a class of its own, answering only its name: its
// limits are class attributes of that class, or what the class's attribute
// hook (if given) answers.
t_symbol *held_size_name(t_object *) { return gensym("patching_size"); }
// Fills the constructor place in class_new and is not used for making instances: held_size
// allocates them directly.
void *made_by_alloc() { return nullptr; }

// Gives a new instance of the named class, making and registering the class at the first call.
// Later calls with the same name reuse it and ignore attr_hook, so each test that wants other
// behaviour needs a name of its own.
t_object *held_size(const char *classname, method attr_hook) {
  t_class *c = class_findbyname(gensym("nobox"), gensym(classname));
  if (!c) {
    c = class_new(classname, M(made_by_alloc), nullptr, sizeof(t_object), nullptr, 0);
    class_addmethod(c, M(held_size_name), "getname", A_CANT, 0);
    if (attr_hook) class_addmethod(c, attr_hook, "attr_get", A_CANT, 0);
    class_register(gensym("nobox"), c);
  }
  // Allocated without running the constructor, which would only answer null.
  return (t_object *)object_alloc(c);
}

// What hooked_attr answers for "min". While it is null the size attribute has no minimum, so the
// test switches the limit on and off through this pointer alone.
t_object *s_hooked_min = nullptr;
t_object *hooked_attr(t_object *, t_symbol *name) { return name == gensym("min") ? s_hooked_min : nullptr; }

// A limit the size attribute's class hook answers with is asked for anew at
// every check: the hook may answer differently without anything else moving.
TEST_F(BoxTest, SizeLimitsAnsweredByAClassHookAreAskedEachTime) {
  const box_kind k_hooked = {"jbtest_hookedlimits", 0, QOR_BOX_FIRSTINLET, false};
  t_jpatcher *p = patcher();
  t_jbox *b = make_box(p, k_hooked, "@patching_rect 0 0 150 150");
  t_object *size = held_size("jbtest_hookedsize", M(hooked_attr));
  ASSERT_NE(size, nullptr);
  // The attribute added to the box takes the place of the class's own patching_size, and with it
  // goes the default minimum of 10. That is why 3 by 3 is accepted below until the hook answers
  // with a limit.
  ASSERT_EQ(object_addattr(b, size), QOR_ERR_NONE);
  t_object *min = attribute_new_parse("min", S("atom"), 0, "20. 25.");
  ASSERT_NE(min, nullptr);
  EXPECT_EQ(sized(b, 3, 3), (std::vector<double>{3, 3}));
  s_hooked_min = min;
  // The box is already 3 by 3 and is asked for 3 by 3 again, so the setter has to check the limits
  // even when the requested rectangle equals the present one.
  EXPECT_EQ(sized(b, 3, 3), (std::vector<double>{20, 25}));
  s_hooked_min = nullptr;
  EXPECT_EQ(sized(b, 3, 3), (std::vector<double>{3, 3}));
  // No class or object took this attribute over, so the test frees it, and only after s_hooked_min
  // is back to null, so the hook can no longer hand it out.
  object_free(min);
}

// Limits that come from the class of the size attribute take effect when the
// class gains them after a box was sized without them.
TEST_F(BoxTest, SizeLimitsAddedToTheSizeAttributesClassTakeEffect) {
  const box_kind k_held = {"jbtest_heldlimits", 0, QOR_BOX_FIRSTINLET, false};
  t_jpatcher *p = patcher();
  t_jbox *b = make_box(p, k_held, "@patching_rect 0 0 150 150");
  t_object *size = held_size("jbtest_heldsize", nullptr);
  ASSERT_NE(size, nullptr);
  t_class *c = object_class(size);
  ASSERT_EQ(object_addattr(b, size), QOR_ERR_NONE);
  // Confirms that the lookup finds the box's own attribute and not the one of its class; the
  // limits tested below hang on that.
  ASSERT_EQ(object_attr_get(b, S("patching_size")), size);
  // Limits made (and given their values) before the box is sized.
  t_object *min = attribute_new_parse("min", S("atom"), 0, "20. 25.");
  t_object *max = attribute_new_parse("max", S("atom"), 0, "60. 70.");
  ASSERT_NE(min, nullptr);
  ASSERT_NE(max, nullptr);
  EXPECT_EQ(sized(b, 3, 3), (std::vector<double>{3, 3}));
  // From here the limit belongs to the class of the size attribute, not to the attribute object or
  // the box, so the size check must notice a change in a class other than the box's own. The test
  // does not free an attribute it has given away.
  class_addattr(c, min);
  EXPECT_EQ(sized(b, 3, 3), (std::vector<double>{20, 25}));
  // Only the minimum exists so far, so the large size passes uncut; it is cut to 60 by 70 once the
  // maximum joins the class.
  EXPECT_EQ(sized(b, 150, 150), (std::vector<double>{150, 150}));
  class_addattr(c, max);
  EXPECT_EQ(sized(b, 150, 150), (std::vector<double>{60, 70}));
}

TEST_F(BoxTest, RectangleSettersAndTheirNotices) {
  t_jpatcher *p = patcher();
  std::vector<std::string> seen;
  keep(make_view(p, &seen));
  t_jbox *b = make_box(p, k_plain, "@patching_rect 0 0 50 20");
  seen.clear();
  t_rect r = {5, 6, 70, 80};
  jbox_setrect(b, S("patching_rect"), r);
  // The second call repeats the same rectangle and must raise no further notice, hence the count
  // of 1.
  jbox_setrect(b, S("patching_rect"), r);
  EXPECT_EQ(std::count(seen.begin(), seen.end(), "patching_rect"), 1);
  // Both rectangles as they should stand after the row. The rows run in order on one box, so each
  // starts from the result of the one above: "patching_rect 7" changes x alone and turns {1, 2,
  // 70, 80} into {7, 2, 70, 80}. Inserting or moving a row changes what the later ones must
  // expect.
  struct row {
    const char *attr, *value;
    t_qor_err err;
    std::vector<double> patching, presentation;
  };
  const row rows[] = {
      {"patching_size", "30", QOR_ERR_GENERIC, {5, 6, 70, 80}, {0, 0, 0, 0}},
      {"patching_size", "30 40 50", QOR_ERR_GENERIC, {5, 6, 70, 80}, {0, 0, 0, 0}},
      {"patching_position", "1 2 3", 0, {1, 2, 70, 80}, {0, 0, 0, 0}},
      {"patching_rect", "7", 0, {7, 2, 70, 80}, {0, 0, 0, 0}},
      {"size", "33 44", 0, {7, 2, 33, 44}, {0, 0, 33, 44}},  // the presentation size changes too
      {"presentation", "1", 0, {7, 2, 33, 44}, {7, 2, 33, 44}},
      {"presentation_position", "9 9", 0, {7, 2, 33, 44}, {9, 9, 33, 44}},
      {"presentation", "1", 0, {7, 2, 33, 44}, {9, 9, 33, 44}},  // on twice copies once
      {"presentation", "0", 0, {7, 2, 33, 44}, {0, 0, 0, 0}},
      {"rect", "1 1 20 20", 0, {1, 1, 20, 20}, {1, 1, 20, 20}},
  };
  // A size must have exactly two values and is otherwise refused with both rectangles unchanged,
  // while a position takes the first two of three. Turning presentation on copies the patching
  // rectangle only when it was off, and turning it off clears the copy to zeros.
  for (const row &r : rows) {
    t_atom av[4];
    t_atom *pv = av;
    t_qor_int ac = 4;
    atom_setparse(&ac, &pv, r.value);
    EXPECT_EQ(object_attr_setvalueof(b, S(r.attr), ac, av), r.err) << r.attr << " " << r.value;
    EXPECT_EQ(rect_of(b->b_patching_rect), r.patching) << r.attr << " " << r.value;
    EXPECT_EQ(rect_of(b->b_presentation_rect), r.presentation) << r.attr << " " << r.value;
  }
}

TEST_F(BoxTest, PointTestIsClosedLeftAndTop) {
  t_jpatcher *p = patcher();
  t_jbox *b = make_box(p, k_plain, "@patching_rect 10 10 20 20");
  struct row {
    double x, y;
    t_qor_int hit;
  };
  // The box covers 10 up to 30 on both axes: 10 is inside, 29.9 is inside, and 30 is already
  // outside. A hit is reported as -1 here but as 1 by the rectangle test below.
  for (const row &r : {row{10, 10, -1}, row{29.9, 29.9, -1}, row{30, 15, 0}, row{15, 30, 0}, row{9.9, 15, 0}})
    EXPECT_EQ(jbox_intersectspt(b, S("patching_rect"), t_pt{r.x, r.y}), r.hit) << r.x << "," << r.y;
  // A rectangle from 25 to 35 overlaps the box; one that begins at x = 30 merely touches its right
  // edge and does not count.
  EXPECT_EQ(jbox_intersectsrect(b, S("patching_rect"), t_rect{25, 25, 10, 10}), 1);
  EXPECT_EQ(jbox_intersectsrect(b, S("patching_rect"), t_rect{30, 10, 10, 10}), 0);
}

// ---- Fonts and text ---------------------------------------------------------------------------

TEST_F(BoxTest, FontAttributesFollowTheirRules) {
  t_jpatcher *p = patcher();
  t_jbox *b = make_box(p, k_text, "@text hello");
  ASSERT_NE(b->b_textfield, nullptr);
  // Expected size and face after the row. The rows share one box, so the face also checks that a
  // size change leaves it alone. Bold italic is 3 and italic 2; an unknown name sets the face to 0
  // and does not keep the earlier 3.
  struct row {
    const char *attr, *value;
    double size;
    int face;
  };
  const row rows[] = {
      {"fontface", "bold_italic", 12, 3},
      {"fontface", "\"bold italic\"", 12, 0},  // with a blank: no such face
      {"fontface", "2", 12, 2},
      {"fontface", "italic", 12, 2},
      {"fontsize", "2", 4, 2},  // clipped to at least 4
      {"fontsize", "18", 18, 2},
  };
  // The start size comes from the patcher's default, so it is set to 12 here to make the first
  // rows independent of that default.
  object_attr_setfloat(b, S("fontsize"), 12);
  for (const row &r : rows) {
    t_atom av[2];
    t_atom *pv = av;
    t_qor_int ac = 2;
    atom_setparse(&ac, &pv, r.value);
    object_attr_setvalueof(b, S(r.attr), ac, av);
    EXPECT_DOUBLE_EQ(b->b_fontsize, r.size) << r.attr << " " << r.value;
    EXPECT_EQ(b->b_fontface, r.face) << r.attr << " " << r.value;
  }
  object_attr_setsym(b, S("fontname"), S("Courier"));
  EXPECT_EQ(b->b_fontname, S("Courier"));
}

TEST_F(BoxTest, TextBoxKeepsItsTextAndLaysItOut) {
  t_jpatcher *p = patcher();
  t_jbox *b = make_box(p, k_text, "@patching_rect 0 0 200 10 @text \"hello world\"");
  char *text = nullptr;
  long size = 0;
  // The field answers with a pointer to its text and the length. The test only reads the text and
  // does not free it.
  object_method(b->b_textfield, S("gettextptr"), &text, &size);
  EXPECT_STREQ(text, "hello world");
  // The same text is also held as atoms, one for each of the two words.
  EXPECT_EQ(atombuf_count(b->b_binbuf), 2);
  // Height follows the layout of one line.
  double w = 200, h = 10, minw = 0, minh = 0;
  t_qor_int lines = 0;
  // w and h go in as the space offered and come back as the space the laid out text takes. The
  // checks below use these returned values.
  object_method(b->b_textfield, S("getlayoutinfo"), (void *)1, &w, &h, &lines, &minw, &minh);
  EXPECT_EQ(lines, 1);
  // The box was given height 10, but the stored height is the one the layout asked for.
  EXPECT_DOUBLE_EQ(b->b_patching_rect.height, h);
  // Fitting the width lays the text out in 600 units; the ratio widens it.
  jbox_setfixwidthratio(1.5);
  jbox_bfixwidth(b, nullptr, 0, nullptr);
  // The ratio is set without naming a box, so it is put back to 1.0 before later tests fit a
  // width.
  jbox_setfixwidthratio(1.0);
  // w comes from the layout in 200 units, yet it fits here as well, because the text is a single
  // line at 200 and stays one at 600. To it come 2 units, and the sum is scaled by 1.5.
  EXPECT_FLOAT_EQ(b->b_patching_rect.width, (w + 2.0) * 1.5);
}

TEST_F(BoxTest, RelineNarrowsUntilTheLinesAppearOrGivesUp) {
  t_jpatcher *p = patcher();
  t_jbox *b = make_box(p, k_text, "@patching_rect 0 0 400 20 @text \"one two three\"");
  // At 400 the text has fewer than three lines, so the search has to make the box narrower, which
  // the width check below confirms.
  jbox_reline(b, S("patching_rect"), 3);
  double w = b->b_patching_rect.width, h = b->b_patching_rect.height;
  t_qor_int lines = 0;
  object_method(b->b_textfield, S("getlayoutinfo"), (void *)1, &w, &h, &lines, nullptr, nullptr);
  EXPECT_EQ(lines, 3);
  EXPECT_LT(b->b_patching_rect.width, 400);
  // Ten lines cannot come from three words: the width goes back to where it began.
  t_rect before = b->b_patching_rect;
  // Three words without line breaks can fill three lines at the most, so no width can satisfy this
  // request and the search has to give up.
  jbox_reline(b, S("patching_rect"), 10);
  EXPECT_DOUBLE_EQ(b->b_patching_rect.width, before.width);
}

// Re-lining by trying every width in steps of 2 from the box's width, as the
// reference for the search by halves: the rectangle the walk settles on.
t_rect reline_stepwise(t_jbox *b, t_qor_int linecount) {
  // Width and height are passed in as the space offered and overwritten with the space used, so
  // the callers below hand over copies and not the box's own values. The two minimum sizes may be
  // null when they are not wanted.
  auto layout = [b](double *w, double *h, t_qor_int *n, double *minw, double *minh) {
    object_method(b->b_textfield, S("getlayoutinfo"), (void *)1, w, h, n, minw, minh);
  };
  t_rect r = b->b_patching_rect;
  const double w0 = r.width;
  double h0 = r.height;
  // A count of 0 is a mode of its own, handled below; for the first comparison it aims at one
  // line.
  const t_qor_int target = linecount ? linecount : 1;
  double lw = w0, lh = h0, minw = 0, minh = 0;
  t_qor_int lines = 0;
  layout(&lw, &lh, &lines, &minw, &minh);
  if (h0 < minh) h0 = minh;
  // With the right number of lines already, or no text at all, the box is left alone unless the
  // layout used more than the width offered; then it is widened to fit.
  if (lines == target || lines == 0) {
    if (lw > w0) r = {r.x, r.y, lw, h0};
    return r;
  }
  // Mode 0 tries only to pull two lines into one by offering a fifth more width, for example 144
  // in place of 120. If there are still two lines, or there were three or more to begin with, the
  // rectangle stays as it was.
  if (linecount == 0) {
    if (lines != 2) return r;
    lw = w0 * 1.2;
    lh = h0;
    layout(&lw, &lh, &lines, nullptr, nullptr);
    return lines == 2 ? r : t_rect{r.x, r.y, lw, h0};
  }
  // Too many lines call for a wider box and too few for a narrower one, so the sign of the step is
  // settled once and the walk never turns round.
  const double step = lines > target ? 2.0 : -2.0;
  const double start = w0 > minw ? w0 : minw;
  // The loop has no condition of its own. It ends because the width moves steadily one way until
  // the target is met or a limit is passed: below minw when narrowing, above 1200 when widening.
  for (double width = start + step;; width += step) {
    double tw = width, th = h0;
    t_qor_int n = 0;
    layout(&tw, &th, &n, nullptr, nullptr);
    // Checked before the limits, so the first width beyond a limit is still laid out and may
    // succeed. Widening from 900 tries 902 and so on up to 1200, then 1202, and only then gives
    // up.
    if (n == target) return {r.x, r.y, width, th};
    // Giving up returns the starting width, but with the height of the last layout tried; the
    // search under test has to agree once the box has fitted the height to its text.
    if (width < minw || width > 1200.0) return {r.x, r.y, start, th};
  }
}

TEST_F(BoxTest, RelineGivesTheRectangleOfTheStepwiseWalk) {
  t_jpatcher *p = patcher();
  t_jbox *b = make_box(p, k_text, "@patching_rect 0 0 200 20");
  std::string many;
  // Every seventh word, beginning with the first, is longer than the rest, so the line breaks do
  // not fall at even distances.
  for (int i = 0; i < 80; i++) many += i % 7 ? "ab " : "word ";
  const std::string texts[] = {
      "one two three",
      "a bb ccc dddd eeeee ffffff ggggggg",
      "supercalifragilisticexpialidocious and then a few more words",
      "first line\nsecond line here\nthird",
      "wide    gaps    between    words",
      many,
  };
  const double widths[] = {30, 120, 400, 900};
  const t_qor_int targets[] = {0, 1, 2, 3, 5, 8, 40};
  for (const std::string &text : texts)
    for (double w : widths)
      for (t_qor_int target : targets) {
        // Names the combination when a check fails, since the loops run through 6 * 4 * 7 = 168 of
        // them.
        SCOPED_TRACE(text + " from width " + std::to_string(w) + " to lines " + std::to_string(target));
        object_method(b->b_textfield, S("settext"), text.c_str());
        const t_rect before = {0, 0, w, 20};
        // The box fits the height of what it is given to its text, as it does reline's.
        jbox_setrect(b, S("patching_rect"), before);
        // The reference walk reads the box's rectangle but does not change it, so it has to run
        // while the box still has the starting width.
        const t_rect stepped = reline_stepwise(b, target);
        // The walk's result goes through the box's own setter and is read back, so that the limits
        // and the height fitting shape it just as they shape the result of jbox_reline.
        jbox_set_rect_for_sym((t_object *)b, S("patching_rect"), &stepped);
        const t_rect expected = b->b_patching_rect;
        // Storing the reference result changed the box, so the starting rectangle is put back
        // before the search under test runs.
        jbox_setrect(b, S("patching_rect"), before);
        jbox_reline(b, S("patching_rect"), target);
        EXPECT_DOUBLE_EQ(b->b_patching_rect.width, expected.width);
        EXPECT_DOUBLE_EQ(b->b_patching_rect.height, expected.height);
      }
}

// ---- Scripting names ----------------------------------------------------------------------------

TEST_F(BoxTest, ScriptingNamesAreMadeUnique) {
  t_jpatcher *p = patcher();
  t_jbox *a = make_box(p, k_plain, "@varname osc");
  t_jbox *b = make_box(p, k_plain, "@varname osc");
  t_jbox *c = make_box(p, k_plain, "@varname osc");
  EXPECT_EQ(a->b_varname, S("osc"));
  EXPECT_EQ(b->b_varname, S("osc[1]"));
  EXPECT_EQ(c->b_varname, S("osc[2]"));
  EXPECT_EQ(jpatcher_getnamedbox(&p->p_ob, S("osc[2]")), (t_object *)c);
  // "osc[5]" is free at this point, so the box gets it unchanged although 3 and 4 are not in use.
  t_jbox *d = make_box(p, k_plain, "@varname osc[5]");
  t_jbox *e = make_box(p, k_plain, "@varname osc[5]");
  EXPECT_EQ(d->b_varname, S("osc[5]"));
  // The second "osc[5]" is taken apart into "osc" and a number, and the lowest free number is
  // used: 1, 2 and 5 are in use, so it becomes 3. After that the next free name for "osc" is
  // "osc[4]".
  EXPECT_EQ(e->b_varname, S("osc[3]"));
  EXPECT_EQ(jpatcher_uniqueboxname(&p->p_ob, S("osc")), S("osc[4]"));
}

TEST_F(BoxTest, RenamingRaisesUnsetThenSet) {
  t_jpatcher *p = patcher();
  std::vector<std::string> seen;
  keep(make_view(p, &seen));
  t_jbox *b = make_box(p, k_plain);
  seen.clear();
  jbox_setname(b, S("a"));
  // The box had no name before, so there is none to withdraw and only the set notice is raised.
  EXPECT_EQ(seen, (std::vector<std::string>{"varname_set"}));
  seen.clear();
  // Setting the name it already has must stay silent.
  jbox_setname(b, S("a"));
  EXPECT_TRUE(seen.empty());
  jbox_setname(b, S("b"));
  EXPECT_EQ(seen, (std::vector<std::string>{"varname_unset", "varname_set"}));
  // The old name must stop leading to the box, so that it is free for another one.
  EXPECT_EQ(jpatcher_getnamedbox(&p->p_ob, S("a")), nullptr);
  EXPECT_EQ(jpatcher_getnamedbox(&p->p_ob, S("b")), (t_object *)b);
}

// ---- Layering ----------------------------------------------------------------------------------

TEST_F(BoxTest, LayeringKeepsBackgroundBoxesBehind) {
  t_jpatcher *p = patcher();
  t_jbox *a = make_box(p, k_plain), *b = make_box(p, k_plain), *c = make_box(p, k_plain);
  // Lists the boxes from head to tail. The head is the back of the drawing order and the tail the
  // front, and background boxes come before the foreground ones.
  auto order = [&] {
    std::vector<t_jbox *> v;
    for (t_qor_int i = 0; i < linklist_getsize(p->p_boxes); i++)
      v.push_back((t_jbox *)linklist_getindex(p->p_boxes, i));
    return v;
  };
  // Linking puts each new box at the head of the list.
  ASSERT_EQ(order(), (std::vector<t_jbox *>{c, b, a}));
  EXPECT_EQ(jbox_bringtofront(c), QOR_ERR_NONE);
  EXPECT_EQ(order(), (std::vector<t_jbox *>{b, a, c}));
  jbox_setbackground(a, 1);
  EXPECT_EQ(order(), (std::vector<t_jbox *>{a, b, c}));
  // A box put into the background goes to the very back, ahead of a, which was there already.
  jbox_setbackground(c, 1);
  EXPECT_EQ(order(), (std::vector<t_jbox *>{c, a, b}));
  EXPECT_EQ(jbox_bringtofront(c), QOR_ERR_NONE);  // the end of the background layer
  EXPECT_EQ(order(), (std::vector<t_jbox *>{a, c, b}));
  EXPECT_EQ(jbox_sendbackward(b), QOR_ERR_NONE);  // first foreground box stays in its layer
  EXPECT_EQ(order(), (std::vector<t_jbox *>{a, c, b}));
  EXPECT_EQ(jbox_canmovebackward(b), 0);
  EXPECT_EQ(jbox_canmoveforward(a), 1);
  EXPECT_EQ(jbox_canmoveforward(c), 0);
  // Leaving the background costs c no place: it stands right after a, the only background box
  // left, and so becomes the first foreground box.
  jbox_setbackground(c, 0);
  EXPECT_EQ(order(), (std::vector<t_jbox *>{a, c, b}));
  // Ordering after a named box crosses the layer border: a was the background box and still ends
  // up behind b in the list.
  EXPECT_EQ(jbox_orderafter(a, b), QOR_ERR_NONE);
  EXPECT_EQ(order(), (std::vector<t_jbox *>{c, b, a}));
  t_jpatcher *other = patcher();
  t_jbox *stranger = make_box(other, k_plain);
  // A box of another patcher is no valid reference point; the call fails and the order stays as it
  // was.
  EXPECT_EQ(jbox_orderbefore(a, stranger), QOR_ERR_GENERIC);
  EXPECT_EQ(order(), (std::vector<t_jbox *>{c, b, a}));
  EXPECT_EQ(object_attr_getobj(b, S("nextobject")), (void *)a);
  EXPECT_EQ(object_attr_getobj(b, S("prevobject")), (void *)c);
}

TEST_F(BoxTest, NewBoxGoesBeforeTheBoxItsEntryNames) {
  t_jpatcher *p = patcher();
  t_jbox *a = make_box(p, k_plain), *b = make_box(p, k_plain);
  char attrs[64];
  snprintf(attrs, sizeof attrs, "@orderbefore %s", a->b_id->s_name);
  // Without the entry the new box would go to the head of the list {b, a}; naming a puts it
  // directly before a, giving {b, c, a}.
  t_jbox *c = make_box(p, k_plain, attrs);
  EXPECT_EQ(linklist_objptr2index(p->p_boxes, c) + 1, linklist_objptr2index(p->p_boxes, a));
  t_jbox *d = make_box(p, k_plain, "@orderfront 1");
  EXPECT_EQ(linklist_objptr2index(p->p_boxes, d), linklist_getsize(p->p_boxes) - 1);
  (void)b;
}

TEST_F(BoxTest, MovesWaitWhileTheListIsWalked) {
  t_jpatcher *p = patcher();
  t_jbox *a = make_box(p, k_plain), *b = make_box(p, k_plain);
  ASSERT_EQ(linklist_getindex(p->p_boxes, 0), (void *)b);
  // Passed to the callback through linklist_funall's argument pointer, because a lambda that
  // becomes a plain function pointer cannot capture. index_during starts at -1, so the later check
  // for 0 also proves that the callback reached the box.
  struct walk {
    t_jbox *box;
    t_qor_int index_during;
    t_jpatcher *p;
  } w{b, -1, p};
  linklist_funall(
      p->p_boxes,
      [](void *elem, void *arg) -> t_qor_int {
        walk *w = (walk *)arg;
        if (elem == w->box) {
          // The list is being walked at this moment, so the move must only be noted; relinking the
          // element now would disturb the walk.
          jbox_bringtofront(w->box);
          w->index_during = linklist_objptr2index(w->p->p_boxes, w->box);
        }
        return 0;
      },
      &w);
  EXPECT_EQ(w.index_during, 0);
  // The waiting move runs from the tick. Box b then goes from index 0 to the end of the two-box
  // list, index 1.
  for (int i = 0; i < 3; i++) qor_tick();
  EXPECT_EQ(linklist_getindex(p->p_boxes, 1), (void *)b);
  (void)a;
}

// A box freed before its waiting move runs takes the move with it: a later
// box at the same address is not moved in its place.
TEST_F(BoxTest, WaitingMoveOfAFreedBoxIsDropped) {
  t_jpatcher *p = patcher();
  t_jbox *a = make_box(p, k_plain), *b = make_box(p, k_plain);
  // Sends a to the back from inside the walk, which leaves the move waiting; no tick runs before a
  // is freed.
  linklist_funall(
      p->p_boxes,
      [](void *elem, void *arg) -> t_qor_int {
        if (elem == arg) jbox_sendtoback((t_jbox *)arg);
        return 0;
      },
      a);
  object_free(a);
  // Several boxes are made because one of them may be given the memory a had. A move kept by
  // address would then shift that box, and the comparison of the order before and after the ticks
  // would show it.
  std::vector<t_jbox *> later;
  for (int i = 0; i < 4; i++) later.push_back(make_box(p, k_plain));
  std::vector<void *> before;
  for (t_qor_int i = 0; i < linklist_getsize(p->p_boxes); i++) before.push_back(linklist_getindex(p->p_boxes, i));
  for (int i = 0; i < 3; i++) qor_tick();
  for (t_qor_int i = 0; i < linklist_getsize(p->p_boxes); i++)
    EXPECT_EQ(linklist_getindex(p->p_boxes, i), before[(size_t)i]) << i;
  (void)b;
}

}  // namespace
}  // namespace jbox_test
