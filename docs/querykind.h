// Query kinds: named, labelled questions to the file database "__qor5db__",
// each answering rows of name and rolename in name order.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

struct linklist;
struct _querykind;

// Runs one statement into *result; 0 or the statement's error.
typedef t_qor_err (*t_querykind_fn)(struct _querykind *kind, t_object **result);

typedef struct _querykind {
  t_object ob;
  t_symbol *name;   // looked up by this
  t_symbol *label;  // shown to the user (translated)
  t_querykind_fn fn;
  void *extra;
} t_querykind;

QOR_API void querykind_initclass(void);
QOR_API t_querykind *querykind_new(t_symbol *name, t_symbol *label, t_querykind_fn fn, void *extra);
QOR_API void querykind_free(t_querykind *x);
// Messages (direct calls): "execute" (long *count, t_symbol ***names, t_symbol ***roles or null),
// "getlabel" (t_symbol **label). Arrays are the caller's, freed with sysmem_freeptr.
QOR_API void querykind_execute(t_querykind *x, long *count, t_symbol ***names, t_symbol ***roles);
QOR_API void querykind_getlabel(t_querykind *x, t_symbol **label);
QOR_API t_qor_int querykind_findbyname(t_querykind *x, t_symbol *name);

// The ten standard kinds, in order, into a new list (empty without a database).
QOR_API void querykind_init(struct linklist **list);

QOR_API t_qor_err querykind_generic(t_querykind *x, t_object **result);
QOR_API t_qor_err querykind_bpatchers(t_querykind *x, t_object **result);
QOR_API t_qor_err querykind_abstractions(t_querykind *x, t_object **result);
QOR_API t_qor_err querykind_pfft(t_querykind *x, t_object **result);
QOR_API t_qor_err querykind_poly(t_querykind *x, t_object **result);
QOR_API t_qor_err querykind_midi(t_querykind *x, t_object **result);
QOR_API t_qor_err querykind_zub(t_querykind *x, t_object **result);
QOR_API t_qor_err querykind_glimra(t_querykind *x, t_object **result);
QOR_API t_qor_err querykind_dspbrov(t_querykind *x, t_object **result);
QOR_API t_qor_err querykind_vyxbrov(t_querykind *x, t_object **result);
QOR_API t_qor_err querykind_audio(t_querykind *x, t_object **result);
QOR_API t_qor_err querykind_pirl(t_querykind *x, t_object **result);

// Rows of a standard kind named rolename (with lookup set), else of the
// generic statement for that role; -1 without a database.
QOR_API t_qor_err querykind_dogeneric(t_object **result, const char *rolename, t_qor_int lookup);

// The documents a drag target takes, from its query items: names and, per
// name, its item's action. Arrays are the caller's.
QOR_API t_qor_err querykind_getdragfiles(t_object *target, void *unused, long *count, t_symbol ***names,
                                         t_symbol ***actions);

// The module's handle on the file database (opened on first use), or null.
QOR_API t_object *querykind_database(void);

QOR_END_C
