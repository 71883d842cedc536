// Receiver messages handed to the settings: file types, file kinds and the
// preference-editor menu.
#include "core/method_cast_private.h"
#include "core/atom.h"
#include "core/filetype.h"
#include "core/qor_receiver_private.h"
#include "core/symbol.h"
#include "projects/filekind.h"
#include "projects/preferences.h"

using qor_method::as_method;

namespace {

// "fileformat" suffix type [nosub [description [kind]]]: nothing unless the
// first two arguments are symbols.
void *qor_fileformat(t_qor *, t_symbol *, t_atom_long argc, t_atom *argv) {
  // The count is tested first, so neither argument is read unless both are present.
  if (argc < 2 || atom_gettype(argv) != A_SYM || atom_gettype(argv + 1) != A_SYM) return nullptr;
  // The optional arguments are positional: to give a kind, the sender must also give nosub and a
  // description. With three arguments, nosub comes from the third, and description and kind keep
  // their default symbols.
  t_atom_long nosub = argc > 2 ? atom_getlong(argv + 2) : 0;
  t_symbol *description = argc > 3 ? atom_getsym(argv + 3) : gensym("");
  t_symbol *kind = argc > 4 ? atom_getsym(argv + 4) : gensym("");
  fileformat_add(atom_getsym(argv), atom_getsym(argv + 1), nosub, description, kind);
  return nullptr;
}

// The argument list goes on unchecked, together with the receiver and the selector, so
// filekind_define has to judge whether the arguments make sense.
void *qor_definekind(t_qor *x, t_symbol *s, t_atom_long argc, t_atom *argv) {
  filekind_define((t_object *)x, s, argc, argv);
  return nullptr;
}

void *qor_dumpkinds(t_qor *) {
  filekind_dump();
  return nullptr;
}

// Takes two object pointers, menu first and then item. The table's A_CANT entry describes neither
// of them, so the calling code must pass both in this order.
void *qor_listeditors(t_qor *, t_object *menu, t_object *item) {
  prefeditors_enumerate(menu, item);
  return nullptr;
}

// Uses the first argument as the command number and ignores the rest; an empty message does
// nothing.
void *qor_editor(t_qor *, t_symbol *, t_atom_long argc, t_atom *argv) {
  if (argc >= 1 && argv) prefeditors_fromcmd(atom_getlong(argv));
  return nullptr;
}

}  // namespace

const qor_message g_qor_settings_messages[] = {
    {"fileformat", as_method(qor_fileformat), {A_GIMME}},
    {"definekind", as_method(qor_definekind), {A_GIMME}},
    {"dumpkinds", as_method(qor_dumpkinds), {}},
    {"listeditors", as_method(qor_listeditors), {A_CANT}},
    {"editor", as_method(qor_editor), {A_GIMME}},
    {nullptr, nullptr, {}}};
