// Shared by the patcher sources: validity checks, box-field access and the
// internal steps that several sources call.
#pragma once

#include <vector>

#include "core/objects/dictionary.h"
#include "core/objects/qor_types.h"
#include "patcher/jbox.h"
#include "patcher/jpatcher.h"
#include "patcher/patcher_symbols.h"

// The registered patcher class, or null before jpatcher_initclass.
struct mclass *jpatcher_class();
// A live object of the registered patcher class.
bool jpatcher_valid(const t_jpatcher *x);
// A live object, whatever its class.
bool jpatcher_live(const void *o);

// Whether the object's class has a method for the message.
bool jpatcher_understands(t_object *o, t_symbol *m);
// True for the first "free" notice of a linked box, false afterwards and
// for boxes not linked (constant time).
bool jpatcher_firstfreenotice(t_jpatcher *x, t_object *box);

// A box named by an atom: a box object itself, else a moniker, id or name;
// none for a cord or any other object.
t_object *jpatcher_boxofatom(t_jpatcher *x, t_atom *a);

// Box records are reached only through these.
inline t_jbox *jpatcher_asbox(t_object *b) { return (t_jbox *)b; }
// The object a box holds, or null.
t_object *jpatcher_boxobject(t_object *box);

// Box index: made with the patcher, freed with it.
void *jpatcher_boxindex_new();
void jpatcher_boxindex_free(void *index);
void jpatcher_boxindex_forgetbox(t_jpatcher *x, t_object *box);
// Makes room in the index for that many more boxes and cords (a reading
// hint: nothing is linked).
void jpatcher_boxindex_reserve(t_jpatcher *x, size_t boxes, size_t cords);
// Takes a box off the box list and index while it waits for its queued free;
// the patcher's own free frees boxes still waiting.
void jpatcher_detachbox(t_jpatcher *x, t_object *box);
// Whether the box was waiting (it is no longer counted as waiting).
bool jpatcher_forgetdetached(t_jpatcher *x, t_object *box);
void jpatcher_freedetached(t_jpatcher *x);
// The most recently linked cord of the patcher that match accepts, among
// those from src and those without a source: no walk of the cords.
t_object *jpatcher_cordindex_find(t_jpatcher *x, t_object *src, bool (*match)(t_object *line, void *arg),
                                  void *arg);
// To be called when a linked cord gains an end.
void jpatcher_cordindex_rekey(t_jpatcher *x, t_object *line);
// The cords that start or end at the box, in cord-list order, without a walk
// of the cords.
std::vector<t_object *> jpatcher_cordsofbox(t_jpatcher *x, t_object *box);

// Pending off-main-thread notices: made with the patcher, freed with it.
void *jpatcher_notices_new();
void jpatcher_notices_free(void *notices);
// The redraw element's callback.
void jpatcher_redrawboxes(t_jpatcher *x);

// A cord of the patch-cord class, or null for any other object.
struct _jpatchline *jpatcher_asline(t_object *o);
// The boxes a cord connects (null for a missing end or another object).
t_object *jpatcher_line_box1(t_object *line);
t_object *jpatcher_line_box2(t_object *line);

// Cord updates (positions, order, "straighten", change notice).
void jpatcher_updateline(t_jpatcher *x, t_object *line);
// Frees every cord that starts or ends at the box.
void jpatcher_freelinesofbox(t_jpatcher *x, t_object *box);

// Stored "window" messages: replay on the patcher, then free the store.
void jpatcher_vismessages_replay(t_jpatcher *x);
void jpatcher_vismessages_free(t_jpatcher *x);

// Kernel side tables (outlets-disabled flag, pending obtrusive errors).
void jpatcher_kernelstate_forget(t_object *p);
// An error shown on the console, its owner told when it is dismissed.
void jpatcher_kernel_error_pending(t_object *p, t_object *x, const char *text, t_object *owner, void *parameter);
void jpatcher_kernel_error_dismiss(t_object *p);
// Obtrusive entries stop naming a box that is being freed, or its object.
void jpatcher_obtrusive_forgetbox(t_jpatcher *x, t_object *box);

// Tabs.
void jpatcher_tabs_free(t_jpatcher *x);
// "defaultvaluechanged" from the Object Defaults or the patcher's own.
void jpatcher_defaultvaluechanged(t_jpatcher *x, t_object *sender, const struct _defaults_change *change);
void patchertabimpl_initclass();
t_qor_err get_showontab(t_jpatcher *x, t_object *attr, t_qor_int *ac, t_atom **av);
t_qor_err set_showontab(t_jpatcher *x, t_object *attr, t_qor_int ac, t_atom *av);

// The members of a list, in order, as a copy (safe against changes while
// walking).
std::vector<t_object *> jpatcher_snapshot(struct linklist *list);
// The ids of every patcher that exists (look each up again before use).
std::vector<t_symbol *> jpatcher_patcherids();

// Appends under name the value of the attribute found on obj, as
// dictionary_appendfoundattribute(d, name, name, found, frozen, obj) does,
// a plain field read without its getter.
t_qor_err jpatcher_appendfoundattribute(t_dictionary *d, t_symbol *name, t_object *found, bool frozen, t_object *obj);
