// Font-panel clients: window classes that are not patcher views get the
// font-target attributes and the commands that show and hide the panel.
#include <new>

#include "core/objects/atom.h"
#include "core/objects/attr_access.h"
#include "core/objects/attr.h"
#include "core/objects/attr_typed.h"
#include "core/objects/class.h"
#include "core/objects/command_table.h"
#include "core/objects/linklist.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "patcher/toolwindows_services.h"
#include "toolwindows/fontpanel.h"

namespace {

// A client window's font, kept in the window's extension (its class has no
// field for it) and freed with it.
struct clientfont {
  // Null means no font name has been set yet; get_name reports it as an empty symbol.
  t_symbol *name = nullptr;
  char face = 0;
  double size = 12;
  double colour[4] = {0, 0, 0, 1};
  char fixedwidth = 0;
};

// The record is made with its defaults at the first read or write, so a window class needs no
// setup in its constructor. It is built in sysmem memory and stored as plain memory, so no
// destructor runs: its fields must stay simple values that own nothing.
clientfont &font_of(t_object *window) {
  static t_symbol *const key = gensym("fontpanel_clientfont");
  t_object *kept = nullptr;
  if (object_obex_lookup(window, key, &kept) == QOR_ERR_NONE && kept) return *(clientfont *)kept;
  auto *f = new (sysmem_newptr((t_qor_int)sizeof(clientfont))) clientfont;
  object_obex_storeflags(window, key, (t_object *)f, QOR_HOLD_MEMORY);
  return *f;
}

t_symbol *sym(const char *s) { return gensym(s); }

// Prepares the result array of a getter. An array with room is reused: *ac = 4 with n = 1 keeps it
// and sets *ac to 1. A null or too short one is replaced by a new array, which the caller then has
// to free.
t_atom *answer(t_qor_int *ac, t_atom **av, t_qor_int n) {
  if (!*av || *ac < n) *av = (t_atom *)sysmem_newptr(n * (t_qor_int)sizeof(t_atom));
  *ac = n;
  return *av;
}

// A client window is its own font target, so the panel sets fonts on the window itself.
t_qor_err get_target(t_object *x, void *, t_qor_int *ac, t_atom **av) {
  atom_setobj(answer(ac, av, 1), x);
  return QOR_ERR_NONE;
}
// The constant 1 marks the class as a client window; the panel tests it to decide whether to
// follow a window.
t_qor_err get_one(t_object *, void *, t_qor_int *ac, t_atom **av) {
  atom_setlong(answer(ac, av, 1), 1);
  return QOR_ERR_NONE;
}
t_qor_err get_name(t_object *x, void *, t_qor_int *ac, t_atom **av) {
  t_symbol *name = font_of(x).name;
  atom_setsym(answer(ac, av, 1), name ? name : sym(""));
  return QOR_ERR_NONE;
}
t_qor_err set_name(t_object *x, void *, t_qor_int ac, t_atom *av) {
  // A value that is not a symbol leaves the name unchanged, and the call still reports no error.
  if (ac > 0 && atom_gettype(av) == A_SYM) font_of(x).name = atom_getsym(av);
  return QOR_ERR_NONE;
}
t_qor_err get_face(t_object *x, void *, t_qor_int *ac, t_atom **av) {
  atom_setlong(answer(ac, av, 1), font_of(x).face);
  return QOR_ERR_NONE;
}
t_qor_err set_face(t_object *x, void *, t_qor_int ac, t_atom *av) {
  // The face is kept in one char, so just the low byte of the number survives.
  if (ac > 0) font_of(x).face = (char)atom_getlong(av);
  return QOR_ERR_NONE;
}
t_qor_err get_size(t_object *x, void *, t_qor_int *ac, t_atom **av) {
  atom_setfloat(answer(ac, av, 1), font_of(x).size);
  return QOR_ERR_NONE;
}
t_qor_err set_size(t_object *x, void *, t_qor_int ac, t_atom *av) {
  if (ac > 0) font_of(x).size = atom_getfloat(av);
  return QOR_ERR_NONE;
}
t_qor_err get_colour(t_object *x, void *, t_qor_int *ac, t_atom **av) {
  t_atom *out = answer(ac, av, 4);
  for (int i = 0; i < 4; i++) atom_setfloat(out + i, font_of(x).colour[i]);
  return QOR_ERR_NONE;
}
t_qor_err set_colour(t_object *x, void *, t_qor_int ac, t_atom *av) {
  // Components that are not given keep their old value: three values change red, green and blue
  // and leave alpha alone. Values after the fourth are ignored.
  for (t_qor_int i = 0; i < ac && i < 4; i++) font_of(x).colour[i] = atom_getfloat(av + i);
  return QOR_ERR_NONE;
}
t_qor_err get_fixed(t_object *x, void *, t_qor_int *ac, t_atom **av) {
  atom_setlong(answer(ac, av, 1), font_of(x).fixedwidth);
  return QOR_ERR_NONE;
}
t_qor_err set_fixed(t_object *x, void *, t_qor_int ac, t_atom *av) {
  if (ac > 0) font_of(x).fixedwidth = (char)atom_getlong(av);
  return QOR_ERR_NONE;
}

// The two commands: typed-method functions answering 1.
t_qor_err answer_one(t_atom *rv) {
  if (rv) atom_setlong(rv, 1);
  return QOR_ERR_NONE;
}

// Hands the panel this window and its targets, then shows it. "set" comes first so that the panel
// already has the right targets when it appears, and it copies the atoms, so they can be freed at
// the end.
t_qor_err client_showfontpanel(t_object *x, t_symbol *, t_qor_int, t_atom *, t_atom *rv) {
  t_object *panel = fontpanel_getinstance();
  t_qor_int ac = 0;
  t_atom *av = nullptr;
  object_attr_getvalueof(x, sym("fonttarget"), &ac, &av);
  object_method(panel, sym("set"), (void *)(intptr_t)ac, av, x);
  object_method(panel, sym("show"));
  sysmem_freeptr(av);
  return answer_one(rv);
}

// Hides the one shared panel, whichever window it is following.
t_qor_err client_hidefontpanel(t_object *, t_symbol *, t_qor_int, t_atom *, t_atom *rv) {
  object_method(fontpanel_getinstance(), sym("hide"));
  return answer_one(rv);
}

t_qor_int always_enabled(void *, t_symbol *) { return 1; }

// For a class without an "updatecommand" of its own: answers the two font
// commands (always enabled) and leaves every other command unanswered (-1).
t_qor_int client_updatecommand(t_object *, t_symbol *command, t_qor_int *handled) {
  // -1 tells the caller that the command was not dealt with here; in that case handled is not
  // written.
  if (command != sym("showfontpanel") && command != sym("hidefontpanel")) return -1;
  if (handled) *handled = 1;
  return 1;
}

// A null set function goes together with QOR_ATTR_NOSET for the attributes that can just be read.
void add(t_class *c, const char *name, const char *type, t_qor_int flags, method get, method set) {
  class_addattr(c, attribute_new(name, sym(type), flags, get, set));
}

}  // namespace

// Meant to be called while a window class is being set up. The attribute names are the contract
// with the font panel, which reaches a window through them and knows nothing of clientfont. A null
// class is ignored.
void fontpanel_clientwindow_initclass(t_class *c) {
  if (!c) return;
  add(c, "fonttarget", "object", QOR_ATTR_NOSET, QOR_METHOD(get_target), nullptr);
  add(c, "fontname", "symbol", 0, QOR_METHOD(get_name), QOR_METHOD(set_name));
  add(c, "fontface", "char", 0, QOR_METHOD(get_face), QOR_METHOD(set_face));
  add(c, "fontsize", "float64", 0, QOR_METHOD(get_size), QOR_METHOD(set_size));
  add(c, "fontcolor", "float64", 0, QOR_METHOD(get_colour), QOR_METHOD(set_colour));
  add(c, "fontpanel_isclientwindow", "char", QOR_ATTR_NOSET, QOR_METHOD(get_one), nullptr);
  add(c, "fontpanel_isfixedwidth", "char", 0, QOR_METHOD(get_fixed), QOR_METHOD(set_fixed));
  class_addcommand(c, QOR_METHOD(client_showfontpanel), QOR_METHOD(always_enabled), nullptr, "showfontpanel");
  class_addcommand(c, QOR_METHOD(client_hidefontpanel), QOR_METHOD(always_enabled), nullptr, "hidefontpanel");
  // A class's own "updatecommand" takes precedence, so it has to be added before this call. Such a
  // class must then answer for the two font commands itself.
  if (!class_mess(c, sym("updatecommand")))
    class_addmethod(c, QOR_METHOD(client_updatecommand), "updatecommand", A_CANT, 0);
}

// Each result pointer may be null if that value is not wanted. With a null window nothing is
// written, so callers should set their variables beforehand.
void fontpanel_clientwindow_getfontinfo(t_object *window, t_symbol **name, double *size, t_qor_int *face) {
  if (!window) return;
  if (name) *name = object_attr_getsym(window, sym("fontname"));
  if (size) *size = object_attr_getfloat(window, sym("fontsize"));
  if (face) *face = object_attr_getlong(window, sym("fontface"));
}

// Writes through the attributes, so the class's setters run as they would for a change from the
// panel.
void fontpanel_clientwindow_setfontinfo(t_object *window, t_symbol *name, double size, t_qor_int face) {
  if (!window) return;
  object_attr_setsym(window, sym("fontname"), name);
  object_attr_setfloat(window, sym("fontsize"), size);
  object_attr_setlong(window, sym("fontface"), face);
  t_object **targets = nullptr;
  // The panel is refreshed when this window is its sole target, so that it shows the new font. A
  // count of 1 also guarantees that targets is not null here.
  if (fontpanel_gettargets(&targets) == 1 && targets[0] == window) fontpanel_refresh();
}
