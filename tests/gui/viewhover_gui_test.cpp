// The real pointer over a view on the virtual screen: the surface's near
// state follows it onto a box's inlet and onto a cord, whose hover aids show.
#include <string>

#include "app/startup/patcher_api_init.h"
#include "core/objects/atom.h"
#include "internals/builtin_table.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/jsonreader.h"
#include "gui_fixture.h"
#include "window_view_fixture.h"
#include "kernel_fixture.h"
#include "patcher/jbox.h"
#include "patcher/jpatcher.h"
#include "patcher/jpatchline.h"
#include "patcher/patcher_read.h"
#include "patcherview/boxcomponent.h"
#include "patcherview/patchercomponent.h"
#include "patcherview/patcherview.h"
#include "patcherview/patchlinecomponent.h"
#include "patcherview/surface_listeners.h"
#include "patcher/ui_services.h"
#include "patcher_entry_json.h"

namespace {

// The flag tells whether the JSON describes a cord or a box.
t_object *entry(t_jpatcher *p, const std::string &json, bool line) { return test_json::patcher_entry(p, json, line); }

TEST(ViewHoverOnScreen, ThePointerOverAnInletAndOverACordMovesTheNearState) {
  jpatcher_api_init();
  jwind_initclass();
  builtin_table_bind();
  t_jpatcher *p = jpatcher_new(gensym("jpatcher"), 0, nullptr);
  ASSERT_TRUE(p);
  p->p_locked = 0;
  t_object *a = entry(p, "{\"box\":{\"qorclass\":\"newobj\",\"id\":\"a\",\"text\":\"+ 1\",\"patching_rect\":[40,40,60,22]}}", false);
  t_object *b = entry(p, "{\"box\":{\"qorclass\":\"newobj\",\"id\":\"b\",\"text\":\"+ 2\",\"patching_rect\":[40,200,60,22]}}", false);
  // The cord names its boxes by id, so both must be in the patcher already.
  auto *cord = (t_jpatchline *)entry(p, "{\"patchline\":{\"source\":[\"a\",0],\"destination\":[\"b\",0]}}", true);
  ASSERT_TRUE(a && b && cord);
  auto *v = gui_test::new_view(p, "jwind");
  ASSERT_TRUE(v && v->v_holder);
  object_method(v, gensym("vis"));
  qor_view::PatcherComponent *s = patcherview_getsurface((t_object *)v);
  // The surface may show before its parts are there, so this waits for the components of box b and
  // of the cord too; both are used below.
  ASSERT_TRUE(gui_test::run_until([&] { return s->isShowing() && s->boxComponentFromBox(b) && s->PatchlineComponentFromPatchline(&cord->l_ob); }));
  qor_view::BoxComponent *bc = s->boxComponentFromBox(b);
  ASSERT_TRUE(gui_test::run_until([&] { return bc->isShowing(); }));
  // The middle of box b's first inlet.
  t_rect io{0, 0, 0, 0};
  double radius = 0;
  ASSERT_EQ(jbox_ioplacement((t_jbox *)b, (t_object *)v, 0, &io, &radius, 0), QOR_ERR_NONE);
  // The inlet's rectangle is relative to the box, so the box's corner at 40, 200 is added, and
  // half the inlet's size leads to its middle.
  gui_test::move_to_canvas(s, 40 + io.x + io.width / 2, 200 + io.y + io.height / 2);
  // In this test the near hit is 2 over an inlet, together with the inlet's box, and 5 over a
  // cord.
  EXPECT_TRUE(gui_test::run_until([&] { return s->getNearHit() == 2 && s->getMouseNearBox() == bc; }))
      << "near hit " << s->getNearHit();
  double x0, y0, x1, y1;
  jpatchline_getstartpoint(cord, &x0, &y0);
  jpatchline_getendpoint(cord, &x1, &y1);
  // The cord runs from box a, which ends at y 62, down to box b, which starts at y 200. Halfway
  // between its ends the pointer is on the cord and away from both boxes, so neither can be the
  // nearer hit.
  gui_test::move_to_canvas(s, (x0 + x1) / 2, (y0 + y1) / 2);
  EXPECT_TRUE(gui_test::run_until([&] { return s->getNearHit() == 5; })) << "near hit " << s->getNearHit();
  qor_view::PatchlinePatcherComponentListener *aids = nullptr;
  // The hover aids belong to one of the surface's listeners, which is told from the others by its
  // type.
  for (auto *l : s->getListeners())
    if (auto *t = dynamic_cast<qor_view::PatchlinePatcherComponentListener *>(l)) aids = t;
  // Ends the test if no such listener was found, before it is used.
  ASSERT_TRUE(aids);
  EXPECT_EQ(aids->getHoveredCord(), s->PatchlineComponentFromPatchline(&cord->l_ob));
  EXPECT_NE(aids->getMenuButton(), nullptr);
  // The view is freed before the patcher it shows.
  object_free(v);
  object_free(p);
}

// "grabfocus" gives the focus to the component the box holds, else to the
// box's own component.
TEST(ViewFocusOnScreen, GrabfocusGoesToTheContainedComponentFirst) {
  jpatcher_api_init();
  jwind_initclass();
  builtin_table_bind();
  t_jpatcher *p = jpatcher_new(gensym("jpatcher"), 0, nullptr);
  ASSERT_TRUE(p);
  t_object *a = entry(p, "{\"box\":{\"qorclass\":\"newobj\",\"id\":\"a\",\"text\":\"+ 1\",\"patching_rect\":[40,40,60,22]}}", false);
  ASSERT_TRUE(a);
  auto *v = gui_test::new_view(p, "jwind");
  ASSERT_TRUE(v && v->v_holder);
  object_method(v, gensym("vis"));
  qor_view::PatcherComponent *s = patcherview_getsurface((t_object *)v);
  ASSERT_TRUE(gui_test::run_until([&] { return s->isShowing() && s->boxComponentFromBox(a); }));
  qor_view::BoxComponent *bc = s->boxComponentFromBox(a);
  ASSERT_TRUE(gui_test::run_until([&] { return bc->isShowing(); }));
  // Both the box's component and the one it holds accept the focus, so the outcome depends on
  // which of them the view tries first.
  bc->setWantsKeyboardFocus(true);
  auto *held = new juce::Component;
  held->setWantsKeyboardFocus(true);
  bc->setContainedComponent(held);
  // The notice is the word "grabfocus" and the box it concerns. The same two atoms serve for both
  // messages.
  t_atom n[2];
  atom_setsym(&n[0], gensym("grabfocus"));
  atom_setobj(&n[1], a);
  typedmess((t_object *)v, gensym("boxnotify"), 2, n);
  // Checked without waiting: the focus must have moved by the time the message returns.
  EXPECT_TRUE(held->hasKeyboardFocus(false));
  bc->setContainedComponent(nullptr);
  // Takes the focus away from the box first, so that the second message has to move it for the
  // check to pass.
  s->getContent()->grabKeyboardFocus();
  typedmess((t_object *)v, gensym("boxnotify"), 2, n);
  EXPECT_TRUE(bc->hasKeyboardFocus(false));
  object_free(v);
  object_free(p);
}

}  // namespace
