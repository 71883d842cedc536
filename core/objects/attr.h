// Attributes: named, typed values of objects and classes, read and written as
// atoms. Each attribute is an object of one of four classes that differ in
// where the value lives: `attribute` (storage of its own), `attr_offset` (a
// field of the owning object), `attr_offset_array` (an array field, with an
// optional count field) and `attribute_threadspecific` (one long per thread).
// Reads and writes go through the attribute's get and set methods, wrapped by
// an optional get filter and set filter. Attributes carry attributes of their
// own ("label", "style", "frozen", ...) in their extension; an object that
// changes one of those for itself first gets a local copy of the class
// attribute. Objects take attribute values from "@name values" groups among
// their creation arguments.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

struct mclass;
struct hashtab;
struct binbuf;
struct dictionary;

// ---- Records ---------------------------------------------------------------

// A getter reads x's value: get(x, attribute, &count, &atoms). With a nonzero
// count and atoms it fills the caller's array and sets the count; otherwise it
// allocates the atoms (freed by the caller with sysmem_freeptr).
typedef t_qor_err (*attr_get_method)(t_object *x, t_object *attr, t_qor_int *ac, t_atom **av);
// A setter writes x's value: set(x, attribute, count, atoms).
typedef t_qor_err (*attr_set_method)(t_object *x, t_object *attr, t_qor_int ac, t_atom *av);

// Fields shared by the four attribute classes.
typedef struct attr {
  t_object ob;
  t_symbol *name;
  t_symbol *type;            // "char", "long", "float32", "float64", "symbol", "object", "pointer", "atom"
  t_qor_uint flags;        // e_attr_flags
  method get;                // attr_get_method
  method set;                // attr_set_method
  t_object *filterget;       // get filter or null
  t_object *filterset;       // set filter or null
  struct hashtab *obex;      // the attribute's own extension (attributes of the attribute)
} t_attr;

// Own value: count elements of the type in a heap block, under a lock.
typedef struct attribute {
  t_attr a;
  void *data;                // count x element size bytes, or null
  t_qor_int count;         // elements held (1 when made)
  void *lock;                // t_systhread_mutex guarding data and count
} t_attribute;

// A field of the owning object.
typedef struct attr_offset {
  t_attr a;
  t_qor_int offset;        // byte offset of the value in the owning object
} t_attr_offset;

// An array field of the owning object.
typedef struct attr_offset_array {
  t_attr a;
  t_qor_int offset;        // byte offset of element 0
  t_qor_int size;          // maximum number of elements
  t_qor_int countoffset;   // byte offset of a 32-bit element count; 0: none, always size elements
} t_attr_offset_array;

// One long per thread.
typedef struct attribute_threadspecific {
  t_attr a;
  t_object *spare;           // spare atom array, read by nothing (null until atom arrays exist)
  unsigned int key;          // t_systhread_key of the per-thread value
} t_attribute_threadspecific;

// Flags of an attribute.
enum e_attr_flags {
  QOR_ATTR_NOFLAGS = 0,
  QOR_ATTR_NOGET = 0x1,            // "canget" answers 0
  QOR_ATTR_NOSET = 0x2,            // "canset" answers 0
  QOR_ATTR_NOUSERGET = 0x100,     // "usercanget" answers 0
  QOR_ATTR_NOUSERSET = 0x200,     // "usercanset" answers 0; creation arguments cannot set it
  QOR_ATTR_GET_ONMAIN = 0x10000,         // call modes of the getter ("getmethodtype")
  QOR_ATTR_GET_ONMAIN_LATEST = 0x20000,
  QOR_ATTR_GET_ONMAIN_QUEUED = 0x40000,
  QOR_ATTR_GET_ONMAIN_LATEST_QUEUED = 0x80000,
  QOR_ATTR_SET_ONMAIN = 0x1000000,       // call modes of the setter
  QOR_ATTR_SET_ONMAIN_LATEST = 0x2000000,
  QOR_ATTR_SET_ONMAIN_QUEUED = 0x4000000,
  QOR_ATTR_SET_ONMAIN_LATEST_QUEUED = 0x8000000,
  ATTR_DICTIONARY_SKIP = 0x10000000 // passed over by attr_dictionary_process
};

// The clip filter: scales numbers and clips them to a range. Each field is
// also an attribute of its class under the same name.
typedef struct attr_filter_clip {
  t_object ob;
  t_symbol *type;            // attribute type whose values it handles; "float64" when made
  double scale;              // 1.0
  double min;                // 0.0
  double max;                // 1.0
  char usescale;             // 0
  char usemin;               // 1
  char usemax;               // 1
} t_attr_filter_clip;

// A procedure filter: proc(x, attribute, count, atoms) rewrites the atoms.
typedef t_qor_err (*attr_filter_procedure)(t_object *x, t_object *attr, t_qor_int ac, t_atom *av);
typedef struct attr_filter_proc {
  t_object ob;
  method proc;               // attr_filter_procedure
} t_attr_filter_proc;

// ---- Start-up ---------------------------------------------------------------

// Makes and registers in "nobox", in this order, `attribute`,
// `attribute_threadspecific`, `attr_offset`, `attr_offset_array`,
// `attr_filter_clip` and `attr_filter_proc`. Runs once; later calls answer the
// first call's result at once. Any thread.
QOR_API t_qor_err attr_init(void);

// ---- Constructors -----------------------------------------------------------
// Each answers the new attribute or null. A null get or set method selects the
// class's default. A null or empty type gives "atom" for `attribute` and
// `attribute_threadspecific`.
QOR_API t_object *attribute_new(const char *name, t_symbol *type, t_qor_int flags, method get, method set);
QOR_API t_object *attr_offset_new(const char *name, t_symbol *type, t_qor_int flags, method get, method set,
                                  t_qor_int offset);
QOR_API t_object *attr_offset_array_new(const char *name, t_symbol *type, t_qor_int size, t_qor_int flags,
                                        method get, method set, t_qor_int countoffset, t_qor_int offset);
QOR_API t_object *attribute_threadspecific_new(const char *name, t_symbol *type, t_qor_int flags, method get,
                                               method set);

// ---- Messages of the attribute classes, as functions ---------------------
// Each is also the method of the message of the same name (without "attr_").
// A null attribute gives the neutral answer noted.
QOR_API t_symbol *attr_getname(t_object *attr);        // empty symbol for null
QOR_API t_symbol *attr_gettype(t_object *attr);        // empty symbol for null
QOR_API t_qor_int attr_getflags(t_object *attr);
QOR_API void attr_setflags(t_object *attr, t_qor_int flags);
QOR_API t_qor_int attr_canget(t_object *attr);       // 1 unless the bit is set; 0 for null
QOR_API t_qor_int attr_canset(t_object *attr);
QOR_API t_qor_int attr_usercanget(t_object *attr);
QOR_API t_qor_int attr_usercanset(t_object *attr);
// "get": the getter, or the get-filter wrapper when a get filter is set;
// "set" likewise; any other symbol: null.
QOR_API method attr_getmethod(t_object *attr, t_symbol *which);
// Call mode of the getter or setter: 65..68 by the call-mode bits, else 8.
QOR_API t_qor_int attr_getmethodtype(t_object *attr, t_symbol *which);
// Install (or, with null, remove) a filter: -2 for a null attribute, -1 when
// the filter has no "filter" method of its own (nothing stored), else 0.
QOR_API t_qor_err attr_filterget(t_object *attr, t_object *filter);
QOR_API t_qor_err attr_filterset(t_object *attr, t_object *filter);
// Read or write x's value through the filters: the getter's or setter's
// result (0 for a null attribute).
QOR_API t_qor_err attr_get(t_object *attr, t_object *x, t_qor_int *ac, t_atom **av);
QOR_API t_qor_err attr_set(t_object *attr, t_object *x, t_qor_int ac, t_atom *av);
// The setter of typed-function attributes: calls the method object held in
// the attribute's own "typedfun" attribute with its selector and the atoms.
// -2 for a null attribute; without a method object it says so, and 0.
QOR_API t_qor_err attr_typedfun_set(t_object *x, t_object *attr, t_qor_int ac, t_atom *av);
// The value as display text: -1 for null arguments, else 0. With *text null
// or *size 0 the text is allocated (caller frees with sysmem_freeptr).
QOR_API t_qor_err attr_gettext(t_object *attr, t_object *x, t_qor_int *size, char **text, t_qor_int atomlimit,
                               t_qor_int charlimit, t_qor_int flags);
// A template of dollar atoms $1.. for editing the value.
QOR_API t_qor_err attr_getformat(t_object *attr, t_object *x, t_qor_int *ac, t_atom **av);
QOR_API void attr_setname(t_object *attr, t_symbol *name);   // null: the empty symbol
QOR_API void attr_settype(t_object *attr, t_symbol *type);   // null or empty: "atom"
// Replaces the getter ("get") or setter ("set"); a null function changes nothing.
QOR_API void attr_setmethod(t_object *attr, t_symbol *which, method m);
// A copy of the attribute for one object: filters cloned, `attribute` value
// storage copied, new lock or thread key. Null when it cannot be made.
QOR_API t_object *attr_clone(t_object *attr);
// Bytes of one element of a type; posts "attribute: unknown type '%s'" and
// answers 0 for a type outside the table.
QOR_API t_qor_int attr_type_size(t_symbol *type);

// Messages of single classes: "getsize" and "size" of `attribute` (value
// count), "offset"/"getoffset" of `attr_offset` and `attr_offset_array`,
// "offsetcount"/"getoffsetcount" and "size"/"getsize" of `attr_offset_array`.
// The setters answer -2 for a null attribute, else 0; the getters 0 for null.
QOR_API t_qor_int attribute_getsize(t_object *attr);
QOR_API t_qor_err attribute_size(t_object *attr, t_qor_int n);
QOR_API t_qor_int attr_offset_getoffset(t_object *attr);
QOR_API t_qor_err attr_offset_offset(t_object *attr, t_qor_int offset);
QOR_API t_qor_int attr_offset_array_getoffset(t_object *attr);
QOR_API t_qor_err attr_offset_array_offset(t_object *attr, t_qor_int offset);
QOR_API t_qor_int attr_offset_array_getoffsetcount(t_object *attr);
QOR_API t_qor_err attr_offset_array_offsetcount(t_object *attr, t_qor_int countoffset);
QOR_API t_qor_int attr_offset_array_getsize(t_object *attr);
QOR_API t_qor_err attr_offset_array_size(t_object *attr, t_qor_int size);

// ---- Attributes with an initial value ----------------------------------
// Each makes attribute_new(name, type, flags, null, null) and sends it "set"
// with a null object and the value's atoms.
QOR_API t_object *attribute_new_atoms(const char *name, t_symbol *type, t_qor_int flags, t_qor_int ac,
                                      t_atom *av);
QOR_API t_object *attribute_new_parse(const char *name, t_symbol *type, t_qor_int flags, const char *text);
QOR_API t_object *attribute_new_format(const char *name, t_symbol *type, t_qor_int flags, const char *fmt, ...);
QOR_API t_object *attribute_new_binbuf(const char *name, t_symbol *type, t_qor_int flags, struct binbuf *b);
QOR_API t_object *attribute_new_attrval(const char *name, t_symbol *type, t_qor_int flags, t_symbol *attrname,
                                        t_object *o);
QOR_API t_object *attribute_new_objval(const char *name, t_symbol *type, t_qor_int flags, t_object *o);

// Adding them: -1 when making fails, else the result of class_addattr or
// object_addattr.
QOR_API t_qor_err class_addattr_atoms(struct mclass *c, const char *name, t_symbol *type, t_qor_int flags,
                                      t_qor_int ac, t_atom *av);
QOR_API t_qor_err class_addattr_parse(struct mclass *c, const char *name, t_symbol *type, t_qor_int flags,
                                      const char *text);
QOR_API t_qor_err class_addattr_format(struct mclass *c, const char *name, t_symbol *type, t_qor_int flags,
                                       const char *fmt, ...);
QOR_API t_qor_err object_addattr_atoms(t_object *x, const char *name, t_symbol *type, t_qor_int flags,
                                       t_qor_int ac, t_atom *av);
QOR_API t_qor_err object_addattr_parse(t_object *x, const char *name, t_symbol *type, t_qor_int flags,
                                       const char *text);
QOR_API t_qor_err object_addattr_format(t_object *x, const char *name, t_symbol *type, t_qor_int flags,
                                        const char *fmt, ...);

// ---- Attributes of attributes -----------------------------------------------
// On a class attribute (shared by every instance without a local copy).
QOR_API t_qor_err class_attr_addattr(struct mclass *c, t_symbol *attrname, t_object *attrattr);
QOR_API t_qor_err class_attr_addattr_atoms(struct mclass *c, const char *attrname, const char *attrattrname,
                                           t_symbol *type, t_qor_int flags, t_qor_int ac, t_atom *av);
QOR_API t_qor_err class_attr_addattr_parse(struct mclass *c, const char *attrname, const char *attrattrname,
                                           t_symbol *type, t_qor_int flags, const char *text);
QOR_API t_qor_err class_attr_addattr_format(struct mclass *c, const char *attrname, const char *attrattrname,
                                            t_symbol *type, t_qor_int flags, const char *fmt, ...);
QOR_API t_object *class_attr_attr_get(struct mclass *c, t_symbol *attrname, t_symbol *attrattrname);
QOR_API t_qor_err class_attr_attr_getvalueof(struct mclass *c, t_symbol *attrname, t_symbol *attrattrname,
                                             t_qor_int *ac, t_atom **av);
QOR_API t_qor_err class_attr_attr_setvalueof(struct mclass *c, t_symbol *attrname, t_symbol *attrattrname,
                                             t_qor_int ac, t_atom *av);

// On an object's attribute. object_attr_enforcelocal gives the object its own
// copy of a class attribute (0, or -1 with an error line); the adders make the
// copy first.
QOR_API t_qor_err object_attr_enforcelocal(t_object *x, t_symbol *attrname);
QOR_API t_qor_err object_attr_addattr(t_object *x, t_symbol *attrname, t_object *attrattr);
QOR_API t_qor_err object_attr_addattr_atoms(t_object *x, const char *attrname, const char *attrattrname,
                                            t_symbol *type, t_qor_int flags, t_qor_int ac, t_atom *av);
QOR_API t_qor_err object_attr_addattr_parse(t_object *x, const char *attrname, const char *attrattrname,
                                            t_symbol *type, t_qor_int flags, const char *text);
QOR_API t_qor_err object_attr_addattr_format(t_object *x, const char *attrname, const char *attrattrname,
                                             t_symbol *type, t_qor_int flags, const char *fmt, ...);
QOR_API t_object *object_attr_attr_get(t_object *x, t_symbol *attrname, t_symbol *attrattrname);
// Reads or writes the attribute object that the look-up finds (the class
// attribute, for every instance, when the object has no local copy).
QOR_API t_qor_err object_attr_attr_getvalueof(t_object *x, t_symbol *attrname, t_symbol *attrattrname,
                                              t_qor_int *ac, t_atom **av);
QOR_API t_qor_err object_attr_attr_setvalueof(t_object *x, t_symbol *attrname, t_symbol *attrattrname,
                                              t_qor_int ac, t_atom *av);
QOR_API t_qor_int object_attr_attr_getlong(t_object *x, t_symbol *attrname, t_symbol *attrattrname);

// ---- Freezing, hiding, disabling ------------------------------------------
// The setters answer -1 when the object has no such attribute, else 0, and
// notify "attr_freeze", "attr_setinvisible" or "attr_setdisabled".
QOR_API t_qor_err object_attr_freeze(t_object *x, t_symbol *attrname, t_qor_int freeze);
QOR_API t_qor_err object_attr_setinvisible(t_object *x, t_symbol *attrname, t_qor_int invisible);
QOR_API t_qor_err object_attr_setdisabled(t_object *x, t_symbol *attrname, t_qor_int disabled);
// The frozen value when frozen; otherwise -1 with onlyfrozen, else the value.
QOR_API t_qor_err object_attr_getvalueof_frozen(t_object *x, t_symbol *attrname, t_qor_int onlyfrozen,
                                                t_qor_int *ac, t_atom **av);
QOR_API t_qor_err object_attr_copyfrozenvalue(t_object *x, t_symbol *attrname);

// ---- Creation arguments ----------------------------------------------------
// Attribute groups: a symbol "@name", then values up to the next such symbol.
// The number of plain arguments before the first group (ac when none).
QOR_API t_qor_int attr_args_offset(short ac, t_atom *av);
// Sends each group to the object as the message name with its values when
// users may set the attribute; posts "%s: \"%s\" is not a valid attribute
// argument" otherwise.
QOR_API void attr_args_process(void *x, short ac, t_atom *av);
// Not defined yet: they come with the dictionary container.
QOR_API void attr_args_dictionary(struct dictionary *d, short ac, t_atom *av);
QOR_API void attr_dictionary_process(void *x, struct dictionary *d);

// ---- Filters ---------------------------------------------------------------
QOR_API t_object *attr_filter_clip_new(void);
QOR_API t_object *attr_filter_proc_new(method proc);
// "filter" of the two filter classes: (filter, symbol, count, atoms, x, attribute).
QOR_API t_qor_err attr_filter_clip_filter(t_object *filter, t_symbol *s, t_qor_int ac, t_atom *av, t_object *x,
                                          t_object *attr);
QOR_API t_qor_err attr_filter_proc_filter(t_object *filter, t_symbol *s, t_qor_int ac, t_atom *av, t_object *x,
                                          t_object *attr);

// Installers: -1 when the attribute is null or the filter cannot be made,
// else 0.
QOR_API t_qor_err attr_addfilterget_clip(t_object *attr, double min, double max, t_qor_int usemin,
                                         t_qor_int usemax);
QOR_API t_qor_err attr_addfilterset_clip(t_object *attr, double min, double max, t_qor_int usemin,
                                         t_qor_int usemax);
QOR_API t_qor_err attr_addfilterget_clip_scale(t_object *attr, double scale, double min, double max,
                                               t_qor_int usemin, t_qor_int usemax);
QOR_API t_qor_err attr_addfilterset_clip_scale(t_object *attr, double scale, double min, double max,
                                               t_qor_int usemin, t_qor_int usemax);
QOR_API t_qor_err attr_addfilter_clip(t_object *attr, double min, double max, t_qor_int usemin,
                                      t_qor_int usemax);
// Scaled and clipped on the way in, scaled by 1/scale on the way out.
QOR_API t_qor_err attr_addfilter_clip_scale(t_object *attr, double scale, double min, double max,
                                            t_qor_int usemin, t_qor_int usemax);
QOR_API t_qor_err attr_addfilterget_proc(t_object *attr, method proc);
QOR_API t_qor_err attr_addfilterset_proc(t_object *attr, method proc);

QOR_END_C
