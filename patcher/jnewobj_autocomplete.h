// Completion of an object box's text while it is typed: where the caret
// stands, class names from the file database or the patcher's class
// namespace ordered by the typed-text history, name replacement, and the
// documentation of a class. Arrays, records and texts handed out are new
// memory blocks (sysmem) that pass to the caller.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"
#include "patcher/jnewobj.h"

QOR_BEGIN_C

struct mclass;

// Query kinds: prefix matches, other name matches, description matches.
enum {
  JNEWOBJ_QUERY_PREFIX = 0,
  JNEWOBJ_QUERY_CONTAINS = 1,
  JNEWOBJ_QUERY_DESCRIPTION = 2
};

// Token modes: caret in the class name, in the arguments, attributes present.
enum {
  JNEWOBJ_TOKEN_CLASSNAME = 0,
  JNEWOBJ_TOKEN_ARGUMENTS = 1,
  JNEWOBJ_TOKEN_ATTRIBUTES = 2
};

// At most this many names from a class namespace.
#define JNEWOBJ_DOMAIN_MAXRESULTS 1024

typedef struct _jnewobj_arginfo {
  t_symbol *name;
  char *fullname;
  char *type;
  char *digest;
  char *description;
  t_qor_int optional;
} t_jnewobj_arginfo;

typedef struct _jnewobj_attrinfo {
  t_symbol *name;
  char *type;
  char *description;
  char *digest;
  char mark;  // the caller's; 0 on return
  t_qor_int size;
} t_jnewobj_attrinfo;

// Adds the eight completion messages to the object box class.
void jnewobj_autocomplete_addmethods(struct mclass *c);

QOR_API void jnewobj_autocompletion(t_jnewobj *x, t_object **server);
QOR_API t_qor_int jnewobj_tokenmode(t_jnewobj *x, const char *text, t_qor_int caret, const char **start);
QOR_API void jnewobj_replacenametext(t_jnewobj *x, t_symbol *name, const char *text, void *ignored, char **newtext,
                                     t_qor_int *start, t_qor_int *end);
QOR_API void jnewobj_autocompletion_query(t_jnewobj *x, t_symbol *pattern, t_qor_int kind, t_qor_int *count,
                                          t_symbol ***names, t_symbol ***roles);
QOR_API void jnewobj_getargumentinfo(t_jnewobj *x, t_symbol *classname, t_qor_int *count,
                                     t_jnewobj_arginfo **info);
QOR_API void jnewobj_getattributeinfo(t_jnewobj *x, t_symbol *classname, t_qor_int *count,
                                      t_jnewobj_attrinfo **info);
QOR_API void jnewobj_getnametextandicon(t_jnewobj *x, t_symbol *classname, t_symbol *role, char **digest,
                                        t_object **icon);
QOR_API t_qor_int jnewobj_getdescription(t_jnewobj *x, t_symbol *classname, void *ignored, char **text);

// The patcher's class namespace, "box" without one.
QOR_API t_symbol *jnewobj_classnamespace(t_jnewobj *x);

// The pieces of the query, for their callers and tests.
// The pattern with '%', '_' and '?' escaped by '?' (the queries' escape).
QOR_API void jnewobj_escape_pattern(const char *pattern, char *out, size_t outsize);
QOR_API t_qor_int jnewobj_acceptableresult(const char *name, const char *pattern, t_qor_int kind);
// Answers from the file database / from the class namespace.
QOR_API void jnewobj_boxclass_autocompletion_query(t_jnewobj *x, t_symbol *pattern, t_qor_int kind,
                                                   t_qor_int *count, t_symbol ***names, t_symbol ***roles);
QOR_API void jnewobj_patcherdomain_autocompletion_query(t_jnewobj *x, t_symbol *name_space, t_symbol *pattern,
                                                        t_qor_int kind, t_qor_int *count, t_symbol ***names,
                                                        t_symbol ***roles);
// Moves the results named by the "newobj" history entries holding the
// pattern to the front, in the history's order; may replace the arrays.
QOR_API void jnewobj_sort_results_with_history(const char *pattern, t_qor_int count, t_symbol ***names,
                                               t_symbol ***roles);

QOR_END_C
