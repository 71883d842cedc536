// Shared pieces of the preset box's source files.
#pragma once

#include <mutex>
#include <unordered_map>

#include "internals/preset.h"

// Every box of the preset's patcher (and its subpatchers), and every object a
// box holds, mapped to its box. Entries are checked against it by pointer, so
// an object freed since the store is never read.
using preset_liveset = std::unordered_map<t_object *, t_jbox *>;
preset_liveset jpreset_liveobjects(t_jpreset *x);

// Records the box id of each entry's object; a recall or a save later takes
// an entry's object only while a box of that id still holds it, so a new box
// made where a freed one was does not inherit its entries.
void jpreset_noteids(t_preobj *slot, const preset_liveset &live);
// The box of entry number `entry`, whose object is o, while that box still
// holds it; null otherwise.
t_jbox *jpreset_entrybox(t_preobj *slot, const preset_liveset &live, t_object *o, t_qor_int entry);

// Held for a whole store (the "_preset" buffer is process-wide) and clear,
// and while a recall reads its slot.
std::recursive_mutex &jpreset_storelock();

// Conversion of old-format slots, then reformatting of slots read by id.
void jpreset_finishpending(t_jpreset *x);
void jpreset_clearslot(t_preobj *slot);
t_preobj *jpreset_newslot(void);
void jpreset_sendlong(t_object *o, t_symbol *s, t_qor_int n);
t_class *jpreset_vpreset_class(void);
