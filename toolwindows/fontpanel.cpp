// The font panel object.
#include "toolwindows/fontpanel.h"

#include <string.h>

#include <vector>

#include "core/files/preferences_path.h"
#include "core/objects/atom.h"
#include "core/objects/attr_access.h"
#include "core/objects/attr.h"
#include "core/objects/attr_typed.h"
#include "core/objects/class.h"
#include "core/objects/dictionary.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/dictionary_file.h"
#include "core/runtime/sysmem.h"
#include "graphics/jgraphics_text.h"
#include "patcher/accessors.h"
#include "patcher/controller.h"
#include "patcher/toolwindows_services.h"
#include "patcher/ui_services.h"
#include "ui/colour_font_panels.h"

namespace {

// The memory comes from object_alloc by size, so the vector is held by pointer, created in
// fontpanel_getinstance and deleted in fontpanel_free. The target objects are borrowed, while the
// two dictionaries belong to the panel.
struct t_fontpanel {
  t_object ob;
  std::vector<t_object *> *targets;
  t_object *window;
  char dragging;
  t_dictionary *recent;
  t_dictionary *favorites;
  t_object *app;  // the application object it listens to, once that exists
};

t_class *s_class;
t_fontpanel *s_panel;

t_symbol *sym(const char *s) { return gensym(s); }
// Null until an application object is bound to the symbol, which is why listen_to_app tries again
// on later calls.
t_object *app() { return sym("qor")->s_thing; }

const char *const kRecentFile = "recentfonts.qorfonts";
const char *const kFavoriteFile = "favoritefonts.qorfonts";

// A missing or unreadable file gives a new empty dictionary, so callers need no separate case for
// a first start. A dictionary that came with an error is released first.
t_dictionary *read_list(const char *name) {
  short path = 0;
  t_dictionary *d = nullptr;
  if (preferences_path("", 1, &path) == 0 && dictionary_read(name, path, &d) == QOR_ERR_NONE && d) return d;
  if (d) object_free(d);
  return dictionary_new();
}

// The dictionary serves as a set: the font name is the key and the value is just an empty symbol.
// A name already present keeps its place, and null or empty names are ignored.
void add_name(t_dictionary *list, t_symbol *name) {
  if (!list || !name || !*name->s_name || dictionary_hasentry(list, name)) return;
  dictionary_appendsym(list, name, sym(""));
}

struct fontinfo {
  t_symbol *name = nullptr;
  t_qor_int face = 0;
  double size = 0;
  t_jrgba colour = {0, 0, 0, 1};
};

fontinfo info_of(t_object *o) {
  fontinfo f;
  f.name = object_attr_getsym(o, sym("fontname"));
  f.face = object_attr_getlong(o, sym("fontface"));
  f.size = object_attr_getfloat(o, sym("fontsize"));
  double c[4] = {0, 0, 0, 1};
  // Three components are enough for a colour; the alpha then stays at the 1 set above. With fewer,
  // the default opaque black is kept.
  if (object_attr_getdouble_array(o, sym("textcolor"), 4, c) >= 3) f.colour = {c[0], c[1], c[2], c[3]};
  return f;
}

// Each target is compared with the first one, and every property that differs sets its bit. Sizes
// 12, 12 and 14 in one font and face give just QOR_FONTMIXED_SIZE. Colour is not compared, and
// fewer than two targets give 0.
t_qor_int mixed_of(const std::vector<t_object *> &targets) {
  if (targets.empty()) return 0;
  const fontinfo first = info_of(targets[0]);
  t_qor_int mixed = 0;
  for (size_t i = 1; i < targets.size() && mixed != 7; i++) {
    const fontinfo f = info_of(targets[i]);
    if (f.name != first.name) mixed |= QOR_FONTMIXED_NAME;
    if (f.face != first.face) mixed |= QOR_FONTMIXED_FACE;
    if (f.size != first.size) mixed |= QOR_FONTMIXED_SIZE;
  }
  return mixed;
}

// Pushes the first target's font to the panel on screen. It does nothing while the panel is
// hidden, so showing the panel has to be followed by a refresh.
void refresh(t_fontpanel *x) {
  if (!cocoa_utils_fontpanel_isvisible() || x->targets->empty()) return;
  t_object *first = (*x->targets)[0];
  const fontinfo f = info_of(first);
  if (!f.name || !*f.name->s_name) return;
  const bool fixed =
      object_attr_getchar(first, sym("fontpanel_isclientwindow")) && object_attr_getchar(first, sym("fontpanel_isfixedwidth"));
  cocoa_utils_fontpanel_setselection(f.name->s_name, f.size, &f.colour, fixed, mixed_of(*x->targets) != 0);
}

// Replaces the target list, dropping atoms that hold no object. The pointers are copied out, so
// the caller may free the atoms afterwards. An empty list leaves the panel's last selection on
// display.
void take_targets(t_fontpanel *x, t_qor_int ac, t_atom *av) {
  x->targets->clear();
  for (t_qor_int i = 0; i < ac; i++)
    if (atom_gettype(av + i) == A_OBJ && atom_getobj(av + i)) x->targets->push_back((t_object *)atom_getobj(av + i));
  if (!x->targets->empty()) refresh(x);
}

// Starting from a null array makes the attribute getter supply one, which is freed here once
// take_targets has copied the pointers.
void read_selection(t_fontpanel *x) {
  if (!x->window) return;
  t_qor_int ac = 0;
  t_atom *av = nullptr;
  object_attr_getvalueof(x->window, sym("fonttarget"), &ac, &av);
  take_targets(x, ac, av);
  sysmem_freeptr(av);
}

// The drag flag is reset along with the window because the matching "enddrag" could no longer be
// heard after detaching. Targets are left to the caller.
void forget_window(t_fontpanel *x) {
  if (x->window) object_detach_byptr(x, x->window);
  x->window = nullptr;
  x->dragging = 0;
}

// Asks the owner of window w, if it has a "matchinspectees" method, about the current targets. A
// nonzero answer makes follow stay with its present window, so activating w does not take the
// targets away.
bool owner_keeps(t_fontpanel *x, t_object *w) {
  t_object *owner = (t_object *)object_attr_getobj(w, sym("owner"));
  if (!owner || !zgetfn(owner, sym("matchinspectees"))) return false;
  std::vector<t_atom> atoms(x->targets->size());
  for (size_t i = 0; i < atoms.size(); i++) atom_setobj(&atoms[i], (*x->targets)[i]);
  return object_method(owner, sym("matchinspectees"), (void *)(intptr_t)atoms.size(), atoms.data()) != nullptr;
}

// Switches the window being listened to. The same window again changes nothing, and null clears
// the targets as well. Patcher views and windows that declare themselves font clients are
// followed; read tells whether to fetch their targets at once or leave that to the caller.
void follow(t_fontpanel *x, t_object *w, bool read) {
  if (x->window) {
    if (w == x->window) return;
    if (w && owner_keeps(x, w)) return;
    forget_window(x);
  }
  if (!w) {
    x->targets->clear();
    return;
  }
  if (object_classname(w) == sym("patcherview") || object_attr_getchar(w, sym("fontpanel_isclientwindow"))) {
    x->window = w;
    object_attach_byptr_register(x, w, sym("nobox"));
    if (read) read_selection(x);
  }
}

// Tells whether the object already has these values. Symbols are unique, so comparing pointers is
// enough; numbers are compared as floats, so an integer 12 equals 12.0. A different number of
// values, or a failed read, counts as different.
bool same_values(t_object *o, t_symbol *attribute, t_qor_int count, t_atom *values) {
  t_qor_int ac = 0;
  t_atom *av = nullptr;
  if (object_attr_getvalueof(o, attribute, &ac, &av) != QOR_ERR_NONE || !av) return false;
  bool same = ac == count;
  for (t_qor_int i = 0; same && i < count; i++) {
    const t_atom &a = av[i], &b = values[i];
    if (atom_gettype(&b) == A_SYM) same = atom_gettype(&a) == A_SYM && atom_getsym(&a) == atom_getsym(&b);
    else same = atom_gettype(&a) != A_SYM && atom_getfloat(&a) == atom_getfloat(&b);
  }
  sysmem_freeptr(av);
  return same;
}

void apply(t_fontpanel *x, const char *attribute, t_qor_int count, t_atom *values) {
  // A zero result means no target was changed, and then no target is told of a change.
  if (fontpanel_setattr(sym(attribute), count, values))
    for (t_object *o : *x->targets) object_method(o, sym("fontinfochanged"));
}

t_symbol *attr_name(void *attr) { return attr ? (t_symbol *)object_method(attr, sym("getname")) : nullptr; }

void fontpanel_notify(t_fontpanel *x, t_symbol *, t_symbol *msg, void *sender, void *data) {
  if (msg == sym("free")) {
    if (x->window) {
      object_detach_byptr(x, x->window);
      x->window = nullptr;
      x->targets->clear();
    }
    return;
  }
  // Font choices arrive as changed attributes of the application object. The new value is read
  // back from it and handed to apply, which passes it on to the targets.
  if (msg == sym("attr_modified") && sender && sender == x->app) {
    t_symbol *name = attr_name(data);
    t_qor_int ac = 0;
    t_atom *av = nullptr;
    if (name == sym("activewindow")) {
      t_object *window = (t_object *)object_attr_getobj(app(), sym("activewindow"));
      // The window's associated object is what gets followed. With no active window this passes
      // null, which empties the target list.
      follow(x, window ? (t_object *)object_method(window, sym("getassoc")) : nullptr, true);
      return;
    }
    if (name == sym("quitting")) {
      if (object_attr_getlong(app(), sym("quitting"))) fontpanel_hide();
      return;
    }
    if (object_attr_getvalueof(app(), name, &ac, &av) != QOR_ERR_NONE) return;
    if (name == sym("fontpanelfontname") && ac > 0) {
      // The name enters the recent list even when there is no target to apply it to.
      fontpanel_addrecent(atom_getsym(av));
      apply(x, "fontname", 1, av);
    } else if (name == sym("fontpanelfontsize") && ac > 0) {
      apply(x, "fontsize", 1, av);
    } else if (name == sym("fontpanelfontface") && ac > 0) {
      apply(x, "fontface", 1, av);
    } else if (name == sym("fontpanelfontcolor") && ac > 0) {
      // A colour passes on all its components, where the other properties pass a single value.
      apply(x, "textcolor", ac, av);
    }
    sysmem_freeptr(av);
    return;
  }
  if (sender && sender == x->window) {
    if (msg == sym("startdrag")) {
      // Selection changes are ignored during a drag, and the "enddrag" branch reads the selection
      // once for all of them.
      x->dragging = 1;
    } else if (msg == sym("enddrag")) {
      x->dragging = 0;
      read_selection(x);
    } else if (msg == sym("attr_modified") && !x->dragging) {
      t_symbol *name = attr_name(data);
      if (name == sym("fonttarget") || name == sym("selectedboxes") || name == sym("editbox")) read_selection(x);
    }
  }
}

void fontpanel_show_method(t_fontpanel *x) {
  // The panel is shown first because refresh returns early while it is hidden.
  cocoa_utils_fontpanel_show(1);
  refresh(x);
}

void fontpanel_hide_method(t_fontpanel *) { cocoa_utils_fontpanel_show(0); }

void fontpanel_set(t_fontpanel *x, t_qor_int ac, t_atom *av, t_object *window) {
  // follow has to run before the targets are taken, since it clears them when window is null. It
  // is told not to read the selection, because the atoms given here replace it.
  follow(x, window, false);
  take_targets(x, ac, av);
}

void fontpanel_free(t_fontpanel *x) {
  // Both attachments are undone before the memory goes, so that neither the window nor the
  // application object notifies a freed panel.
  forget_window(x);
  if (x->app) object_detach_byptr(x, x->app);
  delete x->targets;
  if (x->recent) object_free(x->recent);
  if (x->favorites) object_free(x->favorites);
}

}  // namespace

// The panel hears the application object from the first use after it exists.
void listen_to_app(t_fontpanel *x) {
  if (x->app || !app()) return;
  x->app = app();
  object_attach_byptr_register(x, x->app, sym("nobox"));
}

// Creates the class and the single panel on first use and returns the same panel afterwards. Each
// later call also gives listen_to_app a chance to attach, in case the application object has
// appeared meanwhile.
t_object *fontpanel_getinstance(void) {
  if (s_panel) {
    listen_to_app(s_panel);
    return &s_panel->ob;
  }
  if (!s_class) {
    s_class = class_new("fontpanel", nullptr, QOR_METHOD(fontpanel_free), sizeof(t_fontpanel), nullptr, 0);
    class_addmethod(s_class, QOR_METHOD(fontpanel_notify), "notify", A_CANT, 0);
    class_addmethod(s_class, QOR_METHOD(fontpanel_show_method), "show", A_CANT, 0);
    class_addmethod(s_class, QOR_METHOD(fontpanel_hide_method), "hide", A_CANT, 0);
    class_addmethod(s_class, QOR_METHOD(fontpanel_set), "set", A_CANT, 0);
    class_register(sym("nobox"), s_class);
  }
  s_panel = (t_fontpanel *)object_alloc(s_class);
  if (!s_panel) return nullptr;
  s_panel->targets = new std::vector<t_object *>;
  listen_to_app(s_panel);
  s_panel->recent = read_list(kRecentFile);
  s_panel->favorites = read_list(kFavoriteFile);
  return &s_panel->ob;
}

// Returns 1 when values were set and 0 when there was nothing to do. The first target decides the
// route for all: a box in a patcher with a controller goes through a transaction, while other
// objects are set directly.
t_qor_int fontpanel_setattr(t_symbol *attribute, t_qor_int count, t_atom *values) {
  t_fontpanel *x = (t_fontpanel *)fontpanel_getinstance();
  if (!x || x->targets->empty()) return 0;
  t_object *first = (*x->targets)[0];
  t_object *patcher = nullptr;
  const bool box = object_namespace(first) == sym("box") && object_obex_lookup(first, sym("#P"), &patcher) == QOR_ERR_NONE;
  auto *controller = box && patcher ? (t_jpatchercontroller *)jpatcher_get_controller(patcher) : nullptr;
  if (controller) {
    std::vector<t_atom> marked;
    // Just the boxes whose value differs are collected. Setting size 12 on boxes of 12, 14 and 12
    // marks the second one; if none differs, no transaction is opened.
    for (t_object *o : *x->targets)
      if (!same_values(o, attribute, count, values)) {
        t_atom a;
        atom_setobj(&a, o);
        marked.push_back(a);
      }
    if (marked.empty()) return 0;
    jpatchercontroller_begintransaction_localized(controller, sym("changefont"));
    jpatchercontroller_setattr(controller, (t_qor_int)marked.size(), marked.data(), attribute, count, values);
    jpatchercontroller_endtransaction(controller);
    return 1;
  }
  // This route makes no comparison, so it returns 1 even if the values were already in place.
  for (t_object *o : *x->targets) object_attr_setvalueof(o, attribute, count, values);
  return 1;
}

t_qor_int fontpanel_getmixed(void) {
  t_fontpanel *x = (t_fontpanel *)fontpanel_getinstance();
  return x ? mixed_of(*x->targets) : 0;
}

// The array handed out is the panel's own storage. It must not be freed, and it is valid only
// until the target list next changes.
t_qor_int fontpanel_gettargets(t_object ***targets) {
  t_fontpanel *x = (t_fontpanel *)fontpanel_getinstance();
  if (targets) *targets = x && !x->targets->empty() ? x->targets->data() : nullptr;
  return x ? (t_qor_int)x->targets->size() : 0;
}

// Unlike the other getters, this does not create the panel; without one there is no window.
t_object *fontpanel_getwindow(void) { return s_panel ? s_panel->window : nullptr; }

// A null name or a proportional font is replaced by the default fixed-width font.
t_symbol *fontpanel_enforce_fixedwidth(t_symbol *name) {
  if (name && jfont_isfixedwidth(name->s_name)) return name;
  return sym(jfont_get_default_fixedwidth_name());
}

void fontpanel_addrecent(t_symbol *name) {
  if (auto *x = (t_fontpanel *)fontpanel_getinstance()) add_name(x->recent, name);
}

void fontpanel_addfavorite(t_symbol *name) {
  if (auto *x = (t_fontpanel *)fontpanel_getinstance()) add_name(x->favorites, name);
}

// The dictionary still belongs to the panel. fontpanel_reset frees it and makes another, so
// callers should not hold on to the pointer.
t_dictionary *fontpanel_getrecent(void) {
  auto *x = (t_fontpanel *)fontpanel_getinstance();
  return x ? x->recent : nullptr;
}

t_dictionary *fontpanel_getfavorites(void) {
  auto *x = (t_fontpanel *)fontpanel_getinstance();
  return x ? x->favorites : nullptr;
}

t_qor_int fontpanel_favoritecount(void) {
  t_dictionary *d = fontpanel_getfavorites();
  return d ? dictionary_getentrycount(d) : 0;
}

t_symbol *fontpanel_getfavorite(t_qor_int index) {
  t_dictionary *d = fontpanel_getfavorites();
  t_qor_int count = 0;
  t_symbol **keys = nullptr;
  if (!d || dictionary_getkeys(d, &count, &keys) != QOR_ERR_NONE) return nullptr;
  // The symbol is picked before the key array is freed and outlives it. An index outside 0 to
  // count - 1 gives null.
  t_symbol *out = index >= 0 && index < count ? keys[index] : nullptr;
  dictionary_freekeys(d, count, keys);
  return out;
}

t_qor_int fontpanel_isvisible(void) { return cocoa_utils_fontpanel_isvisible(); }
void fontpanel_hide(void) { cocoa_utils_fontpanel_show(0); }

void fontpanel_refresh(void) {
  if (auto *x = (t_fontpanel *)fontpanel_getinstance()) refresh(x);
}

// Writes both lists to the preferences folder that read_list reads from. If no panel was ever made
// there is nothing to save, and none is created for it.
void fontpanel_shutdown(void) {
  if (!s_panel) return;
  short path = 0;
  if (preferences_path("", 1, &path) != 0) return;
  dictionary_write(s_panel->recent, kRecentFile, path);
  dictionary_write(s_panel->favorites, kFavoriteFile, path);
}

// The panel and its attachment to the application object survive; the window, the targets and both
// lists are emptied. The files keep their contents until fontpanel_shutdown writes them.
void fontpanel_reset(void) {
  t_fontpanel *x = (t_fontpanel *)fontpanel_getinstance();
  if (!x) return;
  forget_window(x);
  x->targets->clear();
  object_free(x->recent);
  object_free(x->favorites);
  x->recent = dictionary_new();
  x->favorites = dictionary_new();
}
