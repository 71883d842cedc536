/*
 * Turns attribute text into a dictionary, builds a patcher from it, and sets locking and scroll
 * bars afterwards so that these settings win over the text.
 */
#include "patcher/toolwindow_patcher.h"

#include "core/objects/atom.h"
#include "core/objects/attr_typed.h"
#include "core/objects/dictionary.h"
#include "core/objects/dictionary_box.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"

t_object *jpatcher_newtoolwindow(const char *attrtext) {
  t_dictionary *args = attrtext ? dictionary_fromtext(attrtext) : nullptr;
  if (!args) return nullptr;
  t_atom a;
  atom_setobj(&a, args);
  auto *p = (t_object *)object_new_typed(gensym("nobox"), gensym("jpatcher"), 1, &a);
  // Released before the null test, so success and failure both free it.
  object_free(args);
  if (!p) return nullptr;
  object_attr_setlong(p, gensym("locked"), 1);
  object_attr_setlong(p, gensym("enablehscroll"), 0);
  object_attr_setlong(p, gensym("enablevscroll"), 0);
  return p;
}
