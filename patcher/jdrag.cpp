// The drag object: its items, its drop actions and the table of existing
// drags by which a description names one.
#include <inttypes.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <unordered_set>

#include "core/objects/atom.h"
#include "core/objects/attr_access.h"
#include "core/objects/attr_typed.h"
#include "core/objects/class.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/strutil.h"
#include "core/runtime/sysmem.h"
#include "patcher/jdrag_private.h"

namespace {

// Keeps a drag as a list of items, each an object with an optional finder, and a list of drop
// actions offered for them. A target tests the items with jdrag_matchproperty and offers actions
// with jdrag_add; on a drag from jdrag_new_probe the same two calls only record what was asked and
// answered. Functions that take a drag pass it through jdrag_cast, so null or an object of another
// class gives an empty answer or has no effect. A table of existing drags lets jdrag_fromstring
// turn a description back into a drag only while that drag exists.
t_class *s_drag_class, *s_item_class, *s_action_class;

// The drags that exist: a description is looked up here before it is used.
std::unordered_set<const void *> &existing() {
  // Built on the first call, so it does not depend on the order in which static objects are
  // initialised.
  static std::unordered_set<const void *> s;
  return s;
}

// Empties the list but keeps the vector, because jdrag_clearactions leaves a drag that can take
// new actions.
void free_actions(t_jdrag *x) {
  for (t_dropaction *a : *x->actions) object_free(a);
  x->actions->clear();
}

void jdrag_free(t_jdrag *x) {
  // Leaves the table first, so a description no longer resolves while the parts are being
  // released.
  existing().erase(x);
  // Frees the item records only; the objects they point to are not owned by the drag.
  for (t_dragitem *i : *x->items) object_free(i);
  free_actions(x);
  delete x->items;
  delete x->actions;
  // Query records come from sysmem_newptr and are not objects, hence the different release. An
  // ordinary drag has no inquiry, and deleting a null pointer does nothing.
  if (x->inquiry)
    for (t_jdrag_queryitem *q : *x->inquiry) sysmem_freeptr(q);
  delete x->inquiry;
}

// The copied description is the only thing an action owns; its object, message and argument are
// merely referred to.
void dropaction_free(t_dropaction *x) { sysmem_freeptr(x->description); }

void jdrag_setglobalcoords(t_jdrag *x, t_qor_int gx, t_qor_int gy) {
  x->globalx = (int32_t)gx;
  x->globaly = (int32_t)gy;
}

t_qor_int jdrag_matchdragrole_method(t_jdrag *x, t_symbol *role, t_qor_int flags) {
  return jdrag_matchdragrole(&x->ob, role, flags);
}

t_object *jdrag_getobject_method(t_jdrag *x, t_qor_int index) { return jdrag_getobject(&x->ob, index); }

// Null text is copied as an empty string, so a null result means that the allocation failed. The
// extra byte holds the terminator.
char *copy_text(const char *text) {
  const size_t n = strlen(text ? text : "") + 1;
  auto *out = (char *)sysmem_newptr((t_qor_size)n);
  if (out) memcpy(out, text ? text : "", n);
  return out;
}

}  // namespace

void jdrag_initclass(void) {
  // The drag class pointer doubles as the mark that setup is done. jdrag_new calls this each time,
  // so a drag can be created without separate setup.
  if (s_drag_class) return;
  s_drag_class = class_new("jdrag", nullptr, QOR_METHOD(jdrag_free), sizeof(t_jdrag), nullptr, 0);
  class_addmethod(s_drag_class, QOR_METHOD(jdrag_setglobalcoords), "setglobalcoords", A_CANT, 0);
  class_addmethod(s_drag_class, QOR_METHOD(jdrag_matchdragrole_method), "matchdragrole", A_CANT, 0);
  class_addmethod(s_drag_class, QOR_METHOD(jdrag_getobject_method), "getobject", A_CANT, 0);
  class_register(gensym("nobox"), s_drag_class);
  s_item_class = class_new("dragitem", nullptr, nullptr, sizeof(t_dragitem), nullptr, 0);
  s_action_class =
      class_new("dropaction", nullptr, QOR_METHOD(dropaction_free), sizeof(t_dropaction), nullptr, 0);
}

t_jdrag *jdrag_cast(t_object *drag) {
  // Reads the class through the pointer, so the argument must be null or a live object; an address
  // of unknown origin has to go through jdrag_fromstring. Before the class exists the answer is
  // null.
  return drag && s_drag_class && object_class(drag) == s_drag_class ? (t_jdrag *)drag : nullptr;
}

t_object *jdrag_new(void) {
  jdrag_initclass();
  auto *x = (t_jdrag *)object_alloc(s_drag_class);
  if (!x) return nullptr;
  x->items = new std::vector<t_dragitem *>;
  x->actions = new std::vector<t_dropaction *>;
  // Entered only once both lists exist, so a drag found through the table can be used at once.
  existing().insert(x);
  return &x->ob;
}

t_jdrag *jdrag_new_probe(void) {
  t_jdrag *x = jdrag_cast(jdrag_new());
  // A non-null inquiry is what switches jdrag_matchproperty and jdrag_add to recording.
  if (x) x->inquiry = new std::vector<t_jdrag_queryitem *>;
  return x;
}

void jdrag_addsource(t_object *drag, t_object *object, t_jdrag_finder finder) {
  t_jdrag *x = jdrag_cast(drag);
  if (!x) return;
  // The item class exists by now, since the cast above succeeds only after jdrag_initclass has
  // run.
  auto *item = (t_dragitem *)object_alloc(s_item_class);
  if (!item) return;
  item->object = object;
  item->finder = finder;
  x->items->push_back(item);
}

t_qor_int jdrag_itemcount(t_object *drag) {
  t_jdrag *x = jdrag_cast(drag);
  return x ? (t_qor_int)x->items->size() : 0;
}

void *jdrag_finditemcomponent(t_object *drag, t_qor_int index) {
  t_jdrag *x = jdrag_cast(drag);
  if (!x || index < 0 || (size_t)index >= x->items->size()) return nullptr;
  t_dragitem *item = (*x->items)[(size_t)index];
  // The component is looked up afresh on every call and not stored, and an item without a finder
  // has none.
  return item->finder ? item->finder(item->object) : nullptr;
}

void *jdrag_getsourcecomponent(t_object *drag) {
  t_jdrag *x = jdrag_cast(drag);
  return x ? x->source : nullptr;
}

void jdrag_setsourcecomponent(t_object *drag, void *component) {
  if (t_jdrag *x = jdrag_cast(drag)) x->source = component;
}

char *jdrag_description_buffer(void) {
  // One buffer serves all callers, so each jdrag_tostring overwrites the text returned by the one
  // before.
  static char buffer[256];
  return buffer;
}

const char *jdrag_tostring(t_object *drag) {
  if (!jdrag_cast(drag)) return nullptr;
  char *out = jdrag_description_buffer();
  // Writes lower-case digits without a prefix, the form jdrag_fromstring reads: address 0x1f40
  // becomes "1f40".
  snprintf(out, 256, "%" PRIxPTR, (uintptr_t)drag);
  return out;
}

// Only lower- or upper-case hexadecimal digits that fit a pointer are read;
// the number is then only compared with the existing drags, never followed.
t_object *jdrag_fromstring(const char *text) {
  if (!text || !*text) return nullptr;
  uintptr_t address = 0;
  size_t digits = 0;
  for (const char *p = text; *p; p++, digits++) {
    const char c = *p;
    unsigned v;
    if (c >= '0' && c <= '9') v = (unsigned)(c - '0');
    else if (c >= 'a' && c <= 'f') v = (unsigned)(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F') v = (unsigned)(c - 'A' + 10);
    else return nullptr;
    // Two digits fill one byte, so an 8-byte pointer takes 16; a seventeenth is refused before the
    // shift would push the top bits out. Leading zeros count too.
    if (digits >= sizeof(uintptr_t) * 2) return nullptr;
    address = address << 4 | v;
  }
  const void *candidate = (const void *)address;
  return existing().count(candidate) ? (t_object *)candidate : nullptr;
}

void jdrag_add(t_object *drag, t_object *object, t_symbol *message, const char *description, void *argument) {
  t_jdrag *x = jdrag_cast(drag);
  if (!x) return;
  if (x->inquiry) {
    // Gives the message to every query recorded since the previous call. After queries A and B, an
    // add of m1 marks both and sets inquirydone to 2; after query C, an add of m2 marks C alone.
    // No action is stored on a probe.
    for (size_t i = (size_t)x->inquirydone; i < x->inquiry->size(); i++) (*x->inquiry)[i]->action = message;
    x->inquirydone = (int32_t)x->inquiry->size();
    return;
  }
  auto *a = (t_dropaction *)object_alloc(s_action_class);
  if (!a) return;
  a->drag = drag;
  // Copied because the action keeps it beyond this call; dropaction_free releases it.
  a->description = copy_text(description);
  a->message = message;
  a->object = object;
  a->argument = argument;
  x->actions->push_back(a);
}

void jdrag_clearactions(t_object *drag) {
  if (t_jdrag *x = jdrag_cast(drag)) free_actions(x);
}

t_qor_int jdrag_getoffercount(t_object *drag) {
  t_jdrag *x = jdrag_cast(drag);
  return x ? (t_qor_int)x->actions->size() : 0;
}

const char *jdrag_getofferlabel(t_object *drag, t_qor_int i) {
  t_jdrag *x = jdrag_cast(drag);
  if (!x || i < 0 || (size_t)i >= x->actions->size()) return nullptr;
  // The text belongs to the action, so it lasts only until the actions are cleared or the drag is
  // freed.
  return (*x->actions)[(size_t)i]->description;
}

namespace {

// Whether the item's object has the attribute with that one value.
bool item_matches(t_dragitem *item, t_symbol *attribute, const t_atom &value) {
  if (!item->object) return false;
  t_qor_int ac = 0;
  t_atom *av = nullptr;
  if (object_attr_getvalueof(item->object, attribute, &ac, &av) != QOR_ERR_NONE) return false;
  // Only the first atom is compared, and its type must be the same: an integer 1 does not match a
  // float 1.0.
  bool same = ac >= 1 && av && atom_gettype(av) == atom_gettype(&value);
  if (same) {
    switch (atom_gettype(&value)) {
      // Symbols are compared by address, which works because gensym returns one symbol per name.
      case A_SYM: same = atom_getsym(av) == atom_getsym(&value); break;
      case A_INT: same = atom_getlong(av) == atom_getlong(&value); break;
      case A_FLOAT: same = atom_getfloat(av) == atom_getfloat(&value); break;
      case A_OBJ: same = atom_getobj(av) == atom_getobj(&value); break;
      default: same = false;
    }
  }
  sysmem_freeptr(av);
  return same;
}

}  // namespace

t_qor_int jdrag_matchproperty(t_object *drag, t_symbol *attribute, t_atom *value, t_qor_int flags) {
  t_jdrag *x = jdrag_cast(drag);
  if (!x || !attribute || !value) return 0;
  if (x->inquiry) {
    auto *q = (t_jdrag_queryitem *)sysmem_newptr(sizeof(t_jdrag_queryitem));
    if (q) {
      // A value that is not a symbol is recorded with an empty name. The action stays empty until
      // jdrag_add fills it in.
      q->name = atom_gettype(value) == A_SYM ? atom_getsym(value) : gensym("");
      q->action = gensym("");
      x->inquiry->push_back(q);
    }
    // Always claims a match, so that the asking code goes on to its jdrag_add call and the probe
    // learns the message.
    return 1;
  }
  // Without this test an empty drag would pass the "all items" case, as the loop would find
  // nothing to object to.
  if (x->items->empty()) return 0;
  // Bit 0 asks for one matching item instead of all. With items of roles a and b, asking for a
  // gives 1 with the bit set and 0 without it.
  const bool any = flags & 1;
  for (t_dragitem *item : *x->items) {
    const bool match = item_matches(item, attribute, *value);
    if (any && match) return 1;
    if (!any && !match) return 0;
  }
  return any ? 0 : 1;
}

t_qor_int jdrag_matchdragrole(t_object *drag, t_symbol *role, t_qor_int flags) {
  if (!role) return 0;
  t_atom value;
  atom_setsym(&value, role);
  return jdrag_matchproperty(drag, gensym("dragrole"), &value, flags);
}

t_object *jdrag_getobject(t_object *drag, t_qor_int index) {
  t_jdrag *x = jdrag_cast(drag);
  if (!x || index < 0 || (size_t)index >= x->items->size()) return nullptr;
  return (*x->items)[(size_t)index]->object;
}

t_symbol *jdrag_item_name(t_jdrag *x, size_t index) {
  if (index >= x->items->size()) return nullptr;
  t_object *o = (*x->items)[index]->object;
  t_symbol *name = nullptr;
  // The method is called only if the object has one; it answers through the pointer, and name
  // stays null otherwise.
  if (o && zgetfn(o, gensym("getname"))) object_method(o, gensym("getname"), &name);
  return name;
}

t_qor_err jdrag_attribute_getnames(t_object *drag, t_qor_int *count, t_symbol ***names) {
  t_jdrag *x = jdrag_cast(drag);
  if (!x || !count || !names) return QOR_ERR_GENERIC;
  *count = 0;
  *names = nullptr;
  // An empty drag succeeds with a count of 0 and null names. Otherwise the new array passes to the
  // caller.
  if (x->items->empty()) return QOR_ERR_NONE;
  auto *out = (t_symbol **)sysmem_newptr((t_qor_size)(x->items->size() * sizeof(t_symbol *)));
  if (!out) return QOR_ERR_OUT_OF_MEM;
  for (size_t i = 0; i < x->items->size(); i++) {
    t_symbol *name = jdrag_item_name(x, i);
    // A nameless item gets the empty symbol, so positions in the array stay the same as item
    // indices.
    out[i] = name ? name : gensym("");
  }
  *count = (t_qor_int)x->items->size();
  *names = out;
  return QOR_ERR_NONE;
}

// With quote, a name holding a blank is wrapped in double quotes; with
// escaped too, also one holding a quote or a backslash or beginning with a
// dollar, comma or semicolon, and those are escaped by a backslash, so a
// parser reads the name back as one plain symbol.
const char *jdrag_getitemstring(t_object *drag, t_qor_int index, t_qor_int quote, t_qor_int escaped) {
  // Shared by all calls: the result must be used or copied before the next one. A missing item or
  // name gives an empty string.
  static char shared[2048];
  shared[0] = 0;
  t_jdrag *x = jdrag_cast(drag);
  t_symbol *s = x && index >= 0 ? jdrag_item_name(x, (size_t)index) : nullptr;
  if (!s) return shared;
  const std::string name = s->s_name;
  std::string out;
  // The emptiness test has to come first, since strchr would also find the terminating zero of an
  // empty name.
  const bool leading = !name.empty() && strchr("$,;", name[0]);
  const bool special = escaped && (leading || name.find_first_of("\"\\") != std::string::npos);
  // The name goes out unchanged unless quote is set; escaped alone has no effect.
  if (!quote || (name.find_first_of(" \t\n\r") == std::string::npos && !special)) {
    out = name;
  } else if (!escaped) {
    out = "\"" + name + "\"";
  } else {
    out = "\"";
    for (size_t i = 0; i < name.size(); i++) {
      const char c = name[i];
      // A dollar, comma or semicolon is escaped only in first place, so $a$b becomes "\$a$b";
      // quotes and backslashes are escaped wherever they stand.
      if (c == '"' || c == '\\' || (i == 0 && leading)) out += '\\';
      out += c;
    }
    out += '"';
  }
  strncpy_zero(shared, out.c_str(), (t_qor_int)sizeof shared);
  return shared;
}

void jdrag_setboxlocation(t_object *drag, t_object *box) {
  if (t_jdrag *x = jdrag_cast(drag)) x->targetbox = box;
}

void jdrag_getlocation(t_object *drag, t_object *, double *px, double *py) {
  t_jdrag *x = jdrag_cast(drag);
  // Either pointer may be null when only one coordinate is wanted, and anything but a drag reads
  // as 0.
  if (px) *px = x ? x->locationx : 0;
  if (py) *py = x ? x->locationy : 0;
}

void jdrag_getglobalcoords(t_object *drag, t_qor_int *gx, t_qor_int *gy) {
  t_jdrag *x = jdrag_cast(drag);
  if (gx) *gx = x ? x->globalx : 0;
  if (gy) *gy = x ? x->globaly : 0;
}
