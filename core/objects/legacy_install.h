// Old-style classes and the legacy object API. A set-up function fills an
// install record (name, free function, instance size, message entries) that
// c_install turns into a class with a plain message list, stored in a class
// location: a pointer variable that holds the finished list (null before).
// Entry 0 of such a list holds the class record; a null selector closes it.
// Install records nest: one may open while another is being filled.
#pragma once

#include "core/objects/class.h"
#include "core/runtime/console.h"
#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

// An alias name of the class being installed.
typedef struct install_alias {
  t_symbol *name;
  struct install_alias *next;
} t_install_alias;

// One class being installed.
typedef struct install {
  char **entries;            // handle of `capacity` message-list entries
  t_class c;                 // the class record under construction
  t_qor_int capacity;
  t_qor_int count;
  t_install_alias *aliases;  // newest first
  t_messlist *newentry;      // constructor entry to fill (given to c_setup)
  t_qor_int result;        // answered by c_install: 1 when a class resulted
  short path;                // path id of the file installed from; 0 internal
  t_messlist **classloc;     // where the finished list goes (given to setup)
  struct install *next;      // the enclosing install
  method newfun;             // the constructor and its types as setup got them
  char newtypes[8];
  char failed;               // abandon the install
} t_install;

// The innermost open install, or null.
QOR_API extern t_install *s_util_qor_install;

// ---- Building --------------------------------------------------------------

QOR_API void c_setup(t_messlist *newentry, t_symbol *name, short path, t_symbol *filename);
QOR_API void c_new(t_symbol *name, method freefun, t_qor_int size, t_qor_int tiny,
                   t_qor_int noinlet);
// The external form: constructor, free function, instance size, menu function
// (refused when nonzero) and up to six constructor argument types ending in 0.
QOR_API void setup(t_messlist **classloc, method newfun, method freefun, t_qor_int size,
                   method menufun, t_qor_int type, ...);
// Entries with up to seven argument types ending in 0.
QOR_API void c_addmess(method f, t_symbol *selector, ...);
QOR_API void addmess(method f, const char *selector, ...);
QOR_API void addbang(method f);
QOR_API void addint(method f);
QOR_API void addfloat(method f);
QOR_API void addlist(method f);
QOR_API void addanything(method f);
QOR_API void addinx(method f, t_qor_int n);  // "in1".."in9"
QOR_API void addftx(method f, t_qor_int n);  // "ft1".."ft9"
QOR_API void class_setname(const char *name, const char *filename);
QOR_API void alias(const char *name);
QOR_API void check_alias(t_symbol *filename, t_symbol *classname);
QOR_API void class_noinlet(t_messlist **classloc);
// Finishes the innermost install; a null location uses the one setup recorded.
QOR_API t_qor_int c_install(t_messlist **classloc);

QOR_API t_install *install_new(void);
QOR_API void alias_install(t_install *record);
QOR_API void install_free(t_install *record);
// The open install's path id, 0 when none.
QOR_API short install_loadingpath(void);

// ---- Instances -------------------------------------------------------------

// Builds the class on first use (set-up function inside an install), then
// allocates an instance.
QOR_API void *obj_new(t_messlist **classloc, method setupfun);
QOR_API void *box_obj_new(t_messlist **classloc, method setupfun);
// An instance of an already built class, from its message list (the value of
// its class location); null for null.
QOR_API void *newobject(void *list);
QOR_API void *c_newobject(t_messlist *list);
QOR_API void obj_header(t_object *x, t_messlist *list);

// ---- Freeing ---------------------------------------------------------------

QOR_API void obj_free(t_object *x);  // freeobject
QOR_API t_qor_int within_freeobject(void);
// The class's free method and the release of the memory, nothing else.
QOR_API void freeraw(t_object *x, t_class *c);

// ---- Legacy entry points ---------------------------------------------------

QOR_API void *newinstance(t_symbol *name, t_qor_int ac, t_atom *av);
QOR_API t_qor_int evnum_get(void);
QOR_API void evnum_incr(void);
QOR_API short defvolume(void);
QOR_API short qorversion(void);
QOR_API t_qor_int getexttime(void);
QOR_API t_qor_int clock_getextfmt(void);
QOR_API short tempfile(void);
QOR_API t_qor_int wind_noworrymove(t_qor_int value);
QOR_API t_qor_int lockout_set(t_qor_int value);
QOR_API void *callback_new(void);
QOR_API void SIOUXclrscr(void);
QOR_API void exterror(const char *fmt, ...) QOR_PRINTF(1, 2);
QOR_API void c_notyet(void);

QOR_END_C
