// The object system's test classes.
#include "core/objects/obex_tester.h"

#include <math.h>
#include <stddef.h>
#include <stdio.h>
#include <stdarg.h>

#include "core/objects/atom.h"
#include "core/objects/attr.h"
#include "core/objects/attr_access.h"
#include "core/objects/attr_typed.h"
#include "core/objects/class.h"
#include "core/objects/class_private.h"
#include "core/runtime/console.h"
#include "core/objects/dictionary.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "timing/systimer.h"

namespace {

// Set as the last step of make_tester_class, and so also the mark by which obex_tester_init knows
// that the classes exist. tester_new allocates from it and make_subclass links to it.
t_class *s_tester_class = nullptr;
t_class *s_subclass = nullptr;

// Goes through a plain function pointer type because the handlers have differing signatures. The
// type codes given to class_addmethod must therefore describe the real parameters; the compiler
// can no longer check them.
template <typename F>
method M(F *fn) {
  return reinterpret_cast<method>(reinterpret_cast<void (*)(void)>(fn));
}

// Posts the line to the console and prints it with a line end.
void say(const char *fmt, ...) QOR_PRINTF(1, 2);
// Formats into a fixed buffer, so text beyond 2047 characters is cut off. The finished line is
// passed on through "%s", which keeps any percent sign in it from being read as a format again.
void say(const char *fmt, ...) {
  char line[2048];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(line, sizeof line, fmt, ap);
  va_end(ap);
  post("%s", line);
  printf("%s\n", line);
}

// Needs a dictionary as its first atom and returns null without one. When the subclass is being
// constructed, object_alloc returns a block of the subclass, though obex_tester is what is asked
// for here.
void *tester_new(t_symbol *s, long argc, t_atom *argv) {
  t_dictionary *d = (t_dictionary *)object_dictionaryarg((t_qor_int)argc, argv);
  if (!d) return nullptr;
  t_obex_tester *x = (t_obex_tester *)object_alloc(s_tester_class);
  if (!x) return nullptr;
  x->attrint = 0;
  x->attrsym = gensym("?");
  x->attrintarray[0] = 0;
  x->attrintarray[1] = 10;
  x->attrintarray[2] = 20;
  x->attrintarray[3] = 30;
  // Runs after the defaults above, so that values from the dictionary replace them and attributes
  // it lacks keep them.
  attr_dictionary_process(x, d);
  return x;
}

// There is nothing to release: the fields hold plain values, symbols and atoms stored inside the
// object itself.
void tester_free(t_obex_tester *) {}

void *tester_cant(t_obex_tester *) {
  say("obex tester CANT");
  return nullptr;
}
void *tester_gimme(t_obex_tester *, t_symbol *, long argc, t_atom *) {
  say("obex tester gimme: ac %d", (int)argc);
  return nullptr;
}
// Answers through rv, which may be null, and returns just the error code. The first atom is
// squared, so 3 gives 9; an empty list gives -1.
t_qor_err tester_gimmeback(t_obex_tester *, t_symbol *, long argc, t_atom *argv, t_atom *rv) {
  if (argc > 0 && argv) {
    t_qor_int v = atom_getlong(argv);
    say("obex tester gimmeback av = %d", (int)v);
    if (rv) atom_setlong(rv, v * v);
  } else if (rv) {
    atom_setlong(rv, -1);
  }
  return QOR_ERR_NONE;
}
void *tester_bang(t_obex_tester *) {
  say("obex tester bang");
  return nullptr;
}
void *tester_int(t_obex_tester *, t_qor_int n) {
  say("obex tester int %d", (int)n);
  return nullptr;
}
void *tester_float(t_obex_tester *, double f) {
  say("obex tester float %f", f);
  return nullptr;
}
void *tester_symbol(t_obex_tester *, t_symbol *s) {
  say("obex tester symbol %s", s ? s->s_name : "");
  return nullptr;
}
void *tester_anything(t_obex_tester *, t_symbol *s, long, t_atom *) {
  say("obex tester anything: %s", s ? s->s_name : "");
  return nullptr;
}
// Occupies the calling thread until all 100,000,000 rounds are done. Since sin² + cos² is 1, x
// moves from 0.74 to about 1 in the first round and stays there, so the reported result should be
// close to 1.
void *tester_task(t_obex_tester *, t_symbol *, long, t_atom *) {
  say("obex tester starting backgroundtask");
  const double start = systimer_gettime();
  double x = 0.74;
  for (long i = 0; i < 100000000; i++) x = sqrt(sin(x) * sin(x) + cos(x) * cos(x));
  say("obex tester finished backgroundtask result=%f time=%f", x, systimer_gettime() - start);
  return nullptr;
}
// Frees its own receiver, so the caller must not use the object once this message has been sent.
void *tester_complete(t_obex_tester *x, t_symbol *, long, t_atom *) {
  say("obex tester backgroundtask COMPLETE");
  object_free(x);
  return nullptr;
}
// Null sender, message and object are all accepted and printed as empty names or zero.
void *tester_notify(t_obex_tester *x, t_symbol *sender, t_symbol *msg, void *sender_obj, void *data) {
  t_symbol *cls = sender_obj ? object_classname(sender_obj) : nullptr;
  say("obex tester NOTIFY: sender=%s, msg=%s, class=%s, obj=%lx, data=%lx", sender ? sender->s_name : "",
      msg ? msg->s_name : "", cls ? cls->s_name : "", (unsigned long)(uintptr_t)sender_obj,
      (unsigned long)(uintptr_t)data);
  return nullptr;
}

// atom_alloc sees to it that the caller's array can hold the value before it is written. The char
// goes out as a long atom.
t_qor_err attrchar_get(t_obex_tester *x, t_object *, t_qor_int *ac, t_atom **av) {
  char allocated = 0;
  if (!ac || !av) return QOR_ERR_INVALID_PTR;
  if (atom_alloc(ac, av, &allocated) != QOR_ERR_NONE) return QOR_ERR_OUT_OF_MEM;
  atom_setlong(*av, x->attrchar);
  return QOR_ERR_NONE;
}
t_qor_err attrchar_set(t_obex_tester *x, t_object *, t_qor_int ac, t_atom *av) {
  // An empty list leaves the old value and is still no error. Atoms after the first are ignored,
  // and the value is narrowed to a char, so 256 is stored as 0.
  if (ac > 0 && av) x->attrchar = (char)atom_getlong(av);
  return QOR_ERR_NONE;
}

// Applies to attributes added after the call, so its place among the class_addattr calls matters:
// attrchar and attrint fall under group1, attrfloat and attrsym under group2.
void sticky_category(t_class *c, const char *group) {
  class_sticky(c, gensym("sticky_attr"), gensym("category"),
               attribute_new_format("category", gensym("symbol"), 0, "s", gensym(group)));
}

// The method must already be in the class; an unknown selector is skipped silently. The cast on 1
// matters because a variadic call does not widen an int to the t_qor_int that is meant to be read.
void mark_method(t_class *c, const char *selector, const char *attrname) {
  t_object *mo = class_getmethod_object(c, gensym(selector));
  if (mo) object_addattr_format(mo, attrname, gensym("long"), 0, "l", (t_qor_int)1);
}

void make_tester_class() {
  t_class *c = class_new("obex_tester", M(tester_new), M(tester_free), (t_qor_int)sizeof(t_obex_tester),
                         nullptr, A_GIMME, 0);
  // Tells object_alloc where the obex pointer sits, so that it can clear and fill it for each new
  // instance.
  class_obexoffset_set(c, (t_qor_int)offsetof(t_obex_tester, obex));
  // QOR_CLASS_TAKESDICT makes object_new_typed_ofclass call tester_new with a single dictionary
  // atom, which is the form it requires.
  c->c_flags |= 0x2 | QOR_CLASS_TAKESDICT;

  class_addmethod(c, M(tester_cant), "cant", A_CANT, 0);
  class_addmethod(c, M(tester_gimme), "gimme", A_GIMME, 0);
  class_addmethod(c, M(tester_gimmeback), "gimmeback", A_GIMMERET, 0);
  class_addmethod(c, M(tester_bang), "bang", 0);
  class_addmethod(c, M(tester_int), "int", A_DEFINT, 0);
  class_addmethod(c, M(tester_float), "float", A_DEFFLOAT, 0);
  class_addmethod(c, M(tester_symbol), "symbol", A_DEFSYM, 0);
  class_addmethod(c, M(tester_anything), "anything", A_GIMME, 0);
  // Shares its handler with "anything"; the printed selector tells the two apart.
  class_addmethod(c, M(tester_anything), "myhiddenmess", A_GIMME, 0);
  class_addmethod(c, M(tester_task), "task", A_GIMME, 0);
  class_addmethod(c, M(tester_complete), "complete", A_GIMME, 0);
  class_addmethod(c, M(tester_notify), "notify", A_CANT, 0);

  sticky_category(c, "group1");
  class_sticky(c, gensym("sticky_attr"), gensym("anotherthing"),
               attribute_new_format("anotherthing", gensym("symbol"), 0, "s", gensym("so damn sticky")));
  // This attribute has its own getter and setter. The others pass null for both and are reached by
  // their offset alone.
  class_addattr(c, attr_offset_new("attrchar", gensym("char"), 0, M(attrchar_get), M(attrchar_set),
                                   (t_qor_int)offsetof(t_obex_tester, attrchar)));
  class_addattr(c, attr_offset_new("attrint", gensym("long"), 0, nullptr, nullptr,
                                   (t_qor_int)offsetof(t_obex_tester, attrint)));
  sticky_category(c, "group2");
  class_addattr(c, attr_offset_new("attrfloat", gensym("float32"), 0, nullptr, nullptr,
                                   (t_qor_int)offsetof(t_obex_tester, attrfloat)));
  class_addattr(c, attr_offset_new("attrsym", gensym("symbol"), 0, nullptr, nullptr,
                                   (t_qor_int)offsetof(t_obex_tester, attrsym)));
  // Ends just the category, so attrintarray is still added under "anotherthing". The later clear
  // with a null name ends what is left, before attratomarray is added.
  class_sticky_clear(c, gensym("sticky_attr"), gensym("category"));
  class_addattr(c, attr_offset_array_new("attrintarray", gensym("long"), 4, 0, nullptr, nullptr, 0,
                                         (t_qor_int)offsetof(t_obex_tester, attrintarray)));
  class_sticky_clear(c, gensym("sticky_attr"), nullptr);
  class_addattr(c, attr_offset_array_new("attratomarray", gensym("atom"), 4, 0, nullptr, nullptr, 0,
                                         (t_qor_int)offsetof(t_obex_tester, attratomarray)));

  // These calls find the attribute by name, so they must come after its class_addattr. Values are
  // given as text: "wacky 2 39. stuff" yields a symbol, a long, a float and a symbol, filling the
  // four atoms of the array.
  class_attr_addattr_parse(c, "attrchar", "default", gensym("long"), 0, "0");
  class_attr_addattr_parse(c, "attrchar", "save", gensym("long"), 0, "1");
  class_attr_addattr_parse(c, "attrint", "save", gensym("long"), 0, "1");
  class_attr_addattr_parse(c, "attrfloat", "default", gensym("float32"), 0, "27.");
  class_attr_addattr_parse(c, "attratomarray", "default", gensym("atom"), 0, "wacky 2 39. stuff");
  static const double kDoubles[4] = {1, 2, 3, 4};
  // The format letters take the arguments in turn: c the first 4, D a count of 4 with kDoubles, s
  // the symbol, and p the text to be parsed.
  class_attr_addattr_format(c, "attratomarray", "squigglestuff", gensym("atom"), 0, "cDsp", (t_qor_int)4,
                            (t_qor_int)4, kDoubles, gensym("five"), "6 seven 8.");

  class_register(gensym("nobox"), c);
  mark_method(c, "myhiddenmess", "undocumented");
  mark_method(c, "myhiddenmess", "obsolete");
  mark_method(c, "cant", "documentable");
  s_tester_class = c;
}

void *subclass_new(t_symbol *s, long argc, t_atom *argv) {
  // The super constructor runs tester_new, which processes the dictionary. The 93 is assigned
  // afterwards and so replaces any value set for anotherattrint until then.
  t_obex_tester_subclass *x =
      (t_obex_tester_subclass *)class_super_construct(s_subclass, (intptr_t)s, (intptr_t)argc, (intptr_t)argv);
  if (x) x->anotherattrint = 93;
  return x;
}

// Takes no argument, unlike the "int" it overrides, and passes the stored attrint to the super
// method instead. With attrint at 5, the superclass prints "obex tester int 5"; fakebang is then
// looked up on the object's own class.
void *subclass_int(t_obex_tester_subclass *x) {
  post("SUBCLASS int %d", (int)x->base.attrint);
  post("SUBCLASS calling super int");
  object_super_method(&x->base.ob, gensym("int"), (intptr_t)x->base.attrint);
  post("SUBCLASS calling fakebang");
  object_this_method(&x->base.ob, gensym("fakebang"));
  return nullptr;
}

// Requires s_tester_class to be set. The superclass is linked before the subclass adds its own
// methods and attribute.
void make_subclass() {
  t_class *c = class_new("obex_tester_subclass", M(subclass_new), nullptr,
                         (t_qor_int)sizeof(t_obex_tester_subclass), nullptr, A_GIMME, 0);
  class_subclass(s_tester_class, c);
  // tester_bang can serve here because the obex_tester part is the first member of the subclass
  // struct, so both share one address.
  class_addmethod(c, M(tester_bang), "fakebang", 0);
  class_addmethod(c, M(subclass_int), "int", 0);
  class_addattr(c, attr_offset_new("anotherattrint", gensym("long"), 0, nullptr, nullptr,
                                   (t_qor_int)offsetof(t_obex_tester_subclass, anotherattrint)));
  class_register(gensym("nobox"), c);
  s_subclass = c;
}

}  // namespace

void obex_tester_init(void) {
  if (s_tester_class) return;
  make_tester_class();
  make_subclass();
}

void obex_tester_stdargs(t_dictionary *d, t_qor_int argc, t_atom *argv) {
  if (!d) return;
  // With no atoms the entry is still written, as "?", the same default that tester_new uses.
  dictionary_appendsym(d, gensym("attrsym"), argc > 0 && argv ? atom_getsym(argv) : gensym("?"));
}
