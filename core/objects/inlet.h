// Inlets: an object's second and further entry points. What arrives at an
// inlet becomes a call of a method of the inlet's target (usually its owner);
// the owner's leftmost entry point is the object itself.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

struct dll;
struct hashtab;
struct mclass;

// Inlet flags.
enum { INLET_FLAG_EXCLUSIVE = 0x4 };

// The inlet record. Laid out like an obex_container (small header, to, owner,
// type, fn, next, incoming, flags, obex): the owner's extension is read from
// its first inlet whichever of the two it is.
typedef struct inlet {
  struct messlist *o_messlist;  // small header: message list, validity word
  t_qor_uint o_magic;
  t_object *to;          // receives what arrives (the owner, a proxy, an outlet)
  t_object *owner;       // the object whose entry point this is
  t_symbol *type;        // accepted selector; null accepts anything
  method fn;             // method of `to` for `type`, cached when made
  struct inlet *next;    // the owner's next inlet
  struct dll *incoming;  // links recording the outlets connected here
  char flags;            // INLET_FLAG_EXCLUSIVE
  struct hashtab *obex;  // the owner's extension when kept here, else null
} t_inlet;

// Making inlets. Each goes to the head of the owner's inlet list, so objects
// make their inlets from right to left; inlet_append goes to the end.
QOR_API void *inlet_new(void *x,
                        const char *s);   // null s: any message, via typedmess
QOR_API void *intin(void *x, short n);    // "int" inlet calling "in1".."in9"
QOR_API void *floatin(void *x, short n);  // "float" inlet calling "ft1".."ft9"
QOR_API void *inlet4(void *x, void *to, const char *accepted, const char *methodname);
QOR_API void *c_inlet_new(t_object *x, t_object *to, t_symbol *accepted, t_symbol *methodname);
QOR_API void *inlet_append(t_object *x, t_object *to, t_symbol *accepted, t_symbol *methodname);

QOR_API void inlet_to(void *inlet, void *to);
QOR_API void inlet_chain(void *inlet);  // records the inlet as chain_inlet of its `to` outlet
QOR_API void inlet_exclusive(void *inlet);

// Removing: inlet_free is the class's free method; inlet_delete also frees
// the patch cords attached to the inlet and keeps the owner's extension.
QOR_API void inlet_free(t_inlet *x);
QOR_API void inlet_delete(void *inlet);

// Queries.
QOR_API t_qor_int inlet_count(void *x);
QOR_API void *inlet_nth(void *x, t_qor_int n);  // 0: the object itself
QOR_API t_qor_int inlet_ordinal(void *inlet);   // 1 for the first inlet of the list
QOR_API struct mclass *inlet_getclass(void);
QOR_API void inlet_print(void *inlet);

// The inlet's handling of the messages that reach it.
QOR_API void inlet_bang(t_inlet *x);
QOR_API void inlet_int(t_inlet *x, t_qor_int n);
QOR_API void inlet_float(t_inlet *x, double f);
QOR_API void inlet_list(t_inlet *x, t_symbol *s, t_qor_int ac, t_atom *av);
QOR_API void inlet_anything(t_inlet *x, t_symbol *s, t_qor_int ac, t_atom *av);
QOR_API void inlet_fixfix(t_inlet *x, t_qor_int a, t_qor_int b);
QOR_API t_qor_int inlet_checkin(t_inlet *x,
                                  t_symbol *outlettype);  // 0 accepts

// Delivery helpers shared with the sends.
QOR_API void nomess(t_object *x,
                    t_symbol *s);  // reports a selector the receiver lacks
QOR_API void stdlist(t_object *x, t_symbol *s, t_qor_int ac, t_atom *av);
QOR_API void stdfloat(t_object *x, double f);
QOR_API void varmess(t_object *x, t_symbol *s, t_qor_int type, ...);

QOR_END_C
