// The drop: choosing one of the offered actions and running it for every
// item, the standard offers for files, the inquiry of what an object takes,
// and the boxes made at the drop point.
#include <string.h>

#include <string>
#include <vector>

#include "core/files/filetype.h"
#include "core/files/path.h"
#include "core/objects/atom.h"
#include "core/objects/atom_text.h"
#include "core/objects/dictionary.h"
#include "core/objects/dictionary_box.h"
#include "core/objects/dispatch.h"
#include "core/objects/linklist.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/globalsym_helpers.h"
#include "core/runtime/inputstate.h"
#include "core/runtime/strutil.h"
#include "core/runtime/sysmem.h"
#include "core/runtime/translate.h"
#include "graphics/jpopupmenu.h"
#include "patcher/accessors.h"
#include "patcher/controller.h"
#include "patcher/jdrag_private.h"

namespace {

// The description with name put in for its first "%s" (by substitution,
// never as a format), cut to 255 bytes.
std::string menu_text(const char *description, t_symbol *name) {
  std::string out = description ? description : "";
  const size_t at = out.find("%s");
  if (at != std::string::npos) out.replace(at, 2, name ? name->s_name : "");
  if (out.size() > 255) out.resize(255);
  return out;
}

// The action picked from a menu at the drop's screen point; -1 when dismissed.
t_qor_int choose_from_menu(t_jdrag *x) {
  // With several items the labels still show the first item's name; an item without a name leaves
  // a gap in place of "%s".
  t_symbol *name = jdrag_item_name(x, 0);
  if (!name) name = gensym("");
  t_jpopupmenu *menu = jpopupmenu_create();
  jpopupmenu_setstandardstyle(menu, 1, 12, 0);
  for (size_t i = 0; i < x->actions->size(); i++)
    jpopupmenu_additem(menu, (t_qor_int)i + 1, menu_text((*x->actions)[i]->description, name).c_str(), nullptr, 0,
                       0, nullptr);
  const t_qor_int id = jpopupmenu_popup(menu, (double)x->globalx, (double)x->globaly, 0);
  jpopupmenu_destroy(menu);
  // The entries are numbered from 1, which leaves 0 for a dismissed menu. Of three actions the
  // second has id 2 and gives index 1; a dismissal gives 0 - 1 = -1.
  return id - 1;
}

}  // namespace

// Records the drop on the drag, settles on one index, then sends that action's message to the
// receiver once per item. The handlers usually come back through jdrag_createobject, which reads
// the location, the receiver and the selection flag set here.
t_qor_err jdrag_process_drop(t_object *drag, t_object *receiver, t_object *view, t_symbol *, double px, double py) {
  t_jdrag *x = jdrag_cast(drag);
  if (!x || x->actions->empty()) return QOR_ERR_GENERIC;
  x->locationx = (int32_t)px;
  x->locationy = (int32_t)py;
  x->receiver = receiver;
  // With a single action the size test fails, so Option changes nothing and the index stays 0.
  // From three actions on, the menu's answer replaces this value.
  t_qor_int index = x->actions->size() >= 2 && OptionKeyDown() ? 1 : 0;
  if (x->actions->size() >= 3) index = choose_from_menu(x);
  // A dismissed menu arrives here as -1 and counts as a completed drop without an effect, not as
  // an error. The receiver is cleared on this way out too, so it does not outlast the drop.
  if (index < 0 || (size_t)index >= x->actions->size()) {
    x->receiver = nullptr;
    return QOR_ERR_NONE;
  }
  // The action stays alive while it runs even if a receiver offers again.
  t_dropaction *chosen = (*x->actions)[(size_t)index];
  // Message and argument are copied out before the first call, so the loop does not go back to the
  // list of actions, which a handler may change.
  t_symbol *message = chosen->message;
  void *argument = chosen->argument;
  const size_t items = x->items->size();
  // The first bound leaves out items that a handler appends during the run; the second stops the
  // loop if a handler shortens the list.
  for (size_t i = 0; i < items && i < x->items->size(); i++) {
    // The flag starts at 1 again for each item, and the first item's object may change it through
    // the pointer. jdrag_createobject turns the result into an option of the new box.
    x->selectdropped = 1;
    if (t_object *first = (*x->items)[0]->object)
      if (zgetfn(first, gensym("selectdropped"))) object_method(first, gensym("selectdropped"), &x->selectdropped);
    object_method(receiver, message, drag, (void *)(intptr_t)i, view, argument);
  }
  x->receiver = nullptr;
  return QOR_ERR_NONE;
}

namespace {

// During an inquiry the offer only completes the pending entries.
bool inquiring(t_jdrag *x, t_symbol *message) {
  if (!x->inquiry) return false;
  // A probe has no item to name and needs no menu text, so the message alone is passed on. The
  // true result makes the callers return before they build their labels.
  jdrag_add(&x->ob, nullptr, message, "", nullptr);
  return true;
}

// Copies the text out of the shared buffer, so a later call for another drag text cannot change
// the name while two labels are made from it.
std::string item_name_unquoted(t_object *drag) { return jdrag_getitemstring(drag, 0, 0, 0); }

bool patcher_unlocked(t_object *box) {
  t_object *patcher = box ? jbox_get_patcher(box) : nullptr;
  return patcher && !jpatcher_get_locked(patcher);
}

// The receiver gets drag_jbox_connect, and the file message travels as the argument, from which
// the handler learns what the new message box is to hold.
void offer_connect(t_object *drag, t_object *box, t_symbol *message, const std::string &name) {
  char text[512];
  sprintf_tr(text, sizeof text, "Connect a message box containing %s %s to this object", message->s_name,
             name.c_str());
  jdrag_add(drag, box, gensym("drag_jbox_connect"), text, message);
}

}  // namespace

// The order of the two offers matters: when no others were made before, a plain drop reads the
// file and Option picks the connection. In a locked patcher the connection is not offered, so
// reading remains the single choice.
void jdrag_box_add(t_object *drag, t_object *box, t_symbol *message) {
  t_jdrag *x = jdrag_cast(drag);
  if (!x || !message || inquiring(x, message)) return;
  const std::string name = item_name_unquoted(drag);
  char text[512];
  sprintf_tr(text, sizeof text, "Read %s into this object (using message %s)", name.c_str(), message->s_name);
  jdrag_add(drag, box, gensym("drag_jbox_message"), text, message);
  if (patcher_unlocked(box)) offer_connect(drag, box, message, name);
}

// Works like jdrag_box_add for an object that is not itself a box. Its box is looked up under
// "#B"; if there is none, or its patcher is locked, the offer to read stands alone.
void jdrag_object_add(t_object *drag, t_object *object, t_symbol *message) {
  t_jdrag *x = jdrag_cast(drag);
  if (!x || !message || inquiring(x, message)) return;
  const std::string name = item_name_unquoted(drag);
  char text[512];
  sprintf_tr(text, sizeof text, "Read %s into this object", name.c_str());
  jdrag_add(drag, nullptr, gensym("drag_newobj_message"), text, message);
  t_object *box = nullptr;
  if (object && object_obex_lookup(object, gensym("#B"), &box) == QOR_ERR_NONE && patcher_unlocked(box))
    offer_connect(drag, box, message, name);
}

t_symbol *jdrag_getitemsymbol(t_object *drag, t_qor_int index) {
  t_jdrag *x = jdrag_cast(drag);
  t_symbol *s = x && index >= 0 ? jdrag_item_name(x, (size_t)index) : nullptr;
  if (!s) return nullptr;
  char name[QOR_PATH_CHARS];
  strncpy_zero(name, s->s_name, (t_qor_int)sizeof name);
  short full = 0;
  if (path_namehasseparators(name, &full)) {
    short path = 0;
    char file[QOR_PATH_CHARS] = "";
    // The split starts from the whole name, not from the copy cut to the buffer. If it fails, the
    // name keeps its folder part and goes on to the suffix step.
    if (path_frompathname(s->s_name, &path, file, sizeof file) == 0 && file[0])
      strncpy_zero(name, file, (t_qor_int)sizeof name);
  }
  t_qor_uint types[64];
  short count = 0;
  typelist_make(types, 1, &count);
  fileformat_stripsuffix(name, types, count);
  return gensym(name);
}

// Asks the object itself first. Without a "getfilesquery" method it hands a probe drag and no view
// to the accept method, ignores the answer and collects what the probe noted on the way.
t_linklist *jdrag_inquire(t_object *object) {
  if (!object) return nullptr;
  if (method query = my_object_getmethod(object, gensym("getfilesquery"))) {
    t_linklist *items = nullptr;
    dispatch_call<void>(query, object, &items);
    return items;
  }
  method m = my_object_getmethod(object, gensym("acceptsdrag_unlocked"));
  if (!m) return nullptr;
  t_jdrag *probe = jdrag_new_probe();
  if (!probe) return nullptr;
  dispatch_call<t_qor_int>(m, object, &probe->ob, (t_object *)nullptr);
  t_linklist *list = nullptr;
  if (!probe->inquiry->empty()) {
    list = linklist_new();
    linklist_flags(list, QOR_HOLD_MEMORY);
    for (t_jdrag_queryitem *q : *probe->inquiry) linklist_append(list, q);
    probe->inquiry->clear();  // the list owns the entries now
  }
  // The probe goes after the entries have moved to the list; the other way round the list would
  // hold entries of a freed drag.
  object_free(probe);
  return list;
}

void jdrag_freeinquirylist(t_linklist *list) {
  if (list) object_free(list);
}

// Consumes the description on every path, so a caller must not free it, even after a null result.
// The patcher comes from the view, else from the receiver of the drop, which may be a patcher or a
// box inside one.
t_object *jdrag_createobject(t_object *drag, t_object *view, t_dictionary *description, t_qor_int index) {
  t_jdrag *x = jdrag_cast(drag);
  t_object *patcher = view ? patcherview_get_patcher(view) : nullptr;
  if (!patcher && x && x->receiver)
    patcher = object_classname(x->receiver) == gensym("jpatcher") ? x->receiver : jbox_get_patcher(x->receiver);
  if (!x || !patcher || !description) {
    if (description) object_free(description);
    return nullptr;
  }
  double px = x->locationx, py = x->locationy;
  t_qor_int options = 1;
  // A target box counts for one new box and is then forgotten. With its corner at (200, 150) in
  // the view, the new box goes to (200, 110).
  if (x->targetbox) {
    t_rect r = {0, 0, 0, 0};
    jbox_get_rect_for_view(x->targetbox, view, &r);
    px = r.x;
    py = r.y - 40;
    x->targetbox = nullptr;
    options = 0x21;
  }
  // Adds to the options chosen above: 1 becomes 0x11, and 0x21 becomes 0x31.
  if (x->selectdropped) options |= 0x10;
  t_atom at[2];
  atom_setfloat(at, px);
  atom_setfloat(at + 1, py);
  dictionary_appendatoms(description, gensym("patching_position"), 2, at);
  t_object *box = nullptr;
  if (auto *c = (t_jpatchercontroller *)jpatcher_get_controller(patcher)) {
    // The view is set for the length of the call and cleared right after, so the controller does
    // not hold on to it.
    jpatchercontroller_setpatcherview(c, view);
    box = jpatchercontroller_createobject(c, description, options);
    jpatchercontroller_setpatcherview(c, nullptr);
  } else {
    t_dictionary *wrapper = dictionary_new();
    // The description now belongs to the wrapper and is released with it, which is why it is not
    // freed by itself.
    dictionary_appenddictionary(wrapper, gensym("box"), (t_object *)description);
    box = newobject_fromdictionary(patcher, wrapper);
    object_free(wrapper);
  }
  t_object *item = jdrag_getobject(drag, index);
  if (box && item && zgetfn(item, gensym("dragobjectcreated"))) object_method(item, gensym("dragobjectcreated"), box);
  return box;
}

// The blank goes in even without arguments: "foo" and "5" give "foo 5", "foo" alone gives "foo ".
// Index 0 means that the first item's object hears of the new box.
t_object *jdrag_createnewobj(t_object *drag, t_object *view, const char *classtext, const char *argtext) {
  t_dictionary *d = dictionary_new();
  dictionary_appendsym(d, gensym("qorclass"), gensym("newobj"));
  std::string text = classtext ? classtext : "";
  text += " ";
  text += argtext ? argtext : "";
  dictionary_appendstring(d, gensym("text"), text.c_str());
  return jdrag_createobject(drag, view, d, 0);
}

// Builds the text as the selector, a blank and the atoms written out, so read with the atom 5
// becomes "read 5". If the atoms cannot be turned into text, the box holds the selector alone.
t_object *jdrag_createmessage(t_object *drag, t_object *view, t_symbol *selector, t_qor_int count, t_atom *atoms) {
  if (!selector) return nullptr;
  std::string text = selector->s_name;
  text += " ";
  if (count > 0 && atoms) {
    t_qor_int size = 0;
    char *args = nullptr;
    if (atom_gettext(count, atoms, &size, &args, 0x40) == QOR_ERR_NONE && args) text += args;
    sysmem_freeptr(args);
  }
  t_dictionary *d = dictionary_new();
  dictionary_appendsym(d, gensym("qorclass"), gensym("message"));
  dictionary_appendstring(d, gensym("text"), text.c_str());
  return jdrag_createobject(drag, view, d, 0);
}
