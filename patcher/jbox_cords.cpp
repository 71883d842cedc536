// The box's patch cords: renumbering after inlets or outlets changed,
// unplugging and plugging in again, and freeing cords of a removed inlet or
// outlet. Each walks the patcher's cords through jpatcher_applytolines.
#include "core/objects/object.h"
#include "patcher/jbox_private.h"
#include "patcher/jpatchline.h"

namespace {

// Callbacks that test one cord at a time against a box, or against a single inlet or outlet, and
// act only on a match. The box-wide functions start a walk with the box as the callback's second
// argument; the two freeing callbacks take the inlet or outlet there instead.
t_jpatchline *as_line(t_object *o) { return (t_jpatchline *)o; }

void each_line(t_jbox *x, t_jpatcher_applyfn fn) {
  if (t_jpatcher *p = jbox_patcher(x)) jpatcher_applytolines(p, fn, x, nullptr, nullptr);
}

}  // namespace

void *jbox_updatelineifattachedtoinlet(t_object *line, void *box, void *, void *) {
  t_jpatchline *l = as_line(line);
  // The l_box2 end carries the inlet, the l_box1 end the outlet; a cord with no inlet set keeps
  // its number.
  if (l && l->l_box2 == (t_object *)box && l->l_inlet) jpatchline_updateinletnum(l, 1);
  return nullptr;
}

void *jbox_updatelineifattachedtooutlet(t_object *line, void *box, void *, void *) {
  t_jpatchline *l = as_line(line);
  if (l && l->l_box1 == (t_object *)box && l->l_outlet) jpatchline_updateoutletnum(l, 1);
  return nullptr;
}

void *jbox_unpluglineifattached(t_object *line, void *box, void *, void *) {
  t_jpatchline *l = as_line(line);
  if (l && (l->l_box1 == (t_object *)box || l->l_box2 == (t_object *)box)) jpatchline_unplug(l);
  return nullptr;
}

void *jbox_pluginlineifattached(t_object *line, void *box, void *, void *) {
  t_jpatchline *l = as_line(line);
  // A cord that fails to plug in is freed here, so the walk must tolerate losing the cord it is
  // visiting.
  if (l && (l->l_box1 == (t_object *)box || l->l_box2 == (t_object *)box) && jpatchline_plugin(l) != 0)
    object_free(l);
  return nullptr;
}

void *jbox_freelineifattachedtoinlet(t_object *line, void *inlet, void *, void *) {
  t_jpatchline *l = as_line(line);
  // Without the null test on inlet, a null argument would match and free every cord whose l_inlet
  // is unset.
  if (l && inlet && l->l_inlet == inlet) object_free(l);
  return nullptr;
}

void *jbox_freelineifattachedtooutlet(t_object *line, void *outlet, void *, void *) {
  t_jpatchline *l = as_line(line);
  if (l && outlet && l->l_outlet == outlet) object_free(l);
  return nullptr;
}

void jbox_updatelinenumbers(t_jbox *x, bool inlets, bool outlets) {
  // A cord from the box to itself needs both walks, one for each end.
  if (inlets) each_line(x, jbox_updatelineifattachedtoinlet);
  if (outlets) each_line(x, jbox_updatelineifattachedtooutlet);
}

void jbox_unpluglines(t_jbox *x) { each_line(x, jbox_unpluglineifattached); }
void jbox_pluginlines(t_jbox *x) { each_line(x, jbox_pluginlineifattached); }
