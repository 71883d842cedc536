// The plug-in sync record of a transport: position, signature and tempo in
// the form plug-in hosts read, filled on demand.
#include "core/runtime/sysmem.h"
#include "itmlib/itm_private.h"

namespace {

using namespace itm_private;

// Refreshes a transport's sync record whenever its ps_fill function is called. itm_plugsync_new
// installs that function and the owner, with 4/4 at tempo 120 as starting values for use before
// the first fill. A record without an owner is left unchanged.
void plugsync_fill(t_itm_plugsync *x) {
  if (!x || !x->ps_owner) return;
  t_itm *t = x->ps_owner;
  x->ps_flags = 0;
  x->ps_reserved3 = 0.0;
  x->ps_reserved4 = 0.0;
  x->ps_state = itm_getstate(t);
  t_qor_int n = 4, d = 4;
  itm_gettimesignature(t, &n, &d);
  x->ps_numerator = n;
  x->ps_denominator = d;
  // Length of a beat in quarter notes: 0.5 for a denominator of 8.
  x->ps_beatquarters = d ? 4.0f / (float)d : 4.0f;
  double ticks = itm_getticks(t), res = resolution();
  t_qor_int bar = 1, beat = 1;
  double units = 0.0;
  itm_tickstobarbeatunits(t, ticks, &bar, &beat, &units, 1);
  x->ps_bar = bar;
  x->ps_beat = beat;
  // Ticks within the beat become quarters: 240 at resolution 480 gives 0.5.
  x->ps_unitquarters = units / res;
  x->ps_quarters = ticks / res;
  x->ps_flags = 0x1e;
  double tempo = tempo_of(t);
  // tempo_of answers 120 for a tempo of 0 or less, so this cannot divide by zero; 120 gives 22050.
  x->ps_samplesperquarter = 2646000.0 / tempo;
  x->ps_tempo = tempo;
}

}  // namespace

namespace itm_private {

t_itm_plugsync *itm_plugsync_new(t_itm *owner) {
  t_itm_plugsync *x = (t_itm_plugsync *)sysmem_newptrclear(sizeof(t_itm_plugsync));
  if (!x) return nullptr;
  x->ps_numerator = 4;
  x->ps_denominator = 4;
  x->ps_beatquarters = 1.0f;
  x->ps_samplesperquarter = 2646000.0 / 120.0;
  x->ps_fill = plugsync_fill;
  x->ps_owner = owner;
  x->ps_tempo = 120.0;
  return x;
}

void itm_plugsync_free(t_itm_plugsync *x) {
  if (x) sysmem_freeptr(x);
}

}  // namespace itm_private
