// thispatcher: forwards its messages to its own patcher on the main thread,
// with outlets for the patcher's answers.
#include <cstdio>

#include "core/objects/atom.h"
#include "core/objects/binbuf.h"
#include "core/runtime/defer.h"
#include "core/objects/legacy_install.h"
#include "core/objects/object.h"
#include "core/objects/outlet.h"
#include "core/runtime/sched.h"
#include "core/objects/symbol.h"
#include "internals/builtin_bus.h"
#include "internals/bus_util.h"
#include "internals/operators_support.h"
#include "internals/patcherevents.h"

using qor_bus::as_method;

// A message with no method of its own falls to thispatcher_anything, which queues it for
// thispatcher_doforward, and that sends it to the patcher recorded at creation. For the length of
// that send the two globals hold this object's outlets. A second path serves saved text: a new
// object binds itself to "#Q", so that the lines after it can reach it, and "end" releases the
// name.
void *g_thispatcher_out = nullptr;
void *g_thispatcher_out2 = nullptr;

namespace {

t_messlist *s_thispatcher_class = nullptr;

t_symbol *ps_poundq() {
  static t_symbol *const s = gensym("#Q");
  return s;
}

void thispatcher_doforward(t_thispatcher *x, t_symbol *s, long ac, t_atom *av) {
  t_object *patcher = x->t_patcher;
  if (!patcher) return;
  // The former values are kept and put back, not just set to null, because the patcher's handling
  // may lead to another forward inside this one; the outer forward then finds its own outlets
  // again.
  void *out = g_thispatcher_out, *out2 = g_thispatcher_out2;
  g_thispatcher_out = x->t_out;
  g_thispatcher_out2 = x->t_out2;
  typedmess(patcher, s, ac, av);
  g_thispatcher_out = out;
  g_thispatcher_out2 = out2;
}

void thispatcher_anything(t_thispatcher *x, t_symbol *s, long ac, t_atom *av) {
  static t_symbol *const ps_window = gensym("window");
  static t_symbol *const ps_replace = gensym("replace");
  static t_symbol *const ps_patcher = gensym("patcher");
  static t_symbol *const ps_wclose = gensym("wclose");
  // True from creation until "end", while "#Q" still names this object. A window message then goes
  // by defer like ordinary messages; later ones wait in the low-priority queue with replace,
  // patcher and wclose.
  const bool window_now = s == ps_window && ps_poundq()->s_thing == &x->t_ob;
  if ((s == ps_window && !window_now) || s == ps_replace || s == ps_patcher || s == ps_wclose)
    defer_low(x, as_method(thispatcher_doforward), s, ac, av);
  else
    defer(x, as_method(thispatcher_doforward), s, ac, av);
}

void thispatcher_end(t_thispatcher *) { ps_poundq()->s_thing = nullptr; }

void thispatcher_savewindow(t_thispatcher *x, t_qor_int n) { x->t_savewindow = (int16_t)n; }

void thispatcher_save(t_thispatcher *x, t_binbuf *b) {
  static t_symbol *const ps_N = gensym("#N");
  // The order is what makes reloading work: the "#N" line creates the object, whose constructor
  // binds "#Q"; the window lines then find it there; "end" must come last, because it unbinds the
  // name.
  binbuf_vinsert(b, "ss", ps_N, gensym("thispatcher"));
  if (x->t_savewindow) {
    if (x->t_patcher) object_method(x->t_patcher, gensym("savewindow"), b, ps_poundq());
    binbuf_vinsert(b, "ssl", ps_poundq(), gensym("savewindow"), (t_qor_int)1);
  }
  binbuf_vinsert(b, "ss", ps_poundq(), gensym("end"));
}

void thispatcher_assist(t_thispatcher *, void *, long m, long a, char *s) {
  if (m == BUS_ASSIST_INLET)
    builtin_assist(s, " Messages (write,dispose,etc.) to Send to Patcher");
  else
    builtin_assist(s, "%s", a == 0 ? " Output From window info Messages" : " Pathname If patcher Is a File");
}

void thispatcher_free(t_thispatcher *x) {
  // A freed object must not stay reachable through "#Q", but a binding that a newer object has
  // taken over is left alone.
  if (ps_poundq()->s_thing == &x->t_ob) ps_poundq()->s_thing = nullptr;
}

void thispatcher_setup() {
  c_new(gensym("thispatcher"), as_method(thispatcher_free), sizeof(t_thispatcher), 0, 0);
  addmess(as_method(thispatcher_end), "end", 0);
  addmess(as_method(thispatcher_savewindow), "savewindow", A_INT, 0);
  addmess(as_method(thispatcher_save), "save", A_CANT, 0);
  addmess(as_method(thispatcher_assist), "assist", A_CANT, 0);
  addmess(as_method(thispatcher_anything), "anything", A_GIMME, 0);
  // The symbols carry the addresses of the globals, not the outlets, so a reader that follows them
  // sees whichever outlet is current at that moment.
  gensym("g_thispatcher_out")->s_thing = reinterpret_cast<t_object *>(&g_thispatcher_out);
  gensym("g_thispatcher_out2")->s_thing = reinterpret_cast<t_object *>(&g_thispatcher_out2);
}

}  // namespace

void *thispatcher_new(t_symbol *, long, t_atom *) {
  t_object *patcher = gensym("#P")->s_thing;
  t_thispatcher *x = static_cast<t_thispatcher *>(box_obj_new(&s_thispatcher_class, as_method(thispatcher_setup)));
  if (!x) return nullptr;
  sched_purge_set(&x->t_ob);
  x->t_patcher = patcher;
  x->t_savewindow = 0;
  // Outlets are made from right to left: the path name outlet comes first and ends up as number 1,
  // as thispatcher_assist expects.
  x->t_out2 = outlet_new(x, nullptr);
  x->t_out = outlet_new(x, nullptr);
  ps_poundq()->s_thing = &x->t_ob;
  return x;
}
