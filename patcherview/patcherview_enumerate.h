// Entries of enumerated menus about one box or the patcher, the choosers that
// run the chosen entry, and the prototype lists shared by every view. No
// message or command reaches them yet.
#pragma once

#include "graphics/jgraphics_types.h"
#include "patcherview/patcherview.h"

// A class's prototypes: names and preview images (null where none), owned by
// the cache.
typedef struct _patcherview_prototypes {
  t_qor_int count;
  t_symbol **names;
  t_jsurface **images;
} t_patcherview_prototypes;

// ---- Enumerators: fill the count and the arrays (the caller's) ------------------
void patcherview_objectspecific_enumerate(t_patcherview *x, t_object *command, t_object *object, t_qor_int *count,
                                          t_symbol ***names);
void patcherview_ownerspecific_enumerate(t_patcherview *x, t_object *command, t_object *object, t_qor_int *count,
                                         t_symbol ***names);
// The references are one table of messages, null-terminated, for every item.
void patcherview_objectfiles_enumerate(t_patcherview *x, t_object *command, t_object *box, t_qor_int *count,
                                       t_symbol ***names, t_jsurface ***icons, t_symbol ***references, char *flags);
// The names and images are the cache's.
void patcherview_objectprototypes_enumerate(t_patcherview *x, t_object *command, t_object *box, t_qor_int *count,
                                            t_symbol ***names, t_jsurface ***icons, void *references, char *flags);
void patcherview_connectoutlet_enumerate(t_patcherview *x, t_object *command, t_object *box, t_qor_int *count,
                                         t_symbol ***names, t_jsurface ***icons);
void patcherview_connectinlet_enumerate(t_patcherview *x, t_object *command, t_object *box, t_qor_int *count,
                                        t_symbol ***names, t_jsurface ***icons);
// kind 1 inlets, 2 outlets; number of them.
void patcherview_enumerateio(t_patcherview *x, t_object *box, t_qor_int *count, t_symbol ***names,
                             t_jsurface ***icons, t_qor_int kind, t_qor_int number);
void patcherview_quickref_message_enumerate(t_patcherview *x, t_object *command, t_object *object, t_qor_int *count,
                                            t_symbol ***names, t_jsurface ***icons);
void patcherview_quickref_attribute_enumerate(t_patcherview *x, t_object *command, t_object *object,
                                              t_qor_int *count, t_symbol ***names, t_jsurface ***icons);
// The "See Also" entries of a help patcher (a new array, the caller's).
void patcherview_tab_seealso_enumerate(t_patcherview *x, t_qor_int *count, t_object ***infos, t_symbol **header);
void patcherview_enumitemtrack(t_patcherview *x, t_symbol *command, t_object *box, t_symbol *text, t_qor_int index);

// ---- Choosers: the enumerated item's atoms ------------------------------------------
void patcherview_objectspecific(t_patcherview *x, t_symbol *s, long ac, t_atom *av);
void patcherview_ownerspecific(t_patcherview *x, t_symbol *s, long ac, t_atom *av);
void patcherview_objectfiles(t_patcherview *x, t_symbol *s, long ac, t_atom *av);
void patcherview_prototype(t_patcherview *x, t_symbol *s, long ac, t_atom *av);
void patcherview_objectprototypes(t_patcherview *x, t_symbol *s, long ac, t_atom *av);
void patcherview_saveprototype(t_patcherview *x, t_symbol *s, long ac, t_atom *av);
void patcherview_connectoutlet(t_patcherview *x, t_symbol *s, long ac, t_atom *av);
void patcherview_connectinlet(t_patcherview *x, t_symbol *s, long ac, t_atom *av);
void patcherview_trackconnectoutlet(t_patcherview *x, t_object *box, t_qor_int index);
void patcherview_trackconnectinlet(t_patcherview *x, t_object *box, t_qor_int index);
void patcherview_quickref_message(t_patcherview *x, t_symbol *s, long ac, t_atom *av);
void patcherview_quickref_attribute(t_patcherview *x, t_symbol *s, long ac, t_atom *av);
void patcherview_tab_seealso(t_patcherview *x, t_symbol *s, long ac, t_atom *av);
void patcherview_tab_openreference(t_patcherview *x, t_symbol *s, long ac, t_atom *av);

// ---- Prototype cache ------------------------------------------------------------------
// The class's cached list, made on first use.
const t_patcherview_prototypes *patcherview_prototypes_for(t_symbol *classname);
// Drops the class's cached list, its arrays and its images.
void patcherview_objectprototypes_invalidate(t_symbol *classname);
void patcherview_updateprototypelist(t_symbol *classname);

// The class name of a help patcher's file ("NAME.qorhelp"), at most size
// bytes; false when the file name is not one or the name would reach another
// folder.
bool patcherview_helpclassname(t_patcherview *x, char *name, size_t size);
