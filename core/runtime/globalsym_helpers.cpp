// Helpers for atoms, methods and console output.
#include "core/runtime/globalsym_helpers.h"

#include <string.h>

#include <string>

#include "core/objects/atom_text.h"
#include "core/runtime/console.h"
#include "core/objects/dictionary.h"
#include "core/runtime/jsonwriter.h"
#include "core/objects/object.h"
#include "core/runtime/sysmem.h"

// Copies and checks atoms, looks up methods, and prints atoms or dictionaries to the console.
// atom_arg_getobjclass adds bounds checks around atom_getobjclass, and both printers build their
// text before passing it to post. The copy uses memmove, so source and destination may overlap.
void atom_copy(t_qor_int count, const t_atom *source, t_atom *destination) {
  short n = (short)count;
  if (n <= 0 || !source || !destination) return;
  memmove(destination, source, (size_t)n * sizeof(t_atom));
}

// A result equal to what object_getmethod gives for a null object and selector counts as no
// method, so callers can test for null.
method my_object_getmethod(void *x, t_symbol *selector) {
  method m = object_getmethod(x, selector);
  return m && m == object_getmethod(nullptr, nullptr) ? nullptr : m;
}

t_object *atom_getobjclass(const t_atom *a, t_symbol *classname) {
  if (!a || a->a_type != A_OBJ || !a->a_w.w_obj || !classname) return nullptr;
  t_object *o = a->a_w.w_obj;
  // The magic is compared first, so object_classname is not asked about memory without the object
  // mark.
  if (o->o_magic != QOR_OBJECT_MAGIC || object_classname(o) != classname) return nullptr;
  return o;
}

t_qor_err atom_arg_getobjclass(t_object **result, t_qor_int index, t_qor_int count, const t_atom *atoms,
                               t_symbol *classname) {
  if (!result) return QOR_ERR_GENERIC;
  *result = nullptr;
  if (!atoms || index < 0 || index >= count) return QOR_ERR_GENERIC;
  *result = atom_getobjclass(atoms + index, classname);
  return *result ? QOR_ERR_NONE : QOR_ERR_GENERIC;
}

void postdictionary(t_dictionary *d) {
  if (!d) return;
  t_jsonwriter *writer = jsonwriter_new();
  if (!writer) return;
  t_handle text = nullptr;  // owned by the writer
  // Line by line, so that no console line cuts the text.
  if (!jsonwriter_writedictionary(writer, d) && !jsonwriter_getoutput(writer, &text) && text && *text) {
    for (const char *p = *text; *p;) {
      // For "a\n\nb", n is 1, 0 and 1, so the empty line is posted too.
      size_t n = strcspn(p, "\n");
      post("%.*s", (int)n, p);
      p += n;
      if (*p) p++;
    }
  }
  object_free((t_object *)writer);
}

void postargs(t_qor_int count, const t_atom *atoms) {
  std::string line = " ";
  char text[1024];
  for (t_qor_int i = 0; atoms && i < count; i++) {
    text[0] = 0;
    appendatom(atoms + i, text, sizeof text);  // the atom and a blank
    line += text;
  }
  if (line.size() == 1) line += " ";
  post("%s", line.c_str());
}
