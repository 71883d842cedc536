#include "patcher/controller.h"

#include <vector>

#include "core/objects/dictionary.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "patcher/boxids.h"
#include "patcher/controller_private.h"
#include "patcher/jpatcher.h"
#include "patcher/patcher_paste.h"
#include "patcher/patcher_read.h"
#include "toolwindows/clipboard.h"

t_qor_err jpatchercontroller_pastefromdictionary(t_jpatchercontroller *x, t_dictionary *d, t_atom_long flag) {
  t_jpatcher *p = controller_patcher(x);
  if (!p || !d) return QOR_ERR_GENERIC;
  if (flag) {
    x->c_cascade.x += 15;
    x->c_cascade.y += 15;
    p->p_pasteoffset = x->c_cascade;
  }
  jpatcher_beginlognewobjects(&p->p_ob);
  const t_qor_err err = jpatcher_pastefromdictionary(p, d);
  jpatcher_endlognewobjects(&p->p_ob);
  p->p_pasteoffset = {0, 0};
  return err;
}


void jpatchercontroller_copyjundo(t_jpatchercontroller *x) {
  if (!x || !x->c_undo) return;
  t_dictionary *d = dictionary_new();
  jundo_appendtodictionary(x->c_undo, d);
  if (t_object *clip = (t_object *)object_new(gensym("nobox"), gensym("clipboard"))) {
    object_method(clip, gensym("fromdictionary"), d);
    object_free(clip);
  }
  object_free(d);
}

