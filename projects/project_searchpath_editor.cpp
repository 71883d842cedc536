// The project's search path editor: a File Preferences window over the
// project's path slots.
#include "core/objects/atom.h"
#include "core/objects/attr_typed.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/translate.h"
#include "projects/filepreferences.h"
#include "projects/project_private.h"

// Makes the search path editor once, held by the project, and shows it.
t_qor_err project_searchpath_inspector(t_project *x, t_symbol *, t_qor_int, t_atom *, t_atom *) {
  if (!x->searchpatheditor) {
    t_atom a;
    atom_setobj(&a, x);
    x->searchpatheditor = (t_object *)object_new_typed(gensym("nobox"), gensym("filepreferences"), 1, &a);
    if (!x->searchpatheditor) return QOR_ERR_GENERIC;
    object_attach_byptr_register(x, x->searchpatheditor, gensym("nobox"));
    object_attr_setsym(x->searchpatheditor, gensym("title"), gensym(str_tr("Project Search Paths")));
  }
  filepreferences_doshow(x->searchpatheditor);
  return QOR_ERR_NONE;
}

