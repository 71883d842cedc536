// What the patcher model and the built-in objects ask of the floors above:
// the text editor's class, the parameters of boxes and patchers, the
// load-time bangs, named values, the file database's metadata, file kinds'
// icons, and the window layer's texts, menus and toolbars. The application
// fills the table at start-up; each call below does the headless thing when
// its hook is unfilled (no editor window, no parameters, no bangs queued,
// nothing recorded, no icon, no text, no menu, no toolbar).
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"
#include "graphics/jgraphics_types.h"

QOR_BEGIN_C

struct mclass;

typedef struct _qor_patcherhooks {
  // Registers the text editor window class "jed" (once).
  void (*editor_initclass)(void);
  // Registers the class "clipboard" (once).
  void (*clipboard_initclass)(void);
  // The colour attribute follows the parameter colour of that role.
  t_qor_err (*parameter_register_default_color)(struct mclass *c, t_symbol *attrname, t_symbol *role);
  // The parameter hub of a patcher, made when missing and create is nonzero.
  t_object *(*parameter_get_hub_for_patcher)(t_object *patcher, t_qor_int create);
  // A box's parameter colour of a role as red, green, blue, alpha.
  t_qor_err (*parameter_color_get)(t_object *x, t_symbol *role, double *rgba);
  // A box's parameter context items (256 labels, spare pointers, check
  // marks), and performing one.
  void (*parameter_getcontextmenuitems)(t_object *x, t_qor_int *count, t_symbol **labels, void **spare,
                                        char *checks);
  void (*parameter_contextaction)(t_object *x, t_qor_int item);
  // A patcher's load-time bang queued, and dropped when it goes.
  void (*loadbang_queueobject)(t_object *patcher);
  void (*loadbang_deleteobject)(t_object *patcher);
  // A named-value object hears that a box took, left or cleared its name.
  void (*pvar_connectsym)(t_object *pvar, t_object *box);
  void (*pvar_disconnectsym)(t_object *pvar, t_object *box);
  void (*pvar_clearsym)(t_object *pvar, t_object *box);
  // Metadata of a file for the file database (the "db.addmetadata" words).
  void (*database_addmetadata)(void *x, t_symbol *s, t_qor_int argc, t_atom *argv);
  // The icon of a file kind, or null.
  t_jsurface *(*filekind_nametoicon)(t_symbol *kind);
  // The localised text of an id in a category: 0 with *text set.
  t_qor_err (*localize_lookupstring)(t_symbol *category, t_symbol *id, const char **text);
  // The label of a command and the title of a menu, or null.
  const char *(*command_label)(t_symbol *command);
  const char *(*menu_title)(t_symbol *menu);
  // The flags of a toolbar: 0 with *flags set, nonzero when there is none.
  t_qor_err (*toolbar_getflags)(t_symbol *id, t_qor_int *flags);
  // Switches message tracing on or off (headless: the kernel's flag alone).
  void (*trace_enable)(t_qor_int on);
  // Adds a row for a new watchpoint to the current watchpoint viewer.
  void (*tapviewer_addwiretap)(t_object *watchpoint, t_object *viewer);
  // Opens MIDI Setup; redraws its rows after the ports were renumbered; takes
  // the row of a port the manager deletes out of it.
  void (*midisetup_show)(void);
  void (*midisetup_invalidate)(void);
  void (*midisetup_portdeleted)(void *port);
  // Redraws every row of the current watchpoint viewer.
  void (*tapviewer_redraw)(void);
} t_qor_patcherhooks;

// Copies the table (null: unfilled again).
QOR_API void qor_setpatcherhooks(const t_qor_patcherhooks *hooks);

void patcherhook_editor_initclass(void);
void patcherhook_clipboard_initclass(void);
t_qor_err patcherhook_parameter_register_default_color(struct mclass *c, t_symbol *attrname, t_symbol *role);
t_object *patcherhook_parameter_get_hub_for_patcher(t_object *patcher, t_qor_int create);
t_qor_err patcherhook_parameter_color_get(t_object *x, t_symbol *role, double *rgba);
void patcherhook_parameter_getcontextmenuitems(t_object *x, t_qor_int *count, t_symbol **labels, void **spare,
                                               char *checks);
void patcherhook_parameter_contextaction(t_object *x, t_qor_int item);
void patcherhook_loadbang_queueobject(t_object *patcher);
void patcherhook_loadbang_deleteobject(t_object *patcher);
void patcherhook_pvar_connectsym(t_object *pvar, t_object *box);
void patcherhook_pvar_disconnectsym(t_object *pvar, t_object *box);
void patcherhook_pvar_clearsym(t_object *pvar, t_object *box);
void patcherhook_database_addmetadata(void *x, t_symbol *s, t_qor_int argc, t_atom *argv);
t_jsurface *patcherhook_filekind_nametoicon(t_symbol *kind);
t_qor_err patcherhook_localize_lookupstring(t_symbol *category, t_symbol *id, const char **text);
const char *patcherhook_command_label(t_symbol *command);
const char *patcherhook_menu_title(t_symbol *menu);
t_qor_err patcherhook_toolbar_getflags(t_symbol *id, t_qor_int *flags);
void patcherhook_trace_enable(t_qor_int on);
void patcherhook_tapviewer_addwiretap(t_object *watchpoint, t_object *viewer);
void patcherhook_midisetup_show(void);
void patcherhook_midisetup_invalidate(void);
void patcherhook_midisetup_portdeleted(void *port);

void patcherhook_tapviewer_redraw(void);

QOR_END_C
