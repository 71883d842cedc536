// Enumerated menu entries about one box or the patcher, their choosers, and
// the prototype lists of classes cached for every view.
#include "patcherview/patcherview_enumerate.h"

#include <cstdio>
#include <cstring>

#include "core/files/prototype.h"
#include "core/objects/atom.h"
#include "core/objects/atomarray.h"
#include "core/objects/dictionary.h"
#include "core/objects/hashtab.h"
#include "core/objects/linklist.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/console.h"
#include "core/runtime/packedtext.h"
#include "core/runtime/sysmem.h"
#include "core/runtime/translate.h"
#include "graphics/jgraphics_surface.h"
#include "patcher/accessors.h"
#include "patcher/jbox.h"
#include "patcher/jbox_assist.h"
#include "patcher/jbox_quickref.h"
#include "patcher/patcher_hierarchy.h"
#include "patcher/refpage.h"
#include "patcherview/patchercomponent.h"
#include "patcherview/patcherview_hooks.h"

using qor_view::PatcherComponent;

namespace {

// Offers the items of enumerated menus and carries out the one picked. An enumerator first empties
// its outputs, then fills a count and parallel arrays; a chooser later receives atoms holding the
// item's index, its text or object, the box it concerns and, for dragged files, a table of
// messages. Both sides rely on that atom order, so a change to one needs the same change in the
// other. Prototype lists come from one process-wide cache keyed by class name, built on first
// request and dropped when the class's list is updated.
t_symbol *sym(const char *s) { return gensym(s); }
// Gives null for a null view as well as for a view without a component, so callers need only the
// one test.
PatcherComponent *surface(t_patcherview *x) { return x ? (PatcherComponent *)x->v_patchercomponent : nullptr; }

// Runs before any early return in an enumerator, so a failed one leaves an empty menu and not
// stale pointers. Either pointer may be null.
void clear_out(t_qor_int *count, t_symbol ***names) {
  if (count) *count = 0;
  if (names) *names = nullptr;
}

// Yields null for a short list, a null list or an atom of another type. A non-null result at
// position 2 therefore proves that atoms 0 and 1 exist, which the choosers rely on.
t_object *atom_object(long ac, t_atom *av, long i) {
  return i < ac && av && av[i].a_type == A_OBJ ? av[i].a_w.w_obj : nullptr;
}

// Each image is drawn by the menus that show it: the cache destroys its own.
t_hashtab *prototype_cache() {
  // Made once, on the first call, and kept for the life of the process.
  static t_hashtab *s_patcherview_prototype_cache = [] {
    t_hashtab *h = hashtab_new(0);
    // The stored values are plain memory blocks cast to t_object, so free_prototypes must release
    // them and object_free must not.
    hashtab_flags(h, QOR_HOLD_DATA);
    return h;
  }();
  return s_patcherview_prototype_cache;
}

// Accepts a partly built record, where either array may be null, and images that are null one by
// one.
void free_prototypes(t_patcherview_prototypes *p) {
  if (!p) return;
  for (t_qor_int i = 0; i < p->count; i++)
    if (p->images && p->images[i]) jgraphics_surface_destroy(p->images[i]);
  // Only the array goes: its symbols are shared, interned names.
  sysmem_freeptr(p->names);
  sysmem_freeptr(p->images);
  sysmem_freeptr(p);
}

// Reads the prototype's dictionary, decodes its stored image data and makes a surface from the
// bytes. Null at any failed step just means that the prototype is listed without an image.
t_jsurface *preview_image(t_symbol *classname, t_symbol *name) {
  t_dictionary *d = nullptr;
  if (prototype_getdictionary(classname, name, &d) != QOR_ERR_NONE || !d) return nullptr;
  t_jsurface *image = nullptr;
  t_object *preview = nullptr;
  if (dictionary_getatomarray(d, sym("preview_image"), &preview) == QOR_ERR_NONE && preview) {
    char *data = nullptr;
    t_qor_size length = 0;
    t_symbol *type = nullptr;
    if (atomarray_decodebinarydata((t_atomarray *)preview, &data, &length, &type) == QOR_ERR_NONE && data)
      image = jgraphics_image_surface_create_from_filedata(data, (size_t)length);
    // The decoded bytes are a temporary buffer, released once the surface has been made or has
    // failed.
    sysmem_freeptr(data);
  }
  // The dictionary must outlive the decoding, because the preview array was looked up inside it.
  object_free(d);
  return image;
}

// A class without prototypes still gets a record, with a count of 0, so the empty answer is cached
// too. Null comes back only when the record itself can't be allocated.
t_patcherview_prototypes *build_prototypes(t_symbol *classname) {
  auto *p = (t_patcherview_prototypes *)sysmem_newptrclear(sizeof(t_patcherview_prototypes));
  if (!p) return nullptr;
  short path = 0;
  t_qor_int n = 0;
  t_atom *list = nullptr;
  if (prototype_getlist(classname, &path, &n, &list) == QOR_ERR_NONE && n > 0 && list) {
    p->names = (t_symbol **)sysmem_newptrclear((t_qor_size)(n * (t_qor_int)sizeof(t_symbol *)));
    p->images = (t_jsurface **)sysmem_newptrclear((t_qor_size)(n * (t_qor_int)sizeof(t_jsurface *)));
    // The count is raised only when both arrays exist, so a count above 0 guarantees both. If one
    // allocation fails, the other stays in the record for free_prototypes.
    if (p->names && p->images) {
      p->count = n;
      for (t_qor_int i = 0; i < n; i++) {
        p->names[i] = atom_getsym(&list[i]);
        p->images[i] = preview_image(classname, p->names[i]);
      }
    }
  }
  // The atoms can go, since the names were taken out as symbols.
  sysmem_freeptr(list);
  return p;
}

// Prototypes belong to the class of what the box would drag, which may differ from the box;
// without a drag target the box's own class counts.
t_symbol *dragtarget_class(t_object *box) {
  t_object *target = box ? jbox_get_dragtarget(box, 0) : nullptr;
  if (!target) target = box;
  return target ? object_classname(target) : nullptr;
}

}  // namespace

// ---- Enumerators ------------------------------------------------------------------

void patcherview_objectspecific_enumerate(t_patcherview *, t_object *, t_object *object, t_qor_int *count,
                                          t_symbol ***names) {
  clear_out(count, names);
  // The object supplies its own entries through the two pointers; if it leaves them alone, the
  // menu stays empty.
  if (object && count && names) object_method(object, sym("objectspecific_enumerate"), count, names);
}

void patcherview_ownerspecific_enumerate(t_patcherview *, t_object *, t_object *, t_qor_int *, t_symbol ***) {}

// Asks the hook for the files the drag target can give and the message that goes with each. On
// success the caller takes over two arrays, the files as names and the message table as
// references.
void patcherview_objectfiles_enumerate(t_patcherview *, t_object *, t_object *box, t_qor_int *count,
                                       t_symbol ***names, t_jsurface ***icons, t_symbol ***references, char *) {
  clear_out(count, names);
  if (icons) *icons = nullptr;
  if (references) *references = nullptr;
  const auto getdragfiles = qor_patcherviewhooks()->getdragfiles;
  t_object *target = box ? jbox_get_dragtarget(box, 0) : nullptr;
  // The references are required, unlike the icons, because patcherview_objectfiles can't tell what
  // to send without them.
  if (!getdragfiles || !target || !count || !names || !references) return;
  long n = 0;
  t_symbol **files = nullptr, **messages = nullptr;
  // Either array may have been set before the failure, so both are released.
  if (getdragfiles(target, &n, &files, &messages) != QOR_ERR_NONE || n <= 0 || !files || !messages) {
    sysmem_freeptr(files);
    sysmem_freeptr(messages);
    return;
  }
  // The chooser gets only the table: a null entry ends it, so its length is known.
  auto *table = (t_symbol **)sysmem_newptrclear((t_qor_size)((n + 1) * (long)sizeof(t_symbol *)));
  if (!table) {
    sysmem_freeptr(files);
    sysmem_freeptr(messages);
    return;
  }
  // A null message is replaced by a symbol, because a null would end the table early. With
  // messages m0, null, m2 the chooser must count 3 entries, not 1.
  for (long i = 0; i < n; i++) table[i] = messages[i] ? messages[i] : sym("");
  sysmem_freeptr(messages);
  *count = (t_qor_int)n;
  *names = files;
  *references = table;
}

// Hands out the cache's own arrays without copying. The caller must not free them, nor use them
// after the class has been invalidated.
void patcherview_objectprototypes_enumerate(t_patcherview *, t_object *, t_object *box, t_qor_int *count,
                                            t_symbol ***names, t_jsurface ***icons, void *, char *flags) {
  clear_out(count, names);
  if (icons) *icons = nullptr;
  t_symbol *classname = dragtarget_class(box);
  if (!classname) return;
  // Raised for any known class, even when the lookup then finds nothing.
  if (flags) *flags = 1;
  const t_patcherview_prototypes *p = patcherview_prototypes_for(classname);
  if (!p || !count || !names) return;
  *count = p->count;
  *names = p->names;
  if (icons) *icons = p->images;
}

void patcherview_enumerateio(t_patcherview *, t_object *box, t_qor_int *count, t_symbol ***names, t_jsurface ***icons,
                             t_qor_int kind, t_qor_int number) {
  clear_out(count, names);
  if (icons) *icons = nullptr;
  // A box with no inlets or outlets leaves the outputs empty, with no array to free.
  if (!box || !count || !names || number <= 0) return;
  auto *out = (t_symbol **)sysmem_newptrclear((t_qor_size)(number * (t_qor_int)sizeof(t_symbol *)));
  if (!out) return;
  for (t_qor_int i = 0; i < number; i++) {
    // The extra 16 bytes hold the number and the separator: at most 10 digits and 2 characters
    // before the text.
    char text[QOR_ASSIST_TEXT_SIZE], info[QOR_ASSIST_TEXT_SIZE], name[QOR_ASSIST_TEXT_SIZE + 16];
    // Emptied first, so that an assist call that writes nothing still leaves valid strings.
    text[0] = info[0] = 0;
    assist_getstring(box, kind, i, text, info);
    // Whatever stands before the first colon gives way to the position counted from 1. At i = 2
    // both "in: bang" and plain "bang" become "3: bang".
    if (const char *colon = std::strchr(text, ':')) std::snprintf(name, sizeof name, "%d%s", (int)i + 1, colon);
    else std::snprintf(name, sizeof name, "%d: %s", (int)i + 1, text);
    // The symbol outlives the stack buffer, so the caller has only the array to free.
    out[i] = gensym(name);
  }
  *count = number;
  *names = out;
}

void patcherview_connectoutlet_enumerate(t_patcherview *x, t_object *, t_object *box, t_qor_int *count,
                                         t_symbol ***names, t_jsurface ***icons) {
  // The kind and the count must agree: 2 goes with outlets here, 1 with inlets in
  // patcherview_connectinlet_enumerate. A null box counts as having none.
  patcherview_enumerateio(x, box, count, names, icons, 2, box ? jbox_numoutlets((t_jbox *)box) : 0);
}

void patcherview_connectinlet_enumerate(t_patcherview *x, t_object *, t_object *box, t_qor_int *count,
                                        t_symbol ***names, t_jsurface ***icons) {
  patcherview_enumerateio(x, box, count, names, icons, 1, box ? jbox_numinlets((t_jbox *)box) : 0);
}

void patcherview_quickref_message_enumerate(t_patcherview *, t_object *, t_object *object, t_qor_int *count,
                                            t_symbol ***names, t_jsurface ***icons) {
  clear_out(count, names);
  if (icons) *icons = nullptr;
  if (object && count && names) jbox_quickref_enumerate_messages(object, count, names);
}

void patcherview_quickref_attribute_enumerate(t_patcherview *, t_object *, t_object *object, t_qor_int *count,
                                              t_symbol ***names, t_jsurface ***icons) {
  clear_out(count, names);
  if (icons) *icons = nullptr;
  // Attributes come with icons, so a missing icons pointer stops the call here, while the message
  // enumerator merely nulls it.
  if (object && count && names && icons) jbox_quickref_enumerate_attributes(object, count, names, icons);
}

// Takes the part of the file name between the last slash and ".qorhelp": "docs/foo.qorhelp" gives
// "foo". The buffer may have been written even when the result is false.
bool patcherview_helpclassname(t_patcherview *x, char *name, size_t size) {
  if (!x || !x->v_patcher || !name || !size) return false;
  t_symbol *file = jpatcher_getfilename(x->v_patcher);
  if (!file || !*file->s_name) return false;
  const char *base = std::strrchr(file->s_name, '/');
  base = base ? base + 1 : file->s_name;
  const char *end = std::strstr(base, ".qorhelp");
  // Refuses a file called just ".qorhelp", and a name that leaves no room for the terminator: 255
  // characters fit in 256 bytes, 256 don't.
  if (!end || end == base || (size_t)(end - base) >= size) return false;
  std::memcpy(name, base, (size_t)(end - base));
  name[end - base] = 0;
  // Keeps the name a single path component. A file called "...qorhelp", for instance, would yield
  // "..".
  return !std::strchr(name, '\\') && std::strcmp(name, "..") != 0 && std::strcmp(name, ".") != 0;
}

void patcherview_tab_seealso_enumerate(t_patcherview *x, t_qor_int *count, t_object ***infos, t_symbol **header) {
  if (count) *count = 0;
  if (infos) *infos = nullptr;
  char classname[256];
  const auto getseealsos = qor_patcherviewhooks()->objectinfo_getseealsos;
  // A patcher that isn't a help file stops here, with the outputs already emptied.
  if (!count || !infos || !getseealsos || !patcherview_helpclassname(x, classname, sizeof classname)) return;
  t_dictionary *info = object_refpage_get_class_info_fromclassname(gensym(classname));
  if (!info) return;
  t_object *seealsos = nullptr;
  if (dictionary_getdictionary(info, sym("seealsos"), &seealsos) == QOR_ERR_NONE && seealsos)
    getseealsos(seealsos, count, infos);
  // The header is written only when there are entries; otherwise the caller's value stays as it
  // was.
  if (*count > 0 && header) *header = gensym_tr("See Also:");
}

void patcherview_enumitemtrack(t_patcherview *x, t_symbol *command, t_object *box, t_symbol *text,
                               t_qor_int index) {
  if (!command || !box) return;
  // An item without text is passed on as index -1, which stands for no inlet or outlet. The quick
  // reference commands go by the text and ignore the index.
  const t_qor_int at = text && *text->s_name ? index : -1;
  if (command == sym("connectinlet")) patcherview_trackconnectinlet(x, box, at);
  else if (command == sym("connectoutlet")) patcherview_trackconnectoutlet(x, box, at);
  else if (command == sym("quickref_message")) jbox_quickref_trackitem(box, text, sym("methods"), nullptr);
  else if (command == sym("quickref_attribute")) jbox_quickref_trackitem(box, text, sym("attributes"), nullptr);
}

// ---- Choosers -----------------------------------------------------------------------

void patcherview_objectspecific(t_patcherview *, t_symbol *, long ac, t_atom *av) {
  // The index travels by value in a pointer-sized argument, so the receiving method must take an
  // integer, not a pointer.
  if (t_object *o = atom_object(ac, av, 2))
    object_method(o, sym("objectspecific_itemchosen"), (void *)(intptr_t)atom_getlong(&av[0]));
}

void patcherview_ownerspecific(t_patcherview *, t_symbol *, long, t_atom *) { post("ownerspecific!"); }

// Sends the drag target the message that patcherview_objectfiles_enumerate paired with the file,
// with the file name as its only argument.
void patcherview_objectfiles(t_patcherview *, t_symbol *, long ac, t_atom *av) {
  t_object *box = atom_object(ac, av, 2);
  // The atom carries the message table under an object type, so nothing may treat it as a real
  // object.
  auto *table = (t_symbol **)atom_object(ac, av, 3);
  if (!box || !table || ac < 2 || av[1].a_type != A_SYM) return;
  const t_qor_int index = (t_qor_int)atom_getlong(&av[0]);
  t_qor_int length = 0;
  while (table[length]) length++;
  // The index is checked against the counted table, and an entry whose message has no name sends
  // nothing.
  if (index < 0 || index >= length || !*table[index]->s_name) return;
  // Looked up again in the same way as when the menu was filled, with the box itself as the
  // fallback.
  t_object *target = jbox_get_dragtarget(box, 0);
  t_atom file = av[1];
  typedmess(target ? target : box, table[index], 1, &file);
}

void patcherview_prototype(t_patcherview *x, t_symbol *, long ac, t_atom *av) {
  PatcherComponent *s = surface(x);
  if (s && ac >= 1 && av[0].a_type == A_SYM) s->menu_prototype(av[0].a_w.w_sym);
}

// Drops the leading index, so that the name in the second atom becomes the first, where
// patcherview_prototype looks for it.
void patcherview_objectprototypes(t_patcherview *x, t_symbol *s, long ac, t_atom *av) {
  if (ac >= 2) patcherview_prototype(x, s, ac - 1, av + 1);
}

void patcherview_saveprototype(t_patcherview *x, t_symbol *, long, t_atom *) {
  if (PatcherComponent *s = surface(x)) s->menu_saveprototype();
}

namespace {
// Shared by both directions. The index counts from 0, so the entry labelled "3:" arrives here as
// 2.
void connect(t_patcherview *x, long ac, t_atom *av, bool fromOutlet) {
  PatcherComponent *s = surface(x);
  t_object *box = atom_object(ac, av, 2);
  if (!s || ac < 3 || !box) return;
  // The selection is emptied before the connection starts from the box.
  s->setSelectedBoxes(0, nullptr);
  s->startConnecting(box, (long)atom_getlong(&av[0]), fromOutlet);
}
}  // namespace

void patcherview_connectoutlet(t_patcherview *x, t_symbol *, long ac, t_atom *av) { connect(x, ac, av, true); }
void patcherview_connectinlet(t_patcherview *x, t_symbol *, long ac, t_atom *av) { connect(x, ac, av, false); }

// The middle argument picks the side, 1 for outlets and 0 for inlets. The index may be -1 when
// patcherview_enumitemtrack has no item.
void patcherview_trackconnectoutlet(t_patcherview *x, t_object *box, t_qor_int index) {
  if (PatcherComponent *s = surface(x)) s->hiliteInletOrOutlet(box, 1, (long)index);
}

void patcherview_trackconnectinlet(t_patcherview *x, t_object *box, t_qor_int index) {
  if (PatcherComponent *s = surface(x)) s->hiliteInletOrOutlet(box, 0, (long)index);
}

namespace {
// Messages and attributes run the same action, told apart by the chosen name alone. The object
// found at position 2 makes reading atom 1 valid.
void quickref(t_patcherview *x, long ac, t_atom *av) {
  t_object *object = atom_object(ac, av, 2);
  if (object && av[1].a_type == A_SYM) jbox_quickref_action(object, (t_object *)x, av[1].a_w.w_sym);
}
}  // namespace

void patcherview_quickref_message(t_patcherview *x, t_symbol *, long ac, t_atom *av) { quickref(x, ac, av); }
void patcherview_quickref_attribute(t_patcherview *x, t_symbol *, long ac, t_atom *av) { quickref(x, ac, av); }

// Here the second atom holds the info object itself, not a name.
void patcherview_tab_seealso(t_patcherview *, t_symbol *, long ac, t_atom *av) {
  const auto open = qor_patcherviewhooks()->objectinfo_open;
  if (open && ac >= 2 && av[1].a_type == A_OBJ && av[1].a_w.w_obj) open(av[1].a_w.w_obj);
}

void patcherview_tab_openreference(t_patcherview *x, t_symbol *, long, t_atom *) {
  char classname[256], file[300];
  // The application object is reached through its symbol, and nothing is opened while none is
  // bound there.
  t_object *qor = sym("qor")->s_thing;
  if (!qor || !patcherview_helpclassname(x, classname, sizeof classname)) return;
  // The longest class name, 255 characters, plus the 11 of the suffix and the terminator take 267
  // of the 300 bytes.
  std::snprintf(file, sizeof file, "%s.qorref.xml", classname);
  t_atom a[2];
  atom_setsym(&a[0], gensym(file));
  atom_setsym(&a[1], sym("reference"));
  typedmess(qor, sym("showdoc"), 2, a);
}

// ---- Prototype cache ------------------------------------------------------------------

const t_patcherview_prototypes *patcherview_prototypes_for(t_symbol *classname) {
  // The result stays the cache's and is valid until the class is invalidated.
  if (!classname) return nullptr;
  t_hashtab *cache = prototype_cache();
  t_object *found = nullptr;
  // A record with a count of 0 is a hit as well, so an empty class isn't read again.
  if (hashtab_lookup(cache, classname, &found) == QOR_ERR_NONE && found)
    return (const t_patcherview_prototypes *)found;
  t_patcherview_prototypes *p = build_prototypes(classname);
  // A failed build isn't stored, so the next call tries again.
  if (p) hashtab_store(cache, classname, (t_object *)p);
  return p;
}

// Frees arrays that patcherview_objectprototypes_enumerate may have handed out, so no menu may
// still be using them.
void patcherview_objectprototypes_invalidate(t_symbol *classname) {
  t_hashtab *cache = prototype_cache();
  t_object *found = nullptr;
  if (!classname || hashtab_lookup(cache, classname, &found) != QOR_ERR_NONE || !found) return;
  // The key leaves the cache before the memory is freed, so a lookup can't find a dead record.
  hashtab_chuckkey(cache, classname);
  free_prototypes((t_patcherview_prototypes *)found);
}

void patcherview_updateprototypelist(t_symbol *classname) {
  if (!classname) return;
  // The list is refreshed before the cached copy is dropped, so the next build reads the new one.
  prototype_updatelist(classname);
  patcherview_objectprototypes_invalidate(classname);
}
