// The box that holds the data view of a projects tool window (the File
// Preferences, Dependencies and Conflicts windows), and the window patcher
// such a controller builds around it.
#pragma once

#include "core/objects/class.h"
#include "core/objects/qor_types.h"
#include "patcher/jbox.h"
#include "toolwindows/jdataview.h"

struct t_toolviewer {
  t_jbox box;
  t_jdataview *dv;
  double brgba[4];
  double frgba[4];
  double frgba2[4];
  double rowheight;
  t_object *owner;  // the controller
};

struct t_toolviewer_column {
  const char *name, *label;
  t_qor_int width, maxwidth;
};

// A new viewer class of that name (not yet registered): the box attributes,
// the container, view and notify methods; the class adds its cell messages.
t_class *toolviewer_class(const char *name, method newfn);
// The viewer from its box description; its data view comes with
// toolviewer_dataview. Null when the description is missing.
t_toolviewer *toolviewer_new(t_class *c, t_qor_int argc, t_atom *argv);
void toolviewer_free(t_toolviewer *x);
// The data view of the tool windows: sizes follow the box, row height, font
// and selection colour from the box, dragging off, multiple selection on;
// columns hideable with minimum width 35, the last sizing with the view.
void toolviewer_dataview(t_toolviewer *x, const t_toolviewer_column *columns, int count);
// The selected row ids (1-based positions), first one; 0 without selection.
t_qor_int toolviewer_first_selected(t_jdataview *dv);
// Brings the data view to rows 1 to count, as rows are added, deleted or redrawn.
void toolviewer_setrows(t_jdataview *dv, t_qor_int count);
void toolviewer_copy(char *out, t_qor_int size, const char *text);

// The window patcher of a controller: "@defrect ... @title TITLE @bgcolor 1 1 1 1
// @presentation 0 @toolbarid TOOLBAR" (title written as given), attached to
// (registered in "nobox" when needed), holding a viewer box of the class
// given its controller. Posts "could not make CLASS" when the box fails.
t_object *toolviewer_window(t_object *controller, const double rect[4], const char *title, const char *toolbar,
                            const char *viewerclass, t_object **viewer);
// A frame record for a patcher's extension: the window rectangle and two switches.
struct t_toolviewer_prefs {
  t_object ob;
  double rect[4];
  char switch1, switch2;
};
t_toolviewer_prefs *toolviewer_prefs_new(t_class *c, t_object *window, char switch1, char switch2);
// The rectangle of a window patcher ("defrect" of its first view's window).
void toolviewer_window_rect(t_object *window, double rect[4]);

// Reveals a folder, or a file in it when a name is given, through a
// "workspace" object; nothing happens when that class cannot be made.
void toolviewer_reveal(short path, const char *name);

// The first fields of a tool-window controller, the patcher it shows being
// its subject; the subject's extension holds it under the editor key.
struct t_toolviewer_controller {
  t_object ob;
  t_object *window;
  t_object *viewer;
  t_object *subject;
};
// The subject's controller brought to the front, or a new one of the class
// made from the subject, stored under the key and shown, its window's first
// view owned by it. Null without a patcher or when none can be made.
t_object *toolviewer_controller_show(t_object *patcher, t_symbol *key, const char *classname);
// Forgets the subject (clearing its key), the viewer and the window, freeing it.
void toolviewer_controller_free(t_toolviewer_controller *x, t_symbol *key);
// A "free" notice from the window or the subject: the window leaves a frame
// record of the class with the subject under the key, then the controller
// forgets what went and answers true (the caller frees itself); false for
// other notices.
// The window's view is about to hide it ("patcherview_invis" to its owner):
// the frame record is left with the subject while the window still knows
// where it is.
void toolviewer_controller_hiding(t_toolviewer_controller *x, t_class *prefs, t_symbol *prefskey, char switch1,
                                  char switch2);
bool toolviewer_controller_gone(t_toolviewer_controller *x, t_symbol *msg, void *sender, t_class *prefs,
                                t_symbol *prefskey, char switch1, char switch2);
