// The patcher's file formats made known to the qor receiver.
#include "core/objects/atom.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "patcher/jpatcher.h"
#include "patcher/jpatcher_private.h"

void jpatcher_registerfileformats(void) {
  t_object *qor = gensym("qor")->s_thing;
  if (!qor || !jpatcher_live(qor)) return;
  t_atom av[2];
  atom_setsym(&av[0], gensym("JSON"));
  atom_setsym(&av[1], gensym(".json"));
  typedmess(qor, gensym("fileformat"), 2, av);
}
