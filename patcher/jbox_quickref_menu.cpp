// The quick-reference menu over an inlet and the object list.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/objects/atom.h"
#include "core/objects/atom_text.h"
#include "core/objects/attr.h"
#include "core/objects/attr_typed.h"
#include "core/objects/class.h"
#include "core/objects/classfinder.h"
#include "core/objects/hashtab.h"
#include "core/objects/inlet.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "core/runtime/translate.h"
#include "patcher/clue.h"
#include "graphics/jgraphics_text.h"
#include "graphics/jpopupmenu.h"
#include "patcher/accessors.h"
#include "patcher/jbox_quickref_private.h"
#include "settings/preferences.h"

namespace {

// Shows two pop-ups: the quick reference of a box, and a list of object classes by category. For
// the first, quickref_menu_build makes a model of entries, items and section positions from the
// box and its held object, jbox_quickref_show displays the items, and quickref_menu_act carries
// out the chosen id. Ids are the entry's position plus one, with the actions numbered directly
// after the entries, so building, hovering and acting must all count alike. The hover callback
// reads the model while the menu is open, so the model has to outlive the pop-up.
t_symbol *sym(const char *s) { return gensym(s); }

// Skips leading blanks and cuts at the next one, so "  set int" gives "set"; text of blanks alone
// gives an empty word.
std::string first_word(const char *text) {
  while (*text == ' ') text++;
  std::string w(text);
  return w.substr(0, w.find(' '));
}

t_jrgba rgb255(double r, double g, double b) { return t_jrgba{r / 255, g / 255, b / 255, 1}; }

void set_look(t_jpopupmenu *menu) {
  t_symbol *name = preferences_getsym("system_fontname");
  // A missing or empty font preference falls back to Arial.
  t_jfont *font = jfont_create(name && *name->s_name ? name->s_name : "Arial", 0, 1, 11.5);
  jpopupmenu_setfont(menu, font);
  jfont_destroy(font);
  jpopupmenu_setcolors(menu, rgb255(61, 53, 53), rgb255(244, 251, 215), rgb255(61, 53, 53), rgb255(216, 221, 192));
}

// Lists one part's entries and records where its headers landed.
void list_part(quickref_menu &m, t_object *o, t_qor_int listflags, t_qor_int *attrs, t_qor_int *messages,
               const char *attrheader, const char *messheader) {
  t_symbol *names[QOR_QUICKREF_MAX];
  // The array is preloaded with the entries already listed and n starts at their number. What the
  // lookup adds is therefore read from start onwards, and header positions count over the whole
  // menu, not over this part. Both parts share the one capacity of QOR_QUICKREF_MAX.
  t_qor_int start = (t_qor_int)m.entries.size(), n = start;
  for (t_qor_int i = 0; i < start; i++) names[i] = m.entries[(size_t)i];
  object_obex_quickref_extended(o, listflags, &n, names, nullptr);
  for (t_qor_int i = start; i < n; i++) {
    // The untranslated header text is compared before it is replaced. From then on a header is
    // known by its recorded position, so the wording shown may differ by part and language.
    const char *s = names[i]->s_name;
    if (!std::strcmp(s, "Attributes:")) {
      *attrs = i;
      names[i] = gensym_tr(attrheader);
    } else if (!std::strcmp(s, "Messages:")) {
      *messages = i;
      names[i] = gensym_tr(messheader);
    }
    m.entries.push_back(names[i]);
  }
}

bool in_section(t_qor_int i, t_qor_int from, t_qor_int to) {
  // Both ends are exclusive, so headers belong to no section: from 0 to 5 covers positions 1 to 4.
  // Without a start nothing matches; without an end the section runs on to the last entry.
  return from != QOR_QUICKREF_NOSECTION && i > from && (to == QOR_QUICKREF_NOSECTION || i < to);
}

// Gives null when the attribute is missing, its label is not a symbol or the label is empty, so
// callers can go on to another owner with one test.
t_symbol *attribute_label(t_object *o, t_symbol *w) {
  t_qor_int ac = 0;
  t_atom *av = nullptr;
  t_symbol *label = nullptr;
  if (!object_attr_attr_getvalueof(o, w, sym("label"), &ac, &av) && ac > 0 && atom_gettype(av) == A_SYM)
    label = atom_getsym(av);
  sysmem_freeptr(av);
  return label && *label->s_name ? label : nullptr;
}

}  // namespace

void jbox_quickref_itemtrack(const quickref_menu *m, const char *text, t_qor_int id) {
  // The actions have ids above the number of entries and the "Actions:" header has id 0, so
  // hovering over them ends here and clears the clue.
  if (!text || !*text || id < 1 || (size_t)id > m->entries.size()) {
    jclue_writetext(-1, nullptr, nullptr);
    return;
  }
  t_symbol *w = sym(first_word(m->entries[(size_t)id - 1]->s_name).c_str());
  t_qor_int i = id - 1;
  const quickref_markers &k = m->markers;
  // Messages carry no label (the reference information answers nothing
  // here); an attribute of either section takes the held object's label first.
  const bool message = i >= k.objmessages || (i < k.objattrs && i >= k.boxmessages);
  // With headers at 0, 10, 20 and 30, positions 5 and 25 are attributes while 12 and 35 are
  // messages. A missing section's marker is 99999, which keeps positions below it from counting as
  // that section.
  const bool attribute = !message && (i >= k.objattrs || i >= k.boxattrs);
  t_symbol *label = attribute ? attribute_label(m->obj, w) : nullptr;
  if (attribute && !label) label = attribute_label(m->box, w);
  if (label) jclue_writetext(-1, w->s_name, label->s_name);
  else jclue_writetext(-1, nullptr, nullptr);
}

void jbox_quickref_trackitem(t_object *x, t_symbol *text, t_symbol *kind, void *item) {
  (void)item;  // no description to put in its tooltip: the reference information answers nothing
  std::string word = text ? first_word(text->s_name) : "";
  t_symbol *label = nullptr;
  // Only the kind "attributes" is looked up; any other kind clears the clue. The held object is
  // asked before the box, as in jbox_quickref_itemtrack.
  if (x && !word.empty() && kind == sym("attributes")) {
    t_object *held = jbox_get_object(x);
    label = attribute_label(held ? held : x, sym(word.c_str()));
    if (!label) label = attribute_label(x, sym(word.c_str()));
  }
  if (label) jclue_writetext(-1, word.c_str(), label->s_name);
  else jclue_writetext(-1, nullptr, nullptr);
}

namespace {

// Adapts the menu's callback form: arg is the model that jbox_quickref_show registered.
void itemtrack(void *arg, const char *text, t_qor_int id, t_qor_int, t_qor_int, t_qor_int, void *) {
  jbox_quickref_itemtrack((const quickref_menu *)arg, text, id);
}

}  // namespace


// The section an entry lies in decides who is asked: the box for the first part, the held object
// for the second. Messages and headers have no owner and give an empty string.
std::string jbox_quickref_testfrozen(const quickref_menu &m, size_t i) {
  t_qor_int at = (t_qor_int)i;
  t_object *owner = nullptr;
  if (in_section(at, m.markers.boxattrs, m.markers.boxmessages)) owner = m.box;
  else if (in_section(at, m.markers.objattrs, m.markers.objmessages)) owner = m.obj;
  if (!owner) return "";
  t_qor_int ac = 0;
  t_atom *av = nullptr;
  std::string out;
  t_symbol *w = sym(first_word(m.entries[i]->s_name).c_str());
  if (!object_attr_getvalueof_frozen(owner, w, 1, &ac, &av) && ac > 0 && av) {
    t_qor_int size = 0;
    char *text = nullptr;
    // Shows four atoms at most, so a frozen list of six contributes its first four.
    if (!atom_gettext(std::min<t_qor_int>(ac, 4), av, &size, &text, 0x41) && text) out = std::string(" {") + text + "}";
    sysmem_freeptr(text);
  }
  sysmem_freeptr(av);
  return out;
}

bool jbox_quickref_testdisabled(t_object *obj, t_qor_int inlet, t_symbol *word) {
  // An inlet other than the first may have an object of its own, which is asked first; if that
  // does not refuse the word, the method's inlet mask still decides.
  if (inlet) {
    void *target = inlet_nth(obj, inlet);
    if (target && object_method(target, sym("checkin"), word)) return true;
  }
  auto *table = (t_hashtab *)class_extra_lookup(object_class(obj), sym("methods"));
  t_object *mo = nullptr;
  // A word without a method object, such as a plain attribute name, counts as enabled.
  if (!table || hashtab_lookup(table, word, &mo) || !mo) return false;
  t_qor_int mask = object_attr_getlong(mo, sym("inlet"));
  // Bit n stands for inlet n, and a mask of 0 sets no limit. A mask of 5 (binary 101) accepts
  // inlets 0 and 2 and disables the word at inlet 1. The range test keeps the shift within 64
  // bits.
  return mask && inlet >= 0 && inlet < 64 && !(mask & ((t_qor_int)1 << inlet));
}

quickref_menu quickref_menu_build(t_object *x, t_qor_int flags, t_qor_int inlet) {
  quickref_menu m;
  m.box = x;
  t_object *held = jbox_get_object(x);
  m.obj = held ? held : x;
  bool separate = m.obj != x;
  t_qor_int spacers = (flags & 2) ? QOR_QUICKREF_SPACERS : 0;
  // A box that is its own object is listed once, as the object. With a separate held object, the
  // box's part appears only when bit 0 of flags asks for it, and it comes first.
  if (!separate || (flags & 1))
    list_part(m, x, 0x174 | ((flags & 1) ? QOR_QUICKREF_BOXATTRS : 0) | spacers, &m.markers.boxattrs,
              &m.markers.boxmessages, separate ? "Box Attributes:" : "Attributes:",
              separate ? "Box Messages:" : "Messages:");
  if (separate)
    list_part(m, m.obj, 0x174 | spacers, &m.markers.objattrs, &m.markers.objmessages, "Attributes:", "Messages:");
  for (size_t i = 0; i < m.entries.size(); i++) {
    quickref_item it{(t_qor_int)i + 1, m.entries[i]->s_name};
    t_qor_int at = (t_qor_int)i;
    const quickref_markers &k = m.markers;
    it.header = at == k.boxattrs || at == k.boxmessages || at == k.objattrs || at == k.objmessages;
    if (!it.header && !it.text.empty()) {
      std::string frozen = jbox_quickref_testfrozen(m, i);
      it.frozen = !frozen.empty();
      it.text += frozen;
      // The frozen text was appended just before, but it begins with a blank, so first_word still
      // returns the bare name.
      it.disabled = jbox_quickref_testdisabled(m.obj, inlet, sym(first_word(it.text.c_str()).c_str()));
    }
    m.items.push_back(it);
  }
  t_qor_int n = (t_qor_int)m.entries.size();
  // Id 0 matches no branch of quickref_menu_act.
  quickref_item actions{0, str_tr("Actions:")};
  actions.header = true;
  m.items.push_back(actions);
  t_symbol *d = object_attr_getsym(x, sym("description"));
  // The three labels need a description to fill in; without one the "Actions:" header stands
  // alone. With 12 entries the actions get ids 13 to 16.
  if (d && *d->s_name) {
    const char *labels[] = {"Open %s Help File", "Open %s Reference", "Search for %s in File Browser"};
    for (t_qor_int a = 0; a < 3; a++) {
      char text[2048];
      sprintf_tr(text, sizeof text, labels[a], d->s_name);
      m.items.push_back({n + 1 + a, text});
    }
    m.items.push_back({n + 4, str_tr("Send Message...")});
  }
  return m;
}

void quickref_menu_act(const quickref_menu &m, t_object *view, t_qor_int inlet, t_qor_int k) {
  t_qor_int n = (t_qor_int)m.entries.size();
  if (k >= 1 && k <= n) {
    // Reads the entry, not the item's text, so a displayed frozen value cannot get into the
    // selector.
    std::string w = first_word(m.entries[(size_t)k - 1]->s_name);
    if (!w.empty()) jbox_quickref_makeobject(m.box, view, inlet, sym(w.c_str()));
  } else if (k == n + 1) {
    object_method_typed(m.box, sym("help"), 0, nullptr, nullptr);
  } else if (k == n + 2) {
    object_method_typed(m.box, sym("reference"), 0, nullptr, nullptr);
  } else if (k == n + 3) {
    // The application object is whatever is bound to the symbol "qor"; when nothing is bound, no
    // browser is opened.
    t_object *app = sym("qor")->s_thing;
    std::string query = std::string("ezquery name contains ") + object_classname(m.obj)->s_name;
    t_atom av[2];
    atom_setsym(&av[0], sym("@default_query"));
    atom_setsym(&av[1], sym(query.c_str()));  // one symbol, never parsed
    if (app) typedmess(app, sym("newfilebrowser"), 2, av);
  } else if (k == n + 4 && view) {
    object_method(view, sym("sendboxmsg"), m.box);
  }
}

void jbox_quickref_show(t_object *x, t_object *view, t_qor_int flags, t_qor_int inlet) {
  if (!x) return;
  quickref_menu m = quickref_menu_build(x, flags, inlet);
  t_jpopupmenu *menu = jpopupmenu_create();
  set_look(menu);
  t_jrgba header{0.5, 0.5, 0.5, 1}, frozen = rgb255(57, 93, 157);
  jpopupmenu_setheadercolor(menu, &header);
  for (const quickref_item &it : m.items) {
    if (it.header) jpopupmenu_addheader(menu, it.text.c_str());
    else jpopupmenu_additem(menu, it.id, it.text.c_str(), it.frozen ? &frozen : nullptr, 0, it.disabled, nullptr);
  }
  // The callback holds the address of the local model, so it is taken out again once the pop-up
  // returns and before the model goes out of scope.
  jpopupmenu_setitemcallback(itemtrack, &m);
  t_qor_int chosen = jpopupmenu_popup_abovebox(menu, x, view, 0, 0);
  jpopupmenu_setitemcallback(nullptr, nullptr);
  jclue_writetext(-1, nullptr, nullptr);
  jpopupmenu_destroy(menu);
  // Works from the model alone, which is why the menu can already be destroyed.
  quickref_menu_act(m, view, inlet, chosen);
}

t_qor_int jbox_objectlist_stride(const std::vector<t_qor_int> &classcounts) {
  t_qor_int most = 0;
  for (t_qor_int c : classcounts) most = std::max(most, c);
  // Class numbers run from 1 to the category's count, so the stride must exceed the largest count:
  // 199 classes keep 200, but 200 need 201. Otherwise class 200 of the first category would have
  // id 200, which reads back as number 0 of the second.
  return most < 200 ? 200 : most + 1;
}

namespace {

void objectlist_itemtrack(void *, const char *text, t_qor_int id, t_qor_int, t_qor_int, t_qor_int, void *) {
  // The reference information gives no digest in this edition: nothing to show.
  (void)text;
  (void)id;
  jclue_writetext(-1, nullptr, nullptr);
}

}  // namespace

void jbox_objectlist_show(t_object *x, t_object *view) {
  t_qor_int ncat = 0;
  t_symbol **categories = nullptr;
  finder_getcategories(&ncat, &categories);
  if (!ncat || !categories) return;
  std::vector<std::vector<t_symbol *>> classes((size_t)ncat);
  std::vector<t_qor_int> counts;
  for (t_qor_int k = 0; k < ncat; k++) {
    t_qor_int n = 0;
    t_symbol **names = nullptr;
    finder_getclasses(categories[k], &n, &names);
    // The names are copied out so that the finder's array can be released in the same turn; the
    // symbols it pointed to are still used below.
    if (names) classes[(size_t)k].assign(names, names + n);
    sysmem_freeptr(names);
    counts.push_back(n);
  }
  t_qor_int stride = jbox_objectlist_stride(counts);
  t_jpopupmenu *menu = jpopupmenu_create();
  set_look(menu);
  for (t_qor_int k = 0; k < ncat; k++) {
    t_jpopupmenu *sub = jpopupmenu_create();
    set_look(sub);
    for (size_t j = 0; j < classes[(size_t)k].size(); j++)
      jpopupmenu_additem(sub, stride * k + (t_qor_int)j + 1, classes[(size_t)k][j]->s_name, nullptr, 0, 0, nullptr);
    jpopupmenu_addsubmenu(menu, categories[k]->s_name, sub, 0);
    jpopupmenu_destroy(sub);
  }
  jpopupmenu_setitemcallback(objectlist_itemtrack, nullptr);
  t_qor_int chosen = jpopupmenu_popup_abovebox(menu, x, view, -60, 0);
  jpopupmenu_setitemcallback(nullptr, nullptr);
  // Undoes the numbering used for the items: with a stride of 200, id 403 is category 2, class 3,
  // stored at index 2. An id of 0 gives class 0, which the next test rejects along with anything
  // out of range.
  t_qor_int k = chosen / stride, j = chosen - stride * k;
  if (chosen > 0 && k < ncat && j >= 1 && j <= (t_qor_int)classes[(size_t)k].size() && view)
    object_method(view, sym("insertboxtext"), x, classes[(size_t)k][(size_t)j - 1]->s_name);
  jpopupmenu_destroy(menu);
  sysmem_freeptr(categories);
}
