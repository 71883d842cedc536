// The one-object inspector window: made in "nobox" with the object to
// inspect, one window per object, which the object may customise through the
// optional "inspector_*" messages it answers.
#include "toolwindows/singleinspector.h"

#include <stdio.h>

#include <map>

#include "core/objects/atom.h"
#include "core/objects/attr.h"
#include "core/objects/attr_access.h"
#include "core/objects/attr_typed.h"
#include "core/objects/class.h"
#include "core/objects/command_table.h"
#include "core/objects/dictionary.h"
#include "core/objects/hashtab.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/translate.h"
#include "patcher/accessors.h"
#include "patcher/jpatcher.h"
#include "settings/preferences.h"
#include "toolwindows/answers.h"
#include "toolwindows/fontpanel.h"
#include "toolwindows/inspectorcontroller_private.h"
#include "toolwindows/inspectorwindow.h"
#include "toolwindows/jcolumn.h"

namespace {

// Keeps one inspector window per inspected object. singleinspector_new finds the open window or
// makes one, build fills it with a patcher, an inspector, a tab box and a search box, and
// singleinspector_notify then keeps these in step as they or the inspected object change or are
// freed. What should outlast a window is kept in static maps, rectangles by object and column
// widths and tabs by class name, and is read back when the next window is built. Commands work on
// the selected row or are passed on to the inspected object.
t_symbol *sym(const char *s) { return gensym(s); }

// The symbol an inspectee writes to the out place of the message; null when none.
t_symbol *symbol_answer(t_object *o, t_symbol *message) {
  t_symbol *answer = nullptr;
  object_method(o, message, &answer);
  return answer;
}

// Set as the last step of initclass, so non-null also means that the class is registered.
t_class *s_class = nullptr;
// Does not own the windows. An entry lasts until its window or its object is freed.
std::map<t_object *, t_singleinspector *> s_open;  // by inspected object
std::map<t_object *, t_rect> s_rects;              // by inspected object
// The map owns its dictionaries: singleinspector_patcherview_invis frees the old one before
// storing another.
std::map<t_symbol *, t_dictionary *> s_widths;     // by class name
std::map<t_symbol *, t_symbol *> s_tabs;           // by class name

// The default filter for the common tab. The first object of the row's list decides for the row,
// and an empty list lets nothing through.
t_qor_int color_filter(t_object *, t_attreditor *row) {
  t_object *first = objectlist_getfirst(row->list);
  return first && object_attr_geteditortype(first, row->name) == sym("rgba");
}

t_rect window_rect(t_singleinspector *x) {
  t_rect r{0, 0, 0, 0};
  inspectorwindow_rect(x->inspector_patcher, x->view, &r);
  return r;
}

// The rectangle starts at zero, so a width above zero shows that one was really obtained.
// Otherwise the rectangle saved earlier stays as it was. It needs x->view and x->inspectee, so it
// has to run before either is cleared.
void save_rect(t_singleinspector *x) {
  t_rect r{0, 0, 0, 0};
  inspectorwindow_rect(nullptr, x->view, &r);
  if (x->inspectee && r.width > 0) s_rects[x->inspectee] = r;
}

void relayout(t_singleinspector *x) {
  t_rect r = window_rect(x);
  inspectorwindow_layout(&r, x->headerheight, x->tabbox, x->searchbox, x->inspector);
}

// The names of the inspected object's font attributes (each null when not named).
void font_names(t_singleinspector *x, t_symbol **name, t_symbol **size, t_symbol **face) {
  *name = *size = *face = nullptr;
  if (object_answers(x->inspectee, sym("inspector_fontattr")))
    object_method(x->inspectee, sym("inspector_fontattr"), name, size, face);
}

// A null changed means that everything should be taken over, as build asks. Otherwise the call
// goes on only for an attribute the object names as a font attribute or for one of the three plain
// font words. If the object names "textfont" as its font name, a change of "textfont" passes, as
// does "fontsize", but "bgcolor" returns at once.
void update_font(t_singleinspector *x, t_symbol *changed) {
  t_symbol *name, *size, *face;
  font_names(x, &name, &size, &face);
  const bool named = changed && (changed == name || changed == size || changed == face);
  const bool fontword = changed == sym("fontname") || changed == sym("fontsize") || changed == sym("fontface");
  if (changed && !named && !fontword) return;
  t_object *w = &x->ob;
  // The values go from the inspected object to the window's own attributes, and the font panel is
  // then told what the window holds. An attribute the object does not name therefore keeps the
  // window's present value.
  if (name) object_attr_setsym(w, sym("fontname"), object_attr_getsym(x->inspectee, name));
  if (size) object_attr_setfloat(w, sym("fontsize"), object_attr_getfloat(x->inspectee, size));
  if (face) object_attr_setchar(w, sym("fontface"), (char)object_attr_getlong(x->inspectee, face));
  t_symbol *fn = object_attr_getsym(w, sym("fontname"));
  fontpanel_clientwindow_setfontinfo(w, fn, object_attr_getfloat(w, sym("fontsize")),
                                     object_attr_getlong(w, sym("fontface")));
  // Only for a plain font word that the object did not name itself. The inspector has a row for it
  // only if that attribute is listed, hence the lookup.
  if (fontword && !named && x->inspector) {
    t_object *row = nullptr;
    hashtab_lookup(x->inspector->rows, changed, &row);
    if (row) jdataview_redrawrow(x->inspector->dv, row);
  }
}

void change_category(t_singleinspector *x) {
  t_symbol *name = x->tabbox ? object_attr_getsym(x->tabbox, sym("activetabname")) : nullptr;
  if (!name) return;
  // Kept because a new search text selects the same category again, and stored by class so that
  // first_tab can return to it in a later window.
  x->category = name;
  if (x->inspector) jinspector_selectcategory(x->inspector, name);
  if (t_object *o = x->inspectee) s_tabs[object_classname(o)] = name;
}

// Goes to the tab last used for the object's class, or to the first one. With a tab box only the
// box is told, by name or by index, and the inspector follows through change_category once the box
// reports its active tab. Without one the inspector is set directly.
void first_tab(t_singleinspector *x) {
  auto found = x->inspectee ? s_tabs.find(object_classname(x->inspectee)) : s_tabs.end();
  t_atom a;
  if (found != s_tabs.end()) {
    atom_setsym(&a, found->second);
    if (x->tabbox) typedmess(x->tabbox, sym("symbol"), 1, &a);
    else if (x->inspector) jinspector_selectcategory(x->inspector, found->second), x->category = found->second;
    return;
  }
  atom_setlong(&a, 0);
  if (x->tabbox) typedmess(x->tabbox, sym("int"), 1, &a);
  else if (x->inspector) jinspector_selectview(x->inspector, 0);
}

// Serves a new window and one already open. The first view is read after "vis" because the patcher
// may have a different view by then, and the new one needs its owner set and the window attached
// to it.
void show(t_singleinspector *x) {
  if (!x->inspector_patcher) return;
  object_method(x->inspector_patcher, sym("vis"));
  t_object *was = x->view;
  x->view = jpatcher_getfirstview((t_jpatcher *)x->inspector_patcher);
  if (!x->view) return;
  object_attr_setobj(x->view, sym("owner"), &x->ob);
  // The view tells of its rectangle changing: the window lays out again.
  if (x->view != was && object_attach_byptr(x, x->view) != QOR_ERR_NONE)
    object_attach_byptr_register(x, x->view, sym("nobox"));
}

void build(t_singleinspector *x, t_object *o) {
  t_rect r{0, 0, 0, 0};
  auto saved = s_rects.find(o);
  // A remembered rectangle wins over the object's own answer. Otherwise each field still zero gets
  // its default separately: an object that sets only a width of 500 ends up with 100, 100, 500,
  // 400. An answer of 0 for x or y thus becomes 100.
  if (saved != s_rects.end()) {
    r = saved->second;
  } else {
    if (object_answers(o, sym("inspector_rect"))) object_method(o, sym("inspector_rect"), &r.x, &r.y, &r.width, &r.height);
    if (r.x == 0) r.x = 100;
    if (r.y == 0) r.y = 100;
    if (r.width == 0) r.width = 300;
    if (r.height == 0) r.height = 400;
  }
  // The default is a symbol made of two quote characters, not an empty one.
  t_symbol *toolbar = sym("\"\"");
  if (object_answers(o, sym("inspector_toolbarid")))
    if (t_symbol *s = symbol_answer(o, sym("inspector_toolbarid"))) toolbar = s;
  x->inspector_patcher = inspectorwindow_makepatcher(&x->ob, &r, toolbar->s_name);
  if (!x->inspector_patcher) return;
  // A list holding just this object, freed in singleinspector_free.
  x->inspected = objectlist_new(1, &o);
  x->inspector = inspectorwindow_makeinspector(&x->ob, x->inspector_patcher, x->headerheight, x->inspected, 0, 0);
  if (t_jinspector *insp = x->inspector) {
    jdataview_setautosizebottom(insp->dv, 1);
    auto *b = (t_object *)insp;
    object_attr_setlong(b, sym("objtype"), 0);
    object_attr_setlong(b, sym("top_inset"), 0);
    object_attr_setlong(b, sym("bottom_inset"), 0);
    object_attr_setparse(b, sym("brgba"), "1 1 1 1.");
    // Asked after the settings above, so the object can change them on the inspector it is handed.
    if (object_answers(o, sym("inspector_editor"))) object_method(o, sym("inspector_editor"), insp);
    if (object_answers(o, sym("inspector_clueclass")))
      if (t_symbol *clue = symbol_answer(o, sym("inspector_clueclass"))) {
        insp->clueclass = clue;
        insp->cluelookupattr = 1;
      }
    insp->owner = &x->ob;
  }
  // Comes after the inspector, which it is given, and before first_tab, which needs the box to
  // choose a tab.
  x->tabbox = inspectorwindow_maketabbox(&x->ob, x->inspector_patcher, x->headerheight, x->inspector, "");
  x->searchbox = inspectorwindow_makesearchbox(&x->ob, x->inspector_patcher, x->headerheight);
  first_tab(x);
  if (object_answers(o, sym("inspector_title"))) {
    // The answer comes in the slot given, or as the result.
    t_symbol *title = nullptr;
    void *answer = object_method(o, sym("inspector_title"), &title);
    if (!title) title = (t_symbol *)answer;
    if (title && title != sym("")) jpatcher_set_title(x->inspector_patcher, title);
  }
  show(x);
  auto widths = s_widths.find(object_classname(o));
  // The widths belong to the class, so a window on another object of the same class gets them too.
  if (widths != s_widths.end() && x->inspector) jdataview_restorecolumnwidths(x->inspector->dv, widths->second);
  object_attr_setlong(x->inspector_patcher, sym("statusbarvisible"), 1);
  relayout(x);
  update_font(x, nullptr);
}

void *singleinspector_new(t_symbol *, t_qor_int argc, t_atom *argv) {
  // Made only with an object atom as its first argument. No argument, another atom type or a null
  // object gives null.
  t_object *o = argc > 0 && argv && atom_gettype(argv) == A_OBJ ? (t_object *)atom_getobj(argv) : nullptr;
  if (!o) return nullptr;
  auto found = s_open.find(o);
  // The same window pointer is returned for a second request, so callers must not take the result
  // for a new object.
  if (found != s_open.end()) {
    show(found->second);
    return found->second;
  }
  auto *x = (t_singleinspector *)object_alloc(s_class);
  if (!x) return nullptr;
  x->headerheight = 23.0;
  x->canshowattrs = 0;
  x->inspectee = o;
  x->category = sym("");
  object_register(sym("nobox"), symbol_unique(), x);  // before attaching: clients are registered objects
  // If attaching by pointer fails, the fallback registers the object in "nobox" as part of
  // attaching.
  if (object_attach_byptr(x, o) != QOR_ERR_NONE) object_attach_byptr_register(x, o, sym("nobox"));
  // The link goes both ways when the object answers "notify": it then hears from the window as
  // well.
  if (object_answers(o, sym("notify"))) object_attach_byptr(o, x);
  // Entered before build, which calls into the object: a request for the same object made from
  // there finds this window instead of making a second one.
  s_open[o] = x;
  build(x, o);
  return x;
}

// Detaches from the parts and forgets them, but frees none. Because each pointer is nulled, a
// second call does nothing, which matters when singleinspector_notify has already made the call
// before singleinspector_free runs.
void detach_boxes(t_singleinspector *x) {
  for (t_object **b : {&x->tabbox, &x->searchbox, (t_object **)&x->inspector, &x->view}) {
    if (*b) object_detach_byptr(x, *b);
    *b = nullptr;
  }
}

// Reached directly or from singleinspector_notify, which nulls the pointer to whatever is already
// being freed, the patcher or the inspected object, so that part is skipped here.
void singleinspector_free(t_singleinspector *x) {
  if (x->inspectee) {
    auto found = s_open.find(x->inspectee);
    // The entry is removed only if it is this window's own.
    if (found != s_open.end() && found->second == x) s_open.erase(found);
    object_detach_byptr(x, x->inspectee);
    object_detach_byptr(x->inspectee, x);
  }
  detach_boxes(x);
  if (t_object *p = x->inspector_patcher) {
    x->inspector_patcher = nullptr;
    // Detached before it is freed, so that its "free" message does not come back to
    // singleinspector_notify and free this window again.
    object_detach_byptr(x, p);
    object_free(p);
  }
  if (x->inspected) object_free(x->inspected);
  x->inspected = nullptr;
}

t_qor_err singleinspector_notify(t_singleinspector *x, t_symbol *, t_symbol *msg, void *sender, void *data) {
  const bool freed = msg == sym("free");
  // For "attr_modified" the data is the attribute, which is asked for its name. It must be called
  // only for that message, since "searchtext" carries a symbol in the same place.
  auto attrname = [data]() { return data ? (t_symbol *)object_method(data, sym("getname")) : nullptr; };
  if (sender == x->inspector || sender == x->tabbox || sender == x->searchbox || sender == x->view) {
    if (freed) {
      if (sender == x->inspector) x->inspector = nullptr;
      if (sender == x->tabbox) x->tabbox = nullptr;
      if (sender == x->searchbox) x->searchbox = nullptr;
      if (sender == x->view) x->view = nullptr;
      return 0;
    }
    if (sender == x->tabbox && msg == sym("attr_modified") && attrname() == sym("activetab")) change_category(x);
    if (sender == x->searchbox && msg == sym("searchtext") && x->inspector) {
      // Null data means an empty search. Selecting the current category again is what makes the
      // inspector apply the new text.
      x->inspector->searchtext = data ? (t_symbol *)data : sym("");
      jinspector_selectcategory(x->inspector, x->category);
    }
    if (sender == x->view && msg == sym("attr_modified") && attrname() == sym("rect")) relayout(x);
  } else if (sender && sender == x->inspector_patcher && freed) {
    // The order counts: detach_boxes nulls x->view, which save_rect reads.
    save_rect(x);
    detach_boxes(x);
    object_detach_byptr(x, x->inspector_patcher);
    // Cleared so that singleinspector_free does not free a patcher that is already on its way out.
    x->inspector_patcher = nullptr;
    object_free(x);
  } else if (sender && sender == x->inspectee) {
    if (freed) {
      save_rect(x);
      // The inspector lets go of the object first: a client freed while still
      // attached would outlive its place in the object's client list.
      if (x->inspector) object_method(x->inspector, sym("notify"), sym("nobox"), sym("free"), x->inspectee, nullptr);
      // The links and the map entry are undone while x->inspectee still holds the pointer. It is
      // then nulled so that singleinspector_free leaves the object alone. The patcher pointer
      // stays set, so freeing the window takes the patcher down too.
      object_detach_byptr(x, x->inspectee);
      object_detach_byptr(x->inspectee, x);
      s_open.erase(x->inspectee);
      x->inspectee = nullptr;
      object_free(x);
    } else if (msg == sym("attr_modified")) {
      update_font(x, attrname());
    }
  }
  return 0;
}

t_qor_int singleinspector_updatecommand(t_singleinspector *x, t_symbol *command, t_qor_int *handled) {
  if (handled) *handled = 1;
  return object_commandenabled((t_object *)x, command);
}

void singleinspector_patcherview_invis(t_singleinspector *x, t_object *) {
  if (!x->inspector || !x->inspector->dv || !x->inspectee) return;
  t_dictionary *widths = nullptr;
  jdataview_savecolumnwidths(x->inspector->dv, &widths);
  if (!widths) return;
  // A class seen for the first time gets a null slot here, hence the test before freeing. The new
  // dictionary then belongs to the map.
  t_dictionary *&slot = s_widths[object_classname(x->inspectee)];
  if (slot) object_free(slot);
  slot = widths;
}

// The default is written first and the object is given the same slot, so an object that answers
// without writing leaves "Color" in place.
void singleinspector_getcommontabname(t_singleinspector *x, t_symbol **name) {
  if (!name) return;
  *name = gensym_tr("Color");
  if (object_answers(x->inspectee, sym("inspector_getcommontabname")))
    object_method(x->inspectee, sym("inspector_getcommontabname"), name);
}

void singleinspector_getcommontabfiltermethod(t_singleinspector *x, method *m) {
  if (!m) return;
  *m = QOR_METHOD(color_filter);
  if (object_answers(x->inspectee, sym("inspector_getcommontabfiltermethod")))
    object_method(x->inspectee, sym("inspector_getcommontabfiltermethod"), m);
}

// The other direction from update_font: what the font panel set on the window is written to the
// attributes the object names. A null font name or a size of 0 counts as no value and is not
// written, while a face of 0 is a real value and is.
void singleinspector_fontinfochanged(t_singleinspector *x) {
  t_symbol *name, *size, *face;
  font_names(x, &name, &size, &face);
  if (!name && !size && !face) return;
  t_symbol *fn = nullptr;
  double fs = 0;
  t_qor_int ff = 0;
  fontpanel_clientwindow_getfontinfo(&x->ob, &fn, &fs, &ff);
  if (name && fn) object_attr_setsym(x->inspectee, name, fn);
  if (size && fs != 0) object_attr_setfloat(x->inspectee, size, fs);
  if (face) object_attr_setlong(x->inspectee, face, ff);
}

void singleinspector_getfontview(t_singleinspector *x, t_atom *view) {
  if (view) atom_setobj(view, x);
}

void singleinspector_updatelookandfeel(t_singleinspector *x) {
  t_symbol *font = preferences_getsym("system_fontname");
  for (t_object *b : {x->tabbox, x->searchbox})
    if (b && font) object_attr_setsym(b, sym("fontname"), font);
}

// The inspector answers zero on success, and row stays null when nothing is selected, so callers
// need to test only the pointer.
t_attreditor *selected(t_singleinspector *x) {
  t_attreditor *row = nullptr;
  return x->inspector && !jinspector_getselected(x->inspector, &row) ? row : nullptr;
}

// The object answers with the symbol of the attribute it added. The answer starts as the integer
// 0, so an object that writes nothing causes no new row.
t_qor_err addattr_single(t_singleinspector *x, t_symbol *, t_qor_int argc, t_atom *argv, t_atom *) {
  t_atom rv;
  atom_setlong(&rv, 0);
  object_method_typed(x->inspectee, sym("addattr"), argc, argv, &rv);
  if (atom_gettype(&rv) == A_SYM && x->inspector) object_method(x->inspector, sym("attr_added"), atom_getsym(&rv));
  return 0;
}

t_qor_err removeattr_single(t_singleinspector *x, t_symbol *, t_qor_int, t_atom *, t_atom *) {
  t_attreditor *row = selected(x);
  if (!row) return 0;
  t_atom name, rv;
  atom_setsym(&name, row->name);
  // Starts at zero, so the row goes away only when the object confirms the removal with a nonzero
  // answer.
  atom_setlong(&rv, 0);
  object_method_typed(x->inspectee, sym("removeattr"), 1, &name, &rv);
  if (atom_getlong(&rv) && x->inspector) jinspector_attr_deleted(x->inspector, row->name);
  return 0;
}

// Sent to the inspected object; its answer atom arrives holding the selected
// row's attribute name.
t_qor_err pass_to_inspectee(t_singleinspector *x, t_symbol *s, t_qor_int argc, t_atom *argv, t_atom *) {
  t_attreditor *row = selected(x);
  t_atom rv;
  // With no row selected the atom holds the empty symbol. Whatever the object leaves in it is
  // dropped.
  atom_setsym(&rv, row ? row->name : sym(""));
  object_method_typed(x->inspectee, s, argc, argv, &rv);
  return 0;
}

t_qor_err copy_single(t_singleinspector *x, t_symbol *, t_qor_int, t_atom *, t_atom *) {
  if (x->inspector) jinspector_copy(x->inspector);
  return 0;
}

// The tool is a template argument because a command handler has a fixed signature: each use gives
// a separate function with its tool built in.
template <void (*tool)(t_jinspector *, t_symbol *, t_attreditor *)>
t_qor_err tool_single(t_singleinspector *x, t_symbol *, t_qor_int, t_atom *, t_atom *) {
  if (t_attreditor *row = selected(x)) tool(x->inspector, sym("tool"), row);
  return 0;
}

// Works only when the inspected object is itself a patcher, and hands the command to that
// patcher's first view.
template <const char *name>
t_qor_err patcher_command(t_singleinspector *x, t_symbol *, t_qor_int argc, t_atom *argv, t_atom *rv) {
  if (!x->inspectee || object_classname(x->inspectee) != sym("jpatcher")) return 0;
  if (t_object *view = jpatcher_getfirstview((t_jpatcher *)x->inspectee))
    return object_handlecommand(view, sym(name), argc, argv, rv);
  return 0;
}
// Arrays rather than literals, since a string literal cannot be given directly as a template
// argument.
constexpr char kUndo[] = "undo";
constexpr char kRedo[] = "redo";

t_qor_err showattrs_single(t_singleinspector *x, t_symbol *, t_qor_int, t_atom *, t_atom *) {
  if (!x->canshowattrs || !x->inspector) return 0;
  // Flips the column's state, then gives the new state to both the column and the inspector
  // controller so that they agree.
  x->inspector->attrvisible = x->inspector->attrvisible ? 0 : 1;
  if (t_jcolumn *c = jdataview_getnamedcolumn(x->inspector->dv, sym("attrname")))
    jcolumn_setvisible(c, x->inspector->attrvisible);
  inspectorcontroller_setshowattrs(x->inspector->attrvisible);
  return 0;
}

// The first two answers repeat the tests made by showattrs_single and patcher_command. Change them
// together, or a command may look enabled and do nothing.
t_qor_int single_enabler(t_singleinspector *x, t_symbol *command) {
  if (command == sym("showattrs")) return x->canshowattrs && x->inspector;
  if (command == sym("undo") || command == sym("redo"))
    return x->inspectee && object_classname(x->inspectee) == sym("jpatcher");
  return singleinspector_enabler(x, command);
}

void initclass(void) {
  if (s_class) return;
  jinspector_initclass();
  t_class *c = class_new("singleinspector", QOR_METHOD(singleinspector_new), QOR_METHOD(singleinspector_free),
                         sizeof(t_singleinspector), nullptr, A_GIMME, 0);
  struct Entry {
    method m;
    const char *name;
  } messages[] = {
      {QOR_METHOD(singleinspector_notify), "notify"},
      {QOR_METHOD(singleinspector_updatecommand), "updatecommand"},
      {QOR_METHOD(singleinspector_patcherview_invis), "patcherview_invis"},
      {QOR_METHOD(singleinspector_getcommontabname), "getcommontabname"},
      {QOR_METHOD(singleinspector_getcommontabfiltermethod), "getcommontabfiltermethod"},
      {QOR_METHOD(singleinspector_fontinfochanged), "fontinfochanged"},
      {QOR_METHOD(singleinspector_getfontview), "getfontview"},
      {QOR_METHOD(singleinspector_updatelookandfeel), "updatelookandfeel"},
  };
  for (const Entry &e : messages) class_addmethod(c, e.m, e.name, A_CANT, 0);
  fontpanel_clientwindow_initclass(c);
  class_addattr(c, attr_offset_new("inspectee", sym("object"), 0x200, nullptr, nullptr,
                                   offsetof(t_singleinspector, inspectee)));
  class_addattr(c, attr_offset_new("inspector_patcher", sym("object"), 0x202, nullptr, nullptr,
                                   offsetof(t_singleinspector, inspector_patcher)));
  class_addattr(c, attr_offset_new("canshowattrs", sym("char"), 0, nullptr, nullptr,
                                   offsetof(t_singleinspector, canshowattrs)));
  // Five of the names share pass_to_inspectee, which sends on the name it was called by. Adding
  // such a command takes only another row here.
  Entry commands[] = {
      {QOR_METHOD(addattr_single), "addattr_single"},
      {QOR_METHOD(removeattr_single), "removeattr_single"},
      {QOR_METHOD(pass_to_inspectee), "loadskin"},
      {QOR_METHOD(pass_to_inspectee), "saveskin"},
      {QOR_METHOD(pass_to_inspectee), "listpaths"},
      {QOR_METHOD(pass_to_inspectee), "defaultdefaults"},
      {QOR_METHOD(pass_to_inspectee), "showprefsfolder"},
      {QOR_METHOD(copy_single), "copyattribute"},
      {QOR_METHOD(tool_single<jinspector_tool_revert>), "revert"},
      {QOR_METHOD(tool_single<jinspector_tool_default>), "setdefault"},
      {QOR_METHOD(tool_single<jinspector_tool_settonamedvalue>), "setnameddefault"},
      {QOR_METHOD(patcher_command<kUndo>), "undo"},
      {QOR_METHOD(patcher_command<kRedo>), "redo"},
      {QOR_METHOD(showattrs_single), "showattrs"},
  };
  for (const Entry &e : commands) class_addcommand(c, e.m, QOR_METHOD(single_enabler), nullptr, e.name);
  class_register(sym("nobox"), c);
  s_class = c;
}

}  // namespace

void singleinspector_initclass(void) { initclass(); }

// Goes through object creation rather than building directly, so that singleinspector_new can
// return a window already open for the object.
t_object *singleinspector_new_for(t_object *o) {
  if (!o) return nullptr;
  initclass();
  t_atom a;
  atom_setobj(&a, o);
  return (t_object *)object_new_typed(sym("nobox"), sym("singleinspector"), 1, &a);
}

// Gives null while nothing is bound to the "qor" symbol.
t_object *singleinspector_show(void) { return singleinspector_new_for(sym("qor")->s_thing); }
