// Undo built from recorded messages: a command is one message with its atoms,
// a command group an ordered, named list of commands and nested groups (one
// transaction), and `jundo` the undo and redo stacks of one editing
// controller. Members are pushed at index 0 and replayed from index 0, so a
// group replays its steps in the reverse order of recording.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

struct linklist;
struct dictionary;

typedef struct _jundo_command {
  t_object c_ob;
  char *c_name;  // owned, or null
  t_symbol *c_message;
  t_qor_int c_argc;
  t_atom *c_argv;  // owned; object atoms are freed with the command
  t_qor_int c_serialnumber;
} t_jundo_command;

typedef struct _jundo_commandgroup {
  t_object g_ob;
  char *g_name;                // owned, or null
  struct linklist *g_members;  // commands and groups; index 0 is the top
  t_qor_int g_serialnumber;
} t_jundo_commandgroup;

enum { JUNDO_UNDOSTACK = 0, JUNDO_REDOSTACK = 1 };

typedef struct _jundo {
  t_object u_ob;
  t_object *u_target;
  t_jundo_commandgroup *u_undostack;
  t_jundo_commandgroup *u_redostack;
  t_qor_int u_context;  // 1 while an undo is replayed: recording goes to the redo side
  t_qor_int u_insideredo;
  t_qor_int u_insideundo;
  t_qor_int u_nextserial;
} t_jundo;

QOR_API void jundo_initclass(void);

QOR_API t_jundo_command *jundo_command_new(const char *name, t_symbol *message, t_qor_int argc, t_atom *argv);
QOR_API void jundo_command_setname(t_jundo_command *x, const char *name);
QOR_API const char *jundo_command_getname(t_jundo_command *x);
QOR_API t_symbol *jundo_command_getmessage(t_jundo_command *x);
QOR_API t_qor_err jundo_command_getargs(t_jundo_command *x, t_qor_int *argc, t_atom **argv);
QOR_API t_qor_err jundo_command_execute(t_jundo_command *x, t_object *target);
QOR_API t_qor_err jundo_command_appendtodictionary(t_jundo_command *x, struct dictionary *d);

QOR_API t_jundo_commandgroup *jundo_commandgroup_new(const char *name);
QOR_API void jundo_commandgroup_setname(t_jundo_commandgroup *x, const char *name);
QOR_API const char *jundo_commandgroup_getname(t_jundo_commandgroup *x);
QOR_API t_qor_err jundo_commandgroup_push(t_jundo_commandgroup *x, t_object *member);
QOR_API t_qor_err jundo_commandgroup_append(t_jundo_commandgroup *x, t_object *member);
QOR_API t_qor_err jundo_commandgroup_pop(t_jundo_commandgroup *x, t_object **member);
QOR_API t_qor_int jundo_commandgroup_getsize(t_jundo_commandgroup *x);
QOR_API t_qor_int jundo_commandgroup_numcommands(t_jundo_commandgroup *x);
QOR_API t_qor_err jundo_commandgroup_getindex(t_jundo_commandgroup *x, t_qor_int i, t_object **member);
QOR_API t_qor_err jundo_commandgroup_getcommand(t_jundo_commandgroup *x, t_qor_int i, t_object **member);
QOR_API t_qor_err jundo_commandgroup_execute(t_jundo_commandgroup *x, t_object *target);
// fn(command, arg) for every command, depth first; stops at the first nonzero.
QOR_API t_qor_int jundo_commandgroup_funall_break(t_jundo_commandgroup *x, t_qor_int (*fn)(void *, void *),
                                                    void *arg);
QOR_API t_qor_err jundo_commandgroup_getargsiftopmatches(t_jundo_commandgroup *x, t_symbol *message,
                                                         t_qor_int *argc, t_atom **argv);
QOR_API t_qor_err jundo_commandgroup_appendtodictionary(t_jundo_commandgroup *x, struct dictionary *d);

QOR_API t_jundo *jundo_new(t_object *target);
QOR_API void jundo_free(t_jundo *x);
QOR_API t_qor_err jundo_pushcommand(t_jundo *x, t_qor_int which, t_jundo_commandgroup *group);
QOR_API t_qor_err jundo_popcommand(t_jundo *x, t_qor_int which, t_jundo_commandgroup **group);
QOR_API t_qor_err jundo_undo(t_jundo *x);
QOR_API t_qor_err jundo_redo(t_jundo *x);
QOR_API t_qor_int jundo_canundo(t_jundo *x);
QOR_API t_qor_int jundo_canredo(t_jundo *x);
QOR_API t_object *jundo_topcommand(t_jundo *x, t_qor_int which);
QOR_API const char *jundo_topname(t_jundo *x, t_qor_int which);
QOR_API t_qor_int jundo_topserialnumber(t_jundo *x, t_qor_int which);
QOR_API t_jundo_commandgroup *jundo_getundostack(t_jundo *x, t_qor_int which);
QOR_API t_qor_int jundo_getcurrentcontext(t_jundo *x);
QOR_API t_qor_int jundo_insideundo(t_jundo *x);
QOR_API t_qor_int jundo_insideredo(t_jundo *x);
QOR_API t_qor_err jundo_appendtodictionary(t_jundo *x, struct dictionary *d);

QOR_END_C
