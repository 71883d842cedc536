// The least of drags: items with names and objects of one role, offers in the
// order added; a drop performs the offer chosen by their number, the option
// key or a menu of their labels, and boxes made from drags stand at the drop
// point.
#include "patcher/jdrag.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/objects/atom.h"
#include "core/objects/class.h"
#include "core/objects/dictionary.h"
#include "core/objects/dictionary_box.h"
#include "core/objects/dispatch.h"
#include "core/objects/linklist.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/inputstate.h"
#include "core/runtime/sysmem.h"
#include "graphics/jpopupmenu.h"
#include "patcher/accessors.h"
#include "patcher/toolwindows_services.h"

namespace {

// Keeps drags as small objects whose items, offers and drop point live in one state record, and
// carries a drop through from offer to new box. A receiver tests the role and adds offers; the
// drop then picks one by its position in the list and sends its selector once per item. Handlers
// call back for names, objects and the drop point, or have boxes made there. Functions given a
// drag reach its state through one class check, so a foreign object is answered with null, zero or
// an error. A separate set of living drags lets a text be turned back into a drag.
struct offer {
  t_object *target;
  t_symbol *selector;
  std::string label;
  void *arg;
};

// Names and objects run in parallel: entry i of both describes item i. The receiver and the drop
// point are filled in by jdrag_process_drop and keep their values until the next drop.
struct drag_state {
  t_symbol *role = nullptr;
  std::vector<t_symbol *> names;
  std::vector<t_object *> objects;
  std::vector<offer> offers;
  std::vector<t_symbol *> asked;  // roles asked while inquiring
  bool inquiry = false;
  t_object *box = nullptr;
  t_qor_int globalx = 0, globaly = 0;
  t_object *receiver = nullptr;  // the patcher of the drop in progress
  double dropx = 0, dropy = 0;
};

// Memory from object_alloc runs no C++ constructors, so the vectors and strings sit in a separate
// record made with new and deleted in jdrag_free.
struct t_jdrag {
  t_object ob;
  drag_state *state;
};

t_class *s_class = nullptr;

// The drags alive: a description names one only while it exists.
std::unordered_set<t_object *> &live() {
  static std::unordered_set<t_object *> s;
  return s;
}

// Leaves the set of living drags first, so that a description of this drag no longer finds it.
void jdrag_free(t_jdrag *x) {
  live().erase(&x->ob);
  delete x->state;
}

// Sets the screen point at which the menu opens. It has to arrive before jdrag_process_drop; until
// then the point is (0, 0).
void jdrag_setglobalcoords(t_jdrag *x, t_qor_int px, t_qor_int py) {
  x->state->globalx = px;
  x->state->globaly = py;
}

// The gate of the functions that take a drag: null for a null object, for an object of another
// class, and as long as no drag was ever made.
drag_state *state_of(t_object *drag) {
  if (!drag || !s_class || object_class(drag) != s_class) return nullptr;
  return ((t_jdrag *)drag)->state;
}

// Registers the class with the first drag. The state is attached before the drag enters the living
// set, so a drag found there has one.
t_jdrag *make() {
  if (!s_class) {
    s_class = class_new("jdrag", nullptr, QOR_METHOD(jdrag_free), sizeof(t_jdrag), nullptr, 0);
    class_addmethod(s_class, QOR_METHOD(jdrag_setglobalcoords), "setglobalcoords", A_CANT, 0);
    class_register(gensym("nobox"), s_class);
  }
  auto *x = (t_jdrag *)object_alloc(s_class);
  if (!x) return nullptr;
  x->state = new drag_state;
  live().insert(&x->ob);
  return x;
}

}  // namespace

// A missing names or objects array is filled up with nulls, which keeps both vectors at the same
// length. A count of 0 gives a drag without items.
t_object *jdrag_new(t_symbol *role, t_qor_int count, t_symbol **names, t_object **objects) {
  t_jdrag *x = make();
  if (!x) return nullptr;
  x->state->role = role;
  for (t_qor_int i = 0; i < count; i++) {
    x->state->names.push_back(names ? names[i] : nullptr);
    x->state->objects.push_back(objects ? objects[i] : nullptr);
  }
  return &x->ob;
}

// Makes a drag that answers yes to each role it is asked about and writes the role down, so that
// jdrag_inquire can learn what a receiver looks for.
t_object *jdrag_new_inquiry(void) {
  t_jdrag *x = make();
  if (x) x->state->inquiry = true;
  return x ? &x->ob : nullptr;
}

// The position in the list decides how an offer is reached: the first by a plain drop, the second
// with Option when there are just two. A null target stands for the receiver of the drop.
void jdrag_add(t_object *drag, t_object *target, t_symbol *selector, const char *label, void *arg) {
  if (drag_state *s = state_of(drag)) s->offers.push_back({target, selector, label ? label : "", arg});
}

t_qor_int jdrag_getoffercount(t_object *drag) {
  drag_state *s = state_of(drag);
  return s ? (t_qor_int)s->offers.size() : 0;
}

// The text belongs to the offer. Adding another offer may move the list and with it the text, so
// copy it before that.
const char *jdrag_getofferlabel(t_object *drag, t_qor_int i) {
  drag_state *s = state_of(drag);
  if (!s || i < 0 || i >= (t_qor_int)s->offers.size()) return nullptr;
  return s->offers[(size_t)i].label.c_str();
}

// One role covers the whole drag, so the flags for "all" or "one is enough" make no difference
// here.
t_qor_int jdrag_matchdragrole(t_object *drag, t_symbol *role, t_qor_int) {
  drag_state *s = state_of(drag);
  if (!s || !role) return 0;
  if (s->inquiry) {
    s->asked.push_back(role);
    return 1;
  }
  return s->role == role;
}

t_qor_err jdrag_attribute_getnames(t_object *drag, t_qor_int *count, t_symbol ***names) {
  drag_state *s = state_of(drag);
  if (!s || !count || !names) return QOR_ERR_GENERIC;
  *count = 0;
  *names = nullptr;
  // A drag without names is a success with count 0 and a null array, so callers test the count and
  // not just the error.
  if (s->names.empty()) return QOR_ERR_NONE;
  auto *out = (t_symbol **)sysmem_newptr((t_qor_size)(s->names.size() * sizeof(t_symbol *)));
  if (!out) return QOR_ERR_OUT_OF_MEM;
  // Entries may be null, for items made without a name.
  for (size_t i = 0; i < s->names.size(); i++) out[i] = s->names[i];
  *count = (t_qor_int)s->names.size();
  *names = out;
  return QOR_ERR_NONE;
}

t_object *jdrag_getobject(t_object *drag, t_qor_int index) {
  drag_state *s = state_of(drag);
  if (!s || index < 0 || index >= (t_qor_int)s->objects.size()) return nullptr;
  return s->objects[(size_t)index];
}

// With quote, a name holding a blank is wrapped in double quotes; with
// escaped too, also one holding a quote or a backslash or beginning with a
// dollar, comma or semicolon, and those are escaped by a backslash, so a
// parser reads the name back as one plain symbol.
const char *jdrag_getitemstring(t_object *drag, t_qor_int index, t_qor_int quote, t_qor_int escaped) {
  drag_state *s = state_of(drag);
  if (!s || index < 0 || index >= (t_qor_int)s->names.size() || !s->names[(size_t)index]) return nullptr;
  const std::string name = s->names[(size_t)index]->s_name;
  // One buffer serves all drags, so a result holds until the next call that reaches this point.
  static std::string shared;
  // The test for an empty name is needed: strchr also finds the closing zero of its set, so an
  // empty name would count as one with a special start.
  const bool leading = !name.empty() && std::strchr("$,;", name[0]);
  const bool special = escaped && (leading || name.find_first_of("\"\\") != std::string::npos);
  if (!quote || (name.find(' ') == std::string::npos && !special)) {
    shared = name;
  } else if (!escaped) {
    shared = "\"" + name + "\"";
  } else {
    shared = "\"";
    for (size_t i = 0; i < name.size(); i++) {
      const char c = name[i];
      // With both flags, $1 a"b becomes "\$1 a\"b". A dollar further inside stays as it is, since
      // it matters at the start alone.
      if (c == '"' || c == '\\' || (i == 0 && leading)) shared += '\\';
      shared += c;
    }
    shared += '"';
  }
  return shared.c_str();
}

t_symbol *jdrag_getitemsymbol(t_object *drag, t_qor_int index) {
  drag_state *s = state_of(drag);
  if (!s || index < 0 || index >= (t_qor_int)s->names.size() || !s->names[(size_t)index]) return nullptr;
  std::string name = s->names[(size_t)index]->s_name;
  // The folder is cut before the suffix is sought, so a dot in a folder name does no harm:
  // "v1.2/foo" gives "foo".
  const size_t folder = name.find_last_of("/:");
  if (folder != std::string::npos) name.erase(0, folder + 1);
  const size_t dot = name.rfind('.');
  // Just the last suffix goes, so "a.b.txt" becomes "a.b". A dot at the very start is kept, or
  // ".name" would end up empty.
  if (dot != std::string::npos && dot > 0) name.erase(dot);
  return gensym(name.c_str());
}

void jdrag_setboxlocation(t_object *drag, t_object *box) {
  if (drag_state *s = state_of(drag)) s->box = box;
}

void jdrag_getlocation(t_object *drag, t_object *, double *x, double *y) {
  drag_state *s = state_of(drag);
  if (x) *x = s ? s->dropx : 0;
  if (y) *y = s ? s->dropy : 0;
}

// Takes over the description whether or not a box results. Without a patcher from the view it
// falls back on the receiver stored by the drop, so that call has to come first.
t_object *jdrag_createobject(t_object *drag, t_object *view, t_dictionary *description, t_qor_int) {
  drag_state *s = state_of(drag);
  t_object *patcher = view ? patcherview_get_patcher(view) : nullptr;
  if (!patcher && s) patcher = s->receiver;
  if (!s || !patcher || !description) {
    if (description) object_free(description);
    return nullptr;
  }
  // A description that brings its own rectangle keeps it; otherwise the box is placed at the drop
  // point.
  if (!dictionary_hasentry(description, gensym("patching_rect"))) {
    t_atom at[2];
    atom_setfloat(at, s->dropx);
    atom_setfloat(at + 1, s->dropy);
    dictionary_appendatoms(description, gensym("patching_position"), 2, at);
  }
  t_dictionary *wrapper = dictionary_new();
  dictionary_appenddictionary(wrapper, gensym("box"), (t_object *)description);
  t_object *box = newobject_fromdictionary(patcher, wrapper);
  object_free(wrapper);
  return box;
}

t_object *jdrag_createnewobj(t_object *drag, t_object *view, const char *classtext, const char *argtext) {
  t_dictionary *d = dictionary_new();
  dictionary_appendsym(d, gensym("qorclass"), gensym("newobj"));
  std::string text = classtext ? classtext : "";
  // The blank is added with the arguments, so "foo" without any stays "foo" and with "5" becomes
  // "foo 5".
  if (argtext && *argtext) text += std::string(" ") + argtext;
  dictionary_appendstring(d, gensym("text"), text.c_str());
  return jdrag_createobject(drag, view, d, 0);
}

t_object *jdrag_createmessage(t_object *drag, t_object *view, t_symbol *selector, t_qor_int count, t_atom *atoms) {
  if (!selector) return nullptr;
  // One place more than the arguments, for the selector in front: two arguments give three atoms.
  // With a count of 0 the atoms pointer is not read and may be null.
  std::vector<t_atom> all((size_t)count + 1);
  atom_setsym(&all[0], selector);
  for (t_qor_int i = 0; i < count; i++) all[(size_t)i + 1] = atoms[i];
  t_dictionary *d = dictionary_new();
  dictionary_appendsym(d, gensym("qorclass"), gensym("message"));
  dictionary_appendatoms(d, gensym("text"), (t_qor_int)all.size(), all.data());
  return jdrag_createobject(drag, view, d, 0);
}

namespace {

// A label with the first item's name put in for its "%s", cut to 255 bytes.
std::string menu_label(const std::string &label, t_symbol *name) {
  std::string out = label;
  size_t at = out.find("%s");
  if (at != std::string::npos) out.replace(at, 2, name ? name->s_name : "");
  if (out.size() > 255) out.resize(255);
  return out;
}

// The offer the user picks from a menu of the labels at the drop's screen
// point; -1 when the menu is dismissed.
t_qor_int choose_from_menu(drag_state *s) {
  t_symbol *name = s->names.empty() ? nullptr : s->names.front();
  t_jpopupmenu *menu = jpopupmenu_create();
  jpopupmenu_setstandardstyle(menu, JPOPUPMENU_STYLE_DARK, 12, 0);
  // Entry ids are the offer's index plus 1, because 0 means that nothing was picked; the return
  // below takes the 1 off again.
  for (size_t i = 0; i < s->offers.size(); i++)
    jpopupmenu_additem(menu, (t_qor_int)i + 1, menu_label(s->offers[i].label, name).c_str(), nullptr, 0, 0,
                       nullptr);
  t_qor_int id = jpopupmenu_popup(menu, (double)s->globalx, (double)s->globaly, 0);
  jpopupmenu_destroy(menu);
  return id - 1;
}

}  // namespace

// Stores receiver and point, chooses an index and runs that offer for the items. The stored values
// come first because the handlers' calls to jdrag_createobject and jdrag_getlocation read them.
t_qor_err jdrag_process_drop(t_object *drag, t_object *receiver, t_object *view, t_symbol *, double x, double y) {
  drag_state *s = state_of(drag);
  if (!s || s->offers.empty()) return QOR_ERR_GENERIC;
  s->receiver = receiver;
  s->dropx = x;
  s->dropy = y;
  t_qor_int index = s->offers.size() >= 2 && OptionKeyDown() ? 1 : 0;
  if (s->offers.size() >= 3) index = choose_from_menu(s);
  // Dismissing the menu gives -1 and ends the drop without an error and without a message sent.
  if (index < 0 || index >= (t_qor_int)s->offers.size()) return QOR_ERR_NONE;
  // A copy, not a reference: a handler that adds offers may make the vector move its elements
  // while the loop still needs this one.
  const offer chosen = s->offers[(size_t)index];
  t_object *to = chosen.target ? chosen.target : receiver;
  const size_t items = s->names.size() > s->objects.size() ? s->names.size() : s->objects.size();
  // A drag without items still sends the message once, with index 0. Otherwise the longer of the
  // two lists sets the number of calls.
  for (size_t i = 0; i < (items ? items : 1); i++)
    object_method(to, chosen.selector, drag, (void *)(intptr_t)i, view, chosen.arg);
  return QOR_ERR_NONE;
}

// Prefers the list the object fills in itself. Failing that, it runs the accept method on an
// inquiry drag and turns the roles noted there into entries, in the order asked.
t_linklist *jdrag_inquire(t_object *object) {
  if (method query = object ? zgetfn(object, gensym("getfilesquery")) : nullptr) {
    t_linklist *items = nullptr;
    dispatch_call<void>(query, object, &items);
    return items;
  }
  method m = object ? zgetfn(object, gensym("acceptsdrag_unlocked")) : nullptr;
  if (!m) return nullptr;
  t_object *drag = jdrag_new_inquiry();
  if (!drag) return nullptr;
  dispatch_call<t_qor_int>(m, object, drag, (t_object *)nullptr);
  t_linklist *list = nullptr;
  drag_state *s = state_of(drag);
  if (!s->asked.empty()) {
    list = linklist_new();
    linklist_flags(list, QOR_HOLD_MEMORY);
    for (t_symbol *r : s->asked) {
      // Entries are plain blocks from sysmem_newptr, which fits the QOR_HOLD_MEMORY flag of the
      // list: freeing the list releases them as well.
      auto *item = (t_jdrag_queryitem *)sysmem_newptr(sizeof(t_jdrag_queryitem));
      item->name = r;
      item->action = gensym("");
      linklist_append(list, item);
    }
  }
  object_free(drag);
  return list;
}

void jdrag_freeinquirylist(t_linklist *list) {
  if (list) object_free(list);
}

// The text is the drag's address in hexadecimal behind a fixed prefix; a drag at 0x1a2b reads
// "jdrag:1a2b".
t_symbol *jdrag_tostring(t_object *drag) {
  if (!state_of(drag)) return nullptr;
  char text[64];
  snprintf(text, sizeof text, "jdrag:%" PRIxPTR, (uintptr_t)drag);
  return gensym(text);
}

t_object *jdrag_fromstring(const char *text) {
  uintptr_t address = 0;
  if (!text || sscanf(text, "jdrag:%" SCNxPTR, &address) != 1) return nullptr;
  t_object *drag = (t_object *)address;
  // The address is compared with the living drags before anything reads through it, so a text that
  // outlived its drag gives null.
  return live().count(drag) ? drag : nullptr;
}

void jdrag_getglobalcoords(t_object *drag, t_qor_int *x, t_qor_int *y) {
  drag_state *s = state_of(drag);
  if (x) *x = s ? s->globalx : 0;
  if (y) *y = s ? s->globaly : 0;
}
