/*
 * Builds undo and redo out of messages that are replayed on one target object. Commands sit in
 * groups, and the two stacks are command groups themselves, so the same push, pop, index and dump
 * code serves both levels. An undo pops the top group, swaps an empty group into the redo slot,
 * replays the popped one and then pushes the swapped-in group, which can gather the opposite steps
 * meanwhile; a redo mirrors this on the undo side. Members are told apart by their class pointer,
 * so the constructors register the classes before they allocate.
 */
#include "patcher/jundo.h"

#include <cstring>

#include "core/objects/atom.h"
#include "core/objects/attr.h"
#include "core/objects/class.h"
#include "core/objects/dictionary.h"
#include "core/objects/linklist.h"
#include "core/objects/object.h"
#include "core/objects/string_object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"

namespace {

t_class *s_undo_class = nullptr;
t_class *s_command_class = nullptr;
t_class *s_group_class = nullptr;
t_symbol *ps_jundo_command = nullptr;
t_symbol *ps_jundo_commandgroup = nullptr;

// The copy comes from sysmem, so it has to be released with sysmem_freeptr. The size counts the
// terminator: "cut" takes 3 + 1 = 4 bytes. A null name, or a failed allocation, gives null, which
// the structs accept as "no name".
char *copy_name(const char *name) {
  if (!name) return nullptr;
  const size_t n = std::strlen(name) + 1;
  char *c = (char *)sysmem_newptr((t_qor_size)n);
  if (c) std::memcpy(c, name, n);
  return c;
}

// The new copy is made before the old string is freed, so a caller may pass the very pointer that
// the getname functions return. A null name clears the field.
void set_name(char **field, const char *name) {
  char *old = *field;
  *field = copy_name(name);
  if (old) sysmem_freeptr(old);
}

// These two tests are the only type information a member list has. Null matches neither, so the
// member_ helpers below can take the result of a failed lookup and answer with a neutral value.
bool is_command(void *o) { return o && object_class(o) == s_command_class; }
bool is_group(void *o) { return o && object_class(o) == s_group_class; }

const char *member_name(t_object *o) {
  if (is_command(o)) return ((t_jundo_command *)o)->c_name;
  if (is_group(o)) return ((t_jundo_commandgroup *)o)->g_name;
  return nullptr;
}

// Zero stands for "no number", since a jundo starts counting at 1. Groups and commands also keep 0
// until someone assigns a number.
t_qor_int member_serial(t_object *o) {
  if (is_command(o)) return ((t_jundo_command *)o)->c_serialnumber;
  if (is_group(o)) return ((t_jundo_commandgroup *)o)->g_serialnumber;
  return 0;
}

// Together with jundo_commandgroup_execute this forms the recursion through nested groups: a group
// inside a group is replayed completely before its next sibling.
t_qor_err member_execute(t_object *o, t_object *target) {
  if (is_command(o)) return jundo_command_execute((t_jundo_command *)o, target);
  if (is_group(o)) return jundo_commandgroup_execute((t_jundo_commandgroup *)o, target);
  return QOR_ERR_GENERIC;
}

t_qor_err member_appendtodictionary(t_object *o, t_dictionary *d) {
  if (is_command(o)) return jundo_command_appendtodictionary((t_jundo_command *)o, d);
  if (is_group(o)) return jundo_commandgroup_appendtodictionary((t_jundo_commandgroup *)o, d);
  return QOR_ERR_GENERIC;
}

// ---- Classes ------------------------------------------------------------------

void command_free(t_jundo_command *x) {
  // Object atoms belong to the command, so they go first, while the array that points to them
  // still exists. The command itself is not freed here; this is the class's free method, run by
  // object_free.
  for (t_qor_int i = 0; i < x->c_argc; i++)
    if (x->c_argv[i].a_type == A_OBJ && x->c_argv[i].a_w.w_obj) object_free(x->c_argv[i].a_w.w_obj);
  if (x->c_argv) sysmem_freeptr(x->c_argv);
  if (x->c_name) sysmem_freeptr(x->c_name);
}

void group_free(t_jundo_commandgroup *x) {
  if (x->g_members) object_free(x->g_members);
  if (x->g_name) sysmem_freeptr(x->g_name);
}

// Only the stacks are released. The target is borrowed, so it is left alone. Each stack is tested
// because its creation in jundo_new may have given null.
void undo_free(t_jundo *x) {
  if (x->u_undostack) object_free(x->u_undostack);
  if (x->u_redostack) object_free(x->u_redostack);
}

t_qor_err command_execute_msg(t_jundo_command *x, t_object *target) { return jundo_command_execute(x, target); }
const char *command_getname_msg(t_jundo_command *x) { return x->c_name; }
t_qor_err command_append_msg(t_jundo_command *x, t_dictionary *d) { return jundo_command_appendtodictionary(x, d); }
t_qor_err group_execute_msg(t_jundo_commandgroup *x, t_object *target) {
  return jundo_commandgroup_execute(x, target);
}
const char *group_getname_msg(t_jundo_commandgroup *x) { return x->g_name; }
t_qor_err group_append_msg(t_jundo_commandgroup *x, t_dictionary *d) {
  return jundo_commandgroup_appendtodictionary(x, d);
}

// The attribute has no getter or setter of its own and reaches the field through its byte offset.
// The offset is passed in because the two structs keep their serial number at different places.
void add_serial_attr(t_class *c, t_qor_int offset) {
  class_addattr(c, attr_offset_new("serialnumber", gensym("long"), 0, nullptr, nullptr, offset));
}

// An atom of a command as the dump shows it: dictionaries are cloned, string
// objects become their text, so the dump owns nothing of the command's.
t_atom dump_atom(const t_atom &a) {
  // Numbers, symbols and null objects pass through unchanged; only a real object needs one of the
  // replacements below.
  t_atom out = a;
  if (a.a_type != A_OBJ || !a.a_w.w_obj) return out;
  if (atomisdictionary(&a)) {
    atom_setobj(&out, (t_object *)dictionary_clone((t_dictionary *)a.a_w.w_obj));
  } else if (object_class(a.a_w.w_obj) == string_class()) {
    atom_setsym(&out, gensym(string_getptr((t_string *)a.a_w.w_obj)));
  } else {
    // Any other object has no text form here, so the dump shows just its class name.
    atom_setsym(&out, object_classname(a.a_w.w_obj));
  }
  return out;
}

}  // namespace

void jundo_initclass(void) {
  // The first class pointer doubles as the "already done" mark, which lets every constructor call
  // this function without registering anything twice.
  if (s_undo_class) return;
  s_undo_class = class_new("jundo", nullptr, QOR_METHOD(undo_free), (t_qor_int)sizeof(t_jundo), nullptr, 0);
  class_register(gensym("nobox"), s_undo_class);

  t_class *c = class_new("jundo_command", nullptr, QOR_METHOD(command_free), (t_qor_int)sizeof(t_jundo_command),
                         nullptr, 0);
  // These methods take raw C pointers rather than atoms, hence A_CANT. They let code that holds
  // only a t_object treat a command and a group alike, as both classes answer the same three
  // names.
  class_addmethod(c, QOR_METHOD(command_execute_msg), "execute", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(command_getname_msg), "getname", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(command_append_msg), "appendtodictionary", A_CANT, 0);
  add_serial_attr(c, offsetof(t_jundo_command, c_serialnumber));
  class_register(gensym("nobox"), c);
  s_command_class = c;

  c = class_new("jundo_commandgroup", nullptr, QOR_METHOD(group_free), (t_qor_int)sizeof(t_jundo_commandgroup),
                nullptr, 0);
  class_addmethod(c, QOR_METHOD(group_execute_msg), "execute", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(group_getname_msg), "getname", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(group_append_msg), "appendtodictionary", A_CANT, 0);
  add_serial_attr(c, offsetof(t_jundo_commandgroup, g_serialnumber));
  class_register(gensym("nobox"), c);
  s_group_class = c;

  ps_jundo_command = gensym("jundo_command");
  ps_jundo_commandgroup = gensym("jundo_commandgroup");
  gensym("serialnumber");
}

// ---- Commands -------------------------------------------------------------------

t_jundo_command *jundo_command_new(const char *name, t_symbol *message, t_qor_int argc, t_atom *argv) {
  jundo_initclass();
  auto *x = (t_jundo_command *)object_alloc(s_command_class);
  if (!x) return nullptr;
  x->c_name = copy_name(name);
  x->c_message = message;
  // The argument fields start out empty and are filled only after the array has been allocated. If
  // that allocation fails, the command still exists with a count of 0, so the count never promises
  // atoms that are not there.
  x->c_argc = 0;
  x->c_argv = nullptr;
  x->c_serialnumber = 0;
  if (argc > 0 && argv) {
    x->c_argv = (t_atom *)sysmem_newptr((t_qor_size)(sizeof(t_atom) * (size_t)argc));
    if (x->c_argv) {
      // The atoms are copied bit by bit, so an object atom still refers to the caller's object.
      // From here on the command owns that object and frees it in command_free; the caller must
      // not free it as well.
      std::memcpy(x->c_argv, argv, sizeof(t_atom) * (size_t)argc);
      x->c_argc = argc;
    }
  }
  return x;
}

void jundo_command_setname(t_jundo_command *x, const char *name) {
  if (x) set_name(&x->c_name, name);
}
const char *jundo_command_getname(t_jundo_command *x) { return x ? x->c_name : nullptr; }
t_symbol *jundo_command_getmessage(t_jundo_command *x) { return x ? x->c_message : nullptr; }

// Hands out the command's own array, not a copy. The pointer is valid only as long as the command
// lives and is null when there are no arguments.
t_qor_err jundo_command_getargs(t_jundo_command *x, t_qor_int *argc, t_atom **argv) {
  if (!x || !argc || !argv) return QOR_ERR_GENERIC;
  *argc = x->c_argc;
  *argv = x->c_argv;
  return QOR_ERR_NONE;
}

t_qor_err jundo_command_execute(t_jundo_command *x, t_object *target) {
  if (!x || !target || !x->c_message) return QOR_ERR_GENERIC;
  t_atom rv;
  // The reply of the target is received but dropped; the caller learns only the error code of the
  // call.
  atom_setlong(&rv, 0);
  return object_method_typed(target, x->c_message, x->c_argc, x->c_argv, &rv);
}

t_qor_err jundo_command_appendtodictionary(t_jundo_command *x, t_dictionary *d) {
  if (!x || !d) return QOR_ERR_GENERIC;
  t_dictionary *c = dictionary_new();
  dictionary_appendstring(c, gensym("name"), x->c_name ? x->c_name : "");
  dictionary_appendsym(c, gensym("message"), x->c_message ? x->c_message : gensym(""));
  // With no arguments, or when this allocation fails, atoms stays null and the dump gets an "argv"
  // array of length 0 instead of failing as a whole.
  t_atom *atoms = x->c_argc ? (t_atom *)sysmem_newptr((t_qor_size)(sizeof(t_atom) * (size_t)x->c_argc)) : nullptr;
  for (t_qor_int i = 0; atoms && i < x->c_argc; i++) atoms[i] = dump_atom(x->c_argv[i]);
  dictionary_appendatomarray(c, gensym("argv"), (t_object *)atomarray_new(atoms ? x->c_argc : 0, atoms));
  if (atoms) sysmem_freeptr(atoms);
  dictionary_appenddictionary(d, gensym("command"), (t_object *)c);
  return QOR_ERR_NONE;
}

// ---- Groups ---------------------------------------------------------------------

t_jundo_commandgroup *jundo_commandgroup_new(const char *name) {
  jundo_initclass();
  auto *x = (t_jundo_commandgroup *)object_alloc(s_group_class);
  if (!x) return nullptr;
  x->g_name = copy_name(name);
  x->g_members = linklist_new();
  x->g_serialnumber = 0;
  return x;
}

void jundo_commandgroup_setname(t_jundo_commandgroup *x, const char *name) {
  if (x) set_name(&x->g_name, name);
}
const char *jundo_commandgroup_getname(t_jundo_commandgroup *x) { return x ? x->g_name : nullptr; }

// Inserting at index 0 makes the newest member the first to be replayed. Pushing A, B, C gives the
// list C, B, A, and execute runs it in that order, so the last change is taken back first.
t_qor_err jundo_commandgroup_push(t_jundo_commandgroup *x, t_object *member) {
  if (!x || !member) return QOR_ERR_GENERIC;
  linklist_insertindex(x->g_members, member, 0);
  return QOR_ERR_NONE;
}

// Adds at the far end, so this member is replayed after those already in the group. A negative
// index from the list means that nothing was added.
t_qor_err jundo_commandgroup_append(t_jundo_commandgroup *x, t_object *member) {
  if (!x || !member) return QOR_ERR_GENERIC;
  return linklist_append(x->g_members, member) < 0 ? QOR_ERR_GENERIC : QOR_ERR_NONE;
}

// The member is taken out of the list without being freed, so it passes to the caller: jundo_undo
// and jundo_redo still replay it and then free it themselves.
t_qor_err jundo_commandgroup_pop(t_jundo_commandgroup *x, t_object **member) {
  if (!x || !member || linklist_getsize(x->g_members) == 0) return QOR_ERR_GENERIC;
  *member = (t_object *)linklist_getindex(x->g_members, 0);
  linklist_chuckindex(x->g_members, 0);
  return QOR_ERR_NONE;
}

t_qor_int jundo_commandgroup_getsize(t_jundo_commandgroup *x) { return x ? linklist_getsize(x->g_members) : 0; }
t_qor_int jundo_commandgroup_numcommands(t_jundo_commandgroup *x) { return jundo_commandgroup_getsize(x); }

t_qor_err jundo_commandgroup_getindex(t_jundo_commandgroup *x, t_qor_int i, t_object **member) {
  // The range check also covers the empty group, where index 0 is already out of range. The output
  // is not touched when the check fails.
  if (!x || !member || i < 0 || i >= linklist_getsize(x->g_members)) return QOR_ERR_GENERIC;
  *member = (t_object *)linklist_getindex(x->g_members, i);
  return *member ? QOR_ERR_NONE : QOR_ERR_GENERIC;
}

t_qor_err jundo_commandgroup_getcommand(t_jundo_commandgroup *x, t_qor_int i, t_object **member) {
  return jundo_commandgroup_getindex(x, i, member);
}

t_qor_err jundo_commandgroup_execute(t_jundo_commandgroup *x, t_object *target) {
  if (!x) return QOR_ERR_GENERIC;
  // The size is read once, before the first step runs. An error from a member neither stops the
  // later ones nor reaches the caller, so QOR_ERR_NONE means only that the group was walked.
  const t_qor_int n = linklist_getsize(x->g_members);
  for (t_qor_int i = 0; i < n; i++) member_execute((t_object *)linklist_getindex(x->g_members, i), target);
  return QOR_ERR_NONE;
}

// The result depends on the depth at which fn stopped the walk. If fn returns 5 for a direct
// member, the caller gets 5; if the same happens inside a nested group, the caller gets -1. Only
// "zero or not" can be relied on in general. Groups themselves are not passed to fn.
t_qor_int jundo_commandgroup_funall_break(t_jundo_commandgroup *x, t_qor_int (*fn)(void *, void *),
                                            void *arg) {
  if (!x || !fn) return 0;
  const t_qor_int n = linklist_getsize(x->g_members);
  for (t_qor_int i = 0; i < n; i++) {
    void *m = linklist_getindex(x->g_members, i);
    if (is_group(m)) {
      if (jundo_commandgroup_funall_break((t_jundo_commandgroup *)m, fn, arg)) return -1;
    } else if (t_qor_int r = fn(m, arg)) {
      return r;
    }
  }
  return 0;
}

t_qor_err jundo_commandgroup_getargsiftopmatches(t_jundo_commandgroup *x, t_symbol *message, t_qor_int *argc,
                                                 t_atom **argv) {
  if (!x || !message || !argc || !argv) return QOR_ERR_GENERIC;
  void *last = nullptr;
  // Looks at the member with the highest index, and only when it is a command; a nested group
  // there is not searched.
  if (linklist_last(x->g_members, &last) != 0 || !is_command(last)) return QOR_ERR_GENERIC;
  auto *c = (t_jundo_command *)last;
  // Symbols are interned, so comparing pointers compares the names. On a match the caller gets the
  // command's own atoms, not a copy, just as in jundo_command_getargs.
  if (c->c_message != message) return QOR_ERR_GENERIC;
  *argc = c->c_argc;
  *argv = c->c_argv;
  return QOR_ERR_NONE;
}

t_qor_err jundo_commandgroup_appendtodictionary(t_jundo_commandgroup *x, t_dictionary *d) {
  if (!x || !d) return QOR_ERR_GENERIC;
  t_dictionary *g = dictionary_new();
  dictionary_appendstring(g, gensym("name"), x->g_name ? x->g_name : "");
  // The group writes two sibling keys into d: "commandgroup" with its name and "commands" with its
  // members. Each group therefore needs a dictionary of its own, or a second one would use the
  // same keys.
  dictionary_appenddictionary(d, gensym("commandgroup"), (t_object *)g);
  const t_qor_int n = linklist_getsize(x->g_members);
  t_atom *entries = n ? (t_atom *)sysmem_newptr((t_qor_size)(sizeof(t_atom) * (size_t)n)) : nullptr;
  for (t_qor_int i = 0; entries && i < n; i++) {
    // Every member gets a fresh dictionary and fills it itself. A command leaves a "command" key
    // in it, a nested group the pair "commandgroup" and "commands", so the key tells a reader
    // which kind it is.
    t_dictionary *e = dictionary_new();
    member_appendtodictionary((t_object *)linklist_getindex(x->g_members, i), e);
    atom_setobj(&entries[i], (t_object *)e);
  }
  dictionary_appendatomarray(d, gensym("commands"), (t_object *)atomarray_new(entries ? n : 0, entries));
  if (entries) sysmem_freeptr(entries);
  return QOR_ERR_NONE;
}

// ---- The stacks -----------------------------------------------------------------

t_jundo *jundo_new(t_object *target) {
  jundo_initclass();
  auto *x = (t_jundo *)object_alloc(s_undo_class);
  if (!x) return nullptr;
  x->u_target = target;
  x->u_undostack = jundo_commandgroup_new("undostack");
  x->u_redostack = jundo_commandgroup_new("redostack");
  x->u_context = 0;
  x->u_insideredo = 0;
  x->u_insideundo = 0;
  // Counting starts at 1 so that a real serial number can't be mistaken for the 0 that
  // jundo_topserialnumber gives for an empty stack.
  x->u_nextserial = 1;
  return x;
}

void jundo_free(t_jundo *x) {
  if (x) object_free(x);
}

// Returns whatever is in the slot now. While an undo or redo replays, that slot holds the
// temporary inverse group, so steps pushed to the returned group land there. An unknown value of
// which gives null, and the functions built on this one then fail.
t_jundo_commandgroup *jundo_getundostack(t_jundo *x, t_qor_int which) {
  if (!x) return nullptr;
  if (which == JUNDO_UNDOSTACK) return x->u_undostack;
  if (which == JUNDO_REDOSTACK) return x->u_redostack;
  return nullptr;
}

t_qor_err jundo_pushcommand(t_jundo *x, t_qor_int which, t_jundo_commandgroup *group) {
  t_jundo_commandgroup *stack = jundo_getundostack(x, which);
  if (!stack || !group) return QOR_ERR_GENERIC;
  // A new action makes the undone ones unreachable, so the redo stack is emptied and a new number
  // is given out. After pushes 1, 2 and 3, an undo moves 3 to the redo side with its number kept;
  // the next push clears it and becomes 4. A redo pushes here too, but must keep the remaining
  // redo groups and the old number, hence the flag test.
  if (which == JUNDO_UNDOSTACK && !x->u_insideredo) {
    if (x->u_redostack && jundo_commandgroup_getsize(x->u_redostack)) linklist_clear(x->u_redostack->g_members);
    group->g_serialnumber = x->u_nextserial++;
  }
  return jundo_commandgroup_push(stack, (t_object *)group);
}

t_qor_err jundo_popcommand(t_jundo *x, t_qor_int which, t_jundo_commandgroup **group) {
  t_jundo_commandgroup *stack = jundo_getundostack(x, which);
  if (!stack || !group) return QOR_ERR_GENERIC;
  return jundo_commandgroup_pop(stack, (t_object **)group);
}

t_qor_err jundo_undo(t_jundo *x) {
  t_jundo_commandgroup *popped = nullptr;
  if (jundo_popcommand(x, JUNDO_UNDOSTACK, &popped) != QOR_ERR_NONE) return QOR_ERR_GENERIC;
  // Name and number are taken over before the popped group is freed. The transaction thus keeps
  // its identity however often it moves between the stacks.
  t_jundo_commandgroup *inverse = jundo_commandgroup_new(member_name((t_object *)popped));
  inverse->g_serialnumber = member_serial((t_object *)popped);
  // The real redo stack is set aside and the empty inverse group takes its place, so the steps
  // recorded during the replay form one group instead of separate entries on the stack.
  t_jundo_commandgroup *redo = x->u_redostack;
  x->u_redostack = inverse;
  x->u_context = 1;
  x->u_insideundo = 1;
  member_execute((t_object *)popped, x->u_target);
  object_free(popped);
  x->u_insideundo = 0;
  x->u_context = 0;
  // The real stack must be back in its slot before the push; otherwise inverse would be pushed
  // into itself.
  x->u_redostack = redo;
  jundo_pushcommand(x, JUNDO_REDOSTACK, inverse);
  return QOR_ERR_NONE;
}

t_qor_err jundo_redo(t_jundo *x) {
  t_jundo_commandgroup *popped = nullptr;
  if (jundo_popcommand(x, JUNDO_REDOSTACK, &popped) != QOR_ERR_NONE) return QOR_ERR_GENERIC;
  t_jundo_commandgroup *inverse = jundo_commandgroup_new(member_name((t_object *)popped));
  inverse->g_serialnumber = member_serial((t_object *)popped);
  t_jundo_commandgroup *undo = x->u_undostack;
  x->u_undostack = inverse;
  // The context stays 0 here, unlike in jundo_undo, because the steps recorded during a redo
  // belong to the undo side, where inverse now sits.
  x->u_insideredo = 1;
  member_execute((t_object *)popped, x->u_target);
  object_free(popped);
  x->u_undostack = undo;
  jundo_pushcommand(x, JUNDO_UNDOSTACK, inverse);
  // Cleared only after the push. If it were reset earlier, jundo_pushcommand would take the redone
  // group for a new action, empty the redo stack and renumber the group.
  x->u_insideredo = 0;
  return QOR_ERR_NONE;
}

// During a redo this looks at the temporary inverse group, not at the real undo stack;
// jundo_canredo is affected in the same way during an undo.
t_qor_int jundo_canundo(t_jundo *x) { return x && jundo_commandgroup_getsize(x->u_undostack) > 0; }
t_qor_int jundo_canredo(t_jundo *x) { return x && jundo_commandgroup_getsize(x->u_redostack) > 0; }

// A null x, an unknown stack and an empty stack all end in the same null, so the name and serial
// lookups below need no checks of their own.
t_object *jundo_topcommand(t_jundo *x, t_qor_int which) {
  t_object *top = nullptr;
  return jundo_commandgroup_getindex(jundo_getundostack(x, which), 0, &top) == QOR_ERR_NONE ? top : nullptr;
}

const char *jundo_topname(t_jundo *x, t_qor_int which) { return member_name(jundo_topcommand(x, which)); }

t_qor_int jundo_topserialnumber(t_jundo *x, t_qor_int which) {
  return member_serial(jundo_topcommand(x, which));
}

t_qor_int jundo_getcurrentcontext(t_jundo *x) { return x ? x->u_context : 0; }
t_qor_int jundo_insideundo(t_jundo *x) { return x ? x->u_insideundo : 0; }
t_qor_int jundo_insideredo(t_jundo *x) { return x ? x->u_insideredo : 0; }

t_qor_err jundo_appendtodictionary(t_jundo *x, t_dictionary *d) {
  if (!x || !d) return QOR_ERR_GENERIC;
  t_dictionary *u = dictionary_new();
  t_dictionary *a = dictionary_new();
  t_dictionary *b = dictionary_new();
  // Each stack gets its own dictionary because both write the same two keys. The result is "undo",
  // holding "undostack" and "redostack", each in the layout of a group.
  jundo_commandgroup_appendtodictionary(x->u_undostack, a);
  jundo_commandgroup_appendtodictionary(x->u_redostack, b);
  dictionary_appenddictionary(u, gensym("undostack"), (t_object *)a);
  dictionary_appenddictionary(u, gensym("redostack"), (t_object *)b);
  dictionary_appenddictionary(d, gensym("undo"), (t_object *)u);
  return QOR_ERR_NONE;
}
