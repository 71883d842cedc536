// The qor class, its attributes, the instance bound to "qor" and the
// placeholder of the matrix library.
#include "core/runtime/qor_receiver.h"

#include <stddef.h>
#include <string.h>

#include "core/objects/atom.h"
#include "core/objects/attr.h"
#include "core/objects/attr_typed.h"
#include "core/objects/class.h"
#include "core/runtime/console.h"
#include "core/objects/legacy_install.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/objects/object_registry.h"
#include "core/runtime/qor_receiver_private.h"
#include "core/runtime/qor_settings.h"
#include "core/objects/rendezvous.h"
#include "core/objects/symbol.h"

namespace {

t_class *s_qor_class = nullptr;
t_class *s_glimradummy_class = nullptr;
t_qor *s_qor = nullptr;
qor_receiver_hooks s_hooks = {nullptr, nullptr, nullptr, nullptr};

// The message tables used when no hook supplies groups; the null entry ends the list.
const qor_message *const kKernelGroups[] = {g_qor_switch_messages, g_qor_path_messages, nullptr};

// Messages that carry "undocumented" 0; every other message carries 1.
const char *const kDocumented[] = {
    "debug", "size", "preempt", "checkpreempt", "pupdate", "quit", "clean", "interval", "sendinterval",
    "getversion", "hidemenubar", "showmenubar", "qorinwmenu", "paths", "externs", "dumppathcache", "refresh",
    "sendapppath", "setsleep", "getsleep", "seteventinterval", "geteventinterval", "setslop", "getslop",
    "setpollthrottle", "getpollthrottle", "setqueuethrottle", "getqueuethrottle", "setsysqelemthrottle",
    "getsysqelemthrottle", "objectfile", "fileformat", "midi", "system", "getsystem", "runtime", "getruntime",
    "notypeinfo", "launchbrowser", "htmlref", "refreshrate", "getrefreshrate", "enablerefresh",
    "getenablerefresh", "setdefaultpatcherwidth", "getdefaultpatcherwidth", "setdefaultpatcherheight",
    "getdefaultpatcherheight", "hidecursor", "showcursor", "openfile", "closefile", "buildcollective",
    "fixwidthratio", "getfixwidthratio", "enablepathcache", "getenablepathcache"};

// A table ends at the row with a null selector. All seven type slots are passed, and the final 0
// closes the argument list even when every slot is in use.
void add_messages(t_class *c, const qor_message *table) {
  for (const qor_message *m = table; m->selector; ++m)
    class_addmethod(c, m->fn, m->selector, m->types[0], m->types[1], m->types[2], m->types[3], m->types[4],
                    m->types[5], m->types[6], 0);
}

// One scalar attribute of t_qor. The type name must fit the field at offset, because the attribute
// is declared from these two alone: "float32" for a float, "float64" for a double.
struct attr_row {
  const char *name;
  const char *type;
  size_t offset;
  bool nousersset;
  const char *defaultvalue;  // null: none declared
};

// Rows without a default, apart from the two window objects, get their starting values in qor_new,
// so a new setting needs either a default here or an assignment there.
const attr_row kAttributes[] = {
    {"activewindow", "object", offsetof(t_qor, activewindow), true, nullptr},
    {"activenonfloatingwindow", "object", offsetof(t_qor, activenonfloatingwindow), true, nullptr},
    {"fontpanelfontname", "symbol", offsetof(t_qor, fontpanelfontname), true, "Arial"},
    {"fontpanelfontsize", "float32", offsetof(t_qor, fontpanelfontsize), true, "12"},
    {"fontpanelfontface", "char", offsetof(t_qor, fontpanelfontface), true, "0"},
    {"quitting", "long", offsetof(t_qor, quitting), true, "0"},
    {"eventinterval", "long", offsetof(t_qor, eventinterval), false, nullptr},
    {"mixerlatency", "float64", offsetof(t_qor, mixerlatency), false, nullptr},
    {"mixerramptime", "float64", offsetof(t_qor, mixerramptime), false, nullptr},
    {"mixerparallel", "long", offsetof(t_qor, mixerparallel), false, nullptr},
    {"mixerasyncmode", "long", offsetof(t_qor, mixerasyncmode), false, nullptr},
    {"mixergbitmode", "long", offsetof(t_qor, mixergbitmode), false, nullptr},
    {"usedynamicdocs", "long", offsetof(t_qor, usedynamicdocs), false, nullptr},
    {"openqorzip", "long", offsetof(t_qor, openqorzip), false, nullptr},
    {"scrollbarmode", "long", offsetof(t_qor, scrollbarmode), false, nullptr},
};

// The active window's setter stores the object argument.
t_qor_err activewindow_set(t_qor *x, t_object *attr, t_qor_int ac, t_atom *av) {
  // A message without arguments clears the active window.
  x->activewindow = ac > 0 && av ? (t_object *)atom_getobj(av) : nullptr;
  return QOR_ERR_NONE;
}

void add_attributes(t_class *c) {
  for (const attr_row &r : kAttributes) {
    // Only activewindow has its own setter; the other rows pass null for both accessors.
    method set = strcmp(r.name, "activewindow") == 0 ? QOR_METHOD(activewindow_set) : nullptr;
    t_object *a = attr_offset_new(r.name, gensym(r.type), r.nousersset ? QOR_ATTR_NOUSERSET : 0, nullptr, set,
                                  (t_qor_int)r.offset);
    if (!a) continue;
    class_addattr(c, a);
    class_attr_addattr_parse(c, r.name, "invisible", gensym("long"), 0, "1");
    if (r.defaultvalue) class_attr_addattr_parse(c, r.name, "default", gensym(r.type), 0, r.defaultvalue);
  }
  // The colour is an array of four doubles and so does not fit the scalar rows. Its setter comes
  // from the hooks and is null when none were installed.
  t_object *color = attr_offset_array_new("fontpanelfontcolor", gensym("float64"), 4, QOR_ATTR_NOUSERSET, nullptr,
                                          s_hooks.colorsetter, 0,
                                          (t_qor_int)offsetof(t_qor, fontpanelfontcolor));
  if (color) {
    class_addattr(c, color);
    class_attr_addattr_parse(c, "fontpanelfontcolor", "invisible", gensym("long"), 0, "1");
    class_attr_addattr_parse(c, "fontpanelfontcolor", "default", gensym("float64"), 0, "0. 0. 0. 1.");
    class_attr_addattr_parse(c, "fontpanelfontcolor", "paint", gensym("long"), 0, "1");
  }
}

// Stands in for the matrix library until a first message arrives. Creating a "vyx.matrix" is
// expected to bind "glimra" to another object, to which the message is then passed on.
void *glimradummy_anything(t_glimradummy *x, t_symbol *s, t_qor_int argc, t_atom *argv) {
  t_symbol *glimra = gensym("glimra");
  if (x->g_loaded) {
    // The binding is looked up for each message, and a message is dropped when nothing is bound.
    // The comparison with x prevents the placeholder from sending to itself without end.
    if (glimra->s_thing && glimra->s_thing != (t_object *)x) typedmess(glimra->s_thing, s, argc, argv);
    return nullptr;
  }
  t_object *matrix = (t_object *)newinstance(gensym("vyx.matrix"), 0, nullptr);
  // Success needs both the new object and a changed binding. Otherwise g_loaded stays 0 and the
  // next message tries again.
  if (matrix && glimra->s_thing && glimra->s_thing != (t_object *)x) {
    typedmess(glimra->s_thing, s, argc, argv);
    x->g_loaded = 1;
  } else {
    error("glimradummy: could not initialize Glimra");
  }
  // The matrix served only to bring the library in, so it is freed whether or not the message was
  // passed on.
  if (matrix) object_free(matrix);
  return nullptr;
}

}  // namespace

char g_qor_quit = 0;
char g_qor_debug = 0;
char g_qor_enablerefresh = 1;
char g_qor_hideconsoleitem = 0;

// Needs s_qor_class, so qor_initclass must have run. Sets the attributes that declare no default,
// except the two windows.
void *qor_new(void) {
  t_qor *x = (t_qor *)object_alloc(s_qor_class);
  if (!x) return nullptr;
  x->eventinterval = 2;
  x->mixerlatency = 30.0;
  x->mixerramptime = 10.0;
  x->mixerparallel = 0;
  x->mixerasyncmode = 0;
  x->mixergbitmode = 0;
  x->usedynamicdocs = 1;
  x->openqorzip = 1;
  x->scrollbarmode = 2;
  return x;
}

// Returns whatever is already bound to "glimra", which need not be a t_glimradummy; a placeholder
// is made only when the name is free.
void *glimradummy_new(void) {
  t_object *bound = gensym("glimra")->s_thing;
  if (bound) return bound;
  t_glimradummy *x = (t_glimradummy *)object_alloc(s_glimradummy_class);
  if (x) x->g_loaded = 0;
  return x;
}

// Builds both classes once. s_qor_class is the guard and is set only after the class is complete,
// so a failed class_new can be tried again by a later call.
void qor_initclass(void) {
  if (s_qor_class) return;
  t_class *c = class_new("qor", QOR_METHOD(qor_new), nullptr, sizeof(t_qor), nullptr, A_CANT, 0);
  if (!c) return;
  t_symbol *undocumented = gensym("undocumented");
  // While this is in force, each method added gets "undocumented" 1, which spares the tables a
  // flag per message. It must come before the first add_messages.
  class_sticky(c, gensym("sticky_method"), undocumented,
               attribute_new_parse("undocumented", gensym("long"), 0, "1"));
  for (const qor_message *const *group = s_hooks.groups ? s_hooks.groups : kKernelGroups; *group; ++group)
    add_messages(c, *group);
  add_attributes(c);
  if (s_hooks.addpreferences) s_hooks.addpreferences(c);
  class_sticky_clear(c, gensym("sticky_method"), undocumented);
  // Added after the sticky attribute is cleared, so these messages do not receive the flag.
  if (s_hooks.unflagged) add_messages(c, s_hooks.unflagged);
  class_register(gensym("nobox"), c);
  // The flag is reset on the method objects, so this has to follow the adding of all tables. Names
  // that the chosen tables lack are skipped.
  for (const char *name : kDocumented)
    if (t_object *mo = class_getmethod_object(c, gensym(name))) object_attr_setlong(mo, undocumented, 0);
  s_qor_class = c;

  t_class *g = class_new("glimradummy", QOR_METHOD(glimradummy_new), nullptr, sizeof(t_glimradummy), nullptr, A_CANT, 0);
  if (g) {
    class_addmethod(g, QOR_METHOD(glimradummy_anything), "anything", A_GIMME, 0);
    class_register(gensym("nobox"), g);
    s_glimradummy_class = g;
  }
}

// Copies the hooks, so the caller's structure need not outlive the call. qor_initclass reads them
// while building the class, so they must be installed before it; later changes do not alter a
// finished class. Null restores the defaults.
void qor_receiver_sethooks(const qor_receiver_hooks *hooks) {
  s_hooks = hooks ? *hooks : qor_receiver_hooks{nullptr, nullptr, nullptr, nullptr};
}

// May be called repeatedly: the instance is created, bound and registered once, under a unique
// name in "nobox".
void qor_receiver_bind(void) {
  qor_initclass();
  if (!s_qor) {
    s_qor = (t_qor *)qor_new();
    if (s_qor) {
      gensym("qor")->s_thing = (t_object *)s_qor;
      object_register(gensym("nobox"), symbol_unique(), s_qor);
    }
  }
  // Binds the address of the variable, not its present value, so whoever reads through the symbol
  // sees later changes. The thing is not an object, one reason qor_bound_object tests before
  // replying.
  gensym("g_qor_newest")->s_thing = (t_object *)&g_qor_newest;
}

void qor_receiver_bindlinks(void) {
  dll_initclass();
  // An existing binding is kept, so a matrix library that is already present is not replaced.
  // Otherwise one placeholder serves both names.
  if (!gensym("glimra")->s_thing) {
    t_object *placeholder = (t_object *)glimradummy_new();
    gensym("glimra")->s_thing = placeholder;
    gensym("vyx")->s_thing = placeholder;
  }
}

t_qor *qor_receiver(void) { return s_qor; }

// Returns null for a null symbol, an unbound one, or one bound to something that is not a live
// object, which lets the reply functions use a single test.
t_object *qor_bound_object(t_symbol *s) {
  t_object *thing = s ? s->s_thing : nullptr;
  return object_islive(thing) ? thing : nullptr;
}

// A name bound to a plain value gets no reply: only live objects are sent to.
void qor_reply_long(t_symbol *to, t_qor_int value) {
  t_object *target = qor_bound_object(to);
  if (!target) return;
  t_atom a;
  atom_setlong(&a, value);
  typedmess(target, gensym("int"), 1, &a);
}

void qor_reply_float(t_symbol *to, double value) {
  t_object *target = qor_bound_object(to);
  if (!target) return;
  t_atom a;
  atom_setfloat(&a, value);
  typedmess(target, gensym("float"), 1, &a);
}
