// Classes: the class record and its message list, class namespaces ("box",
// "nobox"), look-up by name, the per-class extra table, subclassing.
#pragma once

#include "core/objects/method_object.h"
#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

struct hashtab;

// Class flags.
enum e_class_flags {
  QOR_CLASS_BOX = 0x1,             // registered in "box"
  QOR_CLASS_TAKESDICT = 0x4,   // constructor receives the creation dictionary
  QOR_CLASS_METHODOBJS = 0x8,   // class_addmethod makes method objects only
  QOR_CLASS_INTERFACE = 0x10,             // user-interface class
  QOR_CLASS_ALIAS = 0x20,          // alias or copy: namespace not recorded
  QOR_CLASS_PURGE = 0x40,          // purge bit
  QOR_CLASS_ALLSTDARGS = 0x80,    // all creation arguments go to "stdargs"
  QOR_CLASS_UNZEROED = 0x100,        // instances are not zeroed at allocation
  QOR_CLASS_POOLED = 0x200,          // small instances come from the object pools (object_pool_private.h)
  QOR_CLASS_NOATTRS = 0x10000,  // no attribute messages or names
  QOR_CLASS_PARAMETER = 0x40000    // instances get a parameter at allocation
};

// Tag in the header entry's type bytes of classes made by class_new.
#define CLASS_TAG_OBEX 0x6F626578u
// Tag of objects of the matrix family's library.
#define CLASS_TAG_VYX 0x56595821u

// The class record. The instance size is 32 bits here (16 in the original
// layout) so that 64-bit instances can never be truncated.
typedef struct mclass {
  t_symbol *c_sym;              // class name
  method c_freefun;             // called with the object when freed; may be null
  uint32_t c_size;              // bytes of one instance, header included
  char c_tiny;                  // small-header flag: no inlet/outlet words
  char c_noinlet;               // no-inlet flag (copied to subclasses)
  t_symbol *c_filename;         // file the class came from (name without suffix)
  t_messlist *c_newmess;        // constructor entry {class name, constructor, types}
  method c_menufun;             // legacy menu function
  t_qor_uint c_flags;         // e_class_flags
  t_qor_int c_messcount;      // message-list entries, header and closing included
  t_messlist *c_messlist;       // header entry, "classname", methods, closing entry
  struct hashtab *c_attributes; // attribute name -> attribute object, or null
  struct hashtab *c_extra;      // extra table: key symbol -> value, or null
  t_qor_int c_obexoffset;     // > 0 offset of the extension pointer; 0 container; < 0 none
  struct hashtab *c_methods;    // selector -> method object, set at registration
  method c_attr_gethas;         // cached attribute methods: null, the function, or -1
  method c_attr_get;
  method c_attr_getnames;
  struct mclass *c_superclass;  // or null
} t_class;

// Making, registering, freeing.
QOR_API t_class *class_new(const char *name, method mnew, method mfree, t_qor_int size, method mmenu,
                   t_qor_int type, ...);
// Instances point into the message list, which grows for a new selector:
// add methods before making instances.
QOR_API t_qor_err class_addmethod(t_class *c, method m, const char *name, ...);
QOR_API t_qor_err class_register(t_symbol *name_space, t_class *c);
// With the kernel debug switch on, says "registering class <name> in
// <namespace>" and prints the class's attributes to standard output first.
QOR_API t_qor_err class_doregister(t_symbol *name_space, t_class *c);
// "CLASS: <name>" and each class attribute, on standard output.
QOR_API void class_print_attrs(t_class *c);
QOR_API t_qor_err class_alias(t_class *c, t_symbol *aliasname);
QOR_API t_qor_err class_copy(t_symbol *src_name_space, t_symbol *src_classname, t_symbol *dst_name_space,
                     t_symbol *dst_classname);
QOR_API t_qor_err class_free(t_class *c);

// Finding classes.
QOR_API t_class *class_findbyname(t_symbol *name_space, t_symbol *classname);
QOR_API t_class *class_findbyname_casefree(t_symbol *name_space, t_symbol *classname);
QOR_API t_class *class_getifloaded(t_symbol *name_space, t_symbol *classname);
QOR_API t_class *class_getifloaded_casefree(t_symbol *name_space, t_symbol *classname);
QOR_API t_qor_err class_load(t_symbol *classname);
QOR_API struct hashtab *class_namespace_fromsym(t_symbol *name_space);
QOR_API t_qor_err class_namespace_getclassnames(t_symbol *name_space, t_qor_int *kc, t_symbol ***kv);
QOR_API t_symbol *class_namespace(t_class *c);
QOR_API t_symbol *object_namespace(t_object *x);
QOR_API short class_getpath(t_class *c);
QOR_API void class_setpath(t_class *c, short path);
QOR_API t_qor_int class_isexternal(t_class *c);
QOR_API t_qor_int classname_isexternal(t_symbol *classname);
QOR_API short classname_getpath(t_symbol *classname);
QOR_API void *object_new_menufun(t_symbol *name_space, t_symbol *classname, void *a, void *b, void *c,
                         void *d);
// Registration of a "box" class: records the external being installed and
// registers in "box".
QOR_API t_qor_err box_class_register(t_class *c);

// Reading the record.
QOR_API t_symbol *class_nameget(t_class *c);
QOR_API t_qor_int class_is_box(t_class *c);
QOR_API t_qor_int class_is_ui(t_class *c);
QOR_API void class_set_ui(t_class *c);
QOR_API t_qor_int class_obexoffset_get(t_class *c);
QOR_API void class_obexoffset_set(t_class *c, t_qor_int offset);
QOR_API method class_menufun_get(t_class *c);
QOR_API t_qor_int class_symcompare(t_class *c, t_symbol *name);
QOR_API t_qor_int class_symcompare_casefree(t_class *c, t_symbol *name);
QOR_API t_object *class_attr_get(t_class *c, t_symbol *attrname);

// Methods of a class.
QOR_API t_messlist *class_fastmess(t_class *c, t_symbol *selector);
QOR_API t_messlist *class_mess(t_class *c, t_symbol *selector);
QOR_API method class_method(t_class *c, t_symbol *selector);
QOR_API t_object *class_getmethod_object(t_class *c, t_symbol *selector);
QOR_API t_qor_int class_clonable(t_class *c);
QOR_API t_qor_int object_clonable(t_object *x);
QOR_API void *method_false(void *x);
QOR_API void *method_true(void *x);

// Typed wrappers, adornments, sticky values, extras, attributes.
QOR_API t_qor_err class_addtypedwrapper(t_class *c, method m, const char *name, ...);
QOR_API t_messlist *class_typedwrapper_get(t_class *c, t_symbol *selector);
QOR_API t_qor_err class_addadornment(t_class *c, t_object *adornment);
QOR_API t_object *class_adornment_get(t_class *c, t_symbol *classname);
QOR_API t_qor_err class_sticky(t_class *c, t_symbol *stickykind, t_symbol *stickyname, t_object *stickything);
QOR_API t_qor_err class_sticky_clear(t_class *c, t_symbol *stickykind, t_symbol *stickyname);
QOR_API t_qor_err class_extra_store(t_class *c, t_symbol *key, t_object *value);
QOR_API t_qor_err class_extra_storeflags(t_class *c, t_symbol *key, t_object *value, t_qor_int flags);
QOR_API void *class_extra_lookup(t_class *c, t_symbol *key);
QOR_API t_qor_err class_addattr(t_class *c, t_object *attr);

// Subclassing and calls to superclass methods.
QOR_API t_qor_err class_subclass(t_class *superclass, t_class *subclass);
QOR_API t_object *class_super_construct(t_class *c, ...);
QOR_API void *object_super_method(t_object *x, t_symbol *selector, ...);
QOR_API void *object_this_method(t_object *x, t_symbol *selector, ...);
#define class_super_construct(...) class_super_construct(__VA_ARGS__, QOR_PAD_WORDS)
#define object_super_method(...) object_super_method(__VA_ARGS__, QOR_PAD_WORDS)
#define object_this_method(...) object_this_method(__VA_ARGS__, QOR_PAD_WORDS)
QOR_API void object_class_stack_set(t_object *x, t_class *c);
QOR_API t_class *object_class_stack_get(t_object *x);
QOR_API void class_inheritance_stack_set(t_class *c);
QOR_API t_class *class_inheritance_stack_get(void);

QOR_END_C
