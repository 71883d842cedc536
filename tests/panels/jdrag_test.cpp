// The drag object: descriptions from outside text, the choice of the action
// by their number and the Option key, one run per item, role matching,
// colour drags, and the standard offers and boxes of drops.
#include <stdio.h>

#include <string>
#include <vector>

#include "core/objects/attr_typed.h"
#include "core/runtime/inputstate.h"
#include "drag_items.h"
#include "patcher/accessors.h"
#include "patcher/objectbox_fixture.h"
#include "patcher/ui_services.h"

namespace {

using drag_items::Items;

// Follows drag objects from their text form to the drop. Items come from a shared helper,
// receivers are small classes made on the spot, and a drop calls the receiver's methods by name,
// so what they record shows which action ran, for which item and in which order. The later tests
// load a patcher with one box, because offers depend on its lock and new boxes need a patcher to
// stand in. The Option state and DISPLAY belong to the whole process, so the test that changes
// them puts them back.
TEST(JdragText, OnlyTheTextOfAnExistingDragNamesIt) {
  t_object *drag = jdrag_new();
  const std::string text = jdrag_tostring(drag);
  EXPECT_EQ(jdrag_fromstring(text.c_str()), drag);
  // The text is the drag's address in hexadecimal, and upper-case digits name the same drag.
  char upper[64];
  snprintf(upper, sizeof upper, "%lX", (unsigned long)(uintptr_t)drag);
  EXPECT_EQ(jdrag_fromstring(upper), drag);
  // A living object that is not a drag: its address is valid, yet the lookup must refuse it.
  t_object *other = (t_object *)object_new(gensym("nobox"), gensym("jpatcher"));
  char live_other[64];
  snprintf(live_other, sizeof live_other, "%lx", (unsigned long)(uintptr_t)other);
  // No drag is made between this free and the lookups, so the old address cannot have come to name
  // a new one.
  t_object *gone = jdrag_new();
  const std::string freed = jdrag_tostring(gone);
  object_free(gone);
  const std::string long_text(300, 'a');
  // Besides dead and foreign addresses these cover sixteen f digits (the largest 64-bit value),
  // seventeen (too large for 64 bits), and text with a trailing space, a minus sign or a 0x
  // prefix. The whole text has to be plain hexadecimal digits.
  const std::string cases[] = {"", "zz", "0", "ffffffffffffffff", "fffffffffffffffff", freed, live_other,
                                long_text, text + " ", "-" + text, "0x10"};
  for (const std::string &c : cases) EXPECT_EQ(jdrag_fromstring(c.c_str()), nullptr) << c;
  EXPECT_EQ(jdrag_fromstring(nullptr), nullptr);
  EXPECT_EQ(jdrag_tostring(other), nullptr) << "only drags have a text";
  EXPECT_EQ(jdrag_tostring(nullptr), nullptr);
  object_free(other);
  object_free(drag);
  EXPECT_EQ(jdrag_fromstring(text.c_str()), nullptr);
}

// Records each action run: its name, the item index, and how many times the
// first item was told "selectdropped" by then.
struct runner {
  // Must stay the first member, since the object system handles the runner through a pointer to
  // its t_object.
  t_object ob;
  // Points to a vector local to the test's loop, which outlives the runner because the runner is
  // freed at the end of the same pass.
  std::vector<std::string> *ran;
  drag_items::t_item *first;
};

// One function per letter, so the record tells which action was called. "b1/2" means action b,
// item 1, with the first item told "selectdropped" twice by then.
template <char Which>
void runner_ran(runner *x, t_object *, t_qor_int index, t_object *, void *) {
  x->ran->push_back(std::string(1, Which) + std::to_string(index) + "/" + std::to_string(x->first->selectdropped));
}

runner *make_runner(std::vector<std::string> *ran) {
  // The class is made on the first call and kept, as every case needs a runner of it.
  static t_class *c = [] {
    t_class *k = class_new("panels_test_runner", nullptr, nullptr, sizeof(runner), nullptr, 0);
    // A_CANT marks a method called with raw C arguments, so it can take the drag and view pointers
    // directly.
    class_addmethod(k, QOR_METHOD(runner_ran<'a'>), "a", A_CANT, 0);
    class_addmethod(k, QOR_METHOD(runner_ran<'b'>), "b", A_CANT, 0);
    class_addmethod(k, QOR_METHOD(runner_ran<'c'>), "c", A_CANT, 0);
    return k;
  }();
  auto *x = (runner *)object_alloc(c);
  x->ran = ran;
  return x;
}

TEST(JdragDrop, TheActionCountAndOptionChooseAndEveryItemRunsIt) {
  // No display: the menu of three or more actions is dismissed.
  const std::string display = getenv("DISPLAY") ? getenv("DISPLAY") : "";
  unsetenv("DISPLAY");
  // A single action runs whether or not Option is down; with two, Option picks the second. Three
  // actions need the menu, which is dismissed here, so nothing runs. The count after the slash
  // goes up with each item, so the first item is told before every run, not once per drop.
  struct {
    int actions, items;
    bool option;
    std::vector<std::string> ran;
  } cases[] = {{1, 1, false, {"a0/1"}},
               {1, 1, true, {"a0/1"}},
               {2, 1, false, {"a0/1"}},
               {2, 1, true, {"b0/1"}},
               {3, 1, false, {}},
               {1, 3, false, {"a0/1", "a1/2", "a2/3"}},
               {2, 3, true, {"b0/1", "b1/2", "b2/3"}},
               {1, 0, false, {}}};
  for (const auto &k : cases) {
    Items items;
    std::vector<std::string> ran;
    runner *x = make_runner(&ran);
    t_object *d = items.drag("file", k.items, nullptr);
    // With no items in the drag a spare item takes this place, so the pointer that the action
    // methods read is never null.
    x->first = k.items ? (drag_items::t_item *)jdrag_getobject(d, 0) : items.item("file", nullptr);
    for (int i = 0; i < k.actions; i++)
      jdrag_add(d, &x->ob, gensym(i == 0 ? "a" : i == 1 ? "b" : "c"), "%s", nullptr);
    cocoa_utils_setinputstate(k.option ? QOR_KEYBIT_OPTION : 0);
    // The result is success even where no action ran, as with the dismissed menu or a drag without
    // items. The fractional point also tests rounding: -3.9 becomes -3, toward zero, where
    // rounding down would give -4.
    EXPECT_EQ(jdrag_process_drop(d, &x->ob, nullptr, gensym("dropaction"), 7.9, -3.9), QOR_ERR_NONE);
    // Cleared at once so that the next case does not inherit Option.
    cocoa_utils_setinputstate(0);
    EXPECT_EQ(ran, k.ran) << k.actions << " actions, " << k.items << " items, option " << k.option;
    double lx = 0, ly = 0;
    jdrag_getlocation(d, nullptr, &lx, &ly);
    EXPECT_EQ(lx, 7);
    EXPECT_EQ(ly, -3);
    object_free(d);
    object_free(&x->ob);
  }
  t_object *empty = jdrag_new();
  // With no action offered the drop reports an error, unlike the case above that has an action but
  // no items.
  EXPECT_EQ(jdrag_process_drop(empty, empty, nullptr, gensym("dropaction"), 0, 0), QOR_ERR_GENERIC);
  object_free(empty);
  if (!display.empty()) setenv("DISPLAY", display.c_str(), 1);
}

TEST(JdragRoles, AllOrAnyItemCarriesTheRole) {
  Items items;
  t_object *both = jdrag_new(), *mixed = jdrag_new(), *none = jdrag_new();
  for (const char *role : {"file", "file"}) jdrag_addsource(both, &items.item(role, nullptr)->ob, nullptr);
  // With the item added below, this drag carries "file", "message" and one item without a role, so
  // "file" matches some items but not all.
  for (const char *role : {"file", "message"}) jdrag_addsource(mixed, &items.item(role, nullptr)->ob, nullptr);
  jdrag_addsource(mixed, &items.item(nullptr, nullptr)->ob, nullptr);
  // Flags 0 asks whether all items carry the role, 1 whether any does. An empty drag matches
  // neither way: having no items does not count as all of them matching.
  struct {
    t_object *drag;
    t_qor_int flags, matches;
  } cases[] = {{both, 0, 1}, {both, 1, 1}, {mixed, 0, 0}, {mixed, 1, 1}, {none, 0, 0}, {none, 1, 0}};
  for (const auto &c : cases) EXPECT_EQ(jdrag_matchdragrole(c.drag, gensym("file"), c.flags), c.matches);
  EXPECT_EQ(jdrag_matchdragrole(mixed, gensym("color"), 1), 0);
  // The same question sent as a message; the answer comes back in a pointer-sized result, hence
  // the casts.
  EXPECT_EQ((t_qor_int)(intptr_t)object_method(mixed, gensym("matchdragrole"), gensym("message"), (void *)1), 1);
  EXPECT_EQ(jdrag_itemcount(mixed), 3);
  for (t_object *d : {both, mixed, none}) object_free(d);
}

TEST(JdragItems, NamesComeFromGetnameAndAreQuotedOnRequest) {
  Items items;
  t_symbol *names[] = {gensym("two words"), gensym("say \"hi\""), nullptr};
  t_object *d = items.drag("file", 3, names);
  // Escaping puts a backslash before inner quotes. An item without a name stays empty even when
  // quoting is asked for, not a pair of quotes, and an index outside the items, above or below,
  // also gives empty text.
  struct {
    t_qor_int index, quote, escaped;
    const char *text;
  } cases[] = {{0, 0, 0, "two words"},        {0, 1, 0, "\"two words\""},     {1, 1, 1, "\"say \\\"hi\\\"\""},
               {2, 1, 1, ""},                 {3, 0, 0, ""},                  {-1, 0, 0, ""}};
  for (const auto &c : cases) EXPECT_STREQ(jdrag_getitemstring(d, c.index, c.quote, c.escaped), c.text) << c.index;
  t_qor_int count = 0;
  // Starts null so that the call allocates the array; the caller then has to free it with
  // sysmem_freeptr.
  t_symbol **got = nullptr;
  ASSERT_EQ(jdrag_attribute_getnames(d, &count, &got), QOR_ERR_NONE);
  ASSERT_EQ(count, 3);
  EXPECT_EQ(got[0], names[0]);
  // The unnamed item still takes its slot, as the empty symbol, so positions in the array match
  // item indices.
  EXPECT_EQ(got[2], gensym(""));
  sysmem_freeptr(got);
  object_free(d);
}

// The folder goes when the name is a file here (a name that names no file
// keeps its folder); only a registered patcher suffix is stripped.
TEST(JdragItems, TheItemSymbolDropsAFolderAndAPatcherSuffixOnly) {
  Items items;
  // The file has to exist on disk, or its folder would be kept as in the last case.
  const std::string here = std::string(::testing::TempDir()) + "song.qorpat";
  FILE *f = fopen(here.c_str(), "w");
  ASSERT_NE(f, nullptr) << here;
  fclose(f);
  // Only the last suffix goes, so "two.dots.qorpat" keeps its inner dot. Both .qorpat and .txt are
  // stripped, while .png and .qorproto stay.
  struct {
    std::string name;
    const char *symbol;
  } cases[] = {{"song", "song"},
               {"song.qorpat", "song"},
               {"notes.txt", "notes"},
               {"picture.png", "picture.png"},
               {"blue.qorproto", "blue.qorproto"},
               {"two.dots.qorpat", "two.dots"},
               {here, "song"},
               {"/no/such/folder/song.qorpat", "/no/such/folder/song"}};
  for (const auto &c : cases) {
    t_object *d = items.drag("file", c.name.c_str());
    EXPECT_EQ(jdrag_getitemsymbol(d, 0), gensym(c.symbol)) << c.name;
    // Past the last item the symbol is null, where jdrag_getitemstring gives empty text.
    EXPECT_EQ(jdrag_getitemsymbol(d, 1), nullptr) << c.name;
    object_free(d);
  }
  remove(here.c_str());
}

TEST(JdragColour, EqualEightBitColoursShareOneDrag) {
  const std::string red = jdrag_color_tostring(1, 0, 0, 1);
  EXPECT_EQ(jdrag_color_tostring(1, 0, 0, 1), red);
  // 0.999 * 255 = 254.7 rounds to 255 and 0.001 * 255 = 0.26 rounds to 0, so the channels equal
  // those of pure red.
  EXPECT_EQ(jdrag_color_tostring(0.999, 0.001, 0, 1), red) << "the same 8-bit channels";
  EXPECT_NE(jdrag_color_tostring(1, 0, 0, 0.5), red);
  EXPECT_NE(jdrag_color_tostring(0.5, 0, 0, 1), red);
  // Later requests for red return this same drag, so the test does not free it.
  t_object *drag = jdrag_fromstring(red.c_str());
  ASSERT_NE(drag, nullptr);
  EXPECT_EQ(jdrag_itemcount(drag), 1);
  EXPECT_EQ(jdrag_matchdragrole(drag, gensym("color"), 0), 1);
  t_object *item = jdrag_getobject(drag, 0);
  EXPECT_EQ(object_classname(item), gensym("colordrag"));
  double rgba[4] = {};
  EXPECT_EQ(object_attr_getdouble_array(item, gensym("color"), 4, rgba), 4);
  EXPECT_EQ(std::vector<double>(rgba, rgba + 4), (std::vector<double>{1, 0, 0, 1}));
}

// A drag with one inquiry: what an object tests and offers.
struct asker {
  t_object ob;
};
t_qor_int asker_accepts(asker *x, t_object *drag, t_object *) {
  // The role test and the offer after it are what the inquiry reports as one pair, here
  // "audiofile:open".
  if (jdrag_matchdragrole(drag, gensym("audiofile"), 0)) jdrag_box_add(drag, &x->ob, gensym("open"));
  if (jdrag_matchdragrole(drag, gensym("textfile"), 0)) jdrag_object_add(drag, &x->ob, gensym("read"));
  return 1;
}

TEST(JdragInquiry, RolesTestedAndTheMessagesOfferedAreListed) {
  static t_class *c = [] {
    t_class *k = class_new("panels_test_asker", nullptr, nullptr, sizeof(asker), nullptr, 0);
    // jdrag_inquire finds the object's answers through this method name; the plain patcher below
    // comes back with null.
    class_addmethod(k, QOR_METHOD(asker_accepts), "acceptsdrag_unlocked", A_CANT, 0);
    return k;
  }();
  auto *x = (asker *)object_alloc(c);
  // No real drag takes part. Both offers turn up in the list, so during an inquiry both role tests
  // succeed.
  t_linklist *list = jdrag_inquire(&x->ob);
  ASSERT_NE(list, nullptr);
  std::vector<std::string> got;
  for (t_qor_int i = 0; i < linklist_getsize(list); i++) {
    auto *q = (t_jdrag_queryitem *)linklist_getindex(list, i);
    got.push_back(std::string(q->name->s_name) + ":" + q->action->s_name);
  }
  EXPECT_EQ(got, (std::vector<std::string>{"audiofile:open", "textfile:read"}));
  // The list belongs to the caller and is released with its own function.
  jdrag_freeinquirylist(list);
  t_object *plain = (t_object *)object_new(gensym("nobox"), gensym("jpatcher"));
  EXPECT_EQ(jdrag_inquire(plain), nullptr);
  object_free(plain);
  object_free(x);
}

class JdragBoxes : public objectbox_test::ObjectBoxTest {
 protected:
  void SetUp() override {
    ObjectBoxTest::SetUp();
    // A fatal failure in SetUp keeps the test body from running, so the tests can use the box
    // without checking for it. Its position, 100 by 200, is what the placement test counts from.
    ASSERT_NE(load(objectbox_test::patcher_json({objectbox_test::newobj("t", "t", 100, 200)})), nullptr);
  }
  std::vector<std::string> labels(t_object *d) {
    std::vector<std::string> out;
    for (t_qor_int i = 0; i < jdrag_getoffercount(d); i++) out.push_back(jdrag_getofferlabel(d, i));
    return out;
  }
};

TEST_F(JdragBoxes, TheFileOffersDependOnTheLock) {
  Items items;
  t_object *box = &this->box("t")->b_ob;
  // Locked, only reading into the object is offered; unlocked, connecting a new message box is
  // offered as well, after it.
  struct {
    char locked;
    std::vector<std::string> labels;
  } cases[] = {{1, {"Read my %s.aif into this object (using message open)"}},
               {0,
                {"Read my %s.aif into this object (using message open)",
                 "Connect a message box containing open my %s.aif to this object"}}};
  for (const auto &c : cases) {
    p_->p_locked = c.locked;
    // The item name is text, never a format: "%s" in it stays as it is.
    t_object *d = items.drag("audiofile", "my %s.aif");
    jdrag_box_add(d, box, gensym("open"));
    EXPECT_EQ(labels(d), c.labels) << (int)c.locked;
    object_free(d);
  }
  p_->p_locked = 0;
  t_object *d = items.drag("textfile", "notes.txt");
  // Given the object inside the box instead of the box itself, the same two kinds of offer result.
  // The label leaves out the message name for "read" but gives it for "open".
  jdrag_object_add(d, jbox_get_object(box), gensym("read"));
  EXPECT_EQ(labels(d), (std::vector<std::string>{"Read notes.txt into this object",
                                                 "Connect a message box containing read notes.txt to this object"}));
  object_free(d);
}

// A receiver in the patcher whose action makes a message box aimed at the
// target box, then an object box.
struct maker {
  t_object ob;
  // The test sets the patcher and target and does not own them through here; the action fills in
  // the boxes it made so that the test can look at them after the drop.
  t_object *patcher, *target, *made[2];
};

void maker_make(maker *x, t_object *drag, t_qor_int, t_object *view, void *) {
  // The location holds for the next box only: the message box takes its place from the target, and
  // the object box made after it falls back to the drop point.
  jdrag_setboxlocation(drag, x->target);
  x->made[0] = jdrag_createmessage(drag, view, gensym("open"), 0, nullptr);
  x->made[1] = jdrag_createnewobj(drag, view, "print", "x");
}

// A box description that brings its own rectangle.
void maker_make_placed(maker *x, t_object *drag, t_qor_int, t_object *view, void *) {
  t_dictionary *d = dictionary_new();
  dictionary_appendsym(d, gensym("qorclass"), gensym("newobj"));
  dictionary_appendstring(d, gensym("text"), "print y");
  // The position 5, 6 is there to be overruled by the drop point; the width of 90 is there to
  // survive.
  const double rect[4] = {5, 6, 90, 22};
  t_atom r[4];
  for (int i = 0; i < 4; i++) atom_setfloat(r + i, rect[i]);
  dictionary_appendatoms(d, gensym("patching_rect"), 4, r);
  x->made[0] = jdrag_createobject(drag, view, d, 0);
}

t_class *maker_class() {
  static t_class *c = [] {
    t_class *k = class_new("panels_test_maker", nullptr, nullptr, sizeof(maker), nullptr, 0);
    class_addmethod(k, QOR_METHOD(maker_make), "make", A_CANT, 0);
    class_addmethod(k, QOR_METHOD(maker_make_placed), "makeplaced", A_CANT, 0);
    // Lets the drop code ask the receiver for its patcher by attribute, which gives the new boxes
    // somewhere to go.
    class_addattr(k, attr_offset_new("patcher", gensym("object"), 0, nullptr, nullptr, offsetof(maker, patcher)));
    return k;
  }();
  return c;
}

TEST_F(JdragBoxes, AConnectBoxStands40AboveTheTargetOnlyOnce) {
  Items items;
  auto *x = (maker *)object_alloc(maker_class());
  x->patcher = &p_->p_ob;
  x->target = &box("t")->b_ob;
  t_object *d = items.drag("message", "m");
  jdrag_add(d, &x->ob, gensym("make"), "Make", nullptr);
  jdrag_process_drop(d, &x->ob, nullptr, gensym("dropaction"), 30, 50);
  ASSERT_NE(x->made[0], nullptr);
  ASSERT_NE(x->made[1], nullptr);
  t_rect a{}, b{};
  jbox_get_patching_rect(x->made[0], &a);
  jbox_get_patching_rect(x->made[1], &b);
  EXPECT_EQ(a.x, 100);
  // The target's y of 200 less 40; x is the target's own.
  EXPECT_EQ(a.y, 160);
  EXPECT_EQ(b.x, 30);
  EXPECT_EQ(b.y, 50);
  // Two boxes were made, and the dragged item ends up with the later one.
  EXPECT_EQ(((drag_items::t_item *)jdrag_getobject(d, 0))->created, x->made[1]);
  // Outside a drop there is no patcher to make boxes in.
  EXPECT_EQ(jdrag_createnewobj(d, nullptr, "print", "y"), nullptr);
  object_free(d);
  object_free(x);
}

// The drop point is given as the box's position even when the description
// has a rectangle of its own; the size stays the description's.
TEST_F(JdragBoxes, TheDropPointPlacesABoxThatBringsItsRectangle) {
  Items items;
  auto *x = (maker *)object_alloc(maker_class());
  x->patcher = &p_->p_ob;
  t_object *d = items.drag("message", "m");
  jdrag_add(d, &x->ob, gensym("makeplaced"), "Make", nullptr);
  jdrag_process_drop(d, &x->ob, nullptr, gensym("dropaction"), 30.7, 50.2);
  ASSERT_NE(x->made[0], nullptr);
  t_rect r{};
  jbox_get_patching_rect(x->made[0], &r);
  // 30.7 and 50.2 lose their fractions, and nothing of the description's 5, 6 is left.
  EXPECT_EQ(r.x, 30);
  EXPECT_EQ(r.y, 50);
  EXPECT_EQ(r.width, 90);
  object_free(d);
  object_free(x);
}

}  // namespace
