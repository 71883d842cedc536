// The quick-reference list of an object box and the boxes made from its items.
#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "core/objects/attr.h"
#include "core/objects/attr_typed.h"
#include "core/objects/inlet.h"
#include "core/objects/outlet.h"
#include "core/objects/vyx_binding.h"
#include "objectbox_fixture.h"
#include "patcher/accessors.h"
#include "patcher/clue.h"
#include "graphics/jgraphics_surface.h"
#include "patcher/jbox_quickref_private.h"

namespace {

using objectbox_test::ObjectBoxTest;

// The object under test: typed attributes of each kind the list tells apart.
struct qrobj {
  t_object ob;
  // The class is told this offset in register_qrobj.
  void *obex;
  double gain[4];
  // The current length of gain, read by the array attribute through its offset; it may not exceed
  // the 4 elements of storage.
  t_qor_int gaincount;
  t_qor_int mode, count, hidden;
};

// The handlers do nothing because only their names and declared argument types reach the list.
void qrobj_nothing(qrobj *) {}
void qrobj_long(qrobj *, t_qor_int) {}
void qrobj_float(qrobj *, double) {}
void qrobj_set(qrobj *, t_symbol *, double) {}

void *qrobj_new(t_symbol *, long, t_atom *) {
  // Looked up once, on the first construction, so register_qrobj must have run before any box of
  // this class is loaded.
  static t_class *c = class_findbyname(gensym("box"), gensym("qrtest"));
  auto *x = (qrobj *)object_alloc(c);
  x->gaincount = 4;
  for (double &g : x->gain) g = 0.5;
  // Index 1 of the values "off low high", which is why the lists show "1: low".
  x->mode = 1;
  // Gives the object a second inlet, so that a cord can be made to inlet 1.
  inlet_new(x, nullptr);
  outlet_new(x, nullptr);
  return x;
}

void register_qrobj() {
  // Classes outlive a test while SetUp runs before each one, so a second registration has to be
  // skipped.
  if (class_findbyname(gensym("box"), gensym("qrtest"))) return;
  t_class *c = class_new("qrtest", M(qrobj_new), nullptr, sizeof(qrobj), nullptr, A_GIMME, 0);
  class_obexoffset_set(c, offsetof(qrobj, obex));
  class_addmethod(c, M(qrobj_nothing), "bang", 0);
  class_addmethod(c, M(qrobj_long), "int", A_INT, 0);
  class_addmethod(c, M(qrobj_float), "float", A_FLOAT, 0);
  class_addmethod(c, M(qrobj_set), "set", A_SYM, A_FLOAT, 0);
  class_addmethod(c, M(qrobj_nothing), "stop", 0);
  // An A_CANT method cannot be sent by users; the expected lists hold no "assist".
  class_addmethod(c, M(qrobj_nothing), "assist", A_CANT, 0);
  class_addattr(c, attr_offset_array_new("gain", gensym("float64"), 4, 0, nullptr, nullptr, offsetof(qrobj, gaincount),
                                         offsetof(qrobj, gain)));
  class_addattr(c, attr_offset_new("mode", gensym("long"), 0, nullptr, nullptr, offsetof(qrobj, mode)));
  // The enumindex style together with enumvals makes the list print the stored number and its name
  // instead of the number alone.
  class_attr_addattr_parse(c, "mode", "style", gensym("symbol"), 0, "enumindex");
  class_attr_addattr_parse(c, "mode", "enumvals", gensym("atom"), 0, "off low high");
  // Users cannot set this one: the full list marks it "(get)" and the plain list leaves it out.
  class_addattr(c, attr_offset_new("count", gensym("long"), QOR_ATTR_NOUSERSET, nullptr, nullptr,
                                   offsetof(qrobj, count)));
  class_addattr(c, attr_offset_new("hidden", gensym("long"), 0, nullptr, nullptr, offsetof(qrobj, hidden)));
  // Keeps the attribute out of even the fullest list of the object's own attributes.
  class_attr_addattr_parse(c, "hidden", "hidefromquickref", gensym("long"), 0, "1");
  class_register(gensym("box"), c);
}

// The boxes an item makes: one outlet, and the text and attribute they were given.
struct itembox {
  t_jbox b;
  t_symbol *text, *attr;
};

void *itembox_new(t_symbol *s, long argc, t_atom *argv) {
  // One constructor serves all five box classes; the symbol it is called with says which to
  // allocate.
  t_class *c = class_findbyname(gensym("box"), s);
  auto *x = (itembox *)object_alloc(c);
  jbox_new(&x->b, 0, argc, argv);
  // The box is its own object, so its first inlet leads back to itself.
  x->b.b_firstin = &x->b.b_ob;
  outlet_new(x, nullptr);
  // The dictionary is taken from the second argument, and only if that is an object; otherwise
  // both text and attr stay unset.
  t_dictionary *d = (argc >= 2 && argv[1].a_type == A_OBJ) ? (t_dictionary *)argv[1].a_w.w_obj : nullptr;
  if (d) {
    const char *text = nullptr;
    // A zero result means the string was found. Interning it means the box keeps no pointer into
    // the dictionary.
    if (!dictionary_getstring(d, gensym("text"), &text) && text) x->text = gensym(text);
    dictionary_getsym(d, gensym("attr"), &x->attr);
  }
  // Called last, once the outlet and the stored text and attribute are in place.
  jbox_ready(&x->b);
  return x;
}

void itembox_free(itembox *x) { jbox_free(&x->b); }

void register_itemboxes() {
  // The boxes the tests expect: button for bang, number for int, flonum for float, message for
  // other selectors and attrui for attributes.
  for (const char *name : {"button", "number", "flonum", "message", "attrui"}) {
    if (class_findbyname(gensym("box"), gensym(name))) continue;
    t_class *c = class_new(name, M(itembox_new), M(itembox_free), sizeof(itembox), nullptr, A_GIMME, 0);
    jbox_initclass(c, 0);
    class_addattr(c, attr_offset_new("text", gensym("symbol"), 0, nullptr, nullptr, offsetof(itembox, text)));
    class_register(gensym("box"), c);
  }
}

// A view that records the editing it is asked for.
struct editview {
  t_object ob;
  // Borrowed from the test, so the vector must outlive the view.
  std::vector<std::string> *seen;
};

void editview_begin(editview *v, t_object *) { v->seen->push_back("begin"); }
void editview_caret(editview *v, t_qor_int at) { v->seen->push_back("caret " + std::to_string(at)); }
void editview_region(editview *v, t_qor_int a, t_qor_int b) {
  v->seen->push_back("region " + std::to_string(a) + " " + std::to_string(b));
}

// Returns a view the caller frees with object_free. Its class is built once and kept, and its
// three methods turn each editing request into a string, so a test can compare the calls and their
// order.
editview *make_editview(std::vector<std::string> *seen) {
  static t_class *c = [] {
    t_class *k = class_new("quickref_editview", nullptr, nullptr, sizeof(editview), nullptr, 0);
    class_addmethod(k, M(editview_begin), "begineditbox", A_CANT, 0);
    class_addmethod(k, M(editview_caret), "seteditboxcaretposition", A_CANT, 0);
    class_addmethod(k, M(editview_region), "seteditboxhighlightedregion", A_CANT, 0);
    return k;
  }();
  auto *v = (editview *)object_alloc(c);
  v->seen = seen;
  return v;
}

class QuickrefTest : public ObjectBoxTest {
 protected:
  void SetUp() override {
    // The base set-up runs first, and the classes are registered before reload, since the patcher
    // being loaded contains a qrtest box.
    ObjectBoxTest::SetUp();
    register_qrobj();
    register_itemboxes();
    reload();
  }
  // A patcher holding only the target box at (100, 200).
  void reload() {
    if (p_) object_free(p_);
    p_ = nullptr;
    ASSERT_NE(load(objectbox_test::patcher_json({objectbox_test::newobj("obj-1", "qrtest", 100, 200)})), nullptr);
    // Freeing the old patcher took its boxes along, so the target is looked up again after each
    // load.
    target_ = &box("obj-1")->b_ob;
    ASSERT_NE(jbox_get_object(target_), nullptr);
  }
  // Returns the item texts the call adds. start is the number of entries counted as present
  // already: n goes in as start and comes out as the new total, so only the names from start up to
  // n are collected.
  std::vector<std::string> list(t_qor_int flags, t_qor_int start = 0) {
    // The call is not told the size of either array, so both must have room for the full limit.
    std::vector<t_symbol *> names(QOR_QUICKREF_MAX);
    std::vector<t_jsurface *> icons(QOR_QUICKREF_MAX);
    t_qor_int n = start;
    object_obex_quickref_extended(jbox_get_object(target_), flags, &n, names.data(), icons.data());
    std::vector<std::string> out;
    for (t_qor_int i = start; i < n; i++) out.push_back(names[(size_t)i]->s_name);
    return out;
  }
  t_object *target_ = nullptr;
};

TEST(QuickrefTypes, AttributeTypeNames) {
  struct {
    const char *type, *shown;
  } cases[] = {{"char", "int"}, {"long", "int"},       {"float32", "float"},
               {"float64", "float"}, {"symbol", "symbol"}, {"atom", "atom"}};
  for (auto &c : cases) EXPECT_STREQ(attr2qortype(gensym(c.type))->s_name, c.shown) << c.type;
}

TEST_F(QuickrefTest, SectionsWithSpacersHeadersAndSortedItems) {
  // Compared with the 0x174 list taken from entry 509 below, adding 0x2 and 0x1 brings the leading
  // spacer and the read-only count. Items are sorted by name within a section. A message without
  // arguments still ends in the space that separates name and arguments, hence "bang " and "stop
  // ".
  EXPECT_EQ(list(0x174 | 0x2 | 0x1), (std::vector<std::string>{"",
                                                               "Attributes:",
                                                               "    count [int] (val = 0) (get)",
                                                               "    gain [float array[4]] (val = 0.5 0.5 0.5 0.5)",
                                                               "    mode [int] (val = 1: low)",
                                                               "",
                                                               "Messages:",
                                                               "    bang ",
                                                               "    float [float]",
                                                               "    int [int]",
                                                               "    set [symbol, float]",
                                                               "    stop "}));
}

TEST_F(QuickrefTest, PlainListsLeaveOutWhatUsersCannotSet) {
  // 0x40 alone lists attributes and 0x20 alone messages, both without headers, indentation or
  // attribute types.
  EXPECT_EQ(list(0x40), (std::vector<std::string>{"gain (0.5 0.5 0.5 0.5)", "mode (1: low)"}));
  EXPECT_EQ(list(0x20), (std::vector<std::string>{"bang ", "float [float]", "int [int]", "set [symbol, float]",
                                                  "stop "}));
}

TEST_F(QuickrefTest, ListStopsAt512Entries) {
  // With 509 entries counted as present, 512 - 509 = 3 places remain. The header, gain and mode
  // take them, and the messages section is cut off.
  std::vector<std::string> tail = list(0x174, 509);
  EXPECT_EQ(tail, (std::vector<std::string>{"Attributes:", "    gain [float array[4]] (val = 0.5 0.5 0.5 0.5)",
                                            "    mode [int] (val = 1: low)"}));
}

TEST_F(QuickrefTest, CountersMakeTheirBoxesAboveAndConnected) {
  struct {
    const char *selector, *qorclass;
    t_qor_int inlet;
  } cases[] = {{"bang", "button", 0}, {"int", "number", 1}, {"float", "flonum", 0}};
  for (auto &c : cases) {
    // Each case starts from a patcher with the target alone, so boxes and cords of the case before
    // cannot affect position or cord checks.
    reload();
    std::vector<std::string> seen;
    editview *v = make_editview(&seen);
    t_object *made = jbox_quickref_makeobject(target_, &v->ob, c.inlet, gensym(c.selector));
    ASSERT_NE(made, nullptr) << c.selector;
    EXPECT_EQ(jbox_get_qorclass(made), gensym(c.qorclass));
    t_rect r{};
    jbox_get_rect_for_view(made, nullptr, &r);
    if (c.inlet) {
      t_rect io{};
      jbox_ioplacement((t_jbox *)target_, nullptr, c.inlet, &io, nullptr, 0);
      // The new box is shifted by the inlet's offset less the patcher's inset, to bring its outlet
      // above inlet 1, but it never starts left of the target's 100.
      EXPECT_DOUBLE_EQ(r.x, std::max(100.0, 100 + io.x - p_->p_inletinset));
      EXPECT_GT(r.x, 100);
    } else {
      EXPECT_EQ(r.x, 100) << c.selector;
    }
    // The target's top is at 200, so the new box sits 30 above it.
    EXPECT_EQ(r.y, 170) << c.selector;
    // These boxes have nothing to type, so the view must receive no editing call.
    EXPECT_TRUE(seen.empty()) << c.selector;
    std::string id = ((t_jbox *)made)->b_id->s_name;
    std::vector<std::string> cords = this->cords();
    // A cord reads as source:outlet->destination:inlet, here from outlet 0 of the new box to the
    // requested inlet of the target.
    EXPECT_NE(std::find(cords.begin(), cords.end(), id + ":0->obj-1:" + std::to_string(c.inlet)), cords.end())
        << c.selector;
    object_free(v);
  }
}

// Each declared argument becomes a numbered placeholder, so set with a symbol and a float gives
// "set $1 $2". The highlighted region runs from after the name and its space to the end of the
// text: 4 to 9 here, 8 to 10 for "unknown $1". A selector the object does not have gets one
// placeholder, and one without arguments opens no editing.
TEST_F(QuickrefTest, MessagesWithArgumentsAreSelectedForTyping) {
  struct {
    const char *selector, *text;
    std::vector<std::string> editing;
  } cases[] = {{"set", "set $1 $2", {"begin", "caret 13", "region 4 9"}},
               {"stop", "stop", {}},
               {"unknown", "unknown $1", {"begin", "caret 18", "region 8 10"}}};
  for (auto &c : cases) {
    std::vector<std::string> seen;
    editview *v = make_editview(&seen);
    t_object *made = jbox_quickref_makeobject(target_, &v->ob, 0, gensym(c.selector));
    ASSERT_NE(made, nullptr) << c.selector;
    EXPECT_EQ(jbox_get_qorclass(made), gensym("message"));
    EXPECT_STREQ(((itembox *)made)->text->s_name, c.text);
    EXPECT_EQ(seen, c.editing) << c.selector;
    object_free(v);
  }
}

TEST_F(QuickrefTest, AttributesMakeAnAttrui) {
  // The view may be null when no editing is to be started. The attribute's name reaches the new
  // box through its dictionary, where itembox_new picks it up.
  t_object *made = jbox_quickref_makeobject(target_, nullptr, 0, gensym("mode"));
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(jbox_get_qorclass(made), gensym("attrui"));
  EXPECT_EQ(((itembox *)made)->attr, gensym("mode"));
}

TEST_F(QuickrefTest, EmptySelectorMakesNothing) {
  size_t before = cords().size();
  EXPECT_EQ(jbox_quickref_makeobject(target_, nullptr, 0, gensym("")), nullptr);
  // Checked besides the null result, since a box that was connected but not returned would show up
  // as an extra cord.
  EXPECT_EQ(cords().size(), before);
}

TEST_F(QuickrefTest, SubmenuListsTheHeldObjectsItems) {
  t_qor_int n = 0;
  t_symbol **names = nullptr;
  // Takes the box, not the object in it, and allocates the array of names, which the caller frees.
  jbox_quickref_enumerate_messages(target_, &n, &names);
  ASSERT_EQ(n, 5);
  EXPECT_STREQ(names[3]->s_name, "set [symbol, float]");
  // Freed before the next call, which overwrites the pointer.
  sysmem_freeptr(names);
  t_jsurface **icons = nullptr;
  jbox_quickref_enumerate_attributes(target_, &n, &names, &icons);
  // Only gain and mode remain, the same two as in the plain attribute list, because count cannot
  // be set and hidden is hidden.
  ASSERT_EQ(n, 2);
  EXPECT_STREQ(names[1]->s_name, "mode (1: low)");
  sysmem_freeptr(names);
  sysmem_freeptr(icons);
}

TEST(QuickrefSwatch, OpaqueFillsAllTranslucentSplitsTheSquare) {
  t_jsurface *s = jbox_quickref_makecoloricon(t_jrgba{1, 0, 0, 0.5});
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(jgraphics_image_surface_get_width(s), 12);
  EXPECT_EQ(jgraphics_image_surface_get_height(s), 12);
  t_jrgba top{}, bottom{};
  // The two pixels lie one in from opposite corners of the 12 by 12 square: the upper left one
  // shows the colour made opaque, the lower right one its own alpha of 0.5.
  jgraphics_image_surface_get_pixel(s, 1, 1, &top);
  jgraphics_image_surface_get_pixel(s, 10, 10, &bottom);
  EXPECT_NEAR(top.alpha, 1, 0.02);
  EXPECT_NEAR(bottom.alpha, 0.5, 0.02);
  EXPECT_NEAR(top.red, 1, 0.02);
  jgraphics_surface_destroy(s);
}

}  // namespace

namespace {

std::vector<std::string> headers(const quickref_menu &m) {
  std::vector<std::string> out;
  for (const quickref_item &it : m.items)
    if (it.header) out.push_back(it.text);
  return out;
}

// Returns the first item whose text starts with the prefix, or null. The prefix carries the
// four-space indent, and a full match would not do because types and values follow the name. The
// pointer leads into the menu, which must outlive it.
const quickref_item *item_named(const quickref_menu &m, const std::string &prefix) {
  for (const quickref_item &it : m.items)
    if (it.text.rfind(prefix, 0) == 0) return &it;
  return nullptr;
}

TEST_F(QuickrefTest, BoxSectionsOnlyWithBitZero) {
  EXPECT_EQ(headers(quickref_menu_build(target_, 0, 0)),
            (std::vector<std::string>{"Attributes:", "Messages:", "Actions:"}));
  // 3 sets bit 0, which adds the box's own two sections ahead of the object's, and bit 1, which
  // adds the spacers.
  quickref_menu both = quickref_menu_build(target_, 3, 0);
  std::vector<std::string> h = headers(both);
  // Has to stop the test when it fails, since the next check steps four places into the vector.
  ASSERT_GE(h.size(), 5u);
  EXPECT_EQ(std::vector<std::string>(h.begin(), h.begin() + 4),
            (std::vector<std::string>{"Box Attributes:", "Box Messages:", "Attributes:", "Messages:"}));
  EXPECT_LT(both.markers.boxattrs, both.markers.objattrs);
  EXPECT_EQ(both.items[0].text, "");  // spacer before the first header with bit 1
}

TEST_F(QuickrefTest, InterfaceBoxListsItsOwnSections) {
  t_object *made = jbox_quickref_makeobject(target_, nullptr, 0, gensym("bang"));
  ASSERT_NE(made, nullptr);
  // A button holds no separate object, so its own attributes appear under the plain headers even
  // without bit 0, and the marker for a held object's attributes says there is no such section.
  quickref_menu m = quickref_menu_build(made, 0, 0);
  EXPECT_EQ(headers(m), (std::vector<std::string>{"Attributes:", "Messages:", "Actions:"}));
  EXPECT_EQ(m.markers.objattrs, QOR_QUICKREF_NOSECTION);
  EXPECT_NE(item_named(m, "    text"), nullptr);
}

TEST_F(QuickrefTest, FrozenAttributeShowsItsValueInBraces) {
  t_object *obj = jbox_get_object(target_);
  // Freezing is done on the held object, not on the box around it.
  ASSERT_EQ(object_attr_freeze(obj, gensym("gain"), 1), QOR_ERR_NONE);
  quickref_menu m = quickref_menu_build(target_, 0, 0);
  const quickref_item *gain = item_named(m, "    gain");
  ASSERT_NE(gain, nullptr);
  EXPECT_TRUE(gain->frozen);
  EXPECT_NE(gain->text.find(" {"), std::string::npos) << gain->text;
  EXPECT_EQ(gain->text.back(), '}');
  const quickref_item *mode = item_named(m, "    mode");
  ASSERT_NE(mode, nullptr);
  EXPECT_FALSE(mode->frozen);
}

TEST_F(QuickrefTest, InletMaskDisablesMessages) {
  t_object *obj = jbox_get_object(target_);
  // The method object belongs to the class, so whatever is added to it applies to every qrtest
  // object until it is removed.
  t_object *mo = (t_object *)class_getmethod_object(object_class(obj), gensym("stop"));
  ASSERT_NE(mo, nullptr);
  ASSERT_EQ(object_addattr_parse(mo, "inlet", gensym("long"), 0, "1"), QOR_ERR_NONE);
  // Read as a mask, 1 has only bit 0 set: inlet 0 takes the message and inlet 1 does not. The menu
  // is a temporary that lasts to the end of the full expression, long enough for the pointer into
  // it to be used.
  EXPECT_TRUE(item_named(quickref_menu_build(target_, 0, 1), "    stop")->disabled);
  EXPECT_FALSE(item_named(quickref_menu_build(target_, 0, 0), "    stop")->disabled);
  // A message without the attribute stays enabled at inlet 1 too.
  EXPECT_FALSE(item_named(quickref_menu_build(target_, 0, 1), "    bang")->disabled);
  // Without this, "stop" would stay restricted for the tests that follow.
  object_deleteattr(mo, gensym("inlet"));
}

TEST_F(QuickrefTest, ChoosingAnEntryMakesItsBox) {
  quickref_menu m = quickref_menu_build(target_, 0, 1);
  const quickref_item *in = item_named(m, "    int");
  ASSERT_NE(in, nullptr);
  size_t before = cords().size();
  // Ids count from 1, and choosing this one makes a number box with one cord to inlet 1.
  quickref_menu_act(m, nullptr, 1, in->id);
  EXPECT_EQ(cords().size(), before + 1);
  quickref_menu_act(m, nullptr, 1, 0);  // nothing chosen
  // Ids just past the entries belong to the actions, which take four, so 9 past the end names
  // nothing at all.
  quickref_menu_act(m, nullptr, 1, (t_qor_int)m.entries.size() + 9);
  EXPECT_EQ(cords().size(), before + 1);
}

TEST(QuickrefObjectList, IdsStayApartInLargeCategories) {
  // An id is the stride times the category's index plus the class's place counted from 1. The
  // expected 203 means a stride of 200 for these sizes.
  t_qor_int small = jbox_objectlist_stride({3, 199});
  EXPECT_EQ(small * 1 + 3, 203);  // the third class of the second category
  // With 250 classes a stride of 200 would give place 201 of the first category and place 1 of the
  // second the same id. A stride above 250 puts the second category's first id at 252 or higher.
  t_qor_int large = jbox_objectlist_stride({250, 2});
  EXPECT_NE(large * 0 + 250, large * 1 + 1);
  EXPECT_GT(large, 250);
}

}  // namespace

namespace {

TEST_F(QuickrefTest, BoxColourMakesAnAttruiForItsMessageName) {
  std::vector<std::string> seen;
  editview *v = make_editview(&seen);
  // The held object has neither a message nor an attribute called "color", so the name is answered
  // by the box, and the attrui is set to "bordercolor" instead of the name chosen.
  t_object *made = jbox_quickref_makeobject(target_, &v->ob, 0, gensym("color"));
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(jbox_get_qorclass(made), gensym("attrui"));
  EXPECT_EQ(((itembox *)made)->attr, gensym("bordercolor"));
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen[0], "begin");
  object_free(v);
}

TEST_F(QuickrefTest, ActionsFollowTheEntriesWithTheBoxDescription) {
  quickref_menu m = quickref_menu_build(target_, 0, 0);
  // The actions continue the numbering of the entries, so the first one has the id n + 1.
  t_qor_int n = (t_qor_int)m.entries.size();
  std::vector<std::pair<t_qor_int, std::string>> actions;
  bool after = false;
  for (const quickref_item &it : m.items) {
    if (it.header && it.text == "Actions:") after = true;
    else if (after) actions.push_back({it.id, it.text});
  }
  t_symbol *d = object_attr_getsym(target_, gensym("description"));
  // The expected texts are built from the description, so without one there is nothing to compare.
  if (!d || !*d->s_name) GTEST_SKIP() << "the box gives no description";
  EXPECT_EQ(actions, (std::vector<std::pair<t_qor_int, std::string>>{
                         {n + 1, std::string("Open ") + d->s_name + " Help File"},
                         {n + 2, std::string("Open ") + d->s_name + " Reference"},
                         {n + 3, std::string("Search for ") + d->s_name + " in File Browser"},
                         {n + 4, "Send Message..."}}));
}

}  // namespace

namespace {

TEST_F(QuickrefTest, HoverShowsAttributeLabels) {
  t_object *obj = jbox_get_object(target_);
  // The label is added to this one object and not to its class, so it goes away with the object.
  ASSERT_EQ(object_attr_addattr_parse(obj, "mode", "label", gensym("symbol"), 0, "Mode"), QOR_ERR_NONE);
  quickref_menu m = quickref_menu_build(target_, 0, 0);
  const quickref_item *mode = item_named(m, "    mode");
  ASSERT_NE(mode, nullptr);
  jbox_quickref_itemtrack(&m, mode->text.c_str(), mode->id);
  EXPECT_STREQ(jclue_getheading(), "mode");
  EXPECT_STREQ(jclue_gettext(), "Mode");
  // The clue for mode is still showing at this point, so the empty heading proves that tracking an
  // unlabelled item clears it.
  jbox_quickref_itemtrack(&m, item_named(m, "    gain")->text.c_str(), item_named(m, "    gain")->id);
  EXPECT_STREQ(jclue_getheading(), "");  // no label, no description: cleared
  // This call is given the item's text as the submenu shows it and has to find the attribute's
  // name in front of the value.
  jbox_quickref_trackitem(target_, gensym("mode (1: low)"), gensym("attributes"), nullptr);
  EXPECT_STREQ(jclue_gettext(), "Mode");
  // The same text looked up among the messages finds nothing, so the clue is cleared.
  jbox_quickref_trackitem(target_, gensym("mode (1: low)"), gensym("methods"), nullptr);
  EXPECT_STREQ(jclue_gettext(), "");
}

TEST_F(QuickrefTest, HoverOverABoxAttributeTakesTheHeldObjectsLabelFirst) {
  quickref_menu m = quickref_menu_build(target_, 1, 0);
  const quickref_item *hidden = item_named(m, "    hidden");  // the box's section comes first
  ASSERT_NE(hidden, nullptr);
  // Ids count from 1 and markers from 0, hence the - 1. Lying before the box's messages proves
  // that the item is the box's attribute and not the held object's.
  ASSERT_LT(hidden->id - 1, m.markers.boxmessages);
  jbox_quickref_itemtrack(&m, hidden->text.c_str(), hidden->id);
  EXPECT_STREQ(jclue_gettext(), "Hide on Lock") << "the held object has no label: the box's";
  ASSERT_EQ(object_attr_addattr_parse(jbox_get_object(target_), "hidden", "label", gensym("symbol"), 0, "Held"),
            QOR_ERR_NONE);
  // The menu is not built again, so the label must be looked up at the time of hovering.
  jbox_quickref_itemtrack(&m, hidden->text.c_str(), hidden->id);
  EXPECT_STREQ(jclue_getheading(), "hidden");
  EXPECT_STREQ(jclue_gettext(), "Held");
}

}  // namespace

namespace {

// A stand-in of the matrix family's library: while on, it calls objects of
// the class "qrtest" its wrappers and "stop" one of their attribute accessors.
bool s_vyx_on = false;
// Handed out as the wrapped object for whatever object is asked about; null means there is none.
t_object *s_vyx_wrapped = nullptr;

// Any non-null result counts as a wrapper class, so the object itself will do. Symbols are unique
// per name, which makes comparing the pointers enough.
void *vyx_classex(t_object *o) {
  return s_vyx_on && object_classname(o) == gensym("qrtest") ? (void *)o : nullptr;
}
void *vyx_wrapped(t_object *) { return s_vyx_wrapped; }
// Reporting "stop" as an attribute accessor is what takes it out of the message list.
t_qor_int vyx_is_attr(t_object *, t_symbol *s) { return s == gensym("stop"); }
t_qor_int vyx_is_undocumented(t_object *, t_symbol *) { return 0; }
void *vyx_unused(t_object *) { return nullptr; }

// Binds the stand-in once; false when another library was bound first.
bool bind_vyx_standin() {
  // A binding lasts beyond one test, so on a later call the question is only whether the bound
  // function is the one defined here.
  if (obex_vyx_bound()) return ptr_qor_vyx_classex_get == M(vyx_classex);
  struct lib {
    t_object ob;
  };
  t_class *c = class_new("quickref_vyxlib", nullptr, nullptr, sizeof(lib), nullptr, 0);
  const std::pair<const char *, method> entries[] = {
      {"exp_vyx_object_method", M(vyx_unused)},
      {"exp_vyx_object_getmethod", M(vyx_unused)},
      {"exp_vyx_object_findregistered", M(vyx_unused)},
      {"exp_qor_vyx_obex_vyxob_get", M(vyx_wrapped)},
      {"exp_qor_vyx_method_is_attr", M(vyx_is_attr)},
      {"exp_qor_vyx_method_is_undocumented", M(vyx_is_undocumented)},
      {"exp_qor_vyx_method_is_groupreference", M(vyx_is_undocumented)},
      {"exp_qor_vyx_obex_attrlist_get", M(vyx_unused)},
      {"exp_vyx_mop_ioproc_tosym", M(vyx_unused)},
      {"exp_qor_vyx_classex_get", M(vyx_classex)},
      {"exp_qor_defer_method", M(vyx_unused)},
      {"exp_qor_vyx_usurp_method", M(vyx_unused)}};
  for (auto &[name, fn] : entries) class_addmethod(c, fn, name, A_CANT, 0);
  class_register(gensym("nobox"), c);
  t_symbol *glimra = gensym("glimra");
  // The symbol's object is borrowed for the length of the binding call and put back afterwards, so
  // other users of the name see what was there before.
  t_object *saved = glimra->s_thing;
  // Static and never freed, so the library object remains for as long as the binding does.
  static t_object *library = (t_object *)object_alloc(c);
  glimra->s_thing = library;
  const bool bound = obex_vyx_init() != 0;
  glimra->s_thing = saved;
  return bound;
}

TEST_F(QuickrefTest, MatrixFamilyObjectsLeaveOutWhatTheirLibraryHides) {
  if (!bind_vyx_standin()) GTEST_SKIP() << "another matrix library is bound";
  t_object *obj = jbox_get_object(target_);
  const std::vector<std::string> all{"bang ", "float [float]", "int [int]", "set [symbol, float]", "stop "};
  struct {
    bool wrapper;
    t_object *wrapped;
    t_qor_int member;
    std::vector<std::string> messages;
  } cases[] = {{false, nullptr, 0, all},
               {true, nullptr, 1, {"bang ", "float [float]", "int [int]", "set [symbol, float]"}},
               {false, obj, 1, {"bang ", "float [float]", "int [int]", "set [symbol, float]"}}};
  // Either sign alone makes the object a family member: a wrapper class, or a wrapped object with
  // the wrapper switched off. Both drop "stop", and with neither the list is complete.
  for (auto &c : cases) {
    s_vyx_on = c.wrapper;
    s_vyx_wrapped = c.wrapped;
    EXPECT_EQ(obex_vyx_isfamilyobject(obj), c.member);
    EXPECT_EQ(list(0x20), c.messages) << c.wrapper << " " << (c.wrapped != nullptr);
  }
  // Both globals are reset, because other tests list objects of the same class and would otherwise
  // miss "stop".
  s_vyx_on = false;
  s_vyx_wrapped = nullptr;
}

}  // namespace
