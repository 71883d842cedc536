// Start-up of the patcher library: its symbols, then its classes in their
// fixed order, then the ".json" file format.
#include <atomic>

#include "core/atom.h"
#include "core/object.h"
#include "core/symbol.h"
#include "patcher/controller_least.h"
#include "patcher/jpatcher_private.h"

void jpatcher_registerfileformats(void) {
  t_object *qor = gensym("qor")->s_thing;
  if (!qor || !jpatcher_live(qor)) return;
  t_atom av[2];
  atom_setsym(&av[0], gensym(".json"));
  atom_setsym(&av[1], gensym("JSON"));
  typedmess(qor, gensym("fileformat"), 2, av);
}

void jpatcher_api_init(void) {
  static std::atomic<bool> done{false};
  if (done.exchange(true)) return;
  jpatcher_syms_init();
  // Drawing API and its front ends: not built yet.
  jpatcher_initclass();
  // View, window and patch-cord classes: not built yet.
  jpatchercontroller_initclass();
  // Undo, sound files, localisation, the object box, text fields, inlet and
  // outlet boxes, tool windows, documentation, bpatcher and bogus boxes,
  // presets, box layers, dependencies, object explorer, project view,
  // plug-in wrappers and the remaining helpers: not built yet.
  jpatcher_registerfileformats();
}
