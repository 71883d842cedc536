// Least forms of the services start-up and shutdown call before they are built.
#include "core/files/qor_startup_least.h"


void fileutils_init(void) {}                        // does not bind "dialog_setkey" or read dialog folders yet
void fileutils_saveprefs(void) {}                   // does not write dialog folders yet
short open_dialog(char *, short *, t_atom_ulong *, t_atom_ulong *, short) { return 1; }  // no file dialog yet
short saveasdialog_extended(char *, short *, t_atom_ulong *, t_atom_ulong *, short) { return 1; }  // no file dialog yet
void prototype_init5(void) {}                       // does not gather object prototypes yet
void eventreporter_init(void) {}                    // no event reporter yet
void path_saveprefpaths(void) {}                    // nothing to save in this edition
void sysabout_post(const char *, ...) {}            // no splash screen in this edition
