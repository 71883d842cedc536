// What the object layer asks of the floors above: a box's object, the
// parameters of a class, Object Defaults, the load-time bangs, patchers,
// projects and opened documents, the text editor, watchpoints, and the
// classes registered with the object system. The application fills the
// table at start-up; each call below does the headless thing when its hook
// is unfilled (nothing found, nothing opened, an error posted).
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

struct binbuf;
struct hashtab;

typedef struct _qor_objecthooks {
  t_object *(*box_getobject)(t_object *box);
  t_qor_err (*class_parameter_init)(struct mclass *c);
  void (*object_parameter_alloc)(t_object *x);
  t_object *(*defaults_getinstance)(void);
  t_qor_err (*defaults_getatom)(t_object *defaults, t_symbol *classname, t_symbol *attrname, t_atom *value);
  void (*defaults_register)(struct mclass *c, t_object *attr);
  void (*loadbang_clearqueue)(void);
  void (*loadbang_dequeue)(void);
  void (*loadbang_patcher)(t_object *patcher);
  t_qor_int (*ispatcher)(t_object *x);
  void (*patcher_setobexprototype)(struct hashtab *prototype);
  t_object *(*patcher_gettoppatcher)(t_object *p);
  char (*patcher_outletsdisabled_get)(t_object *p);
  char (*patcher_outletsdisabled_exchange)(t_object *p, char value);
  void (*patcher_error_obtrusive_owner)(t_object *p, t_object *x, const char *text, t_object *owner, void *parameter);
  short (*filekind_getname)(const char *name, short path, t_symbol **kind);
  t_qor_int (*opened_load)(const char *name, short path, t_qor_uint type);
  t_object *(*project_load)(const char *name, short path);
  t_object *(*project_unpack)(const char *name, short path);
  void (*texteditor_binbuf)(struct binbuf *b);
  void (*texteditor_openfile)(const char *name, short path);
  void (*wiretap_redraw)(void);
  t_qor_int (*wiretap_get_id)(t_object *x);
  // The classes of the floors above made with the object system (obex_init),
  // and their shutdown (obex_shutdown).
  void (*registerclasses)(void);
  t_qor_err (*shutdown)(void);
  // The file types of a file kind (a new array when *allocated is set); -1
  // for no such kind.
  short (*filekind_getfiletypes)(t_symbol *kind, short *count, t_qor_uint **types, char *allocated);
} t_qor_objecthooks;

// Copies the table (null: unfilled again).
QOR_API void qor_setobjecthooks(const t_qor_objecthooks *hooks);

t_object *objhook_box_getobject(t_object *box);
t_qor_err objhook_class_parameter_init(struct mclass *c);
void objhook_object_parameter_alloc(t_object *x);
t_object *objhook_defaults_getinstance(void);
t_qor_err objhook_defaults_getatom(t_object *defaults, t_symbol *classname, t_symbol *attrname, t_atom *value);
void objhook_defaults_register(struct mclass *c, t_object *attr);
void objhook_loadbang_clearqueue(void);
void objhook_loadbang_dequeue(void);
void objhook_loadbang_patcher(t_object *patcher);
t_qor_int objhook_ispatcher(t_object *x);
void objhook_patcher_setobexprototype(struct hashtab *prototype);
t_object *objhook_patcher_gettoppatcher(t_object *p);
char objhook_patcher_outletsdisabled_get(t_object *p);
char objhook_patcher_outletsdisabled_exchange(t_object *p, char value);
void objhook_patcher_error_obtrusive_owner(t_object *p, t_object *x, const char *text, t_object *owner,
                                           void *parameter);
short objhook_filekind_getname(const char *name, short path, t_symbol **kind);
t_qor_int objhook_opened_load(const char *name, short path, t_qor_uint type);
t_object *objhook_project_load(const char *name, short path);
t_object *objhook_project_unpack(const char *name, short path);
void objhook_texteditor_binbuf(struct binbuf *b);
void objhook_texteditor_openfile(const char *name, short path);
void objhook_wiretap_redraw(void);
t_qor_int objhook_wiretap_get_id(t_object *x);
void objhook_registerclasses(void);
t_qor_err objhook_shutdown(void);
short objhook_filekind_getfiletypes(t_symbol *kind, short *count, t_qor_uint **types, char *allocated);

QOR_END_C
