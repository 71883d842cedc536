// The parameters window: a patcher made at run time holding one table box,
// opened by the hub's "show_window" and remembering where it was.
#include "parameter/param_hub_window.h"
#include "patcher/toolwindow_patcher.h"

#include <stdio.h>

#include <vector>

#include "core/objects/atom.h"
#include "core/objects/attr_access.h"
#include "core/objects/attr_typed.h"
#include "core/objects/class.h"
#include "core/objects/command_table.h"
#include "core/objects/dictionary.h"
#include "core/objects/dictionary_box.h"
#include "core/objects/method_cast_private.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/defer.h"
#include "core/runtime/translate.h"
#include "parameter/param_hub_private.h"
#include "parameter/param_hub_windata.h"
#include "patcher/accessors.h"
#include "patcher/jpatcher.h"

using qor_method::as_method;
using namespace param_hub_private;

namespace {

// Set by param_hub_window_initclass, which has to run before window_new can allocate from it.
t_class *s_window_class = nullptr;
// One rectangle for all hubs: keep_rect stores the last window's place here and make_patcher opens
// the next window there.
double s_rect[4] = {50, 100, 1000, 300};

// Blob and File rows start with flag 0, so their range, unit and value cells are disabled by the
// cell rule.
t_qor_int cell_flag_at_opening(t_param_object *r) { return r->type < PARAM_TYPE_BLOB; }

// Leaves x->patcher null when the window can't be made, which window_new and param_hub_show_window
// test for. The name in the title is the top patcher's, or empty when the hub has none.
void make_patcher(t_param_hub_window *x) {
  t_object *top = x->hub->patcher ? jpatcher_get_toppatcher(x->hub->patcher) : nullptr;
  t_symbol *name = top ? jpatcher_get_name(top) : nullptr;
  char title[256];
  snprintf(title, sizeof title, str_tr("Parameter Objects in %s"), name ? name->s_name : "");
  // The title goes in as an attribute value, so a name holding quotes stays whole.
  char text[512];
  snprintf(text, sizeof text,
           "@defrect %.6f %.6f %.6f %.6f @title \"\" @bgcolor %.6f %.6f %.6f %.6f @presentation 0 @toolbarid \"\"",
           s_rect[0], s_rect[1], s_rect[2], s_rect[3], 1.0, 1.0, 1.0, 1.0);
  x->patcher = jpatcher_newtoolwindow(text);
  if (!x->patcher) return;
  object_attr_setsym(x->patcher, sym("title"), gensym(title));
  // Makes this object a listener of the patcher, so that window_notify hears when it is freed.
  object_attach_byptr_register(x, x->patcher, sym("nobox"));
}

// The table box starts at the patcher's origin with the same width and height as the window, both
// taken from s_rect.
void make_client(t_param_hub_window *x) {
  x->client = newobject_sprintf(x->patcher,
                                "@qorclass param_hub_windata @patching_rect 0. 0. %.6f %.6f @fontname Arial "
                                "@fontsize 12 @rowheight 18",
                                s_rect[2], s_rect[3]);
  if (x->client) object_attach_byptr_register(x, x->client, sym("box"));
}

void *window_new(t_symbol *, t_qor_int ac, t_atom *av) {
  auto *x = (t_param_hub_window *)object_alloc(s_window_class);
  if (!x) return nullptr;
  // Cleared before anything can fail, because window_free and window_notify read these fields even
  // on a half-built window.
  x->patcher = x->view = x->client = nullptr;
  x->hub = ac > 0 ? (t_param_hub *)atom_getobj(av) : nullptr;
  object_register(sym("nobox"), symbol_unique(), x);
  // With no hub, or no patcher further down, the object is still returned; the caller has to check
  // patcher.
  if (!x->hub) return x;
  make_patcher(x);
  if (!x->patcher) return x;
  make_client(x);
  // The patcher is shown before its first view is asked for. Without a view the window still works
  // as an object, but keep_rect and bring_forward do nothing.
  object_method(x->patcher, sym("vis"));
  x->view = jpatcher_getfirstview((t_jpatcher *)x->patcher);
  if (x->view) {
    // The view now points back at this object, so the owner must be cleared before the object goes
    // away.
    object_attr_setobj(x->view, sym("owner"), (t_object *)x);
    object_attach_byptr_register(x, x->view, sym("nobox"));
  }
  // Here the table box, not the window, is made the listener of the hub.
  if (x->client) object_attach_byptr_register(x->client, x->hub, sym("nobox"));
  return x;
}

// Drops the listening links but leaves the fields as they are; both callers null them afterwards.
// The box's link to the hub is undone while client is still set.
void detach_all(t_param_hub_window *x) {
  if (x->view) object_detach_byptr(x, x->view);
  if (x->client) {
    if (x->hub) object_detach_byptr(x->client, x->hub);
    object_detach_byptr(x, x->client);
  }
  if (x->patcher) object_detach_byptr(x, x->patcher);
}

void window_free(t_param_hub_window *x) {
  // Kept in a local because the fields are cleared before the patcher is freed. Detaching first
  // means the free does not come back through window_notify, which would free this object a second
  // time.
  t_object *p = x->patcher;
  if (x->view) object_attr_setobj(x->view, sym("owner"), nullptr);
  detach_all(x);
  x->patcher = x->view = x->client = nullptr;
  if (p) object_free(p);
}

// The view's window rectangle, the one "defrect" makes: the view's own
// rectangle leaves out the window's title and would shrink it at each reopening.
void keep_rect(t_param_hub_window *x) {
  // A hidden window no longer knows where it was: kept when it hid.
  if (!x->view || !object_attr_getchar(x->view, sym("visible"))) return;
  // The rectangle is accepted when all four numbers arrive and width and height are positive;
  // otherwise the last good one stays.
  double r[4] = {0, 0, 0, 0};
  if (object_attr_getdouble_array(x->view, sym("windowrect"), 4, r) == 4 && r[2] > 0 && r[3] > 0)
    param_hub_window_setrect(r);
}

// The view is about to hide its window (a close from the title bar).
void window_patcherview_invis(t_param_hub_window *x, t_object *) { keep_rect(x); }

t_qor_err window_notify(t_param_hub_window *x, t_symbol *, t_symbol *msg, void *sender, void *) {
  if (msg != sym("free")) return QOR_ERR_NONE;
  // The patcher is going away by itself, so this object follows it. The fields are nulled first so
  // that window_free finds no patcher to free again. Nothing may touch x after object_free.
  if (sender && sender == x->patcher) {
    keep_rect(x);
    if (x->view) object_attr_setobj(x->view, sym("owner"), nullptr);
    detach_all(x);
    x->patcher = x->view = x->client = nullptr;
    object_free(x);
  } else if (sender && sender == x->view) {
    // The place is read before the view is dropped, as keep_rect needs x->view.
    keep_rect(x);
    object_detach_byptr(x, x->view);
    x->view = nullptr;
  } else if (sender && sender == x->client) {
    object_detach_byptr(x, x->client);
    x->client = nullptr;
  }
  return QOR_ERR_NONE;
}

void window_getviewer(t_param_hub_window *x, t_object **out) {
  if (out) *out = x->client;
}

t_object *window_getpatcherview(t_param_hub_window *x) { return x->view; }

// The answer goes into enabled; the return value is 1 either way.
void *window_updatecommand(t_param_hub_window *x, t_symbol *command, t_qor_int *enabled) {
  if (enabled && command) *enabled = object_commandenabled((t_object *)x, command);
  return (void *)1;
}

// A hub with no current set or no list leaves the table empty. Rows are added in one go and then
// get their own flags, since enabling cells addresses a row by its record.
void fill_rows(t_param_hub *hub, t_object *client) {
  if (!hub->current || !hub->current->list) return;
  std::vector<t_param_object *> records = list_records(hub->current->list);
  param_hub_windata_addrows(client, (t_qor_int)records.size(), records.data());
  for (t_param_object *r : records) param_hub_windata_enable(client, r, cell_flag_at_opening(r));
}

// Has the argument list that defer_low calls with, and passes "vis" on to the view.
void view_vis(t_object *view, t_symbol *, t_qor_int, t_atom *) { object_method(view, sym("vis")); }

// A hidden window is shown through its visible attribute. One already visible gets "vis" later
// from the low-priority queue, after the current event is done.
void bring_forward(t_param_hub_window *w) {
  t_object *view = w->view;
  if (!view) return;
  if (!object_attr_getlong(view, sym("visible"))) object_attr_setlong(view, sym("visible"), 1);
  else defer_low(view, as_method(view_vis), nullptr, 0, nullptr);
}

}  // namespace

namespace param_hub_private {

void add_window_methods(t_class *c) {
  class_addmethod(c, as_method(param_hub_show_window), "show_window", A_CANT, 0);
}

}  // namespace param_hub_private

void param_hub_window_getrect(double rect[4]) {
  for (int i = 0; i < 4; i++) rect[i] = s_rect[i];
}

// Takes the numbers as given; the size check is in keep_rect.
void param_hub_window_setrect(const double rect[4]) {
  for (int i = 0; i < 4; i++) s_rect[i] = rect[i];
}

void param_hub_show_window(t_param_hub *hub) {
  if (!hub) return;
  // A hub has one window at a time, so a second call just brings the existing one forward.
  if (auto *w = (t_param_hub_window *)hub->window) {
    bring_forward(w);
    return;
  }
  // The hub travels as an object atom, which window_new reads back from its first argument.
  t_atom a;
  atom_setobj(&a, hub);
  auto *w = (t_param_hub_window *)object_new_typed(sym("nobox"), sym("param_hub_window"), 1, &a);
  if (!w) return;
  // An object without a patcher has nothing to show. It is freed before hub->window is set, so a
  // later call can try again.
  if (!w->patcher) {
    object_free(w);
    return;
  }
  hub->window = (t_object *)w;
  // The hub listens to the window from here on. Rows come last, when the window is already known
  // to the hub.
  object_attach_byptr_register(hub, w, sym("nobox"));
  if (w->client) fill_rows(hub, w->client);
}

void param_hub_window_initclass(void) {
  if (s_window_class) return;
  t_class *c = class_new("param_hub_window", as_method(window_new), as_method(window_free),
                         sizeof(t_param_hub_window), nullptr, A_GIMME, 0);
  class_addmethod(c, as_method(window_notify), "notify", A_CANT, 0);
  class_addmethod(c, as_method(window_getviewer), "getviewer", A_CANT, 0);
  class_addmethod(c, as_method(window_patcherview_invis), "patcherview_invis", A_CANT, 0);
  class_addmethod(c, as_method(window_getpatcherview), "getpatcherview", A_CANT, 0);
  class_addmethod(c, as_method(window_updatecommand), "updatecommand", A_CANT, 0);
  class_register(sym("nobox"), c);
  s_window_class = c;
  param_hub_windata_initclass();
}
