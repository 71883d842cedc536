// Attribute, method and value access on objects: finding an object's
// attribute (instance table, class table, the class's "attr_get" hook),
// getting and setting values through the attribute's getter and setter with
// the "attr_modified" notification, attribute messages ("name" sets, "get" +
// name reports through "dumpout"), instance attributes and methods, sticky
// values, cloning, object references and the value protocol ("getvalueof",
// "setvalueof").
//
// Getters and setters have the forms of attr_get_method and attr_set_method
// (core/attr.h); getters allocate the atoms when the caller passes none.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

struct hashtab;
struct mclass;

// ---- Finding attributes ------------------------------------------------------

// The instance attribute, else the class attribute, else the answer of the
// class's "attr_get" hook. Null for a null or class-less object.
QOR_API t_object *object_attr_get(void *x, t_symbol *attrname);
// The object getters and setters run on: x unless the class answers
// "attr_gettarget".
QOR_API void *object_attr_gettarget(void *x, t_symbol *attrname);
// The getter ("get" + name) or setter (any other selector) a message of that
// selector runs, or null; class attributes first, then instance attributes.
QOR_API method object_attr_method(void *x, t_symbol *methodname, void **attr, t_qor_int *get);
QOR_API method class_attr_method(struct mclass *c, t_symbol *methodname, void **attr, t_qor_int *get);
// Class attribute names, then instance attribute names not among them. The
// array is the caller's to free (sysmem_freeptr).
QOR_API t_qor_err object_attr_getnames(void *x, t_qor_int *argc, t_symbol ***argv);
QOR_API t_qor_int object_attr_usercanget(void *x, t_symbol *attrname);
QOR_API t_qor_int object_attr_usercanset(void *x, t_symbol *attrname);
QOR_API t_qor_int attr_symcompare(void *attr, t_symbol *name);

// ---- Getting and setting values ----------------------------------------------

// -1 for a null object, a missing attribute or one without getter; else the
// getter's result. An object box without the attribute passes the call to the
// object it holds.
QOR_API t_qor_err object_attr_getvalueof(void *x, t_symbol *attrname, t_qor_int *argc, t_atom **argv);
// The setter's result (-1 when there is no attribute or setter), then
// "attr_modified" with the attribute as data.
QOR_API t_qor_err object_attr_setvalueof(void *x, t_symbol *attrname, t_qor_int argc, t_atom *argv);
QOR_API t_qor_err object_attr_touch(void *x, t_symbol *attrname);
// Touches each attribute named in the text (at most 256 names).
QOR_API t_qor_err object_attr_touch_parse(void *x, char *attrnames);

// ---- Attribute messages ------------------------------------------------------

// The "get" + name message: reads the attribute named by the selector's rest
// and calls the object's "dumpout" method with (x, name, count, atoms); the
// getter's error when the read fails (dumpout is then not called).
QOR_API t_qor_err object_attr_getdump(void *x, t_symbol *s, t_qor_int argc, t_atom *argv);
// The method "get" + name that class_dumpout_wrap adds: -1 unless the
// selector is longer than "get"; otherwise as object_attr_getdump.
QOR_API t_qor_err object_attr_dumpout(void *x, t_symbol *s, t_qor_int argc, t_atom *argv);
// Adds "get" + name ({gimme}) for every class attribute users may read; -1
// when the class has no attributes.
QOR_API t_qor_err class_dumpout_wrap(struct mclass *c);

// Hooks for message dispatch.
// The static entry a message of selector s runs as an attribute message: the
// setter entry when s names an attribute users may set, the dump entry for
// "get" + the name of one users may read; null otherwise, with *refused set
// when s named an attribute that refused.
QOR_API t_messlist *object_attr_message_entry(t_object *x, t_symbol *s, t_qor_int *refused);
// The attribute step of direct calls: when s names an attribute, calls its
// getter or setter with (x, attribute, words...), notifies "attr_modified"
// after a setter, stores the answer in *result and answers 1; else 0.
// `words` holds the direct call's argument words (at least 15 are read).
QOR_API t_qor_int object_attr_directcall(t_object *x, t_symbol *s, const intptr_t *words, void **result);
// The getter or setter object_attr_directcall would run, or null.
QOR_API method object_attr_directmethod(t_object *x, t_symbol *s);

// ---- Value protocol ----------------------------------------------------------

QOR_API t_qor_err object_getvalueof(void *x, t_qor_int *argc, t_atom **argv);
QOR_API t_qor_err object_setvalueof(void *x, t_qor_int argc, t_atom *argv);
QOR_API t_qor_err object_getvalueof_ext(void *x, t_qor_int *argc, t_atom **argv, void *extra);
QOR_API t_qor_err object_setvalueof_ext(void *x, t_qor_int argc, t_atom *argv, void *extra);

// ---- Instance attributes -----------------------------------------------------

QOR_API t_qor_err object_addattr(void *x, t_object *attr);
QOR_API t_qor_err object_deleteattr(void *x, t_symbol *attrname);
QOR_API t_qor_err object_chuckattr(void *x, t_symbol *attrname);
// Adds a clone of every attribute of the table to x.
QOR_API t_qor_err object_attrhash_apply(t_object *x, struct hashtab *attrhash);
QOR_API void object_print_attrs(t_object *x);

// ---- Instance methods --------------------------------------------------------

QOR_API t_qor_err object_addmethod(void *x, method m, const char *name, ...);
QOR_API t_qor_err object_addmethod_object(void *x, t_object *mo);
QOR_API t_qor_err object_deletemethod(void *x, t_symbol *methodname);
QOR_API t_qor_err object_chuckmethod(void *x, t_symbol *methodname);
QOR_API t_object *object_getmethod_object(void *x, t_symbol *methodname);

// ---- Sticky values -----------------------------------------------------------

QOR_API t_qor_err object_sticky(void *x, t_symbol *stickykind, t_symbol *stickyname, t_object *stickything);
QOR_API t_qor_err object_sticky_clear(void *x, t_symbol *stickykind, t_symbol *stickyname);

// ---- Cloning and references --------------------------------------------------

QOR_API void *object_clone(void *x);
// The "object_clone" method of method objects and object references: a copy
// of the instance's bytes with no inlets, outlets or container, its own
// extension and clones of the instance attributes.
QOR_API t_object *object_clone_generic(t_object *x);
// Registers the class "object_reference" (a step of the object-system start-up).
QOR_API void object_reference_init(void);
// An object of class "object_reference" whose "decorator" answers o.
QOR_API t_object *object_reference_new(t_object *o);

QOR_END_C
