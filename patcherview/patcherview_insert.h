// The view's operations that put new boxes into its patcher: each builds a
// box dictionary and hands it to the patcher's editing controller as one
// undoable transaction. No message or command reaches most of them yet.
#pragma once

#include "core/objects/dictionary.h"
#include "patcherview/patcherview.h"

struct binbuf;

// Inserts one box from its attribute dictionary (the caller keeps it); the
// next new box starts in text editing.
void patcherview_doinsert(t_patcherview *x, t_dictionary *attributes);
// A box of the class at the rectangle, with further attribute text or none.
void patcherview_insertobjwithrect(t_patcherview *x, t_symbol *classname, const t_rect *r, const char *attributes);
// A new object box at the point in text editing with the first atom's symbol
// as its text; the new box or null.
t_object *patcherview_inserttextobj_autocomplete(t_patcherview *x, long ac, t_atom *av, double px, double py,
                                                 t_qor_int autocomplete);
t_object *patcherview_inserttextobj(t_patcherview *x, long ac, t_atom *av, double px, double py);
// A box from box text at the point unless the text places it; 0 for no atoms.
t_qor_int patcherview_insertobj(t_patcherview *x, long ac, t_atom *av, double px, double py);
// A class name, an optional replace flag and an optional point x y.
void patcherview_insertincenter(t_patcherview *x, long ac, t_atom *av);
// Moves the point by 20 and 20 while a box has its top left corner there; 0.
t_qor_int patcherview_adjustinsertpoint(t_patcherview *x, double *px, double *py);
// 1 when a box of the patcher has its top left corner exactly at the point.
t_qor_int patcherview_hasboxat(t_patcherview *x, double px, double py);
// Pastes message text as the named prototype at the pending insertion point.
void patcherview_prototype_binbuf(t_patcherview *x, struct binbuf *text, t_symbol *name);
void patcherview_copyjundo(t_patcherview *x);
void patcherview_objectlist(t_patcherview *x, t_symbol *s, long ac, t_atom *av);
// The object explorer at the point (0 0: the middle of the visible area).
void *patcherview_explorer(t_patcherview *x, double px, double py);
void *patcherview_insertobjectpalette(t_patcherview *x, long ac, t_atom *av, double px, double py);
// The explorer at the point kept inside the visible area.
void *patcherview_insertrecent(t_patcherview *x, long ac, t_atom *av, double px, double py);
void *patcherview_objectpalette(t_patcherview *x, t_symbol *s, long ac, t_atom *av);
void patcherview_navigate(t_patcherview *x, t_symbol *s, long ac, t_atom *av);
// The navigator, made once per process, and this view's holder view of it
// (made on first use); null without a navigator.
t_object *patcherview_navigateholderview(t_patcherview *x);
// Frees the view's holder view of the navigator.
void patcherview_freenavigateview(t_patcherview *x);
void patcherview_dragincenter(t_patcherview *x, t_object *drag);
void patcherview_keycommandmenu(t_patcherview *x, long ac, t_atom *av, double px, double py);
void patcherview_listkeycommands(t_patcherview *x);
// The point of the key-command menu: the point when inside the visible
// canvas rectangle, else its top left corner plus 15 and 15.
void patcherview_keycommandpoint(t_patcherview *x, double *px, double *py);
