// The font panel: the mixed flags of its targets, one undoable "changefont"
// step that changes only the boxes that differ, and the two font lists.
#include <stddef.h>

#include <string>
#include <vector>

#include "core/objects/attr.h"
#include "core/objects/attr_typed.h"
#include "core/objects/class.h"
#include "core/objects/attr_access.h"
#include "core/objects/dictionary.h"
#include "core/runtime/sysmem.h"
#include "patcher/accessors.h"
#include "patcher/controller.h"
#include "patcher/objectbox_fixture.h"
#include "patcher/toolwindows_services.h"
#include "toolwindows/fontpanel.h"

namespace {


// Puts three boxes in a patcher and points the shared font panel at some of them. The tests change
// fonts through the panel, then read the boxes, the mixed flags or the undo steps. As the panel
// outlives a single test, it is reset on both sides of each one.
class FontPanel : public objectbox_test::ObjectBoxTest {
 protected:
  void SetUp() override {
    ObjectBoxTest::SetUp();
    fontpanel_reset();
    ASSERT_NE(load(objectbox_test::patcher_json({objectbox_test::newobj("a", "t", 10, 10),
                                                 objectbox_test::newobj("b", "t", 10, 60),
                                                 objectbox_test::newobj("c", "t", 10, 110)})),
              nullptr);
  }
  void TearDown() override {
    // The panel has to let go of its targets before the base fixture takes down what they belong
    // to.
    fontpanel_reset();
    ObjectBoxTest::TearDown();
  }
  // Makes the named boxes the panel's targets, with no window to follow. The atoms live in a local
  // vector and are gone once this returns.
  void target(std::initializer_list<const char *> ids) {
    std::vector<t_atom> av;
    for (const char *id : ids) {
      t_atom a;
      atom_setobj(&a, box(id));
      av.push_back(a);
    }
    // The count is passed as a pointer because object_method takes untyped arguments, and the null
    // window needs its cast for the same reason.
    object_method(fontpanel_getinstance(), gensym("set"), (void *)(intptr_t)av.size(), av.data(), (t_object *)nullptr);
  }
  double size(const char *id) { return object_attr_getfloat(box(id), gensym("fontsize")); }
};

TEST_F(FontPanel, ASizeChangesOnlyTheBoxesThatDifferInOneStep) {
  object_attr_setfloat(box("a"), gensym("fontsize"), 12);
  object_attr_setfloat(box("b"), gensym("fontsize"), 12);
  object_attr_setfloat(box("c"), gensym("fontsize"), 14);
  target({"a", "b", "c"});
  // Sizes are 12, 12 and 14 with the same name and face, so size is the one flag set.
  EXPECT_EQ(fontpanel_getmixed(), QOR_FONTMIXED_SIZE);
  t_atom twelve;
  atom_setfloat(&twelve, 12);
  // Only box "c" differs from 12, and the call returns 1. The repeat below finds no box to change
  // and returns 0.
  EXPECT_EQ(fontpanel_setattr(gensym("fontsize"), 1, &twelve), 1);
  EXPECT_EQ(size("c"), 12);
  EXPECT_EQ(fontpanel_getmixed(), 0);
  EXPECT_EQ(fontpanel_setattr(gensym("fontsize"), 1, &twelve), 0) << "the same size again changes nothing";
  auto *c = (t_jpatchercontroller *)jpatcher_get_controller(&p_->p_ob);
  ASSERT_NE(c, nullptr);
  EXPECT_STREQ(jpatchercontroller_topundoname(c), "changefont");
  jpatchercontroller_undo(c);
  EXPECT_EQ(size("c"), 14);
  EXPECT_EQ(size("a"), 12);
  // After one undo nothing is left to take back. This also shows that the sizes set directly on
  // the boxes at the start made no steps of their own.
  EXPECT_FALSE(jpatchercontroller_canundo(c)) << "the change was more than one step";
}

// A client window whose owner answers "matchinspectees" with `matches`.
struct window {
  t_object ob;
  t_object *owner;
  long matches;
};

// The answer depends only on the matches field; the targets passed in are not looked at.
void *window_matchinspectees(window *x, void *, t_atom *) { return x->matches ? x : nullptr; }

window *new_window(long matches) {
  static t_class *c = [] {
    t_class *k = class_new("fontpanel_testwindow", nullptr, nullptr, sizeof(window), nullptr, 0);
    fontpanel_clientwindow_initclass(k);
    class_addmethod(k, QOR_METHOD(window_matchinspectees), "matchinspectees", A_CANT, 0);
    class_addattr(k, attr_offset_new("owner", gensym("object"), 0, nullptr, nullptr, offsetof(window, owner)));
    class_register(gensym("nobox"), k);
    return k;
  }();
  auto *x = (window *)object_alloc(c);
  // The window is its own owner, so a question put to the owner ends up in window_matchinspectees
  // above.
  x->owner = &x->ob;
  x->matches = matches;
  return x;
}

TEST_F(FontPanel, AnOwnerMatchingTheTargetsKeepsTheWindowAndAnyFreeNoticeDropsIt) {
  window *first = new_window(0), *keeper = new_window(1), *other = new_window(0);
  t_object *panel = fontpanel_getinstance();
  // "next" is the window offered to the panel and "followed" the one it should have afterwards.
  // When the owner of the offered window matches, the panel stays with "first"; otherwise it moves
  // to the new window.
  struct {
    const char *what;
    window *next;
    window *followed;
  } cases[] = {{"an owner that matches, even with no targets", keeper, first},
               {"an owner that does not match", other, other}};
  for (const auto &c : cases) {
    object_method(panel, gensym("set"), (void *)0, (t_atom *)nullptr, &first->ob);
    // The owner of "first" does not match, so the panel accepts it in each round and both cases
    // start from the same window.
    ASSERT_EQ(fontpanel_getwindow(), &first->ob);
    object_method(panel, gensym("set"), (void *)0, (t_atom *)nullptr, &c.next->ob);
    EXPECT_EQ(fontpanel_getwindow(), &c.followed->ob) << c.what;
  }
  // A "free" notice drops the followed window whoever sends it.
  object_method(panel, gensym("notify"), gensym("nobox"), gensym("free"), &keeper->ob, nullptr);
  // The panel was following "other" when the notice came from "keeper", so the sender was not the
  // window it dropped.
  EXPECT_EQ(fontpanel_getwindow(), nullptr);
  fontpanel_reset();
  for (window *w : {first, keeper, other}) object_free(w);
}

// A followed view whose font targets the test sets.
struct dragview {
  t_object ob;
  char client;
  // A pointer to the test's own vector. The test changes the selection by editing that vector, and
  // the panel learns of it only through a notice.
  std::vector<t_object *> *targets;
};

// Getter for "fonttarget": returns the selection as a new sysmem block of atoms. One atom more
// than needed is allocated, so the size is not zero for an empty selection.
t_qor_err dragview_targets(dragview *x, void *, t_qor_int *ac, t_atom **av) {
  *ac = (t_qor_int)x->targets->size();
  *av = (t_atom *)sysmem_newptr((t_qor_int)((x->targets->size() + 1) * sizeof(t_atom)));
  for (size_t i = 0; i < x->targets->size(); i++) atom_setobj(*av + i, (*x->targets)[i]);
  return QOR_ERR_NONE;
}

TEST_F(FontPanel, ADragInTheFollowedViewHoldsTheSelectionUntilItEnds) {
  static t_class *c = [] {
    t_class *k = class_new("fontpanel_testdragview", nullptr, nullptr, sizeof(dragview), nullptr, 0);
    // The attribute can't be set and has a getter in place of a field, so each read gives the
    // selection as it is at that moment.
    class_addattr(k, attribute_new("fonttarget", gensym("object"), QOR_ATTR_NOSET, QOR_METHOD(dragview_targets), nullptr));
    class_addattr(k, attr_offset_new("fontpanel_isclientwindow", gensym("char"), 0, nullptr, nullptr,
                                     offsetof(dragview, client)));
    class_register(gensym("nobox"), k);
    return k;
  }();
  std::vector<t_object *> shown = {&box("a")->b_ob};
  auto *v = (dragview *)object_alloc(c);
  v->client = 1;
  v->targets = &shown;
  t_object *panel = fontpanel_getinstance();
  object_method(panel, gensym("set"), (void *)0, (t_atom *)nullptr, &v->ob);
  ASSERT_EQ(fontpanel_getwindow(), &v->ob);
  // Sent along with the notices as the attribute that changed, so that "attr_modified" is taken as
  // news about the selection.
  t_object *selected = object_attr_get(&v->ob, gensym("fonttarget"));
  auto tell = [&](const char *msg) { object_method(panel, gensym("notify"), gensym("nobox"), gensym(msg), &v->ob, selected); };
  // A null argument asks for the number of targets without fetching the list.
  auto count = [] { return fontpanel_gettargets(nullptr); };
  tell("attr_modified");
  EXPECT_EQ(count(), 1);
  // From here until "enddrag" the count stays at 1 though the view already shows two boxes.
  // "enddrag" alone brings it to 2, with no further "attr_modified".
  tell("startdrag");
  shown.push_back(&box("b")->b_ob);
  tell("attr_modified");
  EXPECT_EQ(count(), 1) << "no selection update during the drag";
  tell("enddrag");
  EXPECT_EQ(count(), 2) << "the selection is read when the drag ends";
  shown.push_back(&box("c")->b_ob);
  tell("attr_modified");
  // The third box is picked up by an ordinary "attr_modified" again, so the hold ended with the
  // drag.
  EXPECT_EQ(count(), 3);
  // The panel still follows the view, so it is reset before the view is freed.
  fontpanel_reset();
  object_free(v);
}

TEST_F(FontPanel, MixedFlagsNameEachDifference) {
  // The flags add up: a different name gives 1, a different face 2, and when the size differs as
  // well the result is 7, which leaves 4 for the size.
  struct {
    const char *name;
    t_qor_int face;
    double size;
    t_qor_int mixed;
  } cases[] = {{"Arial", 0, 12, 0}, {"Courier", 0, 12, 1}, {"Arial", 1, 12, 2}, {"Courier", 1, 10, 7}};
  for (const auto &k : cases) {
    // Box "b" still has the font of the case before, so both boxes go back to Arial, face 0, size
    // 12 before "b" is changed.
    for (const char *id : {"a", "b"}) {
      object_attr_setsym(box(id), gensym("fontname"), gensym("Arial"));
      object_attr_setlong(box(id), gensym("fontface"), 0);
      object_attr_setfloat(box(id), gensym("fontsize"), 12);
    }
    object_attr_setsym(box("b"), gensym("fontname"), gensym(k.name));
    object_attr_setlong(box("b"), gensym("fontface"), k.face);
    object_attr_setfloat(box("b"), gensym("fontsize"), k.size);
    // Set again in each round, after the attributes are in place, so the flags are read for the
    // current fonts.
    target({"a", "b"});
    EXPECT_EQ(fontpanel_getmixed(), k.mixed) << k.name << " " << k.face << " " << k.size;
  }
}

TEST_F(FontPanel, FontListsKeepTheFirstPlaceAndNoEmptyName) {
  // Five names go in and three stay: the second Courier is already listed and the empty name is
  // refused. The count below also needs the list to be empty at the start.
  for (const char *name : {"Courier", "Arial", "Courier", "", "Menlo"}) fontpanel_addrecent(gensym(name));
  fontpanel_addfavorite(gensym("Menlo"));
  fontpanel_addfavorite(gensym("Menlo"));
  // Their order in the file is checked by panels_check.py.
  t_dictionary *recent = fontpanel_getrecent();
  EXPECT_EQ(dictionary_getentrycount(recent), 3);
  for (const char *name : {"Courier", "Arial", "Menlo"}) EXPECT_TRUE(dictionary_hasentry(recent, gensym(name))) << name;
  EXPECT_FALSE(dictionary_hasentry(recent, gensym("")));
  EXPECT_EQ(fontpanel_favoritecount(), 1);
  EXPECT_EQ(fontpanel_getfavorite(0), gensym("Menlo"));
}

}  // namespace
