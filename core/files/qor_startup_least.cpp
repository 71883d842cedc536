// Least forms of the services start-up and shutdown call before they are built.
#include "core/files/qor_startup_least.h"

#include "core/objects/object.h"
#include "core/objects/symbol.h"

namespace {

void pass_to(t_object *collective, const char *message) {
  if (collective && collective->o_magic == QOR_OBJECT_MAGIC && zgetfn(collective, gensym(message)))
    object_method(collective, gensym(message));
}

}  // namespace

void xpcoll_init(void) {}  // no list of open collectives yet
void *xpcoll_open(const char *, short, t_atom_ulong, t_atom_long, t_atom_long, t_atom *) {
  return nullptr;  // collectives are not read yet
}
void xpcoll_load(void *, t_atom_long, t_atom *) {}  // collectives are not read yet
void xpcoll_close(void) {}                          // nothing to close in this edition
void xpcoll_reference(t_object *collective) { pass_to(collective, "fopen"); }
void xpcoll_dereference(t_object *collective) { pass_to(collective, "fclose"); }
namespace {
t_atom_long s_xpcoll_debug = 0;
}
void xpcoll_setdebug(t_atom_long on) { s_xpcoll_debug = on ? 1 : 0; }
t_atom_long xpcoll_getdebug(void) { return s_xpcoll_debug; }
void fileutils_init(void) {}                        // does not bind "dialog_setkey" or read dialog folders yet
void fileutils_saveprefs(void) {}                   // does not write dialog folders yet
short open_dialog(char *, short *, t_atom_ulong *, t_atom_ulong *, short) { return 1; }  // no file dialog yet
short saveasdialog_extended(char *, short *, t_atom_ulong *, t_atom_ulong *, short) { return 1; }  // no file dialog yet
void prototype_init5(void) {}                       // does not gather object prototypes yet
void eventreporter_init(void) {}                    // no event reporter yet
void path_saveprefpaths(void) {}                    // nothing to save in this edition
void recent_save(void) {}                           // nothing to save in this edition
void sysabout_post(const char *, ...) {}            // no splash screen in this edition
