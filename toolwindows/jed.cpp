// The text editor window object: its record, attributes, messages, commands
// and preferences. Files, saving and the text in and out are in jed_files.cpp.
#include "toolwindows/jed.h"

#include <stddef.h>
#include <string.h>

#include <string>

#include "core/files/filetype.h"
#include "core/files/path.h"
#include "core/objects/atom.h"
#include "core/objects/attr.h"
#include "core/objects/attr_typed.h"
#include "core/objects/class.h"
#include "core/objects/command_table.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/objects/string_object.h"
#include "core/objects/symbol.h"
#include "core/runtime/console.h"
#include "core/runtime/sysmem.h"
#include "graphics/jgraphics_text.h"
#include "patcher/clipboard.h"
#include "settings/preferences.h"
#include "graphics/jgraphics_juce.h"
#include "toolwindows/fontpanel.h"
#include "toolwindows/jed_frame.h"
#include "toolwindows/jed_private.h"
#include "toolwindows/texteditor.h"
#include "patcher/ui_services.h"

namespace {

// Ties a code editor component, its frame and a window to an optional owner object. Many requests
// go to the owner first, by message name, and fall back to built-in behaviour when it lacks the
// method or, in several cases, answers zero. jed_initclass must run before an editor is made,
// because it builds the class that jed_make allocates from; jed_new does both in that order. The
// static font defaults are shared between editors: the preferences and the font panel write them,
// and a new editor starts from them. A syntax change replaces the editor component, so a j_editor
// pointer must not be kept across jed_updatesyntax.
t_class *s_jed = nullptr;
// Null until jed_initclass sets it. Later changes affect editors made afterwards; open ones keep
// their own j_fontname.
t_symbol *s_defaultfontname = nullptr;
double s_defaultfontsize = 12.0;

struct syntax_row {
  const char *suffix, *syntax;
};
// The suffix is compared exactly, dot and letter case included, so ".JS" matches no row. The ".cp"
// row shows why there are two columns: both C++ suffixes share the one syntax name ".cpp".
const syntax_row kSyntaxes[] = {{".cp", ".cpp"}, {".cpp", ".cpp"}, {".js", ".js"}, {".lua", ".lua"}, {".expr", ".expr"}};

t_symbol *sym(const char *s) { return gensym(s); }

// Guards the optional owner protocol: true when there is an owner and it has a method of that
// name. Callers test this before sending, then decide on their own fallback.
bool owner_has(t_jed *x, const char *message) { return x->j_owner && zgetfn(x->j_owner, sym(message)); }

// Null once the frame has been deleted or while jed_updatesyntax is swapping editors, so callers
// test the result before using it.
JedCodeEditorComponent *code_editor(t_jed *x) { return x->j_editor ? &x->j_editor->getEditor() : nullptr; }

// Makes room for n atoms of a getter's reply and sets the count. Null means the allocation failed,
// which the attribute getters turn into QOR_ERR_OUT_OF_MEM.
t_atom *answer(t_qor_int *ac, t_atom **av, t_qor_int n) {
  char allocated = 0;
  if (atom_alloc_array(n, ac, av, &allocated)) return nullptr;
  *ac = n;
  return *av;
}

// ---- Creation and freeing --------------------------------------------------

void *jed_make(t_symbol *, long argc, t_atom *argv) {
  auto *x = (t_jed *)object_alloc(s_jed);
  if (!x) return nullptr;
  object_register(sym("nobox"), symbol_unique(), x);
  object_attr_setchar(x, sym("fontpanel_isfixedwidth"), 1);
  // The owner has to be stored before jed_getsyntax runs below, since that asks the owner for a
  // syntax first. A missing or non-object first atom leaves the editor without an owner.
  x->j_owner = argc > 0 && argv && atom_gettype(argv) == A_OBJ ? (t_object *)atom_getobj(argv) : nullptr;
  const t_qor_int flags = argc > 1 && argv ? atom_getlong(argv + 1) : 0;
  x->j_filename = x->j_title = sym("");
  x->j_syntax = jed_getsyntax(x);
  x->j_frame = new JedFrameComponent(x);
  x->j_editor = x->j_frame->getTextEditor();
  // The starting size, which get_rect reports when neither the owner nor the window supplies a
  // rectangle.
  x->j_rect[2] = 640;
  x->j_rect[3] = 480;
  // The editor lays its text out as fixed width: so is its font.
  x->j_fontname = fontpanel_enforce_fixedwidth(s_defaultfontname);
  x->j_fontsize = s_defaultfontsize;
  // Gives the font panel this editor's starting font; jed_fontinfochanged later reads the panel's
  // values back through the matching get call.
  fontpanel_clientwindow_setfontinfo((t_object *)x, x->j_fontname, x->j_fontsize, 0);
  t_atom self;
  atom_setobj(&self, x);
  jwind_initclass();
  // The window receives this object as its argument. The frame already exists by now, so a
  // "getcomponent" message gets a real component from the start.
  x->j_wind = (t_object *)object_new_typed(sym("nobox"), sym("jwind"), 1, &self);
  jed_applyfont(x);
  // Comes last because jed_vis does nothing without j_wind and focuses the editor made above.
  if (!(flags & 1)) object_method(x, sym("vis"));
  return x;
}

void jed_invis(t_jed *x);

// The order matters: hide while the window still exists, read the text while the editor still
// exists, tell the owner, then delete the frame and the window. The text handle is freed as soon
// as "edclose" returns, so an owner that wants the text must copy it during that call.
void jed_free(t_jed *x) {
  jed_invis(x);
  if (x->j_owner) {
    t_qor_int length = 0;
    if (t_handle h = jed_texthandle(x, &length)) {
      object_method(x->j_owner, sym("edclose"), h, (void *)(intptr_t)length);
      sysmem_freehandle(h);
    } else {
      object_error((t_object *)x, "jed_free: error allocating memory");
    }
  }
  delete x->j_frame;
  x->j_frame = nullptr;
  // The editor was obtained from the frame, so it is not deleted separately; the pointer is
  // cleared so that the null tests elsewhere hold.
  x->j_editor = nullptr;
  if (x->j_wind) object_free(x->j_wind);
  x->j_wind = nullptr;
  object_unregister(x);
}

// ---- Showing, hiding and the rectangles -----------------------------------

void jed_vis(t_jed *x) {
  if (!x->j_wind) return;
  object_method(x->j_wind, sym("vis"));
  x->j_visible = 1;
  if (JedCodeEditorComponent *e = code_editor(x))
    if (e->isShowing()) e->grabKeyboardFocus();
}

// A second call does nothing because j_visible is already 0, which lets jed_free call this
// whatever state the window is in.
void jed_invis(t_jed *x) {
  if (!x->j_visible) return;
  if (x->j_wind) object_method(x->j_wind, sym("invis"), (void *)0);
  x->j_visible = 0;
}

void store_rect(t_jed *x, const t_rect &r) {
  x->j_rect[0] = r.x;
  x->j_rect[1] = r.y;
  x->j_rect[2] = r.width;
  x->j_rect[3] = r.height;
}

// Tries three sources in turn: the owner, the window, then the stored j_rect. A zero result from
// either call moves on to the next source.
t_rect get_rect(t_jed *x) {
  t_rect r{x->j_rect[0], x->j_rect[1], x->j_rect[2], x->j_rect[3]};
  if (owner_has(x, "getrect") && object_method(x->j_owner, sym("getrect"), x, &r)) return r;
  // A fresh rectangle rather than r, so that whatever a declining owner wrote into r does not leak
  // into the answer. The last return rereads j_rect for the same reason.
  t_rect w{};
  if (x->j_wind && object_method(x->j_wind, sym("getrect"), &w)) return w;
  return {x->j_rect[0], x->j_rect[1], x->j_rect[2], x->j_rect[3]};
}

// Stores the rectangle when the owner accepts it or when there is no window. With a window the
// value is not copied to j_rect, because get_rect asks the window before falling back to the
// field. The owner gets a pointer to r, so any adjustment it makes is what gets stored.
void set_rect(t_jed *x, t_rect r) {
  if (owner_has(x, "setrect") && object_method(x->j_owner, sym("setrect"), x, &r)) {
    store_rect(x, r);
    return;
  }
  if (x->j_wind) object_method(x->j_wind, sym("setrect"), &r);
  else store_rect(x, r);
}

t_qor_err rect_out(const t_rect &r, t_qor_int *ac, t_atom **av) {
  t_atom *out = answer(ac, av, 4);
  if (!out) return QOR_ERR_OUT_OF_MEM;
  const double v[4] = {r.x, r.y, r.width, r.height};
  for (int i = 0; i < 4; i++) atom_setfloat(out + i, v[i]);
  return QOR_ERR_NONE;
}

// Needs four atoms in the order x, y, width, height. With fewer, r is untouched and the setters
// return QOR_ERR_GENERIC without moving anything; further atoms are ignored.
bool rect_in(t_qor_int ac, t_atom *av, t_rect *r) {
  if (ac < 4 || !av) return false;
  *r = {atom_getfloat(av), atom_getfloat(av + 1), atom_getfloat(av + 2), atom_getfloat(av + 3)};
  return true;
}

t_qor_err get_rect_attr(t_jed *x, void *, t_qor_int *ac, t_atom **av) { return rect_out(get_rect(x), ac, av); }
t_qor_err set_rect_attr(t_jed *x, void *, t_qor_int ac, t_atom *av) {
  t_rect r{};
  if (!rect_in(ac, av, &r)) return QOR_ERR_GENERIC;
  set_rect(x, r);
  return QOR_ERR_NONE;
}
// An owner may report a window rectangle that differs from its "rect". If it does not, both
// attributes give the same answer through get_rect.
t_qor_err get_windowrect_attr(t_jed *x, void *, t_qor_int *ac, t_atom **av) {
  t_rect r{};
  if (owner_has(x, "getwindowrect") && object_method(x->j_owner, sym("getwindowrect"), x, &r)) return rect_out(r, ac, av);
  return rect_out(get_rect(x), ac, av);
}
// The fallback talks to the window directly instead of using set_rect, so the owner's "setrect" is
// not consulted and j_rect is not written here.
t_qor_err set_windowrect_attr(t_jed *x, void *, t_qor_int ac, t_atom *av) {
  t_rect r{};
  if (!rect_in(ac, av, &r)) return QOR_ERR_GENERIC;
  if (owner_has(x, "setwindowrect") && object_method(x->j_owner, sym("setwindowrect"), x, &r)) return QOR_ERR_NONE;
  if (x->j_wind) object_method(x->j_wind, sym("setrect"), &r);
  return QOR_ERR_NONE;
}

// Goes through jed_vis and jed_invis instead of writing j_visible, so the window itself follows
// the attribute. Any nonzero value shows it.
t_qor_err set_visible_attr(t_jed *x, void *, t_qor_int ac, t_atom *av) {
  if (ac < 1 || !av) return QOR_ERR_GENERIC;
  if (atom_getlong(av)) jed_vis(x);
  else jed_invis(x);
  return QOR_ERR_NONE;
}

// Works the syntax out afresh rather than returning j_syntax. The two can differ after a new file
// name is set, until jed_updatesyntax rebuilds the editor.
t_qor_err get_syntax_attr(t_jed *x, void *, t_qor_int *ac, t_atom **av) {
  t_atom *out = answer(ac, av, 1);
  if (!out) return QOR_ERR_OUT_OF_MEM;
  atom_setsym(out, jed_getsyntax(x));
  return QOR_ERR_NONE;
}

t_qor_err get_filepath_attr(t_jed *x, void *, t_qor_int *ac, t_atom **av) {
  t_atom *out = answer(ac, av, 1);
  if (!out) return QOR_ERR_OUT_OF_MEM;
  const char *name = x->j_filename ? x->j_filename->s_name : "";
  // A negative path id is resolved together with the name to a full path; for zero or above the
  // bare name is returned.
  if ((short)x->j_path < 0) {
    char full[2048] = "";
    path_topathname((short)x->j_path, name, full);
    atom_setsym(out, sym(full));
  } else {
    atom_setsym(out, sym(name));
  }
  return QOR_ERR_NONE;
}

// ---- Messages ---------------------------------------------------------------

void *jed_gettypelist(t_jed *x, t_qor_int *count, t_qor_uint **types) {
  if (owner_has(x, "gettypelist")) return object_method(x->j_owner, sym("gettypelist"), count, types);
  if (!count || !types) return nullptr;
  *count = 1;
  *types = (t_qor_uint *)sysmem_newptr(sizeof(t_qor_uint));
  if (*types) **types = FILETYPE_TEXT;
  return nullptr;
}

void *jed_getdefext(t_jed *x, char *ext) {
  if (owner_has(x, "getdefext")) return object_method(x->j_owner, sym("getdefext"), ext);
  // The caller's buffer must hold at least five bytes: four characters and the terminator.
  if (ext) strcpy(ext, ".txt");
  return nullptr;
}

void *jed_getdeftype(t_jed *x, t_qor_int *type) {
  if (owner_has(x, "getdeftype")) return object_method(x->j_owner, sym("getdeftype"), type);
  if (type) *type = (t_qor_int)FILETYPE_TEXT;
  return nullptr;
}

void jed_getwind(t_jed *x, t_object **out) {
  if (out) *out = x->j_wind;
}

void jed_getcomponent(t_jed *x, juce::Component **out) {
  if (out) *out = x->j_frame;
}

// Hands out a new copy of the text that the editor does not track, so the receiver has to free the
// handle.
t_qor_err jed_gettext_message(t_jed *x, t_handle *out) {
  if (!x->j_editor || !out) return QOR_ERR_GENERIC;
  t_qor_int length = 0;
  *out = jed_texthandle(x, &length);
  return *out ? QOR_ERR_NONE : QOR_ERR_OUT_OF_MEM;
}

// Writes the default before asking the owner, so an owner that leaves result alone gets 3 or 0.
// The owner method's return value is ignored; what counts is the number left in result.
void jed_okclose(t_jed *x, char *prompt, short *result) {
  if (!result) return;
  *result = x->j_scratch ? 3 : 0;
  if (owner_has(x, "okclose")) object_method(x->j_owner, sym("okclose"), prompt, result);
}

// Freeing runs jed_free, so the owner hears "edclose" and x is invalid afterwards.
void jed_close_message(t_jed *x) { object_free(x); }

// Asks the window to close instead of freeing the editor here.
void jed_wclose(t_jed *x) {
  if (x->j_wind) object_method_typed(x->j_wind, sym("close"), 0, nullptr, nullptr);
}

void jed_fontinfochanged(t_jed *x) {
  t_symbol *name = nullptr;
  double size = 0;
  t_qor_int face = 0;
  fontpanel_clientwindow_getfontinfo((t_object *)x, &name, &size, &face);
  // An empty name or a size of zero or less means no value, and the old setting stays. The face is
  // taken as it comes, since 0 is the plain style.
  if (name && *name->s_name) x->j_fontname = name;
  if (size > 0) x->j_fontsize = size;
  x->j_fontface = (char)face;
  jed_applyfont(x);
  // The font chosen in one editor becomes the starting font for editors made later. The face is
  // not carried over.
  s_defaultfontname = x->j_fontname;
  s_defaultfontsize = x->j_fontsize;
}

void jed_errorstatuschanged(t_jed *x) {
  if (x->j_frame && x->j_frame->getLineComponent()) x->j_frame->getLineComponent()->repaint();
}

// Leaves out untouched when the owner has no such method, so the caller must initialise it.
void jed_geterrorstatus(t_jed *x, char **out) {
  if (owner_has(x, "geterrorstatus")) object_method(x->j_owner, sym("geterrorstatus"), out);
}

void jed_clearerrors(t_jed *x) {
  if (x->j_editor) x->j_editor->getAnnotationComponent().clearAnnotations();
}

// Nonzero iserror adds an error, zero a warning. A null message becomes an empty text, and line
// and column are passed on as given.
void jed_seterror(t_jed *x, t_qor_int iserror, t_string *message, t_qor_int line, t_qor_int column) {
  if (!x->j_editor) return;
  const char *text = message ? string_getptr(message) : "";
  x->j_editor->getAnnotationComponent().addAnnotation(
      iserror ? JedCodeAnnotation::error : JedCodeAnnotation::warning, juce::String::fromUTF8(text ? text : ""),
      (int)line, (int)column);
}

void jed_scroll(t_jed *x, t_qor_int a, t_qor_int b) {
  if (JedCodeEditorComponent *e = code_editor(x))
    e->setHighlightedRegion(juce::Range<int>((int)a, (int)juce::jmax(a, b - a)));
}

void jed_selectline_message(t_jed *x, t_qor_int line) { jed_selectline(x, line); }

void show_find(t_jed *x, bool show) {
  if (!x->j_frame || !x->j_frame->getFindBar()) return;
  x->j_frame->getFindBar()->activateFind(show);
  // Lays the frame out again, now that the find bar has been switched on or off.
  x->j_frame->resized();
}

void jed_finddoneclicked(t_jed *x) { show_find(x, false); }
void jed_findnext_message(t_jed *x) { jed_findnext(x); }
void jed_findprev_message(t_jed *x) { jed_findprev(x); }
// Does nothing on purpose: it gives the find bar's messages a method to reach although the editor
// has no action for them.
void jed_findignored(t_jed *) {}
void jed_findresultsignored(t_jed *, double, double) {}  // the bar calls these with the label's corner

// ---- Commands -----------------------------------------------------------------

bool has_selection(t_jed *x) {
  JedCodeEditorComponent *e = code_editor(x);
  return e && !e->getHighlightedRegion().isEmpty();
}

// Reports 1, the same "handled" value that jed_command looks for in an owner's reply. rv may be
// null when the sender wants no result.
t_qor_err done(t_atom *rv) {
  if (rv) atom_setlong(rv, 1);
  return QOR_ERR_NONE;
}

t_qor_err cmd_cut(t_jed *x, t_symbol *, t_qor_int, t_atom *, t_atom *rv) {
  if (JedCodeEditorComponent *e = code_editor(x)) e->cutToClipboard();
  return done(rv);
}
t_qor_err cmd_copy(t_jed *x, t_symbol *, t_qor_int, t_atom *, t_atom *rv) {
  if (JedCodeEditorComponent *e = code_editor(x)) e->copyToClipboard();
  return done(rv);
}
t_qor_err cmd_paste(t_jed *x, t_symbol *, t_qor_int, t_atom *, t_atom *rv) {
  if (JedCodeEditorComponent *e = code_editor(x)) e->handlePaste();
  return done(rv);
}
t_qor_err cmd_clr(t_jed *x, t_symbol *, t_qor_int, t_atom *, t_atom *rv) {
  // Inserting an empty string replaces the selection with nothing, which deletes it as an undoable
  // edit.
  if (JedCodeEditorComponent *e = code_editor(x)) e->insertTextAtCaret({});
  return done(rv);
}
t_qor_err cmd_selectall(t_jed *x, t_symbol *, t_qor_int, t_atom *, t_atom *rv) {
  if (JedCodeEditorComponent *e = code_editor(x)) e->selectAll();
  return done(rv);
}
t_qor_err cmd_windsave(t_jed *x, t_symbol *, t_qor_int, t_atom *, t_atom *rv) {
  // Saving goes through the window rather than calling jed_saveto directly.
  if (x->j_wind) object_method(x->j_wind, sym("save"));
  return done(rv);
}
t_qor_err cmd_windsaveas(t_jed *x, t_symbol *, t_qor_int, t_atom *, t_atom *rv) {
  if (x->j_wind) object_method(x->j_wind, sym("saveas"));
  return done(rv);
}
t_qor_err cmd_undo(t_jed *x, t_symbol *, t_qor_int, t_atom *, t_atom *rv) {
  if (JedCodeEditorComponent *e = code_editor(x)) e->undo();
  return done(rv);
}
t_qor_err cmd_redo(t_jed *x, t_symbol *, t_qor_int, t_atom *, t_atom *rv) {
  if (JedCodeEditorComponent *e = code_editor(x)) e->redo();
  return done(rv);
}
t_qor_err cmd_find(t_jed *x, t_symbol *, t_qor_int, t_atom *, t_atom *rv) {
  show_find(x, true);
  return done(rv);
}
t_qor_err cmd_findnext(t_jed *x, t_symbol *, t_qor_int, t_atom *, t_atom *rv) {
  jed_findnext(x);
  return done(rv);
}
t_qor_err cmd_findprev(t_jed *x, t_symbol *, t_qor_int, t_atom *, t_atom *rv) {
  jed_findprev(x);
  return done(rv);
}

t_qor_int enabled_always(t_jed *, t_symbol *) { return 1; }
t_qor_int enabled_selection(t_jed *x, t_symbol *) { return has_selection(x) ? 1 : 0; }
// Either kind of clipboard content is enough, so paste is also enabled when just a patcher
// dictionary is present.
t_qor_int enabled_paste(t_jed *, t_symbol *) {
  return (jclipboard_datatypes() & (JCLIPBOARD_TEXT | JCLIPBOARD_PATCHER_DICTIONARY)) ? 1 : 0;
}
t_qor_int enabled_undo(t_jed *x, t_symbol *) {
  return x->j_editor && x->j_editor->getDocument().getUndoManager().canUndo() ? 1 : 0;
}
t_qor_int enabled_redo(t_jed *x, t_symbol *) {
  return x->j_editor && x->j_editor->getDocument().getUndoManager().canRedo() ? 1 : 0;
}

// Every command: the owner's method of its name first; its nonzero result
// is the answer, else the editor's own command runs.
t_qor_err jed_command(t_jed *x, t_symbol *command, t_qor_int argc, t_atom *argv, t_atom *rv) {
  if (x->j_owner && zgetfn(x->j_owner, command)) {
    t_atom result;
    // Starting from 0 means that an owner method which sets no result counts as not handling the
    // command, and the editor's own command still runs.
    atom_setlong(&result, 0);
    if (object_method_typed(x->j_owner, command, argc, argv, &result) == QOR_ERR_NONE && atom_getlong(&result)) {
      if (rv) *rv = result;
      return QOR_ERR_NONE;
    }
  }
  return object_handlecommand((t_object *)x, command, argc, argv, rv);
}

// The handled flag separates two kinds of zero from the owner: with it set, 0 means the command is
// disabled; without it, the owner has no opinion and the editor's enabler decides.
void *jed_updatecommand(t_jed *x, t_symbol *command, t_qor_int *) {
  if (owner_has(x, "updatecommand")) {
    t_qor_int handled = 0;
    void *r = object_method(x->j_owner, sym("updatecommand"), command, &handled);
    if (handled) return r;
  }
  return (void *)(intptr_t)object_commandenabled((t_object *)x, command);
}

// ---- Preferences ----------------------------------------------------------------

t_qor_err pref_get_fontname(t_object *, void *, t_qor_int *ac, t_atom **av) {
  t_atom *out = answer(ac, av, 1);
  if (!out) return QOR_ERR_OUT_OF_MEM;
  atom_setsym(out, s_defaultfontname);
  return QOR_ERR_NONE;
}
t_qor_err pref_set_fontname(t_object *, void *, t_qor_int ac, t_atom *av) {
  if (ac < 1 || !av || atom_gettype(av) != A_SYM) return QOR_ERR_GENERIC;
  // Forces a fixed-width font as the preference is stored, so the getter reports the font that new
  // editors will really use.
  s_defaultfontname = fontpanel_enforce_fixedwidth(atom_getsym(av));
  return QOR_ERR_NONE;
}
// Reports a whole number even if the font panel left a fraction in the default: 12.5 is given as
// 12.
t_qor_err pref_get_fontsize(t_object *, void *, t_qor_int *ac, t_atom **av) {
  t_atom *out = answer(ac, av, 1);
  if (!out) return QOR_ERR_OUT_OF_MEM;
  atom_setfloat(out, (double)(t_qor_int)s_defaultfontsize);
  return QOR_ERR_NONE;
}
t_qor_err pref_set_fontsize(t_object *, void *, t_qor_int ac, t_atom *av) {
  if (ac < 1 || !av) return QOR_ERR_GENERIC;
  // Drops the fraction instead of rounding, so 13.9 is stored as 13.
  s_defaultfontsize = (double)(t_qor_int)atom_getfloat(av);
  return QOR_ERR_NONE;
}

void add_attributes(t_class *c) {
  auto offset = [c](const char *name, const char *type, t_qor_int flags, method get, method set, size_t off) {
    class_addattr(c, attr_offset_new(name, sym(type), flags, get, set, (t_qor_int)off));
  };
  offset("dirty", "char", 0, nullptr, nullptr, offsetof(t_jed, j_dirty));
  // "visible" and "listwindow" share one field and one setter, so writing either shows or hides
  // the window and both read the same.
  offset("visible", "char", 0, nullptr, QOR_METHOD(set_visible_attr), offsetof(t_jed, j_visible));
  offset("listwindow", "char", 0, nullptr, QOR_METHOD(set_visible_attr), offsetof(t_jed, j_visible));
  offset("filename", "symbol", 0, nullptr, nullptr, offsetof(t_jed, j_filename));
  offset("syntax", "symbol", 0, QOR_METHOD(get_syntax_attr), nullptr, offsetof(t_jed, j_syntax));
  offset("title", "symbol", 0, nullptr, nullptr, offsetof(t_jed, j_title));
  offset("wind", "object", 0x202, nullptr, nullptr, offsetof(t_jed, j_wind));
  offset("scratch", "char", 0, nullptr, nullptr, offsetof(t_jed, j_scratch));
  // Has no field behind it: the value is put together from j_path and j_filename at each read, and
  // there is no setter.
  class_addattr(c, attribute_new("filepath", sym("symbol"), 0x202, QOR_METHOD(get_filepath_attr), nullptr));
  class_addattr(c, attr_offset_array_new("rect", sym("float64"), 4, 0, QOR_METHOD(get_rect_attr),
                                         QOR_METHOD(set_rect_attr), 0, offsetof(t_jed, j_rect)));
  // Names the same storage as "rect", but its own getter and setter decide what is read and
  // written.
  class_addattr(c, attr_offset_array_new("windowrect", sym("float64"), 4, 0, QOR_METHOD(get_windowrect_attr),
                                         QOR_METHOD(set_windowrect_attr), 0, offsetof(t_jed, j_rect)));
}

// Binds message names to functions. Senders pass raw C arguments for the rows in the table, so a
// function's parameters must match what its senders give. Several names may share a handler: the
// find bar's next button and its return key both run jed_findnext_message.
void add_messages(t_class *c) {
  struct row {
    method fn;
    const char *name;
  };
  const row rows[] = {
      {QOR_METHOD(jed_filename), "filename"},
      {QOR_METHOD(jed_gettypelist), "gettypelist"},
      {QOR_METHOD(jed_getdefext), "getdefext"},
      {QOR_METHOD(jed_getdeftype), "getdeftype"},
      {QOR_METHOD(jed_getcomponent), "getcomponent"},
      {QOR_METHOD(jed_vis), "vis"},
      {QOR_METHOD(jed_invis), "invis"},
      {QOR_METHOD(jed_settext), "settext"},
      {QOR_METHOD(jed_gettext_message), "gettext"},
      {QOR_METHOD(jed_inserttext), "inserttext"},
      {QOR_METHOD(jed_okclose), "okclose"},
      {QOR_METHOD(jed_close_message), "close"},
      {QOR_METHOD(jed_wclose), "wclose"},
      {QOR_METHOD(jed_saveto), "saveto"},
      {QOR_METHOD(jed_updatecommand), "updatecommand"},
      {QOR_METHOD(jed_fontinfochanged), "fontinfochanged"},
      {QOR_METHOD(jed_errorstatuschanged), "errorstatuschanged"},
      {QOR_METHOD(jed_geterrorstatus), "geterrorstatus"},
      {QOR_METHOD(jed_clearerrors), "clearerrors"},
      {QOR_METHOD(jed_seterror), "seterror"},
      {QOR_METHOD(jed_selectline_message), "selectline"},
      {QOR_METHOD(jed_findnext_message), "findnextclicked"},
      {QOR_METHOD(jed_findnext_message), "findreturnkeypressed"},
      {QOR_METHOD(jed_findprev_message), "findprevclicked"},
      {QOR_METHOD(jed_findignored), "findselectallclicked"},
      {QOR_METHOD(jed_findignored), "findtextchanged"},
      {QOR_METHOD(jed_findresultsignored), "findresults1clicked"},
      {QOR_METHOD(jed_findresultsignored), "findresults2clicked"},
      {QOR_METHOD(jed_finddoneclicked), "finddoneclicked"},
  };
  for (const row &r : rows) class_addmethod(c, r.fn, r.name, A_CANT, 0);
  class_addmethod(c, QOR_METHOD(jed_getwind), "getwind", A_CANT, A_OBJ, 0);  // writes to an out place
  class_addmethod(c, QOR_METHOD(jed_scroll), "scroll", A_INT, A_INT, 0);
}

// Pairs each command with the function that decides whether it is enabled. jed_command is
// registered alongside every row, which is what gives the owner its first chance at them all.
void add_commands(t_class *c) {
  struct row {
    method cmd, enabler;
    const char *name;
  };
  const row rows[] = {
      {QOR_METHOD(cmd_cut), QOR_METHOD(enabled_selection), "cut"},
      {QOR_METHOD(cmd_copy), QOR_METHOD(enabled_selection), "copy"},
      {QOR_METHOD(cmd_paste), QOR_METHOD(enabled_paste), "paste"},
      {QOR_METHOD(cmd_clr), QOR_METHOD(enabled_selection), "clr"},
      {QOR_METHOD(cmd_selectall), QOR_METHOD(enabled_always), "selectall"},
      {QOR_METHOD(cmd_windsave), QOR_METHOD(enabled_always), "windsave"},
      {QOR_METHOD(cmd_windsaveas), QOR_METHOD(enabled_always), "windsaveas"},
      {QOR_METHOD(cmd_undo), QOR_METHOD(enabled_undo), "undo"},
      {QOR_METHOD(cmd_redo), QOR_METHOD(enabled_redo), "redo"},
      {QOR_METHOD(cmd_find), QOR_METHOD(enabled_always), "find"},
      {QOR_METHOD(cmd_findnext), QOR_METHOD(enabled_always), "findnext"},
      {QOR_METHOD(cmd_findprev), QOR_METHOD(enabled_always), "findprev"},
  };
  for (const row &r : rows) class_addcommand(c, r.cmd, r.enabler, QOR_METHOD(jed_command), r.name);
}

}  // namespace

// An owner's non-null symbol wins, even an empty one. Otherwise the file name's suffix is looked
// up: "main.cp" gives ".cpp", while "notes.txt" or an unnamed text gives the empty symbol.
t_symbol *jed_getsyntax(t_jed *x) {
  if (x->j_owner && zgetfn(x->j_owner, sym("getsyntax"))) {
    t_symbol *s = nullptr;
    object_method(x->j_owner, sym("getsyntax"), &s);
    if (s) return s;
  }
  if (!x->j_filename || !*x->j_filename->s_name) return sym("");
  char suffix[QOR_PATH_CHARS] = "";
  fileformat_suffix(x->j_filename->s_name, suffix);
  for (const syntax_row &r : kSyntaxes)
    if (!strcmp(suffix, r.suffix)) return sym(r.syntax);
  return sym("");
}

// Rebuilds the editor components when the syntax has changed. Comparing pointers is enough because
// gensym returns one symbol per string. With an unchanged syntax the editor, its caret and its
// selection are left alone.
void jed_updatesyntax(t_jed *x) {
  t_symbol *syntax = jed_getsyntax(x);
  if (syntax == x->j_syntax || !x->j_frame) return;
  x->j_syntax = syntax;
  // Text and dirty flag are copied out before the old editor is deleted. The flag is put back
  // after setText, since refilling the editor is not an edit by the user.
  const juce::String text = x->j_editor ? x->j_editor->getDocument().getAllContent() : juce::String();
  const char dirty = x->j_dirty;
  x->j_frame->deleteEditorComponents();
  x->j_editor = nullptr;
  x->j_frame->makeEditorComponents();
  x->j_editor = x->j_frame->getTextEditor();
  x->j_editor->setText(text, false);
  object_attr_setchar(x, sym("dirty"), dirty);
  // The new editor knows nothing of the font set on the old one.
  jed_applyfont(x);
}

// Turns the stored name, size and face into a JUCE font. Face bit 1 is bold and bit 2 italic, so 3
// is both. The size is multiplied by the global font scale: 12 at a scale of 1.5 draws at 18,
// while j_fontsize stays 12.
void jed_applyfont(t_jed *x) {
  JedCodeEditorComponent *e = code_editor(x);
  if (!e) return;
  int style = juce::Font::plain;
  if (x->j_fontface & 1) style |= juce::Font::bold;
  if (x->j_fontface & 2) style |= juce::Font::italic;
  t_symbol *name = fontpanel_enforce_fixedwidth(x->j_fontname && *x->j_fontname->s_name ? x->j_fontname : nullptr);
  const juce::Font font(name->s_name, (float)(x->j_fontsize * jgraphics_getfontscale()), style);
  e->setEditorFont(jfont_with_fallback(font));
}

void jed_initclass(void) {
  if (s_jed) return;
  // Set before the preferences are defined because their getter hands this symbol out. It is a
  // proportional font, so jed_make passes it through fontpanel_enforce_fixedwidth before use.
  s_defaultfontname = sym("Lucida Grande");
  t_class *c = class_new("jed", QOR_METHOD(jed_make), QOR_METHOD(jed_free), sizeof(t_jed), nullptr, A_GIMME, 0);
  class_obexoffset_set(c, offsetof(t_jed, j_obex));
  add_attributes(c);
  add_messages(c);
  add_commands(c);
  fontpanel_clientwindow_initclass(c);
  class_register(sym("nobox"), c);
  // Assigned once the class is complete and registered; from then on the test at the top makes
  // further calls return at once.
  s_jed = c;
  preferences_define("jed_fontname", "symbol", "Text Editor Font", "font", "Font", 0, QOR_METHOD(pref_get_fontname),
                     QOR_METHOD(pref_set_fontname), 0);
  preferences_define("jed_fontsize", "float64", "Text Editor Font Size", nullptr, "Font", 0,
                     QOR_METHOD(pref_get_fontsize), QOR_METHOD(pref_set_fontsize), 0);
  codebox_initclass();
}

// A null owner is allowed: it still travels as an object atom and jed_make stores null, giving an
// editor without an owner.
t_object *jed_new(t_object *owner, t_qor_int flags) {
  jed_initclass();
  t_atom args[2];
  atom_setobj(args, owner);
  atom_setlong(args + 1, flags);
  return (t_object *)object_new_typed(sym("nobox"), sym("jed"), 2, args);
}

const char *jed_gettext(t_object *xo) {
  if (!xo || object_classname(xo) != sym("jed")) return nullptr;
  auto *x = (t_jed *)xo;
  // One buffer serves all editors, so fetching the text of a second editor also invalidates the
  // pointer got from the first.
  static std::string kept;
  kept = x->j_editor ? x->j_editor->getDocument().getAllContent().toStdString() : std::string();
  return kept.c_str();
}

// The class name is checked before the cast, so passing some other object yields null instead of a
// misread record.
JedFrameComponent *jed_getframe(t_object *xo) {
  return xo && object_classname(xo) == sym("jed") ? ((t_jed *)xo)->j_frame : nullptr;
}

// Sends "okclose" as a message, so the owner is consulted through jed_okclose. After a return of 1
// the pointer is dead; 0 means the object was not an editor or the close was refused.
t_qor_int jed_close(t_object *xo) {
  if (!xo || object_classname(xo) != sym("jed")) return 0;
  char prompt[512] = "";
  short answer = 0;
  object_method(xo, sym("okclose"), prompt, &answer);
  if (answer == 4) return 0;
  object_free(xo);
  return 1;
}
