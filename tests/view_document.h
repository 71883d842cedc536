// The test tools' shared start: a patcher document opened without a display,
// in the lock state the document names, with a view of the empty holder class.
#pragma once

#include <cstdio>

#include <juce_gui_basics/juce_gui_basics.h>

#include "core/objects/atom.h"
#include "core/objects/dictionary.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "internals/loadbang.h"
#include "patcher/dictionary_file.h"
#include "patcher/jpatcher.h"
#include "patcherview/patcherview.h"

struct ViewDocument {
  t_object *patcher = nullptr;
  t_object *view = nullptr;
  bool locked = true;
};

// False (with a line naming the tool when the file cannot be read) when no
// view could be made.
inline bool open_view_document(const char *tool, const char *doc, ViewDocument &out) {
  t_dictionary *d = nullptr;
  juce::String path = juce::File::getCurrentWorkingDirectory().getChildFile(doc).getFullPathName();
  if (dictionary_read(path.toRawUTF8(), 0, &d) || !d) {
    std::fprintf(stderr, "%s: cannot read %s\n", tool, doc);
    return false;
  }
  t_qor_int locked = 1;
  t_object *inner = nullptr;
  if (!dictionary_getdictionary(d, gensym("patcher"), &inner) && inner)
    dictionary_getlong((t_dictionary *)inner, gensym("locked"), &locked);
  out.patcher = (t_object *)jpatcher_load_fromdictionary(nullptr, 0, d, 0, nullptr);
  object_free(d);
  if (!out.patcher) return false;
  // This edition loads every patcher locked; the view shows the editing
  // surface in the state the document names.
  out.locked = locked != 0;
  ((t_jpatcher *)out.patcher)->p_locked = out.locked;
  loadbang_clearqueue();
  t_atom av[2];
  atom_setobj(&av[0], out.patcher);
  atom_setsym(&av[1], gensym(""));
  out.view = (t_object *)object_new_typed(gensym("nobox"), gensym("patcherview"), 2, av);
  return out.view && patcherview_getsurface(out.view);
}
