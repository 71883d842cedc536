// pv_fakedata: the sample model of a projectview made without one. Fifteen
// fixed items in four categories; clicks post console lines, edits change
// only its own lists.
#include <stdint.h>
#include <string.h>

#include "core/files/path.h"
#include "core/objects/atom.h"
#include "core/objects/class.h"
#include "core/objects/linklist.h"
#include "core/objects/method_cast_private.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/console.h"
#include "core/runtime/sysmem.h"
#include "patcher/jdrag.h"
#include "projects/filekind.h"
#include "projects/projectview.h"

using qor_method::as_method;

namespace {

// One index from 0 to 3 picks the same category in s_refs, s_types, k_counts and a model's lists,
// so these change together with this count.
constexpr int k_categories = 4;

// Every record is the model's own, freed with it.
struct t_pv_item {
  // In a list's item this is a heap copy that free_item releases; in s_table it is a literal, so a
  // table row must not go into a list itself.
  const char *name;
  // Borrowed text, either a symbol's name or a literal, which is why free_item leaves it alone.
  const char *kind;
  t_qor_int toplevel, explicit_, local;
};

struct t_pv_fakedata {
  t_object ob;
  // The object told to refresh after a menu edit, and compared with a drag's source to tell a move
  // from an outside drop. It may be null.
  t_object *owner;
  t_linklist *lists[k_categories];
};

t_class *s_class = nullptr;
t_symbol *s_refs[k_categories];
// The one kind each category takes from drops and drags, at the same index as s_refs.
t_symbol *s_types[k_categories];

// The rows lie in category order with no marker between them; k_counts cuts them up. 3 + 4 + 5 + 3
// makes 15, so MEDIA starts at row 3 with scream.aiff and CODE at row 7 with manipulator.js.
t_pv_item s_table[] = {
    {"toplevel.qorpat", "patcher", 1, 0, 0},    {"subpatcher1.qorpat", "patcher", 0, 0, 1},
    {"utility.qorpat", "patcher", 0, 1, 0},     {"scream.aiff", "audiofile", 0, 1, 0},
    {"bball.mov", "moviefile", 0, 0, 0},        {"dogbark.wav", "audiofile", 0, 0, 0},
    {"sweater.png", "imagefile", 0, 0, 0},      {"manipulator.js", "javascript", 0, 0, 0},
    {"celery.js", "javascript", 0, 0, 0},       {"argon.js", "javascript", 0, 0, 1},
    {"grub.js", "javascript", 0, 0, 1},         {"shell.js", "javascript", 0, 0, 0},
    {"Open Actions", "file", 0, 0, 0},          {"Search Paths", "file", 0, 0, 0},
    {"Preview Image", "imagefile", 0, 0, 0},
};
const int k_counts[k_categories] = {3, 4, 5, 3};

t_symbol *sym(const char *s) { return gensym(s); }

// Compares pointers, which works because gensym gives one symbol for one text. A null or unknown
// reference falls back to category 0, so list_of has a valid index for whatever it is handed.
int category_of(t_symbol *ref) {
  for (int i = 0; i < k_categories; i++)
    if (ref == s_refs[i]) return i;
  return 0;
}

t_linklist *list_of(t_pv_fakedata *x, t_symbol *ref) { return x->lists[category_of(ref)]; }

// Gives null for a negative index, which stands for a header and not an item, before the list is
// asked. The item still belongs to the list.
t_pv_item *item_at(t_pv_fakedata *x, t_symbol *ref, t_qor_int index) {
  return index >= 0 ? (t_pv_item *)linklist_getindex(list_of(x, ref), index) : nullptr;
}

void free_item(t_pv_item *item) {
  if (!item) return;
  sysmem_freeptr((void *)item->name);
  sysmem_freeptr(item);
}

// Makes an item the caller must put into a list or pass to free_item. The cleared block leaves
// toplevel at 0, and a null kind becomes "file".
t_pv_item *new_item(const char *name, t_symbol *kind, t_qor_int explicit_, t_qor_int local) {
  auto *item = (t_pv_item *)sysmem_newptrclear(sizeof(t_pv_item));
  const size_t n = strlen(name) + 1;
  char *copy = (char *)sysmem_newptr((t_qor_size)n);
  // Both allocations are tested together, so when just one succeeds it is given back before null
  // is returned.
  if (!item || !copy) {
    if (item) sysmem_freeptr(item);
    if (copy) sysmem_freeptr(copy);
    return nullptr;
  }
  memcpy(copy, name, n);
  item->name = copy;
  item->kind = kind ? kind->s_name : "file";
  item->explicit_ = explicit_;
  item->local = local;
  return item;
}

// A position below 0 or past the last row appends. With 3 rows, 1 inserts among them, while 3 and
// -1 both go to the end.
void insert_at(t_linklist *l, t_pv_item *item, t_qor_int at) {
  if (at < 0 || at >= linklist_getsize(l)) linklist_append(l, item);
  else linklist_insertindex(l, item, at);
}

// Only the menu's edits call this; dropfiles and dragdrop return 1 and leave the redraw to their
// caller.
void refresh_owner(t_pv_fakedata *x) {
  if (x->owner) object_method(x->owner, sym("refresh"));
}

// ---- The model protocol ------------------------------------------------------------------

t_qor_int getnumcategories(t_pv_fakedata *) { return k_categories; }

void *getcategoryreference(t_pv_fakedata *, t_qor_int index) {
  return index >= 0 && index < k_categories ? s_refs[index] : nullptr;
}

t_qor_int getnumitemsforcategory(t_pv_fakedata *x, t_symbol *ref) { return linklist_getsize(list_of(x, ref)); }

// Lends the item's own strings, good only until the item is freed. With no such item the outputs
// stay untouched, so the caller sets them beforehand.
void getitemincategory(t_pv_fakedata *x, t_symbol *ref, t_qor_int index, const char **name, const char **kind,
                       t_qor_int *flags) {
  t_pv_item *item = item_at(x, ref, index);
  if (!item) return;
  if (name) *name = item->name;
  if (kind) *kind = item->kind;
  // Explicit adds 2 and local adds 5, so the sum keeps them apart: utility.qorpat gives 2,
  // subpatcher1.qorpat gives 5, and an item with both gives 7.
  if (flags) *flags = (item->explicit_ ? 2 : 0) + (item->local ? 5 : 0);
}

void getcategoryheadername(t_pv_fakedata *, t_symbol *ref, const char **text) {
  if (text) *text = ref ? ref->s_name : "";
}

void getcategoryheadericon(t_pv_fakedata *, const char **text) {
  if (text) *text = "";
}

void categoryitemclicked(t_pv_fakedata *, t_symbol *ref, t_qor_int index) {
  post("click on %s item index %ld", ref ? ref->s_name : "", (long)index);
}

void categoryitemdoubleclicked(t_pv_fakedata *, t_symbol *ref, t_qor_int index) {
  post("double-click on %s item index %ld", ref ? ref->s_name : "", (long)index);
}

// Both path calls return nonzero on failure. The name buffer must hold QOR_PATH_CHARS, and it can
// be filled even when null comes back because the kind is unknown.
t_symbol *kind_of_path(t_symbol *path, char *name) {
  short folder = 0;
  t_symbol *kind = nullptr;
  if (!path || path_frompathname(path->s_name, &folder, name, QOR_PATH_CHARS)) return nullptr;
  if (filekind_getname(name, folder, &kind)) return nullptr;
  return kind;
}

// One file of another kind refuses the whole drop. An unknown kind is null and so never equals the
// category's type.
t_qor_int candropfiles(t_pv_fakedata *, t_symbol *ref, t_qor_int, t_qor_int count, t_atom *av) {
  t_symbol *type = s_types[category_of(ref)];
  for (t_qor_int i = 0; i < count; i++) {
    char name[QOR_PATH_CHARS];
    if (kind_of_path(atom_getsym(av + i), name) != type) return 0;
  }
  return 1;
}

t_qor_int dropfiles(t_pv_fakedata *x, t_symbol *ref, t_qor_int index, t_qor_int count, t_atom *av) {
  t_linklist *l = list_of(x, ref);
  for (t_qor_int i = 0; i < count; i++) {
    char name[QOR_PATH_CHARS] = "";
    t_symbol *kind = kind_of_path(atom_getsym(av + i), name);
    // The buffer starts empty, so an empty name here means the path gave no file name, and that
    // file alone is skipped.
    if (!name[0]) continue;
    // The new row goes after the one dropped on. An index of -1 becomes 0, the top of the list.
    if (t_pv_item *item = new_item(name, kind, 1, 0)) insert_at(l, item, index + 1);
  }
  return 1;
}

t_qor_int acceptsdrag(t_pv_fakedata *, t_symbol *ref, t_qor_int, t_object *drag) {
  return drag && jdrag_matchdragrole(drag, s_types[category_of(ref)], 0) ? 1 : 0;
}

// Unlinks the first item of that name without freeing it; the caller then owns it. Returning at
// once matters, as the loop must not step on from a link that has been removed.
t_pv_item *take_named(t_linklist *l, const char *name) {
  for (t_llelem *e = l->head; e; e = e->next) {
    auto *item = (t_pv_item *)e->thing;
    if (item && !strcmp(item->name, name)) {
      linklist_chuckobject(l, item);
      return item;
    }
  }
  return nullptr;
}

t_qor_int dragdrop(t_pv_fakedata *x, t_symbol *ref, t_qor_int index, t_object *drag) {
  if (!drag) return 0;
  char name[QOR_PATH_CHARS];
  strncpy(name, jdrag_getitemstring(drag, 0, 0, 0), sizeof name - 1);
  // strncpy writes no terminator when the text fills the buffer, so one is set by hand.
  name[sizeof name - 1] = 0;
  t_linklist *l = list_of(x, ref);
  t_symbol *kind = s_types[category_of(ref)];
  // A drag from the model's own owner is a move: the old row goes first and its flags carry over
  // to the new one. Moving scream.aiff to index 2 first leaves bball.mov, dogbark.wav,
  // sweater.png, then puts it back between the last two.
  if (jdrag_getobject(drag, 0) == x->owner) {
    t_pv_item *old = take_named(l, name);
    const t_qor_int explicit_ = old ? old->explicit_ : 0, local = old ? old->local : 0;
    // The flags were read out above because the old item is gone after this; free_item accepts the
    // null of a name not found.
    free_item(old);
    if (t_pv_item *item = new_item(name, kind, explicit_, local)) insert_at(l, item, index);
  } else if (t_pv_item *item = new_item(name, kind, 1, 0)) {
    insert_at(l, item, index + 1);
  }
  return 1;
}

t_qor_int getdragdescription(t_pv_fakedata *x, t_symbol *ref, t_qor_int index, t_symbol **name, t_symbol **role) {
  t_pv_item *item = item_at(x, ref, index);
  // Items of category 3, SETTINGS, cannot be dragged.
  if (!item || category_of(ref) == 3) return 0;
  if (name) *name = gensym(item->name);
  if (role) *role = gensym(item->kind);
  return 1;
}

// Hands over a newly allocated array that nothing in the model keeps or frees. The count stays 0
// until the array is filled, so a failure reads as an empty menu.
void getcontextualmenu(t_pv_fakedata *x, t_symbol *ref, t_qor_int index, t_qor_int *count, t_symbol ***array) {
  if (count) *count = 0;
  if (array) *array = nullptr;
  t_pv_item *item = item_at(x, ref, index);
  if (!item || !count || !array) return;
  // SETTINGS items have no revision entry, so their menu stops after three.
  const t_qor_int n = category_of(ref) == 3 ? 3 : 4;
  *array = (t_symbol **)sysmem_newptr((t_qor_size)(n * (t_qor_int)sizeof(t_symbol *)));
  if (!*array) return;
  (*array)[0] = sym("Open");
  (*array)[1] = sym("-");
  (*array)[2] = sym("Remove From Project");
  if (n == 4) (*array)[3] = sym(item->local ? "Use Global Revision" : "Create Local Revision");
  *count = n;
}

// The choice is the position in the array built by getcontextualmenu, so the two must keep the
// same order. 1 is the separator, and it does nothing, as does -1.
void contextualmenuresult(t_pv_fakedata *x, t_symbol *ref, t_qor_int index, t_qor_int choice) {
  t_pv_item *item = item_at(x, ref, index);
  if (!item) return;
  if (choice == 0) {
    post("opening the item %s", item->name);
  } else if (choice == 2) {
    // The item leaves the list before it is freed, so the refresh that follows cannot reach a dead
    // row.
    linklist_chuckobject(list_of(x, ref), item);
    free_item(item);
    refresh_owner(x);
  } else if (choice == 3) {
    item->local = item->local ? 0 : 1;
    refresh_owner(x);
  }
}

void empty_lists(t_pv_fakedata *x) {
  for (t_linklist *&l : x->lists) {
    if (!l) continue;
    // The links are separate from the items, so e->next can still be read after an item is freed.
    // The list itself must go last.
    for (t_llelem *e = l->head; e; e = e->next) free_item((t_pv_item *)e->thing);
    object_free(l);
    l = nullptr;
  }
}

void *fakedata_new(t_symbol *, t_qor_int ac, t_atom *av) {
  auto *x = (t_pv_fakedata *)object_alloc(s_class);
  if (!x) return nullptr;
  // The owner is borrowed from the first argument; without an object there the model works with
  // none.
  x->owner = ac > 0 && atom_gettype(av) == A_OBJ ? (t_object *)atom_getobj(av) : nullptr;
  int row = 0;
  for (int c = 0; c < k_categories; c++) {
    x->lists[c] = linklist_new();
    linklist_flags(x->lists[c], QOR_HOLD_DATA);
    for (int i = 0; i < k_counts[c]; i++) {
      // The fixed rows are copied so that a model's edits stay its own.
      t_pv_item *item = new_item(s_table[row].name, gensym(s_table[row].kind), s_table[row].explicit_,
                                 s_table[row].local);
      if (item) {
        item->toplevel = s_table[row].toplevel;
        linklist_append(x->lists[c], item);
      }
      // Advances even when a copy could not be made, so a failed row does not shift the later
      // categories.
      row++;
    }
  }
  return x;
}

void fakedata_free(t_pv_fakedata *x) { empty_lists(x); }

}  // namespace

// Passes the owner as the single atom that fakedata_new reads; pv_fakedata_initclass must have run
// before.
t_object *pv_fakedata_new(t_object *owner) {
  t_atom a;
  atom_setobj(&a, owner);
  return (t_object *)object_new_typed(sym("nobox"), sym("pv_fakedata"), 1, &a);
}

void pv_fakedata_initclass(void) {
  // A second call does nothing. The symbols are filled before the class is registered, since every
  // lookup by category depends on them.
  if (s_class) return;
  const char *refs[k_categories] = {"PATCHERS", "MEDIA", "CODE", "SETTINGS"};
  const char *types[k_categories] = {"patcher", "audiofile", "javascript", "nothing-can-be-dragged-here"};
  for (int i = 0; i < k_categories; i++) {
    s_refs[i] = gensym(refs[i]);
    s_types[i] = gensym(types[i]);
  }
  t_class *c = class_new("pv_fakedata", as_method(fakedata_new), as_method(fakedata_free), sizeof(t_pv_fakedata),
                         nullptr, A_GIMME, 0);
  struct {
    method fn;
    const char *name;
  } cant[] = {{as_method(getnumcategories), "getnumcategories"},
              {as_method(getcategoryreference), "getcategoryreference"},
              {as_method(getnumitemsforcategory), "getnumitemsforcategory"},
              {as_method(getitemincategory), "getitemincategory"},
              {as_method(getcategoryheadername), "getcategoryheadername"},
              {as_method(getcategoryheadericon), "getcategoryheadericon"},
              {as_method(categoryitemclicked), "categoryitemclicked"},
              {as_method(categoryitemdoubleclicked), "categoryitemdoubleclicked"},
              {as_method(candropfiles), "candropfiles"},
              {as_method(dropfiles), "dropfiles"},
              {as_method(acceptsdrag), "acceptsdrag"},
              {as_method(dragdrop), "dragdrop"},
              {as_method(getdragdescription), "getdragdescription"},
              {as_method(getcontextualmenu), "getcontextualmenu"},
              {as_method(contextualmenuresult), "contextualmenuresult"}};
  // The model is reached by these name strings, so renaming one means changing its callers too.
  for (auto &m : cant) class_addmethod(c, m.fn, m.name, A_CANT, 0);
  class_register(sym("nobox"), c);
  s_class = c;
}
