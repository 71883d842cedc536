// The preference registry: every application-wide setting is an attribute of
// the class of the global receiver `qor`, with the attribute-attributes
// "category", "label", "style", "invisible" and "save". The preference file
// "qorpreferences.qorpref" keeps them from one run to the next; the same
// restore and save routines serve the Object Defaults and their skins.
#pragma once

#include "core/objects/dictionary.h"
#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

struct mclass;

// Definition flags (the last argument of the define calls).
enum e_preferences_flags {
  PREFERENCES_INVISIBLE = 1,  // "invisible" 1: hidden by the inspector
  PREFERENCES_NOSAVE = 2      // no "save": never written to the file
};

// Save flags of preferences_savefile and preferences_savetohandle.
enum e_preferences_saveflags {
  PREFERENCES_SAVE_ALL = 1,      // every attribute, whether or not it carries "save" 1
  PREFERENCES_SAVE_CHANGED = 2   // leave out values equal to the class prototype's
};

// Events of the preference clients.
enum e_preferences_events {
  PREFERENCES_RESTORED = 1,  // after the file was restored (or the defaults applied) at start-up
  PREFERENCES_SAVED = 2      // after the file was written at shutdown
};

// A client: (event, path id of the preferences folder).
typedef void (*t_preferences_client)(t_qor_int event, short path);
// An option's notifier: (attribute, new flag value), after each change.
typedef void (*t_preferences_notifier)(t_object *attr, t_qor_int value);

// ---- Definition ----------------------------------------------------------------
// Each answers the attribute, or null (no class, no name, out of memory).
// Label, style and category may be null.

// Defines a preference on the `qor` class, or completes the one of that name
// already there (a value restored from the file goes once to the new setter).
QOR_API t_object *preferences_define(const char *name, const char *type, const char *label, const char *style,
                                     const char *category, t_qor_int attrflags, method get, method set,
                                     t_qor_int flags);
// Always a new attribute on the class, with attrflags as its access flags.
QOR_API t_object *preferences_class_define(struct mclass *c, const char *name, const char *type, const char *label,
                                           const char *style, const char *category, t_qor_int attrflags,
                                           method get, method set, t_qor_int flags);
// An on/off option ("char", style "onoff"): with an option pointer its value
// is that one-byte flag and the notifier hears each change.
QOR_API t_object *preferences_defineoption(const char *name, const char *label, const char *category, char *ptr,
                                           t_preferences_notifier notify, t_qor_int flags);
QOR_API t_object *preferences_class_defineoption(struct mclass *c, const char *name, const char *label,
                                                 const char *category, char *ptr, t_preferences_notifier notify,
                                                 t_qor_int flags);
// An attribute-attribute of type "pointer" on a class attribute, or on an
// object's own copy of one. 0, or -1 when there is no such attribute.
QOR_API t_qor_err class_attr_addattr_pointer(struct mclass *c, const char *attrname, const char *attrattrname,
                                             void *ptr);
QOR_API t_qor_err object_attr_addattr_pointer(t_object *x, const char *attrname, const char *attrattrname,
                                              void *ptr);
// The option accessors.
QOR_API t_qor_err preferences_attr_getoption(t_object *x, t_object *attr, t_qor_int *ac, t_atom **av);
QOR_API t_qor_err preferences_attr_setoption(t_object *x, t_object *attr, t_qor_int ac, t_atom *av);
// The `qor` class (null before it is built).
QOR_API struct mclass *preferences_class(void);

// ---- Typed access by name ---------------------------------------------------------
// A name that is not a preference reads as 0 or null; a set does nothing.
QOR_API t_qor_int preferences_getlong(const char *name);
QOR_API void preferences_setlong(const char *name, t_qor_int value);
QOR_API float preferences_getfloat(const char *name);
QOR_API void preferences_setfloat(const char *name, float value);
QOR_API t_symbol *preferences_getsym(const char *name);
QOR_API void preferences_setsym(const char *name, t_symbol *value);
QOR_API char preferences_getchar(const char *name);
QOR_API t_qor_err preferences_setchar(const char *name, char value);
// As object_attr_getvalueof: fills the caller's atoms or allocates them.
QOR_API t_qor_err preferences_getatoms(const char *name, t_qor_int *ac, t_atom **av);
QOR_API void preferences_setatoms(const char *name, t_qor_int ac, t_atom *av);
// 0 with the raw value stored under the name in the restored file; -1 when
// no file is held (before start-up, after shutdown, or defaults applied).
QOR_API t_qor_err preferences_getatomforkey(const char *name, t_atom *value);

// ---- Clients ------------------------------------------------------------------------
QOR_API void preferences_addclient(t_preferences_client fn);
QOR_API void preferences_removeclient(t_preferences_client fn);
QOR_API void preferences_callclients(t_qor_int event, short path);

// ---- Set-up and defaults ------------------------------------------------------------
// Applies the built-in defaults.
QOR_API void preferences_defaults(void);
// True for the retired keys that a restore drops.
QOR_API t_qor_int preferences_obsolete(t_symbol *name);

// ---- The preference file ---------------------------------------------------------
// Start-up: restores "qorpreferences.qorpref" (or applies the defaults) and
// tells the clients; shutdown writes the file and tells them.
QOR_API void preferences_startup(void);
QOR_API void preferences_shutdown(void);
// Restores the sub-dictionary under key in the file into x's attributes. 0
// with both dictionaries handed to the caller (who frees *d); -1 when the file
// cannot be read or lacks the key, with nothing left to free.
QOR_API t_qor_err preferences_restore(t_object *x, const char *name, t_symbol *key, short path, t_dictionary **d,
                                      t_dictionary **sub);
// Writes x's attributes chosen by the save flags as {key: {...}}. A failure is
// posted as "error %d writing %s" and leaves the old file as it was.
QOR_API void preferences_savefile(t_object *x, t_symbol *key, const char *name, short path, t_qor_int flags);
// The same text in a new handle for the caller. 0, or -1.
QOR_API t_qor_err preferences_savetohandle(t_object *x, t_symbol *key, t_handle *text, t_qor_int flags);
// A JSON dictionary file in the preferences folder: 0, the folder error or
// the reader's / writer's error.
QOR_API t_qor_err preferences_readdictionary(const char *name, t_dictionary **d);
QOR_API t_qor_err preferences_writedictionary(t_dictionary *d, const char *name);

// ---- The preference-editor menu --------------------------------------------------
// The qor receiver's "listeditors" (menu, command) and "editor" (item id).
QOR_API void prefeditors_enumerate(t_object *menu, t_object *item);
QOR_API void prefeditors_fromcmd(t_qor_int id);

// No File Preferences window yet: registers nothing.
QOR_API void filepreferences_initclass(void);

QOR_END_C
