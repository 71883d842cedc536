// Receiver messages handed to the settings: the preference-editor menu.
#include "core/objects/method_cast_private.h"
#include "core/objects/atom.h"
#include "app/receiver/qor_receiver_groups.h"
#include "core/objects/symbol.h"
#include "settings/preferences.h"

using qor_method::as_method;

namespace {

// Both pointers go to the enumerator unchanged, with no check of their class here.
void *qor_listeditors(t_qor *, t_object *menu, t_object *item) {
  prefeditors_enumerate(menu, item);
  return nullptr;
}

// The first atom picks the editor, and later atoms are ignored. With no argument the call is
// skipped, so an empty message can't pass for choice 0.
void *qor_editor(t_qor *, t_symbol *, t_qor_int argc, t_atom *argv) {
  if (argc >= 1 && argv) prefeditors_fromcmd(atom_getlong(argv));
  return nullptr;
}

}  // namespace

const qor_message g_qor_settings_messages[] = {
    {"listeditors", as_method(qor_listeditors), {A_CANT}},
    {"editor", as_method(qor_editor), {A_GIMME}},
    {nullptr, nullptr, {}}};
