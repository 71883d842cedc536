// Edit lock over a tree, the fixed unlock word, abstraction marks and
// modification, locking and presentation with and without views.
#include "jpatcher_fixture.h"

#include "../core/console_capture.h"
#include "core/objects/msgstack.h"
#include "patcher/jpatcher_private.h"
#include "patcher/patcher_editlock.h"

using namespace patcher_test;

namespace {

// The helper below reads the lock through the attribute, not through a struct field, so every
// check sees what a user of the attribute would see.
class EditLockTest : public PatcherTest {
 protected:
  static t_qor_int noedit(t_jpatcher *p) { return object_attr_getlong(p, gensym("noedit")); }
};

TEST_F(EditLockTest, NoeditLocksTheTreeAndOnlyTheFixedWordUnlocks) {
  t_jpatcher *top = patcher();
  // Two levels below top, so a lock seen here has passed through a patcher in between and not only
  // reached a direct child.
  t_jpatcher *deep = make_subpatcher(make_subpatcher(top));
  object_method(top, gensym("noedit"));
  EXPECT_EQ(noedit(top), 1);
  EXPECT_EQ(noedit(deep), 1);
  // Each wrong word is tried against the same lock, which is read on the deepest patcher; a
  // failure prints the word that let it open.
  for (const char *word : {"open", "TRUBIX", ""}) {
    object_method(top, gensym("allowedit"), gensym(word));
    EXPECT_EQ(noedit(deep), 1) << word;
  }
  jpatcher_allowedit(nullptr, gensym(JPATCHER_ALLOWEDIT_WORD));  // a null patcher: nothing
  object_method(top, gensym("allowedit"), gensym(JPATCHER_ALLOWEDIT_WORD));
  EXPECT_EQ(noedit(top), 0);
  EXPECT_EQ(noedit(deep), 0);

  // The attribute sets the lock but never clears it.
  EXPECT_EQ(object_attr_setlong(deep, gensym("noedit"), 1), QOR_ERR_NONE);
  EXPECT_EQ(noedit(deep), 1);
  EXPECT_NE(object_attr_setlong(deep, gensym("noedit"), 0), QOR_ERR_NONE);
  EXPECT_EQ(noedit(deep), 1);
  // The direct call clears what the attribute refuses to clear, so the two ways of setting noedit
  // don't follow the same rule.
  jpatcher_setnoedit(top, 0);
  EXPECT_EQ(noedit(top), 0);
}

TEST_F(EditLockTest, AllowmodFreesAnAbstractionButNotOneNestedInIt) {
  t_jpatcher *top = patcher();
  t_jpatcher *abs = make_subpatcher(top);
  t_jpatcher *inside = make_subpatcher(abs);
  t_jpatcher *nested = make_subpatcher(abs);
  // The non-zero paths make abs and nested count as loaded from files of their own. inside keeps
  // no path, so it belongs to abs.
  abs->p_path = -2;
  nested->p_path = -2;
  // Planted by hand so that the last check on abs can tell whether allowmod brings the saved
  // toolbar id back into p_toolbarid.
  abs->p_savetoolbarid = gensym("editing");
  object_method(abs, gensym("setclass"));
  object_method(nested, gensym("setclass"));
  // setclass was sent to abs and nested only, yet inside is locked too: the mark locks the tree
  // below it and leaves the parent above alone.
  EXPECT_EQ(noedit(abs), 1);
  EXPECT_EQ(noedit(inside), 1);
  EXPECT_EQ(noedit(top), 0);

  object_method(inside, gensym("allowmod"));  // climbs to the abstraction's top
  EXPECT_EQ(noedit(abs), 0);
  EXPECT_EQ(noedit(inside), 0);
  // nested is an abstraction in its own right, so unlocking abs goes down to inside but stops
  // here.
  EXPECT_EQ(noedit(nested), 1);
  EXPECT_EQ(abs->p_toolbarid, gensym("editing"));

  // Without a patcher loaded from a file above it, nothing happens.
  t_jpatcher *loose = patcher();
  // The mark locks a patcher without a path as well. allowmod finds no loaded patcher to free and
  // leaves the 1; clearclass is what takes the lock off.
  object_method(loose, gensym("setclass"));
  object_method(loose, gensym("allowmod"));
  EXPECT_EQ(noedit(loose), 1);
  object_method(loose, gensym("clearclass"));
  EXPECT_EQ(noedit(loose), 0);
  // No files stand behind these paths, so they are put back before the test gives the patchers up.
  abs->p_path = nested->p_path = 0;
}

TEST_F(EditLockTest, LockedStaysAndGetlockedAnswersZero) {
  t_jpatcher *p = patcher();
  object_attr_setlong(p, gensym("locked"), 0);
  EXPECT_EQ(object_attr_getlong(p, gensym("locked")), 1);
  // Starts at -1 so that the 0 must have been written by getlocked. The attribute still reads 1 at
  // this point, so the two answers differ.
  t_qor_int locked = -1;
  object_method(p, gensym("getlocked"), &locked);
  EXPECT_EQ(locked, 0);
}

// The smallest view that can hold the presentation state: the object header comes first so that
// &v->ob can stand for the whole, and the one char is reached by its offset as an attribute.
struct presview {
  t_object ob;
  char presentation;
};

TEST_F(EditLockTest, PresentationWithAndWithoutViews) {
  t_jpatcher *p = patcher();
  object_attr_setlong(p, gensym("presentation"), 1);
  EXPECT_EQ(jpatcher_getpresentation(p), -1);
  // With no view to hold it, a presentation of 1 is kept as -1 in a single char; all bits are set,
  // which reads as 255 when taken as unsigned.
  EXPECT_EQ((unsigned char)p->p_presentation, 255);
  object_attr_setlong(p, gensym("presentation"), 0);
  EXPECT_EQ(jpatcher_getpresentation(p), 0);

  // Built once, on the first run. The class isn't registered under a name; object_alloc gets the
  // class pointer itself.
  static t_class *c = [] {
    t_class *k = class_new("editlocktest_view", nullptr, nullptr, sizeof(presview), nullptr, 0);
    class_addattr(k, attr_offset_new("presentation", gensym("char"), 0, nullptr, nullptr, offsetof(presview, presentation)));
    return k;
  }();
  presview *v = (presview *)object_alloc(c);
  jpatcher_linkview(p, &v->ob);
  jpatcher_setpresentation(p, 1);
  EXPECT_EQ(v->presentation, 1);
  EXPECT_EQ(p->p_presentation, 0);  // the view owns it now
  // The patcher's own field is 0 here, so this 1 can only come from the linked view.
  EXPECT_EQ(jpatcher_getpresentation(p), 1);
  // Unlinked before it is freed, or the patcher would keep a pointer to a dead view.
  jpatcher_unlinkview(p, &v->ob);
  object_free(v);
}

TEST_F(EditLockTest, NothingForbidsClosingWhileNoMessageIsTraced) {
  t_jpatcher *p = patcher();
  make_box(p);
  EXPECT_EQ(jpatcher_forbidclose(p), 0);
}

TEST_F(EditLockTest, AnObjectOnTheMessageStackForbidsClosingAndSaysSoOnce) {
  t_jpatcher *p = patcher();
  // An idle box next to the busy one: a single object in use is enough to forbid closing the whole
  // patcher.
  make_box(p);
  t_object *busy = jpatcher_boxobject(&make_box(p)->b_ob);
  ASSERT_NE(busy, nullptr);
  console_capture::console_lines();
  t_msg_stack *stack = (t_msg_stack *)msg_stack_current();
  ASSERT_NE(stack, nullptr);
  // Stands in for a "bang" that is still running in the object. The matching pop is needed for
  // closing to be allowed again.
  msg_stack_push(stack, busy, gensym("bang"), 0, nullptr);
  EXPECT_NE(jpatcher_forbidclose(p), 0);
  // Asked twice on purpose: both calls refuse, but the count at the end allows the console line
  // only once.
  EXPECT_NE(jpatcher_forbidclose(p), 0);
  msg_stack_pop(stack);
  EXPECT_EQ(jpatcher_forbidclose(p), 0);
  const std::string error = "patcher cannot be closed because objects are in use by debugger";
  size_t shown = 0;
  for (const std::string &line : console_capture::console_texts())
    if (line.find(error) != std::string::npos) shown++;
  EXPECT_EQ(shown, 1u);
}

}  // namespace
