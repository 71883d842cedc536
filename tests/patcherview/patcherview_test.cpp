// The view object: creation, relay, freeing and the mended faults.
#include "view_fixture.h"

#include "ui/patchertoolbar.h"

namespace view_test {
namespace {

// Makes view objects on the fixture's patcher and checks that their components follow the
// patcher's boxes and cords. Changes to the patcher reach a view as notices, so a test runs
// deliver() between a change and a check of the components; other tests send a notice straight to
// the view with typedmess. The view count and the current caption are shared beyond one view, so
// counts are compared with a value taken earlier and the caption is hidden before its test ends.
TEST_F(ViewTest, CreationWithoutHolderBuildsOneComponentPerBoxAndCord) {
  connected();
  deliver();
  t_qor_int before = patcherview_count();
  t_object *v = make_view();
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(patcherview_count(), before + 1);
  PatcherComponent &s = surface(v);
  EXPECT_EQ(s.getBoxComponents().size(), 2u);
  EXPECT_EQ(s.getLineComponents().size(), 1u);
  EXPECT_EQ(object_attr_getobj(v, gensym("patcher")), (void *)p_);
  // Starting from a non-null pointer proves that getholder itself wrote the null, rather than
  // leaving the variable alone.
  t_object *holder = (t_object *)&s;  // anything not null
  object_method(v, gensym("getholder"), &holder);
  EXPECT_EQ(holder, nullptr);
  object_free(v);
  EXPECT_EQ(patcherview_count(), before);
}

TEST_F(ViewTest, CreationRefusesAMissingOrWrongPatcher) {
  t_atom a;
  atom_setlong(&a, 3);
  EXPECT_EQ(object_new_typed(gensym("nobox"), gensym("patcherview"), 1, &a), nullptr);
  EXPECT_EQ(object_new_typed(gensym("nobox"), gensym("patcherview"), 0, nullptr), nullptr);
}

TEST_F(ViewTest, WindowViewIsNotMadeWithoutADisplay) {
  const char *d = getenv("DISPLAY");
  // The value is copied because the pointer from getenv need not stay valid once the environment
  // changes. It is put back only if it was set, so an unset DISPLAY stays unset.
  std::string saved = d ? d : "";
  unsetenv("DISPLAY");
  t_atom a;
  atom_setobj(&a, p_);
  EXPECT_EQ(object_new_typed(gensym("nobox"), gensym("patcherview"), 1, &a), nullptr);
  if (d) setenv("DISPLAY", saved.c_str(), 1);
}

TEST_F(ViewTest, RelayMakesAndRemovesComponentsAndIgnoresMalformedNotices) {
  t_object *v = make_view();
  PatcherComponent &s = surface(v);
  t_jbox *b = box("@id a @patching_rect 10 10 50 20");
  deliver();
  ASSERT_EQ(s.getBoxComponents().size(), 1u);
  t_atom av[2];
  atom_setsym(&av[0], gensym("varname_set"));
  atom_setobj(&av[1], b);
  typedmess(v, gensym("boxnotify"), 2, av);  // changes nothing
  // The box is still in av[1], but a count of 1 tells the view not to read it.
  typedmess(v, gensym("boxnotify"), 1, av);  // too few atoms
  atom_setsym(&av[0], gensym("free"));
  typedmess(v, gensym("linenotify"), 1, av);
  EXPECT_EQ(s.getBoxComponents().size(), 1u);
  object_free(b);
  deliver();
  EXPECT_EQ(s.getBoxComponents().size(), 0u);
  object_free(v);
}

TEST_F(ViewTest, ManyNewBoxNoticesGiveOneBoundsUpdate) {
  t_object *v = make_view();
  PatcherComponent &s = surface(v);
  deliver();
  // Read after a deliver(), so that updates from making the view do not count towards the one
  // expected below.
  int before = s.boundsUpdates;
  for (int i = 0; i < 2000; i++) {
    char text[96];
    // Fifty boxes to a row: the last, i = 1999, lies at x 49 * 45 = 2205 and y 39 * 25 = 975.
    snprintf(text, sizeof text, "@patching_rect %d %d 40 20", (i % 50) * 45, (i / 50) * 25);
    box(text);
  }
  deliver();
  EXPECT_EQ(s.getBoxComponents().size(), 2000u);
  EXPECT_EQ(s.boundsUpdates - before, 1);
  object_free(v);
}

TEST_F(ViewTest, MakingAViewOfManyBoxesUpdatesItsBoundsOnce) {
  connected();
  for (int i = 0; i < 300; i++) {
    char text[96];
    snprintf(text, sizeof text, "@patching_rect %d %d 40 20", (i % 20) * 45, 300 + (i / 20) * 25);
    box(text);
  }
  deliver();
  t_object *v = make_view();
  PatcherComponent &s = surface(v);
  EXPECT_EQ(s.boundsUpdates, 1);
  // Row 15 starts at 300 + 14 * 25 = 650 and ends at 670, so the content must reach a little below
  // the last box.
  EXPECT_GE(s.getContent()->getHeight(), 300 + 15 * 25);  // the one update saw every box
  deliver();
  EXPECT_EQ(s.boundsUpdates, 1);  // nothing left queued
  object_free(v);
}

TEST_F(ViewTest, FreeDetachesSoLaterNoticesReachNothing) {
  const t_qor_int views = patcherview_count();
  t_object *v = make_view();
  ASSERT_EQ(jpatcher_get_firstview(&p_->p_ob), v);
  object_free(v);
  EXPECT_EQ(patcherview_count(), views);
  EXPECT_EQ(jpatcher_get_firstview(&p_->p_ob), nullptr) << "the patcher no longer lists the view";
  // A notice to the patcher's clients after the view is gone must not reach it
  // (under the address sanitizer a freed view that is reached fails here).
  object_notify(p_, gensym("begintransaction"), nullptr);
  t_jbox *later = box("@patching_rect 0 0 10 10");
  deliver();
  EXPECT_EQ(jpatcher_get_firstobject(&p_->p_ob), &later->b_ob);
  EXPECT_EQ(jpatcher_get_firstview(&p_->p_ob), nullptr);
}

TEST_F(ViewTest, PatcherFreeNoticeFreesTheView) {
  t_object *v = make_view();
  t_qor_int n = patcherview_count();
  t_atom av[2];
  atom_setsym(&av[0], gensym("free"));
  atom_setobj(&av[1], p_);
  // The patcher itself stays alive here; only the notice says it is going. The view frees itself
  // in answer, so v must not be used or freed afterwards.
  typedmess(v, gensym("patchernotify"), 2, av);
  EXPECT_EQ(patcherview_count(), n - 1);
}

TEST_F(ViewTest, ExplorerTargetIsForgottenWhenItsBoxIsFreed) {
  t_object *v = make_view();
  t_jbox *b = box("@id a @patching_rect 10 10 50 20");
  deliver();
  object_attr_setobj(v, gensym("explorertarget"), b);
  EXPECT_EQ(object_attr_getobj(v, gensym("explorertarget")), (void *)b);
  object_free(b);
  // Checked before deliver(): the target has to be cleared during the free itself, since waiting
  // for queued notices would leave a pointer to a freed box.
  EXPECT_EQ(object_attr_getobj(v, gensym("explorertarget")), nullptr);
  deliver();
  object_free(v);
}

TEST_F(ViewTest, LockedSetIsAcceptedAndChangesNothing) {
  t_object *v = make_view();
  char was = object_attr_getchar(v, gensym("locked"));
  // The set reports success although the value stays as it was, so a caller cannot tell from the
  // result that nothing changed.
  EXPECT_EQ(object_attr_setchar(v, gensym("locked"), !was), QOR_ERR_NONE);
  EXPECT_EQ(object_attr_getchar(v, gensym("locked")), was);
  t_atom a;
  atom_setsym(&a, gensym("x"));
  // A symbol given for enablehscroll, by contrast, is refused with an error.
  EXPECT_NE(object_attr_setvalueof(v, gensym("enablehscroll"), 1, &a), QOR_ERR_NONE);
  object_free(v);
}

// A box that sends "showcaption" and answers nothing.
TEST_F(ViewTest, ShowCaptionWithNothingFilledShowsNoCaption) {
  t_object *v = make_view();
  t_jbox *b = box("@id a @patching_rect 10 10 50 20");
  deliver();
  t_atom av[2];
  atom_setsym(&av[0], gensym("showcaption"));
  atom_setobj(&av[1], b);
  typedmess(v, gensym("boxnotify"), 2, av);
  EXPECT_EQ(BoxComponent::currentCaption(), nullptr);
  object_free(v);
}

// One caption for all boxes, in the toolbar's look, below the box or a
// rectangle of it; the same text and place keep the caption.
TEST_F(ViewTest, BoxCaptionIsTheToolbarsCaptionBelowTheBox) {
  t_object *v = make_view();
  box("@id a @patching_rect 10 10 50 20");
  deliver();
  PatcherComponent &s = surface(v);
  s.setSize(300, 200);
  ASSERT_EQ(s.getBoxComponents().size(), 1u);
  BoxComponent *b = s.getBoxComponents()[0];
  // A rectangle of four zeros stands for the whole box, so the caption is placed below the box's
  // screen bounds.
  b->showCaption("first", 0, 0, 0, 0);
  auto *caption = dynamic_cast<ToolbarCaptionComponent *>(BoxComponent::currentCaption());
  ASSERT_NE(caption, nullptr);
  EXPECT_EQ(caption->getText(), "first");
  EXPECT_EQ(caption->getShowBelowLocation(), b->getScreenBounds());
  b->showCaption("first", 0, 0, 0, 0);
  EXPECT_EQ(BoxComponent::currentCaption(), caption) << "unchanged";
  b->showCaption("second", 2, 3, 10, 5);
  // Fetched again because new text may bring a new component, which would leave the earlier
  // pointer dangling.
  caption = dynamic_cast<ToolbarCaptionComponent *>(BoxComponent::currentCaption());
  ASSERT_NE(caption, nullptr);
  EXPECT_EQ(caption->getText(), "second");
  // The rectangle is relative to the box: 2, 3 is moved by the box's screen position while the
  // size stays 10 by 5.
  EXPECT_EQ(caption->getShowBelowLocation(), juce::Rectangle<int>(2, 3, 10, 5) + b->getScreenPosition());
  // The caption belongs to no single box, so it is taken down here before the view goes.
  BoxComponent::hideCaption();
  EXPECT_EQ(BoxComponent::currentCaption(), nullptr);
  object_free(v);
}

}  // namespace
}  // namespace view_test
