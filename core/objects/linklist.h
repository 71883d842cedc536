// The linked list: an ordered, doubly linked container of pointers with its
// own mutex. Whether it frees what it holds is decided by the ownership flags
// of the list and of each element.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

struct mclass;

// Ownership flags, one 32-bit word shared by linked lists, hash tables and
// their elements and entries.
enum e_obj_flags {
  QOR_HOLD_OWNED = 0x0,        // an owned object: freed with freeobject
  QOR_HOLD_REF = 0x1,        // an object not owned: never freed, still messaged
  QOR_HOLD_DATA = 0x2,       // not an object, not owned: never freed, never messaged
  QOR_HOLD_MEMORY = 0x4,     // an owned memory block: freed with sysmem_freeptr
  QOR_HOLD_SILENT = 0x100,   // no notifications
  QOR_HOLD_ITERATING = 0x1000  // a walk is running over the list
};

// One element.
typedef struct llelem {
  void *thing;          // the held pointer
  struct llelem *next;  // null at the tail
  struct llelem *prev;  // null at the head
  t_qor_int flags;    // ownership flags of this element
  t_qor_int dead;     // unlinked during a walk; freed when the last walk ends
} t_llelem;

typedef struct linklist {
  t_object ob;
  t_qor_int count;
  t_llelem *head;
  t_llelem *tail;
  t_qor_int readonly;  // nonzero: no operation takes the mutex
  void *lock;            // t_systhread_mutex, plain (not recursive)
  t_llelem *cache;       // node last reached by next, prev or last
  t_qor_int flags;     // ownership flags of the list, plus QOR_HOLD_ITERATING
  t_qor_int walkers;   // walks in progress
  t_qor_int iterpreset;  // QOR_HOLD_ITERATING was set before the first walk
  t_llelem *graveyard;   // nodes removed during walks, linked through prev
} t_linklist;

// Comparison and test callbacks: nonzero when a may stand before b (sorting)
// or when the element matches the caller's datum (tests).
typedef t_qor_int (*t_cmpfn)(void *a, void *b);
// Walk callbacks: called with each element and the caller's argument.
typedef t_qor_int (*t_llfn)(void *elem, void *arg);

// Class set-up; made on first use of linklist_new as well.
QOR_API void linklist_init(void);
QOR_API struct mclass *linklist_class(void);

// Creation and teardown.
QOR_API t_linklist *linklist_new(void);
QOR_API void linklist_free(t_linklist *x);  // class destructor: clear, free the mutex
QOR_API void linklist_chuck(t_linklist *x); // frees the list, no element
QOR_API void linklist_clear(t_linklist *x); // removes all, freeing by ownership

// Adding.
QOR_API t_qor_int linklist_append(t_linklist *x, void *o);
QOR_API t_qor_int linklist_append_unique(t_linklist *x, void *o);
QOR_API t_qor_int linklist_insertindex(t_linklist *x, void *o, t_qor_int index);
QOR_API t_qor_int linklist_insert_sorted(t_linklist *x, void *o, t_cmpfn cmp);
QOR_API t_llelem *linklist_insertbeforeobjptr(t_linklist *x, void *o, void *objptr);
QOR_API t_llelem *linklist_insertafterobjptr(t_linklist *x, void *o, void *objptr);
// Node-level forms.
QOR_API t_llelem *linklist_insertptr(t_linklist *x, void *o, t_llelem *before);
QOR_API t_qor_int linklist_appendnode(t_linklist *x, t_llelem *node);
QOR_API t_qor_int linklist_insertnodeptr(t_linklist *x, t_llelem *node, t_llelem *before);
QOR_API t_qor_int linklist_insertnodeindex(t_linklist *x, t_llelem *node, t_qor_int index);
QOR_API t_qor_int linklist_removenode(t_linklist *x, t_llelem *node);

// Removing. "delete" frees by ownership, "chuck" never frees the element.
QOR_API t_qor_int linklist_deleteindex(t_linklist *x, t_qor_int index);
QOR_API t_qor_int linklist_deleteobject(t_linklist *x, void *o);
QOR_API t_qor_int linklist_chuckindex(t_linklist *x, t_qor_int index);
QOR_API t_qor_int linklist_chuckobject(t_linklist *x, void *o);
QOR_API t_qor_int linklist_deleteptr(t_linklist *x, t_llelem *node);
QOR_API t_qor_int linklist_chuckptr(t_linklist *x, t_llelem *node);
QOR_API t_qor_int linklist_deleteobjrange(t_linklist *x, void **objs);
// Removes every element for which test(elem, arg) is nonzero; bit 1 of flags
// keeps the removed elements alive.
QOR_API t_qor_int linklist_prune(t_linklist *x, t_cmpfn test, void *arg, t_qor_int flags);

// Access and search.
QOR_API t_qor_int linklist_getsize(t_linklist *x);
QOR_API void *linklist_getindex(t_linklist *x, t_qor_int index);
QOR_API t_qor_int linklist_objptr2index(t_linklist *x, void *o);
QOR_API t_qor_int linklist_findfirst(t_linklist *x, void **o, t_cmpfn test, void *arg);
QOR_API t_qor_int linklist_findfirst_hashkey(t_linklist *x, void **o, t_symbol *key);
// *out becomes a new list of the matches (null when none); its elements are
// held as references. Answers the number of matches.
QOR_API t_qor_int linklist_findall(t_linklist *x, t_linklist **out, t_cmpfn test, void *arg);
QOR_API t_qor_int linklist_next(t_linklist *x, void *p, void **next);
QOR_API t_qor_int linklist_prev(t_linklist *x, void *p, void **prev);
QOR_API t_qor_int linklist_last(t_linklist *x, void **item);
QOR_API t_qor_int linklist_makearray(t_linklist *x, void **a, t_qor_int max);
QOR_API t_qor_int linklist_makeatomarray(t_linklist *x, t_qor_int max, t_atom *av);
QOR_API t_qor_int linklist_substitute(t_linklist *x, void *p, void *newp);
QOR_API t_qor_int linklist_match(void *a, void *b);
QOR_API t_llelem *linklist_objptr2nodeptr(t_linklist *x, void *o);
QOR_API t_llelem *linklist_index2ptr(t_linklist *x, t_qor_int index);
QOR_API t_qor_int linklist_ptr2index(t_linklist *x, t_llelem *node);

// Order.
QOR_API void linklist_sort(t_linklist *x, t_cmpfn cmp);
QOR_API t_qor_int linklist_issorted(t_linklist *x, t_cmpfn cmp);
QOR_API void linklist_reverse(t_linklist *x);
QOR_API void linklist_rotate(t_linklist *x, t_qor_int n);
QOR_API void linklist_swap(t_linklist *x, t_qor_int a, t_qor_int b);
QOR_API void linklist_shuffle(t_linklist *x);
QOR_API t_llelem *linklist_movebeforeobjptr(t_linklist *x, void *o, void *objptr);
QOR_API t_llelem *linklist_moveafterobjptr(t_linklist *x, void *o, void *objptr);

// Walks. The mutex is released during each call, so a callback may remove its
// own element.
QOR_API t_qor_int linklist_funall(t_linklist *x, t_llfn fn, void *arg);
QOR_API t_qor_int linklist_funall_break(t_linklist *x, t_llfn fn, void *arg);
QOR_API t_qor_int linklist_funindex(t_linklist *x, t_qor_int index, t_llfn fn, void *arg);
// Up to sixteen pointer-sized arguments follow the selector.
QOR_API void linklist_methodall(t_linklist *x, t_symbol *s, ...);
QOR_API void *linklist_methodindex(t_linklist *x, t_qor_int index, t_symbol *s, ...);
#define linklist_methodall(...) linklist_methodall(__VA_ARGS__, QOR_PAD_WORDS)
#define linklist_methodindex(...) linklist_methodindex(__VA_ARGS__, QOR_PAD_WORDS)

// Flags and state.
QOR_API void linklist_flags(t_linklist *x, t_qor_int flags);
QOR_API t_qor_int linklist_getflags(t_linklist *x);
QOR_API void linklist_readonly(t_linklist *x, t_qor_int onoff);
QOR_API t_qor_int linklist_objptrflags(t_linklist *x, void *o, t_qor_int flags);
QOR_API t_qor_int linklist_getobjptrflags(t_linklist *x, void *o);
QOR_API t_qor_int linklist_isiterating(t_linklist *x);
QOR_API void linklist_print(t_linklist *x);

QOR_END_C
