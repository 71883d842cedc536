// Edit gestures, focus, help text, context items and device state between
// parameter objects, the hub and a host device. Without host objects every
// call does nothing.
#include "parameter/param_host.h"

#include <stdint.h>

#include "core/objects/atom.h"
#include "core/objects/attr_access.h"
#include "core/objects/class.h"
#include "core/objects/linklist.h"
#include "core/objects/method_cast_private.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "parameter/param_hub_private.h"
#include "parameter/parameter_mode.h"
#include "parameter/parameter_interface.h"
#include "patcher/accessors.h"
#include "patcher/jpatcher.h"

using qor_method::as_method;
using namespace param_hub_private;

namespace {

// A record stands for its owner.
t_object *owner_of(t_object *x) {
  // The magic check runs before object_class, so a dead pointer is not asked for its class.
  // Anything that is not a record, null included, comes back unchanged; a record without an owner
  // gives null.
  if (x && is_live(x) && object_class(x) == param_object_class()) return ((t_param_object *)x)->owner;
  return x;
}

// A null result means "no host", and callers test it before sending a message.
t_object *device_of(t_object *x) {
  t_object *d = nullptr;
  object_parameter_getplugdevice(x, &d);
  return d;
}

// The kernel is whatever object is bound to this symbol, and null when nothing is bound, so both
// clue calls test the result.
t_object *hosting_kernel() { return gensym("vonk_kernel")->s_thing; }

// This dereferences the focused record, which relies on hub_notify dropping `focused` when that
// record sends its free notice.
void clear_focus(t_param_hub *x) {
  if (x->focused && x->focused->focus) x->focused->focus = 0;
  x->focused = nullptr;
}

void hub_wantsfocus(t_param_hub *x, t_param_object *r) {
  if (!r) return;
  // Clearing comes before setting, so a record that already had the focus still ends with its flag
  // at 1.
  clear_focus(x);
  r->focus = 1;
  x->focused = r;
  if (!x->host_device) return;
  // Index -1 marks a record outside the automated table. The device then hears that it is selected
  // as a whole (1) instead of getting an index.
  if (r->index == -1) object_method(x->host_device, gensym("deviceselected"), (void *)1);
  else object_method(x->host_device, gensym("focus"), (void *)(intptr_t)r->index);
}

void hub_boxclicked(t_param_hub *x, t_object *box) {
  t_object *o = box ? jbox_get_object(box) : nullptr;
  // A click on no object drops the focus without telling the device.
  if (!o) {
    clear_focus(x);
    return;
  }
  bool has_focus_method = object_getmethod(o, gensym("focusgained")) != nullptr;
  // A UI parameter that can take focus itself leaves the present focus and the device's selection
  // as they are.
  if (class_is_ui(object_class(o)) && has_focus_method && object_parameter_is_parameter(o)) return;
  clear_focus(x);
  if (!has_focus_method) {
    t_object *p = nullptr;
    if (!object_obex_lookup(o, gensym("#P"), &p) && p)
      if (t_object *view = jpatcher_getfirstview((t_jpatcher *)p)) object_method(view, gensym("select"));
  }
  if (x->host_device) object_method(x->host_device, gensym("deviceselected"), (void *)0);
}

void hub_unselectdevice(t_param_hub *x) { clear_focus(x); }

// The device's answer replaces the cached state only if the call succeeds and returns an integer;
// otherwise the last known state is returned. Unlike hub_devicestate, this path sends no notice to
// the records.
t_qor_int hub_getdevicestate(t_param_hub *x) {
  if (x->host_device) {
    t_atom rv;
    atom_setlong(&rv, x->device_state);
    if (!object_method_typed(x->host_device, gensym("getdevicestate"), 0, nullptr, &rv) &&
        atom_gettype(&rv) == A_INT)
      x->device_state = atom_getlong(&rv);
  }
  return x->device_state;
}

void hub_devicestate(t_param_hub *x, t_qor_int bits, t_qor_int on) {
  // `bits` is a mask: with state 5, bits 4 and on 0 give 1, while bits 2 and on 1 give 7.
  t_qor_int state = on ? (x->device_state | bits) : (x->device_state & ~bits);
  if (state == x->device_state) return;
  x->device_state = state;
  if (!x->current || !x->current->list) return;
  // list_records returns a copy, so a listener that edits the hub's list does not disturb this
  // loop.
  for (t_param_object *r : list_records(x->current->list))
    object_notify(r, gensym("devicestatechanged"), (void *)(intptr_t)state);
}

void hub_assignment_changed(t_param_hub *x, t_qor_int index, t_qor_int kind, const char *text) {
  t_param_object *r = automated_at(x, index);
  if (!r) return;
  t_symbol *s = gensym(text ? text : "");
  // Kinds other than 1, 2 and 3 change nothing.
  if (kind == 1) r->assignment_text_midi = s;
  else if (kind == 2) r->assignment_text_key = s;
  else if (kind == 3) r->assignment_text_macro = s;
}

// Works as the mask in hub_devicestate does, but on one record and without a notice.
void hub_paramautomationstate(t_param_hub *x, t_qor_int index, t_qor_int bits, t_qor_int on) {
  t_param_object *r = automated_at(x, index);
  if (!r) return;
  r->automation_state = (int32_t)(on ? (r->automation_state | bits) : (r->automation_state & ~bits));
}

}  // namespace

namespace param_hub_private {

void add_host_methods(t_class *c) {
  // A_CANT functions take raw C arguments, so senders must match the parameter types and order
  // themselves.
  class_addmethod(c, as_method(hub_wantsfocus), "wantsfocus", A_CANT, 0);
  class_addmethod(c, as_method(hub_boxclicked), "boxclicked", A_CANT, 0);
  class_addmethod(c, as_method(hub_unselectdevice), "unselectdevice", A_CANT, 0);
  class_addmethod(c, as_method(hub_getdevicestate), "getdevicestate", A_CANT, 0);
  class_addmethod(c, as_method(hub_devicestate), "devicestate", A_CANT, 0);
  class_addmethod(c, as_method(hub_assignment_changed), "assignment_changed", A_CANT, 0);
  class_addmethod(c, as_method(hub_paramautomationstate), "paramautomationstate", A_CANT, 0);
}

}  // namespace param_hub_private

void object_parameter_getplugdevice(t_object *x, t_object **device) {
  if (!device) return;
  *device = nullptr;
  x = owner_of(x);
  t_object *p = nullptr;
  // A lookup returns nonzero on failure, so this chain stops at the first missing link and
  // `*device` stays null.
  if (!x || object_obex_lookup(x, gensym("#P"), &p) || !p) return;
  t_object *top = jpatcher_get_toppatcher(p);
  t_object *d = nullptr;
  // The device is stored on the top-level patcher, so objects in nested patchers find the same
  // one. If no top is reported, the object's own patcher is tried.
  if (!object_obex_lookup(top ? top : p, gensym("##plugdevice##"), &d)) *device = d;
}

t_qor_int object_parameter_is_plugged(t_object *x) { return device_of(x) != nullptr; }

// Nothing here counts or pairs gestures, so callers must balance begin and end.
void object_parameter_gesture_begin(t_object *x) {
  if (t_object *d = device_of(x)) object_method(d, gensym("begingesture"));
}

void object_parameter_gesture_end(t_object *x) {
  if (t_object *d = device_of(x)) object_method(d, gensym("endgesture"));
}

// The view layer reports no object under the mouse, so there is no device
// under it either.
t_object *object_parameter_deviceundermouse(void) { return nullptr; }

void object_parameter_clue_clear(void) {
  if (t_object *k = hosting_kernel()) object_method(k, gensym("clearhelptext"), object_parameter_deviceundermouse());
}

void object_parameter_clue_writetext(t_qor_int flag, const char *first, const char *second) {
  t_object *k = hosting_kernel();
  if (!k) return;
  // With flag 0 both texts are ignored and the help text is cleared.
  if (!flag) object_parameter_clue_clear();
  else object_method(k, gensym("showhelptext"), first, second);
}

void object_parameter_box_selected(t_object *box) {
  t_object *o = box ? jbox_get_object(box) : nullptr;
  // Automated objects are left out: this message says that no indexed parameter is selected.
  if (!o || object_parameter_is_automated(o)) return;
  if (t_object *d = device_of(o)) object_method(d, gensym("deviceselected"), (void *)0);
}

void object_parameter_getcontextmenuitems(t_object *x, t_qor_int *count, t_symbol **labels, void **spare,
                                          char *checks) {
  if (!count) return;
  *count = 0;
  t_object *owner = owner_of(x);
  t_object *d = device_of(owner);
  t_param_object *r = object_parameter_getrecord(owner);
  // Automation is required because the device identifies the parameter by its index in the
  // automated table.
  if (!d || !r || !object_parameter_is_automated(owner)) return;
  object_method(d, gensym("contextmenu_items"), (void *)(intptr_t)r->index, count, labels, spare, checks);
}

void object_parameter_contextaction(t_object *x, t_qor_int item) {
  t_object *owner = owner_of(x);
  t_object *d = device_of(owner);
  t_param_object *r = object_parameter_getrecord(owner);
  if (d && r) object_method(d, gensym("contextmenu_action"), (void *)(intptr_t)r->index, (void *)(intptr_t)item);
}
