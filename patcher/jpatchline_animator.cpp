// The curve setting and its animator. The clock only updates the animator's
// numbers; the redraw runs on the main thread through the queue element.
#include "patcher/jpatchline_animator.h"

#include <math.h>

#include <atomic>
#include <mutex>

#include "core/objects/atom.h"
#include "core/objects/class.h"
#include "core/runtime/clock.h"
#include "core/runtime/eventcontext.h"
#include "core/objects/object.h"
#include "core/runtime/qelem.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "core/objects/traversal.h"
#include "graphics/jkeyboard.h"
#include "patcher/jpatcher.h"
#include "patcher/jpatchline.h"
#include "timing/systimer.h"

namespace {

// Atomic, so the setting can be read and stored on different threads without a data race.
std::atomic<t_qor_int> s_jpatchline_curved{1};
t_class *s_animator_class = nullptr;
t_jpatchlineanimator *s_jpatchlineanimator_instance = nullptr;

template <typename F>
method M(F f) {
  return QOR_METHOD(f);
}

t_qor_int redraw_patcher(t_object *patcher, void *) {
  static t_symbol *const redraw = gensym("redraw");
  jpatcher_patchernotify((t_jpatcher *)patcher, redraw);
  return 0;
}

void animator_redraw(t_jpatchlineanimator *) { patcher_eachdo(redraw_patcher, nullptr); }

// The clock goes before the queue element because a tick calls qelem_set on that element. The
// global pointer is cleared only when it names this animator, so jpatchlineanimator_make can build
// a new one.
void animator_free(t_jpatchlineanimator *x) {
  if (x->a_clock) object_free(x->a_clock);
  if (x->a_qelem) qelem_free(x->a_qelem);
  if (s_jpatchlineanimator_instance == x) s_jpatchlineanimator_instance = nullptr;
}

bool during_startup() {
  const t_eventcontext *ec = eventcontext_get();
  return ec && ec->ec_class == EVENTCONTEXT_CLASS_STARTUP;
}

}  // namespace

void jpatchlineanimator_initclass(void) {
  static std::once_flag once;
  std::call_once(once, [] {
    t_class *c = class_new("jpatchlineanimator", nullptr, M(animator_free), sizeof(t_jpatchlineanimator), nullptr, 0);
    class_register(gensym("nobox"), c);
    s_animator_class = c;
  });
}

t_jpatchlineanimator *jpatchlineanimator_get(void) { return s_jpatchlineanimator_instance; }

// Answers the existing animator when there is one. A new one starts idle: with start time 0 and
// progress 1, jpatchlineanimator_running answers 0 until the setter starts an easing.
t_jpatchlineanimator *jpatchlineanimator_make(void) {
  if (s_jpatchlineanimator_instance) return s_jpatchlineanimator_instance;
  jpatchlineanimator_initclass();
  t_jpatchlineanimator *x = (t_jpatchlineanimator *)object_alloc(s_animator_class);
  if (!x) return nullptr;
  x->a_clock = clock_new(x, M(jpatchlineanimator_tick));
  x->a_qelem = qelem_new(x, M(animator_redraw));
  x->a_starttime = 0;
  x->a_duration = 0;
  x->a_progress = 1;
  s_jpatchlineanimator_instance = x;
  return x;
}

void jpatchlineanimator_tick(t_jpatchlineanimator *x) {
  if (!x) return;
  // Progress comes from elapsed time and not from a count of frames, so a late tick jumps ahead
  // instead of lengthening the easing. 250 ms into a duration of 1000 gives 0.25.
  const double elapsed = systimer_gettime() - x->a_starttime;
  if (elapsed >= x->a_duration) {
    x->a_progress = 1;
    x->a_starttime = 0;
    clock_unset(x->a_clock);
  } else {
    x->a_progress = elapsed / x->a_duration;
    clock_delay(x->a_clock, JPATCHLINEANIMATOR_FRAME);
  }
  // Also set on the last tick, because that redraw shows the cords in their final shape once no
  // easing is running.
  qelem_set(x->a_qelem);
}

// At t = 0 the result is 0 when curving and 1 when straightening. At t = 0.1 the cosine is 0,
// giving 1 and 0. At t = 0.2 it overshoots, to about 1.67 and -0.55, before settling.
double jpatchline_curvefactor(double t, t_qor_int curved) {
  const double e = cos(5 * M_PI * t) * exp((curved ? -2.0 : -3.0) * t);
  return curved ? 1 - e : e;
}

t_qor_int jpatchlineanimator_running(double *factor) {
  const t_jpatchlineanimator *x = s_jpatchlineanimator_instance;
  // *factor is left untouched when nothing runs, so callers set their own default first.
  if (!x || !(x->a_starttime > 0) || !(x->a_progress < 1)) return 0;
  if (factor) *factor = jpatchline_curvefactor(x->a_progress, jpatchline_getcurved());
  return 1;
}

// ---- The curve setting ---------------------------------------------------------------

t_qor_int jpatchline_getcurved(void) { return s_jpatchline_curved.load(); }

t_qor_err jpatchline_attrget_patchline_curved(t_object *, t_object *, t_qor_int *ac, t_atom **av) {
  if (!ac || !av) return QOR_ERR_INVALID_PTR;
  // A caller's array is reused only when both its count and its pointer are nonzero.
  if (!*ac || !*av) {
    *av = (t_atom *)sysmem_newptr(sizeof(t_atom));
    if (!*av) return QOR_ERR_OUT_OF_MEM;
  }
  *ac = 1;
  atom_setlong(*av, jpatchline_getcurved());
  return QOR_ERR_NONE;
}

t_qor_err jpatchline_attrset_patchline_curved(t_object *, t_object *, t_qor_int ac, t_atom *av) {
  const t_qor_int v = ac > 0 && av ? atom_getlong(av) : 0;
  double duration = v ? 1000 : 500;
  if (jkeyboard_getcurrentmodifiers() & QOR_MOD_SHIFT) duration = 2500;
  t_jpatchlineanimator *x = jpatchlineanimator_make();
  s_jpatchline_curved.store(v != 0);
  // The new value is already stored here, so at start-up, or without an animator, it applies with
  // no easing.
  if (!x || during_startup()) return QOR_ERR_NONE;
  x->a_starttime = systimer_gettime();
  x->a_progress = 0;
  x->a_duration = duration;
  clock_delay(x->a_clock, 0);
  return QOR_ERR_NONE;
}
