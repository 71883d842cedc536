// A colour dragged with the real pointer from a colorselector box's colour
// display: the patcher's editing surface is the drag container the drag
// starts in, and the boxes under the pointer are asked about it.
#include "app/startup/patcher_api_init.h"
#include "core/objects/attr_typed.h"
#include "core/objects/dictionary_box.h"
#include "core/runtime/sched.h"
#include "core/runtime/tick.h"
#include "internals/builtin_table.h"
#include "internals/internals_init.h"
#include "patcher/accessors.h"
#include "patcher/jpatcher.h"
#include "patcher/ui_services.h"
#include "toolwindows/colorpanel.h"
#include "ticking.h"
#include "window_view_fixture.h"

namespace {

using namespace gui_test;

TEST(ColourDragOnScreen, AColourDragFromAColorselectorStartsInTheEditingSurface) {
  jpatcher_api_init();
  jwind_initclass();
  internals_initclass();
  builtin_table_bind();
  colorpanel_initclass();
  FocusWindow focus;
  t_jpatcher *p = jpatcher_new(gensym("jpatcher"), 0, nullptr);
  p->p_locked = 1;  // the picker takes the mouse only while locked
  t_object *selector = newobject_sprintf(&p->p_ob, "@qorclass colorselector @patching_rect 20 20 250 250");
  t_object *target = newobject_sprintf(&p->p_ob, "@qorclass newobj @text \"print target\" @patching_rect 320 150 100 22");
  ASSERT_TRUE(selector && target);
  t_patcherview *v = shown_window_view(p, target);
  ASSERT_TRUE(v);
  qor_view::PatcherComponent *s = patcherview_getsurface((t_object *)v);
  EXPECT_EQ(juce::DragAndDropContainer::findParentDragContainerFor(s->boxComponentFromBox(target)),
            (juce::DragAndDropContainer *)s);
  run_ticking([] { return false; }, 300);
  move_to_canvas(s, 145, 38);  // the selector's colour display, under its sliders
  xdotool("mousedown 1");
  bool started = false;
  for (int i = 1; i <= 12; i++) {
    move_to_canvas(s, 145 + i * (370 - 145) / 12, 38 + i * (161 - 38) / 12);
    run_ticking([] { return false; }, 40);
    started = started || s->isDragAndDropActive();
  }
  run_ticking([] { return false; }, 200);
  EXPECT_TRUE(started);
  xdotool("mouseup 1");
  EXPECT_TRUE(run_ticking([&] { return !s->isDragAndDropActive(); }));
  object_free(v);
  object_free(p);
  tick();
}

}  // namespace
