// The boxes made from a quick-reference item and the view's submenu lists.
#include <algorithm>
#include <cstring>
#include <string>

#include "core/objects/atom.h"
#include "core/objects/atom_text.h"
#include "core/objects/attr.h"
#include "core/objects/attr_access.h"
#include "core/objects/class.h"
#include "core/objects/dictionary.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "patcher/accessors.h"
#include "patcher/controller.h"
#include "patcher/jbox.h"
#include "patcher/jbox_quickref.h"
#include "patcher/jpatcher.h"
#include "patcher/patcher_connect.h"

namespace {

// Turns one word of a box's quick reference into a new box wired to an inlet of that box, and
// lists the words that submenus offer. jbox_quickref_makeobject picks the kind of box from the
// selector, collects a description dictionary and a message text in a made_box, lets the
// controller create the box, connects it and, where there is message text, starts editing it. The
// two enumerating functions share one helper and hand the caller newly allocated arrays.
t_symbol *sym(const char *s) { return gensym(s); }

// Falls back to the box itself when it holds no object, so the result can be asked for attributes
// and messages without a further test.
t_object *held_object(t_object *x) {
  t_object *o = jbox_get_object(x);
  return o ? o : x;
}

// What the new box is and the text of the message it sends.
struct made_box {
  t_dictionary *description = nullptr;
  std::string message;  // with its enclosing quotes; empty: no text editing
};

t_dictionary *description_at(const char *qorclass, double x, double y) {
  t_dictionary *d = dictionary_new();
  dictionary_appendsym(d, sym("qorclass"), sym(qorclass));
  t_atom at[2];
  atom_setfloat(&at[0], x);
  atom_setfloat(&at[1], y);
  dictionary_appendatoms(d, sym("patching_position"), 2, at);
  return d;
}

// No atoms, a failed conversion or no text gives an empty string, which attribute_box replaces
// with "$1".
std::string atoms_text(t_qor_int ac, t_atom *av) {
  t_qor_int size = 0;
  char *text = nullptr;
  std::string out;
  if (ac > 0 && !atom_gettext(ac, av, &size, &text, 0) && text) out = text;
  sysmem_freeptr(text);
  return out;
}

made_box attribute_box(t_object *owner, t_object *attr, bool boxattr, t_symbol *selector, double x, double y) {
  made_box m;
  t_qor_int ac = 0;
  t_atom *av = nullptr;
  attr_getformat(attr, (t_object *)object_attr_gettarget(owner, selector), &ac, &av);
  // A long value is cut to its first 20 atoms before it becomes text.
  std::string value = atoms_text(ac > 20 ? 20 : ac, av);
  sysmem_freeptr(av);
  if (value.empty()) value = "$1";
  t_qor_int nc = 0;
  t_atom *nv = nullptr;
  t_symbol *name = selector;
  // An attribute may name another symbol to be used in messages; when it gives none, the selector
  // stands.
  if (!object_attr_attr_getvalueof(owner, selector, sym("msgattrname"), &nc, &nv) && nc > 0 &&
      atom_gettype(nv) == A_SYM)
    name = atom_getsym(nv);
  sysmem_freeptr(nv);
  // A value of 12 for an attribute called size gives "size 12", or "sendbox size 12" when the
  // attribute belongs to the box and not to its held object. The quotes are part of the string
  // because begin_editing counts them in its offsets.
  m.message = std::string("\"") + (boxattr ? "sendbox " : "") + name->s_name + " " + value + "\"";
  m.description = description_at("attrui", x, y);
  dictionary_appendsym(m.description, sym("attr"), name);
  return m;
}

made_box message_box(t_object *obj, t_symbol *selector, double x, double y) {
  static const char *patterns[] = {"$1", "$1 $2", "$1 $2 $3", "$1 $2 $3 $4", "$1 $2 $3 $4 $5"};
  made_box m;
  t_messlist *entry = object_class(obj) ? class_mess(object_class(obj), selector) : nullptr;
  std::string name = selector == sym("anything") ? "" : selector->s_name;
  std::string text;
  // A message without arguments leaves m.message empty, so the box gets the bare name and no
  // editing follows.
  if (entry && !entry->m_type[0]) {
    text = name;
  } else {
    // Counts at most five argument types, the longest pattern there is. Two types give "name $1
    // $2"; a selector without an entry leaves n at 0 and gets "$1".
    int n = 0;
    while (entry && n < 5 && entry->m_type[n]) n++;
    m.message = "\"" + name + " " + patterns[n ? n - 1 : 0] + "\"";
    text = m.message.substr(1, m.message.size() - 2);
  }
  m.description = description_at("message", x, y);
  dictionary_appendstring(m.description, sym("text"), text.c_str());
  return m;
}

// The caret and selection that put the first dollar argument up for typing.
void begin_editing(t_object *view, t_object *box, const std::string &quoted) {
  // The length includes both quotes. For "set $1" in quotes it is 8 and the blank is found at 4;
  // the opening quote shifts everything by one, so 4 is also where the dollar stands in the
  // unquoted text, and 8 - 2 = 6 is where that text ends. These two numbers make the highlighted
  // region.
  t_qor_int t = (t_qor_int)quoted.size();
  size_t found = quoted.find(" $");
  object_method(view, sym("begineditbox"), box);
  if (found == std::string::npos) {
    object_method(view, sym("seteditboxcaretposition"), t);
    object_method(view, sym("seteditboxhighlightedregion"), t, (t_qor_int)0);
    return;
  }
  t_qor_int p = (t_qor_int)found;
  object_method(view, sym("seteditboxcaretposition"), t + p - 2);
  object_method(view, sym("seteditboxhighlightedregion"), p, t - 2);
}

// Room for one element is requested even when n is 0. Passing null for icons skips the second
// array.
void copy_names(t_qor_int n, t_symbol **from, t_jsurface **iconsfrom, t_qor_int *count, t_symbol ***names,
                t_jsurface ***icons) {
  *count = n;
  *names = (t_symbol **)sysmem_newptr(sizeof(t_symbol *) * (size_t)(n ? n : 1));
  std::memcpy(*names, from, sizeof(t_symbol *) * (size_t)n);
  if (icons) {
    *icons = (t_jsurface **)sysmem_newptr(sizeof(t_jsurface *) * (size_t)(n ? n : 1));
    std::memcpy(*icons, iconsfrom, sizeof(t_jsurface *) * (size_t)n);
  }
}

void enumerate(t_object *x, t_qor_int flags, t_qor_int *count, t_symbol ***names, t_jsurface ***icons) {
  t_symbol *found[QOR_QUICKREF_MAX];
  // Starts out null, so an entry the lookup gives no image is copied as a null pointer.
  t_jsurface *images[QOR_QUICKREF_MAX] = {};
  t_qor_int n = 0;
  // A box without inlets gets an empty list, since there would be nothing to connect a new box to.
  if (jbox_numinlets((t_jbox *)x) > 0) object_obex_quickref_extended(held_object(x), flags, &n, found, images);
  copy_names(n, found, images, count, names, icons);
}

}  // namespace

t_object *jbox_quickref_makeobject(t_object *x, t_object *view, t_qor_int inlet, t_symbol *selector) {
  if (!x || !selector || !*selector->s_name) return nullptr;
  auto *patcher = (t_jpatcher *)jbox_get_patcher(x);
  auto *controller = patcher ? (t_jpatchercontroller *)jpatcher_get_controller(&patcher->p_ob) : nullptr;
  if (!controller) return nullptr;
  t_rect r{};
  jbox_get_rect_for_view(x, view, &r);
  double px = r.x, py = r.y - 30;
  if (inlet) {
    t_rect io{};
    double corner = 0;
    jbox_ioplacement((t_jbox *)x, view, inlet, &io, &corner, 0);
    // Lines the new box up with the inlet but never left of the box's own edge: with r.x 100 and
    // an inset of 8, io.x 20 gives 112, while io.x 3 would give 95 and is raised to 100.
    px = std::max(r.x, r.x + io.x - patcher->p_inletinset);
  }
  t_object *obj = held_object(x);
  made_box m;
  // The order decides: the three basic types come before any attribute, and the held object's
  // attribute before one of the same name on the box. What is left is treated as a message to the
  // held object.
  if (selector == sym("bang")) m.description = description_at("button", px, py);
  else if (selector == sym("int")) m.description = description_at("number", px, py);
  else if (selector == sym("float")) m.description = description_at("flonum", px, py);
  else if (t_object *attr = object_attr_get(obj, selector)) m = attribute_box(obj, attr, false, selector, px, py);
  else if (t_object *boxattr = object_attr_get(x, selector)) m = attribute_box(x, boxattr, true, selector, px, py);
  else m = message_box(obj, selector, px, py);
  t_object *previous = jpatchercontroller_setpatcherview(controller, view);
  (void)previous;
  t_object *box = jpatchercontroller_createobject(controller, m.description, m.message.empty() ? 0x30 : 0x20);
  jpatchercontroller_setpatcherview(controller, nullptr);
  if (!box) return nullptr;
  jpatcher_connectobj(patcher, box, 0, x, inlet, 1, 0, 0);
  // Editing needs a view; without one the box is still created and connected.
  if (!m.message.empty() && view) begin_editing(view, box, m.message);
  return box;
}

void jbox_quickref_enumerate_attributes(t_object *x, t_qor_int *count, t_symbol ***names, t_jsurface ***icons) {
  if (!x || !count || !names || !icons) return;
  enumerate(x, QOR_QUICKREF_ATTRS | QOR_QUICKREF_ICONS | QOR_QUICKREF_TEXTFLAG, count, names, icons);
}

void jbox_quickref_enumerate_messages(t_object *x, t_qor_int *count, t_symbol ***names) {
  if (!x || !count || !names) return;
  enumerate(x, QOR_QUICKREF_MESSAGES | QOR_QUICKREF_TEXTFLAG, count, names, nullptr);
}

void jbox_quickref_action(t_object *x, t_object *view, t_symbol *text) {
  if (!text) return;
  std::string word(text->s_name);
  // Keeps what stands before the first blank, so "set 1" asks for "set"; text starting with a
  // blank gives an empty word and no box.
  word = word.substr(0, word.find(' '));
  if (!word.empty()) jbox_quickref_makeobject(x, view, 0, sym(word.c_str()));
}
