// Stand-ins for the built-in classes not built yet.
#include "internals/builtin_later.h"

#include "core/runtime/console.h"

namespace {

void *not_built(const char *name) {
  error("%s: not built yet", name);
  return nullptr;
}

const char *row_name(t_symbol *s, const char *fallback) { return s && s->s_name ? s->s_name : fallback; }

}  // namespace

void *midiparse_new(void) { return not_built("midiparse"); }
void *stripnote_new(void) { return not_built("stripnote"); }
void *midiformat_new(t_atom_long) { return not_built("midiformat"); }
void *comlet_new(t_symbol *s, long, t_atom *) { return not_built(row_name(s, "comlet")); }
void *midi_channel_new(t_symbol *s, long, t_atom *) { return not_built(row_name(s, "midi")); }
void *midiin_new(t_symbol *s, long, t_atom *) { return not_built(row_name(s, "midiin")); }
void *midiout_new(t_symbol *s, long, t_atom *) { return not_built(row_name(s, "midiout")); }
void *sysexin_new(t_symbol *s, long, t_atom *) { return not_built(row_name(s, "sysexin")); }
void *rtin_new(t_symbol *s, long, t_atom *) { return not_built(row_name(s, "rtin")); }
void *tcin_new(t_symbol *s, long, t_atom *) { return not_built(row_name(s, "tcin")); }
void *seq_new(t_symbol *s, long, t_atom *) { return not_built(row_name(s, "seq")); }
void *follow_new(t_symbol *s, long, t_atom *) { return not_built(row_name(s, "follow")); }
void *setclock_new(t_symbol *s, long, t_atom *) { return not_built(row_name(s, "setclock")); }

