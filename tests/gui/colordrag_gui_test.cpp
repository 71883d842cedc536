// A colour dragged with the real pointer from a colorselector box's colour
// display: the patcher's editing surface is the drag container the drag
// starts in, the boxes under the pointer are asked about it, and the drop
// sets the colour of what it lands on.
#include <math.h>
#include <string.h>

#include <string>
#include <vector>

#include "app/startup/patcher_api_init.h"
#include "core/objects/attr_access.h"
#include "core/objects/attr_typed.h"
#include "core/objects/dictionary_box.h"
#include "core/runtime/sched.h"
#include "core/runtime/sysmem.h"
#include "core/runtime/tick.h"
#include "internals/builtin_table.h"
#include "internals/internals_init.h"
#include "patcher/accessors.h"
#include "patcher/jdrag.h"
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

// The four channels of an attribute.
std::vector<double> rgba_of(t_object *o, const char *name) {
  t_qor_int ac = 0;
  t_atom *av = nullptr;
  object_attr_getvalueof(o, gensym(name), &ac, &av);
  std::vector<double> out;
  for (t_qor_int i = 0; i < ac; i++) out.push_back(atom_getfloat(av + i));
  sysmem_freeptr(av);
  return out;
}

// The same colour to the picker's single precision.
bool near(const std::vector<double> &a, const std::vector<double> &b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++)
    if (fabs(a[i] - b[i]) > 1e-6) return false;
  return true;
}

// The attribute the colour's drag offered as its action of that index to
// the last receiver it met; "" for none.
std::string offered_attribute(t_qor_int index) {
  static const std::pair<const char *, const char *> kLabels[] = {{"Set Background Color", "bgcolor"},
                                                                   {"Set Text Color", "textcolor"},
                                                                   {"Set the background color", "bgcolor"},
                                                                   {"Set the editing background color", "editing_bgcolor"}};
  t_object *drag = jdrag_fromstring(jdrag_color_tostring(0.2, 0.6, 0.4, 1));
  const char *label = drag && index < jdrag_getoffercount(drag) ? jdrag_getofferlabel(drag, index) : nullptr;
  for (const auto &l : kLabels)
    if (label && !strcmp(label, l.first)) return l.second;
  return "";
}

// A box takes a colour only in an unlocked view; the patcher is unlocked by
// hand, as the application keeps every patcher locked. There a press with the
// command key goes to the selector (plain presses edit the box). A box offers
// one action per colour attribute (their order is the class's attribute
// order), empty canvas the patcher's two background colours; a drop runs the
// first offer, with Option the second.
TEST(ColourDragOnScreen, ADroppedColourSetsTheColourOfWhatItLandsOn) {
  jpatcher_api_init();
  jwind_initclass();
  internals_initclass();
  builtin_table_bind();
  colorpanel_initclass();
  FocusWindow focus;
  const struct {
    double x, y;
    const char *modifiers, *owner;
    t_qor_int offer;
  } drops[] = {
      {370, 161, "ctrl", "target", 0},
      {370, 161, "ctrl+alt", "target", 1},
      {420, 320, "ctrl", "patcher", 0},
  };
  const std::vector<double> dragged = {0.2, 0.6, 0.4, 1};
  for (const auto &d : drops) {
    SCOPED_TRACE(std::string(d.owner) + " " + d.modifiers);
    t_jpatcher *p = jpatcher_new(gensym("jpatcher"), 0, nullptr);
    p->p_locked = 0;  // before the view is made, which keeps the state it finds
    t_object *selector =
        newobject_sprintf(&p->p_ob, "@qorclass colorselector @color 0.2 0.6 0.4 1 @patching_rect 20 20 250 250");
    t_object *target =
        newobject_sprintf(&p->p_ob, "@qorclass newobj @text \"print target\" @patching_rect 320 150 100 22");
    ASSERT_TRUE(selector && target);
    t_patcherview *v = shown_window_view(p, target);
    ASSERT_TRUE(v);
    qor_view::PatcherComponent *s = patcherview_getsurface((t_object *)v);
    t_object *owner = !strcmp(d.owner, "patcher") ? &p->p_ob : target;
    for (const char *a : {"bgcolor", "textcolor", "editing_bgcolor"})
      if (object_attr_get(owner, gensym(a))) ASSERT_FALSE(near(rgba_of(owner, a), dragged)) << a;
    run_ticking([] { return false; }, 300);
    move_to_canvas(s, 145, 38);  // the selector's colour display, under its sliders
    char keys[64];
    snprintf(keys, sizeof keys, "keydown %s mousedown 1", d.modifiers);
    xdotool(keys);
    bool started = false;
    for (int i = 1; i <= 12; i++) {
      move_to_canvas(s, 145 + i * (d.x - 145) / 12, 38 + i * (d.y - 38) / 12);
      run_ticking([] { return false; }, 40);
      started = started || s->isDragAndDropActive();
    }
    run_ticking([] { return false; }, 200);
    snprintf(keys, sizeof keys, "mouseup 1 keyup %s", d.modifiers);
    xdotool(keys);
    EXPECT_TRUE(started);
    EXPECT_TRUE(run_ticking([&] {
      const std::string attribute = offered_attribute(d.offer);
      return !s->isDragAndDropActive() && !attribute.empty() && near(rgba_of(owner, attribute.c_str()), dragged);
    })) << "offer " << d.offer << ": " << offered_attribute(d.offer);
    object_free(v);
    object_free(p);
    tick();
  }
}

}  // namespace
