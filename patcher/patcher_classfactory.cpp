// The class factory and the old-format box messages.
#include "patcher/patcher_classfactory.h"
#include "patcher/patcher_arrange.h"

#include "core/objects/atom.h"
#include "core/objects/class.h"
#include "core/objects/dictionary.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/runtime/fontinfo.h"
#include "core/objects/symbol.h"
#include "patcher/accessors.h"
#include "patcher/boxids.h"
#include "patcher/jnewobj.h"
#include "patcher/jpatcher_private.h"
#include "patcher/patcher_read.h"

#include <vector>

namespace {

// Builds boxes by class name inside a patcher's namespace, by two routes. The factory object takes
// a message's selector as the class name, creates the object and leaves it in g_qor_newest; one
// factory per namespace is registered on first use and then shared. The old-format box messages
// all end in jpatcher_oldformatbox, which resolves the class, creates the box or a placeholder,
// shifts it by the patcher's paste offset and appends it to the patcher. The class pointer below
// must be set before a factory is allocated, so the constructor function runs the class setup
// first.
t_class *s_factory_class = nullptr;

const char *const k_oldformatboxes[] = {"button", "toggle",  "slider",  "message", "newobj",
                                        "newex",  "comment", "number",  "flonum",  "inlet",
                                        "outlet", "user",    "bpatcher", "vpicture", "preset"};

// The selector is the class name. g_qor_newest is assigned even when creation fails, so it then
// holds null and not the object made before.
t_object *factory_anything(t_jpatcher_classfactory *x, t_symbol *s, long argc, t_atom *argv) {
  t_object *made = x->f_creator ? x->f_creator(x->f_namespace, s, argc, argv)
                                : (t_object *)object_new_typed(x->f_namespace, s, argc, argv);
  g_qor_newest = made;
  return made;
}

t_jpatcher_classfactory *factory_new(t_symbol *, long argc, t_atom *argv) {
  t_symbol *ns = argc > 0 && argv && argv[0].a_type == A_SYM ? argv[0].a_w.w_sym : gensym("box");
  return jpatcher_classfactory_new(ns, nullptr);
}

// An empty or null name leaves the current namespace as it is.
void setclassnamespace_msg(t_jpatcher *x, t_symbol *ns) {
  if (ns && ns->s_name[0]) x->p_classnamespace = ns;
}

// Accepts the message and does nothing. Its presence on the class also tells the setup function
// that the messages were already added.
void origin_msg(t_jpatcher *, t_qor_int, t_qor_int) {}

t_object *oldformatbox_msg(t_jpatcher *x, t_symbol *s, long argc, t_atom *argv) {
  return jpatcher_oldformatbox(x, s, argc, argv);
}

// A placeholder keeping the box's place (its first two atoms) and class name.
t_object *placeholder(t_jpatcher *x, t_symbol *classname, long argc, t_atom *argv) {
  t_dictionary *d = dictionary_new();
  if (!d) return nullptr;
  t_atom r[4];
  // Missing coordinates count as 0 and the size is fixed: atoms 30 45 give the rectangle 30 45 100
  // 20.
  atom_setfloat(&r[0], argc > 0 ? atom_getfloat(&argv[0]) : 0);
  atom_setfloat(&r[1], argc > 1 ? atom_getfloat(&argv[1]) : 0);
  atom_setfloat(&r[2], 100);
  atom_setfloat(&r[3], 20);
  dictionary_appendatoms(d, ps_patching_rect, 4, r);
  t_object *box = jpatcher_makejuibogus(x, classname, d);
  object_free(d);
  return box;
}

}  // namespace

t_jpatcher_classfactory *jpatcher_classfactory_new(t_symbol *ns, t_jpatcher_creator creator) {
  jpatcher_classfactory_initclass();
  t_jpatcher_classfactory *x = (t_jpatcher_classfactory *)object_alloc(s_factory_class);
  if (!x) return nullptr;
  x->f_namespace = ns ? ns : gensym("box");
  x->f_creator = creator;
  return x;
}

t_object *jpatcher_getclassfactory(t_jpatcher *x) {
  static t_symbol *const ps_registry = gensym("jpatcher_classfactory");
  if (!x || !x->p_classnamespace || x->p_classnamespace == gensym("box")) return gensym("#N")->s_thing;
  t_symbol *ns = x->p_classnamespace;
  // The registry is keyed by namespace, so patchers with the same namespace get the same factory.
  if (t_object *found = (t_object *)object_findregistered(ps_registry, ns)) return found;
  t_jpatcher_classfactory *f = jpatcher_classfactory_new(ns, nullptr);
  if (!f) return nullptr;
  // An unregistered factory could not be found again by a later call, so it is freed here.
  if (!object_register(ps_registry, ns, f)) {
    object_free(f);
    return nullptr;
  }
  return &f->f_ob;  // kept until quit
}

// The creation atoms start with the patcher, followed by the message's own atoms. For example
// "user com 10 20" becomes class comment with the atoms patcher, twobytecomment, 10, 20.
t_object *jpatcher_oldformatbox(t_jpatcher *x, t_symbol *s, long argc, t_atom *argv) {
  static t_symbol *const ps_com = gensym("com"), *const ps_twobytecomment = gensym("twobytecomment"),
                         *const ps_P = gensym("#P");
  if (!x || !s) return nullptr;
  t_symbol *c = s;
  bool comment = false;
  if (s == ps_user) {
    if (argc < 1 || !argv || argv[0].a_type != A_SYM) return nullptr;
    c = argv[0].a_w.w_sym;
    // Dropping the class name leaves the position in the first two atoms, where the placeholder
    // looks for it.
    argc--;
    argv++;
    if (c == ps_com) {
      c = gensym("comment");
      comment = true;
    }
  } else if (s == gensym("preset")) {
    if (gensym("_preset")->s_thing) return nullptr;
  } else if (s == gensym("vpicture")) {
    c = gensym("fpic");
  }

  std::vector<t_atom> atoms(1);
  atom_setobj(&atoms[0], &x->p_ob);
  if (comment) {
    atoms.emplace_back();
    atom_setsym(&atoms.back(), ps_twobytecomment);
  }
  for (long i = 0; i < argc; i++) atoms.push_back(argv[i]);

  t_symbol *ns = x->p_classnamespace ? x->p_classnamespace : gensym("box");
  t_class *k = class_findbyname_casefree(ns, c);
  // A class that is not registered yet is loaded by name, then looked up again.
  if (!k && class_load(c) == QOR_ERR_NONE) k = class_findbyname_casefree(ns, c);
  t_symbol *name = c;
  t_dictionary *d = nullptr;
  if (k && (k->c_flags & QOR_CLASS_TAKESDICT)) {
    // The look-up ignores case, so creation goes on with the spelling the class itself uses.
    name = k->c_sym;
    if ((d = dictionary_new())) {
      dictionary_readonly(d, 1);
      dictionary_appendobject_flags(d, ps_P, &x->p_ob, QOR_HOLD_REF);
      // A class that takes a dictionary gets it in slot 0 in place of the patcher, which it can
      // still reach through "#P".
      atom_setobj(&atoms[0], d);
      if (s == gensym("newex") || s == gensym("newobj")) {
        jnewobj_stdargs(d, s, argc, argv);
        // The text of these two kinds now sits in the dictionary, so the loose atoms are dropped
        // and the dictionary alone is passed.
        atoms.resize(1);
      }
    }
  }
  t_object *box = k ? (t_object *)object_new_typed_flags(ns, name, (t_qor_int)atoms.size(), atoms.data(), 1)
                    : nullptr;
  if (d) {
    // The dictionary merely refers to the patcher, so that entry is taken out before the
    // dictionary is freed.
    dictionary_chuckentry(d, ps_P);
    object_free(d);
  }
  // Covers both an unknown class and a constructor that returned null, so the box keeps its place
  // in the patcher.
  if (!box) box = placeholder(x, c, argc, argv);
  if (!box) return nullptr;
  jpatcher_offsetobject(x, box);
  x->p_lastnewobject = box;
  jpatcher_appendnewobject(&x->p_ob, box);
  if (x->p_hidenextbox) jbox_set_hidden(box, 1);
  return box;
}

void jpatcher_preventwindow(t_jpatcher *x) {
  gensym("#P")->s_thing = &x->p_ob;
  gensym("#PO")->s_thing = &x->p_ob;
}

void jpatcher_unpreventwindow(void) { gensym("#PO")->s_thing = nullptr; }

void jpatcher_setoffset(t_jpatcher *x, double dx, double dy) {
  // Replaces the previous offset; it does not add to it.
  if (x) x->p_pasteoffset = {dx, dy};
}

void jpatcher_getoffset(t_jpatcher *x, t_pt *offset) {
  if (x && offset) *offset = x->p_pasteoffset;
}

t_qor_int jpatcher_getboxfont(t_jpatcher *x, t_qor_int fontnumber, double *size, t_symbol **name) {
  const t_jpatcher_oldfont *rec = x ? x->p_oldfont : nullptr;
  // Without a font record the size is left unwritten, so the caller must set it beforehand.
  if (!rec || rec->number == -1) {
    if (name) *name = fontinfo_getname((short)fontnumber);
    return fontnumber;
  }
  if (size) *size = fontinfo_getsize((short)rec->size);
  if (name) {
    *name = rec->name;
    // For these two record numbers the name belonging to fontnumber wins, unless it is missing or
    // empty.
    if (rec->number == -100 || rec->number == 0) {
      t_symbol *legacy = fontinfo_getname((short)fontnumber);
      if (legacy && legacy->s_name[0]) *name = legacy;
    }
  }
  return 0;
}

void jpatcher_classfactory_initclass(void) {
  if (!s_factory_class) {
    t_class *f = class_new("jpatcher_classfactory", QOR_METHOD(factory_new), nullptr,
                           (t_qor_int)sizeof(t_jpatcher_classfactory), nullptr, A_GIMME, 0);
    class_addmethod(f, QOR_METHOD(factory_anything), "anything", A_GIMME, 0);
    class_register(gensym("nobox"), f);
    s_factory_class = f;
  }
  t_class *c = jpatcher_class();
  // The two halves are guarded separately: if the patcher class does not exist yet, a later call
  // can still add the messages.
  if (!c || class_mess(c, gensym("origin"))) return;
  class_addmethod(c, QOR_METHOD(setclassnamespace_msg), "setclassnamespace", A_SYM, 0);
  class_addmethod(c, QOR_METHOD(origin_msg), "origin", A_INT, A_INT, 0);
  for (const char *name : k_oldformatboxes) class_addmethod(c, QOR_METHOD(oldformatbox_msg), name, A_GIMME, 0);
}
