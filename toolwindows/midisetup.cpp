/*
 * Shows the MIDI ports in a table in a tool window and lets their enabled state, abbreviation and
 * channel offset be edited there. midisetup_show makes the window object on demand; that makes a
 * patcher and puts a viewer box in it, and the viewer reads the manager's port lists once and adds
 * one row per port. The data view then asks the viewer for text, values, menus and colours through
 * messages named in the column table, and edits are written straight into the port. Rows borrow
 * their ports, so midisetup_portdeleted has to run before a port's memory goes away. The current
 * window and viewer are kept in file statics that their free methods clear.
 */
#include "toolwindows/midisetup.h"

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "core/objects/atom.h"
#include "core/objects/attr.h"
#include "core/objects/attr_typed.h"
#include "core/objects/class.h"
#include "core/objects/dictionary.h"
#include "core/objects/dictionary_box.h"
#include "core/objects/linklist.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/console.h"
#include "core/runtime/strutil.h"
#include "core/runtime/sysmem.h"
#include "core/runtime/translate.h"
#include "graphics/jgraphics_color.h"
#include "internals/sysmidi.h"
#include "patcher/accessors.h"
#include "patcher/jbox.h"
#include "patcher/jpatcher.h"
#include "patcher/toolwindow_patcher.h"
#include "settings/preferences.h"
#include "toolwindows/colour_attr.h"
#include "toolwindows/jcolumn.h"
#include "toolwindows/box_dataview.h"
#include "toolwindows/jdataview.h"

namespace {

t_symbol *sym(const char *s) { return gensym(s); }

// One table row, standing for one port. The object header must stay first, since rows are cast to
// t_object and back.
struct t_devdisplay {
  t_object ob;
  t_sysmidi_port *port;  // the manager's; not owned
  t_object *viewer;
  // 1 for an input port, 0 for an output; it picks the Type text and the stripe colours.
  char input;
  char italic;  // bit 2 of the port's driver word when the row was made
};

// The box must stay the first member because the viewer is cast to t_jbox and t_object.
struct t_deviceviewer {
  t_jbox box;
  // The first colour of each pair is for odd rows, the second for even ones.
  t_jrgba instripe1, instripe2, outstripe1, outstripe2, frgba2;
  t_jdataview *dv;
  // Owns the row objects; the data view is handed the same pointers.
  t_linklist *rows;
  double rowheight;
  t_sysmidi *manager;
  // These lists belong to the manager, so deviceviewer_free leaves them alone.
  t_linklist *inports, *outports;
};

// Ties the patcher and the viewer together. It is attached to both, so that their "free" notices
// can clear these pointers.
struct t_midisetup {
  t_object ob;
  t_object *viewer;
  t_object *patcher;
};

t_class *s_rowclass, *s_viewerclass, *s_windowclass;
t_deviceviewer *s_viewer;  // the current viewer
t_midisetup *s_window;
// midisetup_notify updates this when the window's patcher goes away, and makepatcher opens the
// next window there.
t_rect s_rect{300, 100, 400, 400};  // for this run only

// gensym gives the same pointer for the same text, so comparing pointers is enough.
bool is_col(t_symbol *col, const char *name) { return col == sym(name); }
t_devdisplay *row_of(void *row) { return (t_devdisplay *)row; }

// ---- Rows -------------------------------------------------------------------------

t_qor_int devdisplay_notify(t_devdisplay *, t_symbol *, t_symbol *, void *, void *) { return 0; }

t_devdisplay *devdisplay_new(t_deviceviewer *viewer, t_sysmidi_port *port, char input) {
  auto *d = (t_devdisplay *)object_alloc(s_rowclass);
  if (!d) return nullptr;
  d->port = port;
  d->viewer = &viewer->box.b_ob;
  d->input = input;
  // Bit 2 is tested alone: a driver word of 6 (binary 110) gives 1, and 3 (binary 011) gives 0. A
  // later change of the word doesn't reach an existing row.
  d->italic = (port->p_driverword & 4) ? 1 : 0;
  // A unique name keeps the many rows from colliding in the shared namespace.
  object_register(sym("nobox"), symbol_unique(), d);
  return d;
}

// ---- Cells ------------------------------------------------------------------------

void deviceviewer_getcelltext(t_deviceviewer *, t_symbol *col, void *row, char *text, t_qor_int size) {
  t_devdisplay *d = row_of(row);
  if (!d || !d->port || !text || size <= 0) return;
  *text = 0;
  // The text is already empty here, so a column without a branch below, such as "enable", shows
  // nothing. Abbreviations count from 1: 1 gives character 97, "a", and 26 gives "z", while 0
  // shows a dash.
  t_sysmidi_port *p = d->port;
  if (is_col(col, "kind"))
    snprintf(text, (size_t)size, "%s", str_tr(d->input ? "input" : "output"));
  else if (is_col(col, "name"))
    snprintf(text, (size_t)size, "%s", p->p_name ? p->p_name->s_name : "");
  else if (is_col(col, "abbrev"))
    snprintf(text, (size_t)size, "%c", p->p_abbrev ? (char)(96 + p->p_abbrev) : '-');
  else if (is_col(col, "offset"))
    snprintf(text, (size_t)size, "%d", (int)p->p_chanoffset);
}

// Gives the current value of an editable cell. For the two menu columns this is the index of the
// chosen entry, so it has to agree with the order in deviceviewer_getcellmenu.
void deviceviewer_getcellvalue(t_deviceviewer *, t_symbol *col, void *row, t_qor_int *count, t_atom *values) {
  t_devdisplay *d = row_of(row);
  if (!count) return;
  const bool known = d && d->port && values && (is_col(col, "offset") || is_col(col, "abbrev") || is_col(col, "enable"));
  // Text columns and rows without a port report no value.
  if (!known) {
    *count = 0;
    return;
  }
  t_sysmidi_port *p = d->port;
  // An offset is held in channels but reported in steps of 16: 32 gives index 2, the third menu
  // entry.
  atom_setlong(values, is_col(col, "offset") ? p->p_chanoffset / 16 : is_col(col, "abbrev") ? p->p_abbrev : p->p_enabled);
  *count = 1;
}

// On entry count is the room in items; on return it is the number of entries written.
void deviceviewer_getcellmenu(t_deviceviewer *, t_symbol *col, void *, t_qor_int *count, t_atom *items,
                              char **enabled, t_qor_int *) {
  if (!count) return;
  // Abbreviations have 27 entries, none plus 26 letters; offsets have 20, from 0 to 19 * 16 = 304.
  // Other columns have no menu.
  t_qor_int n = is_col(col, "abbrev") ? 27 : is_col(col, "offset") ? 20 : 0;
  if (n > *count) n = *count;
  for (t_qor_int i = 0; i < n && items; i++) {
    if (is_col(col, "offset")) {
      atom_setlong(items + i, i * 16);
    } else {
      // Index 0 is the entry for no abbreviation, 1 is "a" and 26 is "z", the same numbering as
      // p_abbrev.
      char letter[2] = {i ? (char)('a' + i - 1) : '_', 0};
      atom_setsym(items + i, sym(letter));
    }
  }
  *count = items ? n : 0;
  // The caller receives a new block with one byte per entry, each set to 1, or null when there are
  // no entries or the allocation fails.
  if (!enabled) return;
  *enabled = *count > 0 ? (char *)sysmem_newptr((t_qor_size)*count) : nullptr;
  if (*enabled) memset(*enabled, 1, (size_t)*count);
}

void deviceviewer_getrowcolor(t_deviceviewer *x, void *row, t_qor_int odd, t_jrgba *c) {
  t_devdisplay *d = row_of(row);
  if (!d || !c) return;
  *c = d->input ? (odd ? x->instripe1 : x->instripe2) : (odd ? x->outstripe1 : x->outstripe2);
}

// Writes a style just for rows marked italic; for the others the caller's value stays as it was.
void deviceviewer_textstyle(t_deviceviewer *, t_symbol *, void *row, t_qor_int *style, t_qor_int *) {
  if (row && row_of(row)->italic && style) *style = 2;
}

void deviceviewer_enable_rowcomponent(t_deviceviewer *, t_symbol *, void *, t_qor_int *kind, t_qor_int *options) {
  if (kind) *kind = 1;
  if (options) *options = 0;
}

// Serves both the abbreviation and the offset column; midisetup_initclass registers it under two
// names.
void deviceviewer_menu_rowcomponent(t_deviceviewer *, t_symbol *, void *, t_qor_int *kind, t_qor_int *options) {
  if (kind) *kind = 5;
  if (options) *options = 9;
}

// One setter body for the three editable columns. The store function is a template argument, so
// each column gets its own plain function to register as a method. The row is redrawn here because
// writing the port's field notifies nobody.
template <void (*store)(t_sysmidi_port *, t_qor_int)>
void deviceviewer_setvalue(t_deviceviewer *x, t_symbol *, void *row, t_qor_int count, t_atom *values) {
  t_devdisplay *d = row_of(row);
  if (!d || !d->port || count < 1 || !values) return;
  store(d->port, atom_getlong(values));
  jdataview_redrawrow(x->dv, row);
}

void store_enabled(t_sysmidi_port *p, t_qor_int v) { p->p_enabled = (char)v; }
// The menu index is the abbreviation number itself, so no conversion is needed.
void store_abbrev(t_sysmidi_port *p, t_qor_int v) { p->p_abbrev = (short)v; }
// Undoes the division in deviceviewer_getcellvalue: menu index 3 is stored as 48.
void store_offset(t_sysmidi_port *p, t_qor_int v) { p->p_chanoffset = (short)(v * 16); }

// The data view has to follow each patcher view that shows the box, so it is told when one appears
// and, below, when one goes.
void deviceviewer_newpatcherview(t_deviceviewer *x, t_object *view) { jdataview_patchervis(x->dv, view, (t_object *)x); }
void deviceviewer_freepatcherview(t_deviceviewer *x, t_object *view) { jdataview_patcherinvis(x->dv, view); }

t_qor_err deviceviewer_notify(t_deviceviewer *x, t_symbol *s, t_symbol *msg, void *sender, void *data) {
  return jbox_notify(&x->box, s, msg, sender, data);
}

// The row pointer given to jdataview_addrow is already the object.
t_object *deviceviewer_getrowobject(t_deviceviewer *, void *row) { return (t_object *)row; }

// ---- The box ------------------------------------------------------------------------

struct column_spec {
  const char *name, *label;
  t_qor_int width, minimum, maximum;
  bool hideable;
  // Names of messages sent to the viewer, null where the column doesn't use one. A name here needs
  // a method of the same name in midisetup_initclass.
  const char *value, *component, *style;
};

// The column names are also what the cell methods compare against, so renaming one means changing
// those tests too. Labels are translated when the columns are made.
const column_spec kColumns[] = {
    {"kind", "Type", 50, 40, 80, false, nullptr, nullptr, "textstyle"},
    {"enable", "On", 29, 21, 50, false, "enable_setvalue", "enable_rowcomponent", nullptr},
    {"name", "Name", 180, 50, 280, true, nullptr, nullptr, "textstyle"},
    {"abbrev", "Abbrev", 60, 30, 140, true, "abbrev_setvalue", "abbrev_rowcomponent", "textstyle"},
    {"offset", "Offset", 60, 30, 100, false, "offset_setvalue", "offset_rowcomponent", "textstyle"},
};

// Runs after the attributes are read, because the row height is passed by value. The colours are
// passed as pointers into the viewer.
void makedataview(t_deviceviewer *x) {
  x->dv = box_dataview_new((t_object *)x, x->rowheight, &x->instripe1, &x->instripe2, &x->frgba2);
  for (const column_spec &s : kColumns) {
    t_jcolumn *c = jdataview_addcolumn(x->dv, sym(s.name), nullptr);
    if (!c) continue;
    jcolumn_setlabel(c, gensym_tr(s.label));
    jcolumn_setmaxwidth(c, s.maximum);
    jcolumn_setminwidth(c, s.minimum);
    jcolumn_setwidth(c, s.width);
    jcolumn_sethideable(c, s.hideable ? 1 : 0);
    if (s.style) jcolumn_setcelltextstylemsg(c, sym(s.style));
    if (s.value) jcolumn_setvaluemsg(c, sym(s.value), nullptr, nullptr);
    if (s.component) jcolumn_setrowcomponentmsg(c, sym(s.component));
  }
}

// A null list adds nothing, which covers a missing MIDI manager. Each row goes into the viewer's
// own list as well as the data view, since the former is what frees it and what
// midisetup_portdeleted searches.
void addrows(t_deviceviewer *x, t_linklist *ports, char input) {
  for (t_qor_int i = 0, n = ports ? linklist_getsize(ports) : 0; i < n; i++) {
    auto *p = (t_sysmidi_port *)linklist_getindex(ports, i);
    if (t_devdisplay *d = p ? devdisplay_new(x, p, input) : nullptr) {
      linklist_append(x->rows, d);
      jdataview_addrow(x->dv, d);
    }
  }
}

void *deviceviewer_new(t_symbol *, t_qor_int argc, t_atom *argv) {
  t_dictionary *d = (t_dictionary *)object_dictionaryarg(argc, argv);
  if (!d) return nullptr;
  auto *x = (t_deviceviewer *)object_alloc(s_viewerclass);
  if (!x) return nullptr;
  if (jbox_new(&x->box, 71, argc, argv) != QOR_ERR_NONE) {
    object_free(x);
    return nullptr;
  }
  x->box.b_firstin = &x->box.b_ob;
  // Defaults come before attr_dictionary_process so that values in the dictionary win: the row
  // height of 18 becomes 21 for the box made by makedeviceviewer.
  x->instripe1 = {.96, .97, .835, 1};
  x->instripe2 = {0.99, 0.99, 0.878, 1};
  x->outstripe1 = {.90, .95, .937, 1};
  x->outstripe2 = {.933, 1., 1., 1};
  x->frgba2 = {0.65, 0.67, 0.75, 1};
  x->rowheight = 18;
  attr_dictionary_process(x, d);
  x->manager = sysmidi_getinstance();
  makedataview(x);
  x->rows = linklist_new();
  linklist_flags(x->rows, 0);  // the viewer frees its rows itself
  if (x->manager) {
    x->inports = (t_linklist *)object_method(x->manager, sym("getinports"));
    x->outports = (t_linklist *)object_method(x->manager, sym("getoutports"));
  }
  // Inputs are added before outputs. The lists are read just this once, so a port added later gets
  // no row in this viewer.
  addrows(x, x->inports, 1);
  addrows(x, x->outports, 0);
  jbox_ready(&x->box);
  // The newest viewer becomes the current one, replacing any earlier pointer.
  s_viewer = x;
  return x;
}

void deviceviewer_free(t_deviceviewer *x) {
  // The data view goes first, while the rows it points to still exist.
  if (x->dv) object_free(x->dv);
  x->dv = nullptr;
  while (void *row = linklist_getindex(x->rows, 0)) {
    // The row is taken out of the list before it is freed, so the list never holds a dead pointer
    // and index 0 moves on to the next row until none is left.
    linklist_chuckobject(x->rows, row);
    object_free(row);
  }
  object_free(x->rows);
  jbox_free(&x->box);
  // A newer viewer may have taken over the static, in which case it must be kept.
  if (s_viewer == x) s_viewer = nullptr;
}

// ---- The window -----------------------------------------------------------------------

t_object *makepatcher(void) {
  char text[512];
  // On the first opening the rectangle reads 300, 100, 400, 400. The title is quoted because it
  // contains a space and would otherwise be split by the attribute parser.
  snprintf(text, sizeof text,
           "@defrect %.6f %.6f %.6f %.6f @title %s @bgcolor %.6f %.6f %.6f %.6f @presentation 0 @toolbarid \"\"",
           s_rect.x, s_rect.y, s_rect.width, s_rect.height, quotestring(str_tr("MIDI Setup")), 1.0, 1.0, 1.0, 1.0);
  return jpatcher_newtoolwindow(text);
}

t_object *makedeviceviewer(t_object *patcher) {
  t_rect r{0, 0, 0, 0};
  // The box starts at 0, 0 and takes the patcher's width and height, so it fills the window.
  jpatcher_get_rect(patcher, &r);
  t_symbol *font = preferences_getsym("system_fontname");
  t_dictionary *box = dictionary_sprintf(
      "@qorclass deviceviewer @patching_rect %.6f %.6f %.6f %.6f @fontname %s \t\t@fontsize 14. @rowheight 21. "
      "@frgba .87 .97 .89 1.0 @brgba 1.0 1.0 1.0 1.0",
      0.0, 0.0, r.width, r.height, quotestring(font && *font->s_name ? font->s_name : "Arial"));
  if (!box) return nullptr;
  t_dictionary *outer = dictionary_new();
  // The outer dictionary takes ownership of the box dictionary, so freeing the outer one below
  // releases both.
  dictionary_appenddictionary(outer, sym("box"), (t_object *)box);
  t_object *made = newobject_fromdictionary(patcher, outer);
  object_free(outer);
  return made ? jbox_get_object(made) : nullptr;
}

void *midisetup_new(void) {
  auto *x = (t_midisetup *)object_alloc(s_windowclass);
  if (!x) return nullptr;
  x->patcher = makepatcher();
  // Attaching by pointer can fail for a patcher that isn't registered; the second call registers
  // it and attaches in one step.
  if (x->patcher && object_attach_byptr(x, x->patcher) != QOR_ERR_NONE)
    object_attach_byptr_register(x, x->patcher, sym("nobox"));
  // Without a viewer the object is still returned, after an error in the console.
  x->viewer = x->patcher ? makedeviceviewer(x->patcher) : nullptr;
  if (x->viewer)
    object_attach_byptr(x, x->viewer);
  else
    error("could not make deviceviewer");
  return x;
}

// Used when the window object itself is freed. Each pointer is cleared and detached before its
// object is freed, so the resulting "free" notice can't lead back into midisetup_notify for it.
void midisetup_free(t_midisetup *x) {
  if (t_object *p = x->patcher) {
    x->patcher = nullptr;
    object_detach_byptr(x, p);
    object_free(p);
  }
  // Read again after the patcher is gone: a viewer freed along with it has notified this object,
  // and midisetup_notify has then set the field to null.
  if (t_object *v = x->viewer) {
    x->viewer = nullptr;
    object_detach_byptr(x, v);
    object_free(v);
  }
  if (s_window == x) s_window = nullptr;
}

// Handles the patcher or viewer being freed from elsewhere, as when the window is closed.
t_qor_err midisetup_notify(t_midisetup *x, t_symbol *, t_symbol *msg, void *sender, void *) {
  if (msg != sym("free")) return 0;
  if (sender && sender == x->patcher) {
    // The patcher's view is the last chance to learn where the window stood. With no view the
    // earlier rectangle stays.
    if (t_object *view = jpatcher_getfirstview((t_jpatcher *)x->patcher)) object_attr_get_rect(view, sym("rect"), &s_rect);
    object_detach_byptr(x, x->patcher);
    x->patcher = nullptr;
    if (x->viewer) object_detach_byptr(x, x->viewer);
    x->viewer = nullptr;  // freed with its patcher
    // Both pointers are null by now, so midisetup_free just clears s_window and the next
    // midisetup_show builds a new window. x must not be used after this.
    object_free(x);
  } else if (sender && sender == x->viewer) {
    object_detach_byptr(x, x->viewer);
    x->viewer = nullptr;
  }
  return 0;
}

}  // namespace

void midisetup_initclass(void) {
  // midisetup_show may call this again for each new window. The window class is stored last, so
  // once it is set the row and viewer classes exist too.
  if (s_windowclass) return;
  t_class *k = class_new("devdisplay", nullptr, nullptr, sizeof(t_devdisplay), nullptr, 0);
  class_addmethod(k, QOR_METHOD(devdisplay_notify), "notify", A_CANT, 0);
  class_register(sym("nobox"), k);
  s_rowclass = k;

  t_class *c = class_new("deviceviewer", QOR_METHOD(deviceviewer_new), QOR_METHOD(deviceviewer_free),
                         sizeof(t_deviceviewer), nullptr, A_GIMME, 0);
  // deviceviewer_new takes its settings from a dictionary argument and gives up without one.
  c->c_flags |= QOR_CLASS_TAKESDICT;
  jbox_initclass(c, 0x42000);
  // The default strings repeat the colours set in deviceviewer_new; change both together.
  struct colour {
    const char *name;
    size_t offset;
    const char *value;
  } colours[] = {{"instripe1", offsetof(t_deviceviewer, instripe1), ".96 .97 .835 1."},
                 {"instripe2", offsetof(t_deviceviewer, instripe2), "0.99 0.99 0.878 1."},
                 {"outstripe1", offsetof(t_deviceviewer, outstripe1), ".90 .95 .937 1."},
                 {"outstripe2", offsetof(t_deviceviewer, outstripe2), ".933 1. 1. 1."},
                 {"frgba2", offsetof(t_deviceviewer, frgba2), "0.65 0.67 0.75 1."}};
  for (const colour &k2 : colours) class_addcolourattr(c, k2.name, k2.offset, k2.value);
  class_addattr(c, attr_offset_new("dv", sym("object"), 514, nullptr, nullptr, offsetof(t_deviceviewer, dv)));
  class_addattr(c, attr_offset_new("rowheight", sym("float64"), 0, nullptr, nullptr, offsetof(t_deviceviewer, rowheight)));
  class_attr_addattr_parse(c, "rowheight", "default", sym("float64"), 0, "18");
  class_attr_addattr_parse(c, "patching_rect", "default", sym("float64"), 0, "0. 0. 200. 200.");
  // The names are the messages the data view and the patcher send to the viewer. The component and
  // setter names must match kColumns, and the setters are three instances of the same template.
  struct {
    method fn;
    const char *name;
  } cant[] = {{QOR_METHOD(deviceviewer_getcelltext), "getcelltext"},
              {QOR_METHOD(deviceviewer_getcellvalue), "getcellvalue"},
              {QOR_METHOD(deviceviewer_getcellmenu), "getcellmenu"},
              {QOR_METHOD(deviceviewer_getrowcolor), "getrowcolor"},
              {QOR_METHOD(deviceviewer_textstyle), "textstyle"},
              {QOR_METHOD(deviceviewer_enable_rowcomponent), "enable_rowcomponent"},
              {QOR_METHOD(deviceviewer_menu_rowcomponent), "abbrev_rowcomponent"},
              {QOR_METHOD(deviceviewer_menu_rowcomponent), "offset_rowcomponent"},
              {QOR_METHOD(deviceviewer_setvalue<store_enabled>), "enable_setvalue"},
              {QOR_METHOD(deviceviewer_setvalue<store_abbrev>), "abbrev_setvalue"},
              {QOR_METHOD(deviceviewer_setvalue<store_offset>), "offset_setvalue"},
              {QOR_METHOD(deviceviewer_getrowobject), "getrowobject"},
              {QOR_METHOD(deviceviewer_newpatcherview), "newpatcherview"},
              {QOR_METHOD(deviceviewer_freepatcherview), "freepatcherview"},
              {QOR_METHOD(deviceviewer_notify), "notify"},
              {QOR_METHOD(jdataview_containersizechange), "containersizechange"}};
  for (auto &m : cant) class_addmethod(c, m.fn, m.name, A_CANT, 0);
  // The viewer goes into the box namespace so that a patcher can create it by name; the row and
  // window classes are not boxes and use "nobox".
  class_register(sym("box"), c);
  s_viewerclass = c;

  t_class *w = class_new("midisetup", QOR_METHOD(midisetup_new), QOR_METHOD(midisetup_free), sizeof(t_midisetup),
                         nullptr, 0);
  class_addmethod(w, QOR_METHOD(midisetup_notify), "notify", A_CANT, 0);
  class_register(sym("nobox"), w);
  s_windowclass = w;
}

// Reuses the open window if there is one, so there is a single MIDI setup window at a time, and
// brings its patcher to the front.
void midisetup_show(void) {
  if (!s_window) {
    midisetup_initclass();
    s_window = (t_midisetup *)object_new(sym("nobox"), sym("midisetup"));
  }
  if (s_window && s_window->patcher) object_method(s_window->patcher, sym("front"));
}

// Redraws from the ports' present values; it does not look for added or removed ports.
void midisetup_invalidate(void) {
  if (s_window && s_window->patcher && s_window->viewer) jbox_redraw((t_jbox *)s_window->viewer);
}

void midisetup_portdeleted(void *port) {
  t_deviceviewer *x = s_viewer;
  if (!x || !port) return;
  // Goes backwards because taking out a row shifts the ones after it: removing index 2 leaves 0
  // and 1 where they were.
  for (t_qor_int i = linklist_getsize(x->rows) - 1; i >= 0; i--) {
    auto *d = (t_devdisplay *)linklist_getindex(x->rows, i);
    if (!d || d->port != port) continue;
    void *row = d;
    // The data view must drop the row before it is freed, or it would keep a pointer to dead
    // memory. It expects an array, so the address of a single pointer is passed.
    jdataview_deleterows(x->dv, 1, &row);
    linklist_chuckobject(x->rows, d);
    d->port = nullptr;
    object_free(d);
  }
}

t_object *midisetup_current(void) { return s_window ? &s_window->ob : nullptr; }
t_object *midisetup_patcher(void) { return s_window ? s_window->patcher : nullptr; }
t_object *deviceviewer_current(void) { return s_viewer ? &s_viewer->box.b_ob : nullptr; }
t_jdataview *deviceviewer_dataview(t_object *viewer) { return viewer ? ((t_deviceviewer *)viewer)->dv : nullptr; }
// A null viewer counts as having no rows.
t_qor_int deviceviewer_rowcount(t_object *viewer) {
  return viewer ? linklist_getsize(((t_deviceviewer *)viewer)->rows) : 0;
}
t_object *deviceviewer_row(t_object *viewer, t_qor_int index) {
  return viewer ? (t_object *)linklist_getindex(((t_deviceviewer *)viewer)->rows, index) : nullptr;
}
// Each pointer may be null. The values are those stored at the last close, or the starting ones,
// and not the present place of an open window.
void midisetup_getrect(double *x, double *y, double *width, double *height) {
  if (x) *x = s_rect.x;
  if (y) *y = s_rect.y;
  if (width) *width = s_rect.width;
  if (height) *height = s_rect.height;
}
