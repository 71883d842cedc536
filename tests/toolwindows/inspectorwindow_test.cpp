// The inspector windows without a display: the All tab's menu rule, the
// category icons (names with path separators refused before any look-up),
// the controller pointed at selections and the marks and texts of its menu
// items, and the one-object window per object with the answers its object
// gives.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/startup/patcher_api_init.h"
#include "core/files/path.h"
#include "core/objects/atom.h"
#include "core/objects/attr.h"
#include "core/objects/attr_typed.h"
#include "core/objects/class.h"
#include "core/objects/dictionary_box.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/objects/hashtab.h"
#include "core/runtime/sysmem.h"
#include "dataview_fixture.h"
#include "fake_clipboard.h"
#include "inspectee_fixture.h"
#include "kernel_fixture.h"
#include "internals/builtin_table.h"
#include "patcher/accessors.h"
#include "patcher/controller.h"
#include "patcher/jpatcher.h"
#include "timing/systime.h"
#include "core/objects/command_table.h"
#include "toolwindows/fontpanel.h"
#include "toolwindows/inspectorcontroller_private.h"
#include "toolwindows/inspectorwindow.h"
#include "toolwindows/jinspector.h"
#include "toolwindows/jdataview.h"
#include "toolwindows/singleinspector.h"
#include "ui/jmenu.h"

namespace {

// The due rule is checked as a pure function first, then through the callback that keeps the
// stamp. A stamp of 0 is due at any time, a stamp of 1 is refused even at 100000, and otherwise
// more than 1000 ms must have passed: from 50000, 51000 is refused and 51001 accepted. In the last
// case the clock has wrapped, and 0x100 + 0x2ED = 1005 ms have passed modulo 2^32.
TEST(InspectorCategoryMenu, OpensAgainOnlyAtLeast1001msAfterTheLastClosed) {
  struct Case {
    t_qor_uint stamp, now;
    t_qor_int due;
  } cases[] = {{0, 5, 1},          {1, 100000, 0},      {50000, 51000, 0},
               {50000, 51001, 1},  {50000, 50000, 0},   {0xFFFFFF00u, 0x2EDu, 1}};  // across the wrap
  for (const Case &c : cases)
    EXPECT_EQ(jinspector_categorymenu_due(c.stamp, c.now), c.due) << c.stamp << " " << c.now;

  // A zeroed struct on the stack, never created through its class, so the callback paths taken
  // here may rely on nothing but the stamp.
  t_jinspector x{};
  x.lastcategorypopup = systime_ms();
  const t_qor_uint closed = x.lastcategorypopup;
  jinspector_categorymenu_callback(&x, gensym("Basic"), 10);
  EXPECT_EQ(x.lastcategorypopup, closed) << "another tab opens nothing";
  // The stamp was read a moment ago, so the time passed falls under the same 1000 ms limit as in
  // the table and the right tab name alone is not enough.
  jinspector_categorymenu_callback(&x, jinspector_alltabname(), 10);
  EXPECT_EQ(x.lastcategorypopup, closed) << "within 1000 ms of the last menu";
  // A null tab name ends the press. The stamp goes back to 0, the value the first case of the
  // table reports as due at once.
  jinspector_categorymenu_callback(&x, nullptr, 0);
  EXPECT_EQ(x.lastcategorypopup, 0u) << "the end of the press resets the stamp";
}

TEST(InspectorCategoryMenu, IconsComeFromTheSearchPathByNameOnly) {
  // mkdtemp writes the final name over the X characters, so this has to be a writable array and
  // not a pointer to a literal.
  char tmpl[] = "/tmp/qor_svgicon_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl;
  std::ofstream(dir + "/qortest_cat.svg")
      << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"12\" height=\"10\"><rect width=\"12\" height=\"10\" "
         "fill=\"#ff0000\"/></svg>";
  short folder = 0;
  char file[QOR_FILENAME_CHARS];
  ASSERT_EQ(path_frompathname(dir.c_str(), &folder, file, sizeof file), 0);
  // The default folder is shared by the whole process, so the old one is kept and put back at the
  // end for the tests that follow.
  const short before = path_getdefault();
  path_setdefault(folder, 0);  // found by name like a file of the search path

  void *icon = jinspector_svgicon_getcached(gensym("qortest_cat.svg"));
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(jinspector_svgicon_getcached(gensym("qortest_cat.svg")), icon) << "kept by name";
  EXPECT_EQ(jinspector_svgicon_getcached(gensym("qortest_missing.svg")), nullptr);
  // This path leads to a file that exists, so a null answer for it shows that the name was refused
  // and not that the file was missing.
  const std::string full = dir + "/qortest_cat.svg";
  for (const std::string &name : {full, std::string("../qortest_cat.svg"), std::string("x:qortest_cat.svg"),
                                  std::string("x\\qortest_cat.svg")})
    EXPECT_EQ(jinspector_svgicon_getcached(gensym(name.c_str())), nullptr) << name << " (a path is refused)";
  path_setdefault(before, 0);
  std::filesystem::remove_all(dir);
}

// One controller goes through a whole cycle: two objects, the same two again, none, one that is
// freed while inspected, and none again. Its patcher stays throughout, while the inspector inside
// it comes and goes with the selection.
TEST(InspectorController, SetUpWithASelectionMakesTheInspectorAndNoneEmptiesIt) {
  jpatcher_api_init();
  // The instance shared by all callers. A setup with no view and a last argument of 0 hands back
  // this same pointer, so whatever a test leaves in it is seen by the next one.
  t_inspectorcontroller *x = inspectorcontroller_main();
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(x->dragging, 1);
  EXPECT_EQ(x->intransaction, 1);
  t_object *a = make(), *b = make();
  t_atom objects[2];
  atom_setobj(objects, a);
  atom_setobj(objects + 1, b);
  EXPECT_EQ(inspectorcontroller_setup(nullptr, 2, objects, 0), x);
  ASSERT_NE(x->patcher, nullptr);
  ASSERT_NE(x->inspector, nullptr);
  EXPECT_EQ(objectlist_count(x->inspector->inspectees), 2);
  // The controller's inspector has boxtarget 1, where the inspector of a one-object window has 0.
  EXPECT_EQ(x->inspector->boxtarget, 1);
  EXPECT_EQ(x->inspector->savelasttab, 1);
  EXPECT_EQ(x->inspector->controller, &x->ob);
  EXPECT_EQ(jbox_get_varname((t_object *)x->inspector), gensym("insp"));
  // The expected title is built from the list's own object name, so the test holds whatever class
  // make() uses.
  char title[256];
  snprintf(title, sizeof title, "%s inspector", objectlist_objectname(x->inspected)->s_name);
  EXPECT_STREQ(jpatcher_get_title(x->patcher)->s_name, title);
  t_rect r{};
  jbox_get_patching_rect((t_object *)x->inspector, &r);
  EXPECT_EQ(r.y, 23) << "below the header";

  // The pointer is kept because a rebuilt inspector could show the same contents. Only the same
  // address proves that nothing was made anew.
  t_jinspector *inspector = x->inspector;
  inspectorcontroller_setup(nullptr, 2, objects, 0);
  EXPECT_EQ(x->inspector, inspector) << "the same objects leave it untouched";
  // An empty selection drops both the inspector and the list, but the patcher is kept and its
  // title falls back to the plain word.
  inspectorcontroller_setup(nullptr, 0, nullptr, 0);
  EXPECT_EQ(x->inspector, nullptr);
  EXPECT_EQ(x->inspected, nullptr);
  EXPECT_STREQ(jpatcher_get_title(x->patcher)->s_name, "inspector");

  inspectorcontroller_setup(nullptr, 1, objects, 0);
  ASSERT_NE(x->inspector, nullptr);
  // Freeing the object takes it out of the inspector's list, from 1 entry to 0, while the
  // inspector itself stays until the next setup.
  object_free(a);  // an inspected object goes
  EXPECT_EQ(objectlist_count(x->inspector->inspectees), 0);
  // The shared controller is emptied before the test ends, so it holds no inspector made for this
  // test's objects.
  inspectorcontroller_setup(nullptr, 0, nullptr, 0);
  object_free(b);
}

// An inspected object that names its window's title and part of its rectangle.
struct Customised {
  // The object header has to come first, since the code casts freely between t_object pointers and
  // this struct.
  t_object ob;
  void *obex;
  t_qor_int level;
};

t_symbol *customised_title(Customised *) { return gensym("Custom Window"); }
// A 0 means no wish for that value, and the window fills it from its default of 100, 100, 300,
// 400. With 40, 0, 250, 0 given here the window ends up at 40, 100, 250, 400.
void customised_rect(Customised *, double *x, double *y, double *w, double *h) {
  *x = 40;
  *y = 0;
  *w = 250;
  *h = 0;
}

// The class is built inside a static initialiser, so it is registered once per process however
// many objects are made.
t_class *customised_class() {
  static t_class *c = [] {
    t_class *k = class_new("iwtest_custom", nullptr, nullptr, sizeof(Customised), nullptr, 0);
    class_obexoffset_set(k, offsetof(Customised, obex));
    class_addattr(k, attr_offset_new("level", gensym("long"), 0, nullptr, nullptr, offsetof(Customised, level)));
    class_addmethod(k, QOR_METHOD(customised_title), "inspector_title", A_CANT, 0);
    class_addmethod(k, QOR_METHOD(customised_rect), "inspector_rect", A_CANT, 0);
    class_register(gensym("nobox"), k);
    return k;
  }();
  return c;
}

// Ownership runs one way: the window goes with its object, but the object outlives its window. A
// second request for the same object returns the window it already has.
TEST(SingleInspector, OneWindowPerObjectWithTheObjectsAnswers) {
  jpatcher_api_init();
  t_object *plain = make();
  t_object *one = singleinspector_new_for(plain);
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(singleinspector_new_for(plain), one) << "asked twice: one window";
  auto *x = (t_singleinspector *)one;
  ASSERT_NE(x->inspector_patcher, nullptr);
  ASSERT_NE(x->inspector, nullptr);
  EXPECT_EQ(x->inspector->boxtarget, 0);
  EXPECT_EQ(x->inspector->owner, one);
  EXPECT_EQ(object_attr_getobj(one, gensym("inspectee")), (void *)plain);
  t_rect r{};
  jpatcher_get_rect(x->inspector_patcher, &r);
  EXPECT_EQ((std::vector<double>{r.x, r.y, r.width, r.height}), (std::vector<double>{100, 100, 300, 400}));
  // The answer comes back through a pointer argument, so the symbol starts as null and is filled
  // by the message.
  t_symbol *tab = nullptr;
  object_method(one, gensym("getcommontabname"), &tab);
  EXPECT_STREQ(tab->s_name, "Color");

  auto *custom = (t_object *)object_alloc(customised_class());
  t_object *two = singleinspector_new_for(custom);
  ASSERT_NE(two, nullptr);
  EXPECT_NE(two, one);
  auto *y = (t_singleinspector *)two;
  EXPECT_STREQ(jpatcher_get_title(y->inspector_patcher)->s_name, "Custom Window");
  jpatcher_get_rect(y->inspector_patcher, &r);
  EXPECT_EQ((std::vector<double>{r.x, r.y, r.width, r.height}), (std::vector<double>{40, 100, 250, 400}))
      << "each 0 of the object's rectangle replaced";

  // After this line one and x point at a window that is gone, so nothing below may read them.
  object_free(plain);  // the inspected object goes: its window with it
  t_object *again = make();
  t_object *three = singleinspector_new_for(again);
  ASSERT_NE(three, nullptr);
  EXPECT_EQ(((t_singleinspector *)three)->inspectee, again);
  object_free(three);  // closing the window leaves the object
  // The object's earlier window was closed, so this request makes another. It is not freed by
  // hand, because freeing the object on the next line takes it along.
  EXPECT_NE(singleinspector_new_for(again), nullptr);
  object_free(again);
  object_free(custom);
}

}  // namespace

namespace {

// Gives the box's text, or an empty string when the attribute can't be read or holds no atoms.
// Starting from a count of 0 and a null pointer makes the getter allocate the atoms, which the
// caller then has to free.
std::string message_text(t_object *box) {
  t_qor_int ac = 0;
  t_atom *av = nullptr;
  std::string out;
  if (!object_attr_getvalueof(box, gensym("text"), &ac, &av) && ac > 0) out = atom_getsym(av)->s_name;
  if (av) sysmem_freeptr(av);
  return out;
}

t_qor_int count_boxes(t_object *p) {
  t_qor_int n = 0;
  for (t_object *b = jpatcher_get_firstobject(p); b; b = jbox_get_nextobject(b)) n++;
  return n;
}

}  // namespace

// The same row is dropped on a patcher, on a box, and on an object that can take neither role. The
// first drop makes a lone message box, the second also a patch cord, and the refused ones return
// null.
TEST(InspectorRowDrop, OnAPatcherAMessageBoxOnABoxOneConnectedToItEachOneUndoStep) {
  jpatcher_api_init();
  builtin_table_bind();
  t_jpatcher *unlocked = jpatcher_new(gensym("jpatcher"), 0, nullptr);
  unlocked->p_locked = 0;  // boxes offer the box role in unlocked patchers only
  auto *p = (t_object *)unlocked;
  t_object *target = newobject_sprintf(p, "@qorclass newobj @text \"+ 1\" @patching_rect 40 200 60 22");
  ASSERT_TRUE(target);
  // This object is never placed in the patcher, so it serves twice: as the object the row edits
  // and, further down, as a target that has no role.
  t_object *o = make();
  t_objectlist *list = objectlist_new(1, &o);
  t_attreditor *row = attreditor_new(nullptr, list, gensym("level"), 1, 0);
  ASSERT_TRUE(row);
  auto *c = (t_jpatchercontroller *)jpatcher_get_controller(p);

  t_object *made = (t_object *)object_method(row, gensym("dropaction"), p, nullptr);
  ASSERT_TRUE(made);
  EXPECT_EQ(message_text(made), "level $1");
  // The target box and the new one make two. No cord exists yet, because the drop was on the
  // patcher and not on a box.
  EXPECT_EQ(count_boxes(p), 2);
  EXPECT_EQ(jpatcher_get_firstline(p), nullptr);
  // One undo has to take back the whole drop. The pointer in made is stale afterwards and is
  // assigned again before it is next read.
  ASSERT_EQ(jpatchercontroller_undo(c), QOR_ERR_NONE);
  EXPECT_EQ(count_boxes(p), 1) << "one step";

  made = attreditor_dropaction(row, target, nullptr);
  ASSERT_TRUE(made);
  t_object *cord = jpatcher_get_firstline(p);
  ASSERT_TRUE(cord);
  // The cord runs from the new message box into the leftmost inlet of the box it was dropped on.
  EXPECT_EQ(jpatchline_get_box1(cord), made);
  EXPECT_EQ(jpatchline_get_box2(cord), target);
  EXPECT_EQ(jpatchline_get_inletnum(cord), 0);

  row->name = gensym("bad\"name");
  EXPECT_EQ(attreditor_dropaction(row, p, nullptr), nullptr) << "a name that would leave its quotes";
  // The good name is put back first, so the next null can only come from the target.
  row->name = gensym("level");
  EXPECT_EQ(attreditor_dropaction(row, o, nullptr), nullptr) << "a target without a role";
  // The row was built over the list and the list over the object, so they are freed in that order,
  // users before what they use.
  object_free(row);
  object_free(list);
  object_free(p);
  object_free(o);
}

namespace {

// A patcher view of a window holder: "getholder", "selectedboxes", "visible".
struct HolderView {
  t_object ob;
  void *obex;
  t_object *holder;
  // Room for two objects, which makes 2 the highest count the getter below can serve.
  t_atom boxes[2];
  t_qor_int count;
  t_qor_int visible;
};

void holderview_getholder(HolderView *x, t_object **holder) { *holder = x->holder; }

// Allocates a fresh array of two atoms on each call, even when the count is 0, and leaves it to
// the caller to free. A count above 2 would write past its end.
t_qor_err holderview_getboxes(HolderView *x, void *, t_qor_int *ac, t_atom **av) {
  *av = (t_atom *)sysmem_newptr(sizeof(t_atom) * 2);
  *ac = x->count;
  for (t_qor_int i = 0; i < x->count; i++) (*av)[i] = x->boxes[i];
  return 0;
}

HolderView *holder_view(t_object *holder) {
  static t_class *c = [] {
    t_class *k = class_new("iwtest_holderview", nullptr, nullptr, sizeof(HolderView), nullptr, 0);
    class_obexoffset_set(k, offsetof(HolderView, obex));
    class_addmethod(k, QOR_METHOD(holderview_getholder), "getholder", A_CANT, 0);
    // The selection has a getter and no setter, so tests change it through the struct's fields.
    class_addattr(k, attribute_new("selectedboxes", gensym("atom"), 0, QOR_METHOD(holderview_getboxes), nullptr));
    class_addattr(k, attr_offset_new("visible", gensym("long"), 0, nullptr, nullptr, offsetof(HolderView, visible)));
    class_register(gensym("nobox"), k);
    return k;
  }();
  auto *v = (HolderView *)object_alloc(c);
  v->holder = holder;
  return v;
}

}  // namespace

// Sidebar instances are told apart by holder, not by view or selection: both views show the same
// object and still get an instance each. An instance lives as long as the view it follows.
TEST(InspectorController, ASidebarInstancePerHolderGoesWithItsFollowedView) {
  jpatcher_api_init();
  t_object *holder1 = make(), *holder2 = make(), *a = make();
  HolderView *v1 = holder_view(holder1), *v2 = holder_view(holder2);
  t_atom one;
  atom_setobj(&one, a);
  // The last argument of 1 asks for the holder's own sidebar instance instead of the shared
  // controller.
  t_inspectorcontroller *s1 = inspectorcontroller_setup(&v1->ob, 1, &one, 1);
  ASSERT_NE(s1, nullptr);
  EXPECT_NE(s1, inspectorcontroller_main());
  EXPECT_EQ(s1->sidebar, 1);
  EXPECT_EQ(s1->holder, holder1);
  EXPECT_EQ(s1->followed, &v1->ob);
  EXPECT_EQ(inspectorcontroller_setup(&v1->ob, 1, &one, 1), s1) << "the holder's instance";
  t_inspectorcontroller *s2 = inspectorcontroller_setup(&v2->ob, 1, &one, 1);
  EXPECT_NE(s2, s1);

  // Invisible or missing, a sidebar's window view reads no selection.
  v1->count = 0;
  // The view offers no boxes now, and the check must not take that as an empty selection: the
  // object set up before is still inspected.
  inspectorcontroller_checkselection(s1, 1);
  EXPECT_TRUE(objectlist_contains(s1->inspected, a));

  object_free(v1);  // the followed view goes: its sidebar instance with it
  // An empty selection still finds the instance of the second holder, so losing the first view has
  // not disturbed it.
  t_inspectorcontroller *again = inspectorcontroller_setup(&v2->ob, 0, nullptr, 1);
  EXPECT_EQ(again, s2);
  HolderView *v3 = holder_view(holder1);
  t_inspectorcontroller *fresh = inspectorcontroller_setup(&v3->ob, 1, &one, 1);
  ASSERT_NE(fresh, nullptr);
  // Judged by the view it follows and not by comparing with s1, since a new instance may be given
  // the address of the freed one.
  EXPECT_EQ(fresh->followed, &v3->ob) << "a new instance for the holder";
  // The views go before their holders, and each takes the sidebar instance that follows it along.
  object_free(v3);
  object_free(v2);
  object_free(a);
  object_free(holder1);
  object_free(holder2);
}

namespace {

// An inspected object naming its font name and size attributes (no face).
struct Fonted {
  t_object ob;
  void *obex;
  t_symbol *face_name;
  double face_size;
};

// Only two of the three names are written, so the face keeps whatever the caller put there.
void fonted_fontattr(Fonted *, t_symbol **name, t_symbol **size, t_symbol **face) {
  *name = gensym("face_name");
  *size = gensym("face_size");
  (void)face;
}

t_object *fonted() {
  static t_class *c = [] {
    t_class *k = class_new("iwtest_fonted", nullptr, nullptr, sizeof(Fonted), nullptr, 0);
    class_obexoffset_set(k, offsetof(Fonted, obex));
    class_addattr(k, attr_offset_new("face_name", gensym("symbol"), 0, nullptr, nullptr, offsetof(Fonted, face_name)));
    class_addattr(k, attr_offset_new("face_size", gensym("float64"), 0, nullptr, nullptr, offsetof(Fonted, face_size)));
    class_addmethod(k, QOR_METHOD(fonted_fontattr), "inspector_fontattr", A_CANT, 0);
    class_register(gensym("nobox"), k);
    return k;
  }();
  auto *o = (Fonted *)object_alloc(c);
  o->face_name = gensym("Arial");
  o->face_size = 13;
  return &o->ob;
}

}  // namespace

// The object names which of its attributes hold the font, and the window mirrors them as fontname
// and fontsize. Changes are tried from the object to the window and then from the font panel back
// to the object.
TEST(SingleInspector, TheWindowsFontFollowsTheObjectsNamedFontAttributesBothWays) {
  jpatcher_api_init();
  t_object *o = fonted();
  t_object *w = singleinspector_new_for(o);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(object_attr_getsym(w, gensym("fontname")), gensym("Arial")) << "at creation";
  EXPECT_EQ(object_attr_getfloat(w, gensym("fontsize")), 13);
  // The size is set through the attribute and not by writing the field, because a plain write to
  // the struct would tell nobody.
  object_attr_setfloat(o, gensym("face_size"), 17);
  EXPECT_EQ(object_attr_getfloat(w, gensym("fontsize")), 17) << "a named attribute changed";

  // The panel's choice is first stored on the window, and the message after it makes the window
  // pass the choice on, so the order of the two calls matters.
  fontpanel_clientwindow_setfontinfo(w, gensym("Courier"), 20, 0);
  object_method(w, gensym("fontinfochanged"));
  EXPECT_EQ(((Fonted *)o)->face_name, gensym("Courier")) << "the font panel's choice written back";
  EXPECT_EQ(((Fonted *)o)->face_size, 20);
  object_free(w);
  object_free(o);
}

TEST(InspectorController, ShowattrsTogglesTheAttributeColumnAndRemembersIt) {
  jpatcher_api_init();
  t_object *a = make();
  t_atom one;
  atom_setobj(&one, a);
  t_inspectorcontroller *x = inspectorcontroller_setup(nullptr, 1, &one, 0);
  ASSERT_TRUE(x && x->inspector);
  for (const char *command : {"showattrs", "showattrdetails", "copy"})
    EXPECT_EQ(object_commandenabled(&x->ob, gensym(command)), std::string(command) == "copy" ? 0 : 1) << command;
  EXPECT_EQ(object_commandenabled(&x->ob, gensym("undo")), 0) << "no followed view";
  // The column's state outlives an inspector, so the test compares with what it finds and does not
  // assume a starting value.
  const char before = x->inspector->attrvisible;
  t_atom rv;
  object_handlecommand(&x->ob, gensym("showattrs"), 0, nullptr, &rv);
  EXPECT_NE(x->inspector->attrvisible, before);
  EXPECT_EQ(inspectorcontroller_showattrs(), x->inspector->attrvisible);
  // Emptying the controller first forces a new inspector, so the value checked below can only come
  // from the remembered setting.
  inspectorcontroller_setup(nullptr, 0, nullptr, 0);
  inspectorcontroller_setup(nullptr, 1, &one, 0);
  ASSERT_TRUE(x->inspector);
  EXPECT_EQ(x->inspector->attrvisible, !before) << "the next inspector shows the column as left";
  // A second toggle puts the remembered setting back as it was found, for the tests that follow.
  object_handlecommand(&x->ob, gensym("showattrs"), 0, nullptr, &rv);
  inspectorcontroller_setup(nullptr, 0, nullptr, 0);
  object_free(a);
}

namespace {

// The menu items of the commands the controller's enabler labels and marks.
TEST(InspectorController, MenuItemsShowTheAttributeColumnsMarkAndTheAttributeTexts) {
  jpatcher_api_init();
  t_jm *menu = jm_new("Edit");
  // The order here fixes the item numbers used below, counted from 1: Copy is 1, Paste 2, the
  // attribute column 3 and the details 4.
  const struct {
    const char *name, *label;
  } commands[] = {{"copy", "Copy"}, {"paste", "Paste"}, {"showattrs", "Show Attributes"},
                  {"showattrdetails", "Attribute Details"}};
  for (const auto &k : commands) {
    // Commands are found by name across the process, so one that exists already is used again and
    // only its label is set afresh.
    t_jcommand *c = jcommand_lookup(gensym(k.name));
    if (!c) c = jcommand_new(gensym(k.name), gensym(k.label), gensym("owner"));
    ASSERT_NE(c, nullptr);
    c->label = gensym(k.label);
    jmenu_add(menu, c);
  }
  t_object *a = make();
  t_atom one;
  atom_setobj(&one, a);
  t_inspectorcontroller *x = inspectorcontroller_setup(nullptr, 1, &one, 0);
  ASSERT_TRUE(x && x->inspector);
  // Asking whether a command is enabled also updates the mark and text of its menu item, which is
  // why one call below ignores the answer.
  auto enabled = [x](const char *name) { return object_commandenabled(&x->ob, gensym(name)); };

  EXPECT_EQ(enabled("showattrs"), 1);
  EXPECT_EQ(jm_getcheck(menu, 3), x->inspector->attrvisible ? 1 : 0);
  t_atom rv;
  object_handlecommand(&x->ob, gensym("showattrs"), 0, nullptr, &rv);
  enabled("showattrs");
  EXPECT_EQ(jm_getcheck(menu, 3), x->inspector->attrvisible ? 1 : 0) << "the mark follows the column";
  EXPECT_EQ(enabled("showattrdetails"), 1);
  EXPECT_EQ(jm_getcheck(menu, 4), 0) << "details are never shown";

  clipboard_settext("{ \"attributes\" : { \"level\" : 3 } }");
  EXPECT_EQ(enabled("copy"), 0) << "no row selected";
  // The clipboard already holds attributes at this point, so it is the lack of a selected row that
  // keeps Paste off.
  EXPECT_EQ(enabled("paste"), 0);
  EXPECT_STREQ(jm_gettext(menu, 2), "Paste");
  t_object *row = nullptr;
  ASSERT_EQ(hashtab_lookup(x->inspector->rows, gensym("level"), &row), 0);
  // The factory has to be in place before the data view becomes visible, since that is when it
  // makes the recording view whose selection is set below.
  jdataview_setviewfactory(dataview_test::make_view);
  t_object *pv = (t_object *)object_alloc(dataview_test::patcherview_class());
  jdataview_patchervis(x->inspector->dv, pv, nullptr);
  dataview_test::made().back()->selection = {row};
  EXPECT_EQ(enabled("copy"), 1);
  EXPECT_STREQ(jm_gettext(menu, 1), "Copy Attribute");
  EXPECT_EQ(enabled("paste"), 1) << "attributes on the clipboard";
  EXPECT_STREQ(jm_gettext(menu, 2), "Paste Attribute");
  // The plain label is put back by hand. The refused Paste after it then shows that a refusal does
  // not change the text.
  jm_settext(menu, 2, "Paste");
  clipboard_settext("plain words");
  EXPECT_EQ(enabled("paste"), 0) << "text, but none selected in a cell";
  EXPECT_STREQ(jm_gettext(menu, 2), "Paste") << "the label stays";

  // This is the second toggle of the test, so the remembered column setting ends as it began.
  object_handlecommand(&x->ob, gensym("showattrs"), 0, nullptr, &rv);
  jdataview_patcherinvis(x->inspector->dv, pv);
  object_free(pv);
  inspectorcontroller_setup(nullptr, 0, nullptr, 0);
  // The test owns the recording views. They are deleted only after the data view has let go of
  // them, and the list is cleared so that no later test meets dead pointers.
  for (RecordingView *v : dataview_test::made()) delete v;
  dataview_test::made().clear();
  jdataview_setviewfactory(nullptr);
  object_free(a);
  jm_delete(menu);
}

// Copy on a selected row, a change, then Paste: the copied value is back.
TEST(InspectorController, CopyThenPasteOfARowPutsTheCopiedValueBack) {
  jpatcher_api_init();
  t_object *a = make();
  // The value goes 5, copied, then 9, then paste, and must read 5 again. Without the change to 9 a
  // paste that did nothing would pass as well.
  object_attr_setlong(a, gensym("level"), 5);
  t_atom one;
  atom_setobj(&one, a);
  t_inspectorcontroller *x = inspectorcontroller_setup(nullptr, 1, &one, 0);
  ASSERT_TRUE(x && x->inspector);
  t_object *row = nullptr;
  ASSERT_EQ(hashtab_lookup(x->inspector->rows, gensym("level"), &row), 0);
  jdataview_setviewfactory(dataview_test::make_view);
  t_object *pv = (t_object *)object_alloc(dataview_test::patcherview_class());
  jdataview_patchervis(x->inspector->dv, pv, nullptr);
  dataview_test::made().back()->selection = {row};
  t_atom rv;
  object_handlecommand(&x->ob, gensym("copy"), 0, nullptr, &rv);
  EXPECT_NE(clipboard_gettext().find("\"level\""), std::string::npos) << clipboard_gettext();
  object_attr_setlong(a, gensym("level"), 9);
  // Moves the event number on, so that the paste belongs to a later event than the copy.
  evnum_incr();
  object_handlecommand(&x->ob, gensym("paste"), 0, nullptr, &rv);
  EXPECT_EQ(object_attr_getlong(a, gensym("level")), 5);
  jdataview_patcherinvis(x->inspector->dv, pv);
  object_free(pv);
  inspectorcontroller_setup(nullptr, 0, nullptr, 0);
  for (RecordingView *v : dataview_test::made()) delete v;
  dataview_test::made().clear();
  jdataview_setviewfactory(nullptr);
  object_free(a);
}

}  // namespace
