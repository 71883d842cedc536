// The flat accessor interface of patchers, boxes, patch cords, views, text
// fields and watchpoints: one small function per property, each a thin
// wrapper around the attribute of the same name (so setters, filters and
// notices run as for a message). Rectangles, points, sizes and colours pass
// as float atoms: setters narrow doubles to single precision. Cords, views
// and watchpoints answer through whatever attributes their objects have.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"
#include "patcher/jbox_types.h"

// Declares property access for patchers, boxes, patch cords, watchpoints, views and text fields,
// every one of them handled as a plain t_object pointer, so the compiler cannot tell a box from a
// cord and the caller must pass the right kind. Scalars, symbols and object pointers come back as
// the return value, while rectangles, colours, positions and sizes go through pointers to caller
// storage with a t_qor_err as the result. The object_attr_ helpers do the same for an attribute
// named by symbol. Object getters link the kinds: a patcher leads to its first box, cord and view,
// and each of those has a getter for the next.
QOR_BEGIN_C

// ---- Generic helpers ------------------------------------------------------------
QOR_API t_qor_err object_attr_get_rect(t_object *obj, t_symbol *attr, t_rect *r);
QOR_API t_qor_err object_attr_set_rect(t_object *obj, t_symbol *attr, const t_rect *r);
QOR_API t_qor_err object_attr_getpt(t_object *obj, t_symbol *attr, t_pt *pt);
// The point is const, so rounding or a filter never shows in the caller's copy. Read it again with
// object_attr_getpt when the stored value matters.
QOR_API t_qor_err object_attr_setpt(t_object *obj, t_symbol *attr, const t_pt *pt);
QOR_API t_qor_err object_attr_getsize(t_object *obj, t_symbol *attr, t_size *size);
QOR_API t_qor_err object_attr_setsize(t_object *obj, t_symbol *attr, const t_size *size);
QOR_API t_qor_err object_attr_getcolor(t_object *obj, t_symbol *attr, t_jrgba *c);
// Colour components are rounded in the same way: 0.1 comes back as about 0.1000000015, whereas 0,
// 0.25, 0.5 and 1 are exact. An equality test against a double constant such as 0.1 therefore
// fails after a round trip.
QOR_API t_qor_err object_attr_setcolor(t_object *obj, t_symbol *attr, const t_jrgba *c);


// ---- Patchers -------------------------------------------------------------------
QOR_API t_symbol *jpatcher_get_name(t_object *x);
QOR_API t_symbol *jpatcher_get_title(t_object *x);
QOR_API t_symbol *jpatcher_get_filename(t_object *x);
QOR_API t_symbol *jpatcher_get_filepath(t_object *x);
QOR_API t_symbol *jpatcher_get_qorclass(t_object *x);
QOR_API t_symbol *jpatcher_get_parentclass(t_object *x);
QOR_API t_symbol *jpatcher_get_default_fontname(t_object *x);
QOR_API t_qor_err jpatcher_set_name(t_object *x, t_symbol *value);
QOR_API t_qor_err jpatcher_set_title(t_object *x, t_symbol *value);
// The flag getters return the bare value and leave no room for an error code. Code that must tell
// a failed read from a real 0 needs a call that returns a t_qor_err.
QOR_API char jpatcher_get_locked(t_object *x);
QOR_API char jpatcher_get_presentation(t_object *x);
QOR_API char jpatcher_get_dirty(t_object *x);
QOR_API char jpatcher_get_bglocked(t_object *x);
QOR_API char jpatcher_get_bghidden(t_object *x);
QOR_API char jpatcher_get_fghidden(t_object *x);
QOR_API char jpatcher_get_imprint(t_object *x);
// This flag, noedit and fileversion have getters only, unlike the seven flags before them.
QOR_API char jpatcher_get_cansave(t_object *x);
QOR_API char jpatcher_get_noedit(t_object *x);
// Returned as a char, while jpatcher_get_currentfileversion returns a t_qor_int; comparing the two
// widens the char first.
QOR_API char jpatcher_get_fileversion(t_object *x);
// The flag setters run the attribute's filters, so success does not promise that the exact value
// passed was stored. Check the t_qor_err, then read the flag back if later steps depend on it.
QOR_API t_qor_err jpatcher_set_locked(t_object *x, char value);
QOR_API t_qor_err jpatcher_set_presentation(t_object *x, char value);
QOR_API t_qor_err jpatcher_set_dirty(t_object *x, char value);
QOR_API t_qor_err jpatcher_set_bglocked(t_object *x, char value);
QOR_API t_qor_err jpatcher_set_bghidden(t_object *x, char value);
QOR_API t_qor_err jpatcher_set_fghidden(t_object *x, char value);
QOR_API t_qor_err jpatcher_set_imprint(t_object *x, char value);
QOR_API t_qor_int jpatcher_get_count(t_object *x);
QOR_API t_qor_int jpatcher_get_default_fontface(t_object *x);
QOR_API t_object *jpatcher_get_box(t_object *x);
// Start of a forward walk that goes on with jbox_get_nextobject; jpatcher_get_lastobject and
// jbox_get_prevobject serve the other direction. A loop that frees boxes must fetch the neighbour
// before freeing the current one, since a freed box can no longer be asked for it.
QOR_API t_object *jpatcher_get_firstobject(t_object *x);
QOR_API t_object *jpatcher_get_lastobject(t_object *x);
// Cords form a chain of their own, continued with jpatchline_get_nextline, so a walk over the
// boxes does not visit them.
QOR_API t_object *jpatcher_get_firstline(t_object *x);
QOR_API t_object *jpatcher_get_firstview(t_object *x);
QOR_API t_object *jpatcher_get_controller(t_object *x);
QOR_API t_object *jpatcher_get_collective(t_object *x);
// The default font name, face and size can only be read through these functions; there is no
// matching setter for any of the three.
QOR_API double jpatcher_get_default_fontsize(t_object *x);
QOR_API t_qor_err jpatcher_get_rect(t_object *x, t_rect *r);
QOR_API t_qor_err jpatcher_set_rect(t_object *x, const t_rect *r);
QOR_API t_qor_err jpatcher_get_defrect(t_object *x, t_rect *r);
QOR_API t_qor_err jpatcher_set_defrect(t_object *x, const t_rect *r);
QOR_API t_qor_err jpatcher_get_bgcolor(t_object *x, t_jrgba *c);
QOR_API t_qor_err jpatcher_set_bgcolor(t_object *x, const t_jrgba *c);
QOR_API t_qor_err jpatcher_get_editing_bgcolor(t_object *x, t_jrgba *c);
// Fills only the outputs that are not null.
QOR_API t_qor_err jpatcher_get_gridsize(t_object *x, double *gridx, double *gridy);
// The span of the listed boxes in a view (every box and cord when count is 0);
// boxes hidden in the view are left out; zero when none; -1 without patcher or rect.
QOR_API t_qor_err jpatcher_boxspan(t_object *patcher, t_object *view, t_qor_int count, t_atom *boxes, t_rect *rect);
// Both values are passed every time, so changing one axis means reading the other first. To widen
// a 15 by 15 grid to 20 across, fetch gridy with jpatcher_get_gridsize, passing null for gridx,
// then call this with 20 and 15.
QOR_API t_qor_err jpatcher_set_gridsize(t_object *x, double gridx, double gridy);
QOR_API t_object *jpatcher_get_parentpatcher(t_object *x);
// 1 when the class namespace is absent, empty or "box".
QOR_API t_qor_int jpatcher_is_box_namespace(t_object *x);
// Takes no object: the answer does not depend on a patcher, whereas jpatcher_get_fileversion asks
// one particular patcher.
QOR_API t_qor_int jpatcher_get_currentfileversion(void);

// ---- Boxes ------------------------------------------------------------------------
QOR_API t_symbol *jbox_get_id(t_object *x);
QOR_API t_symbol *jbox_get_varname(t_object *x);
QOR_API t_symbol *jbox_get_hint(t_object *x);
QOR_API t_symbol *jbox_get_fontname(t_object *x);
QOR_API t_symbol *jbox_get_qorclass(t_object *x);
QOR_API t_qor_err jbox_set_varname(t_object *x, t_symbol *value);
QOR_API t_qor_err jbox_set_hint(t_object *x, t_symbol *value);
QOR_API t_qor_err jbox_set_fontname(t_object *x, t_symbol *value);
QOR_API char jbox_get_presentation(t_object *x);
QOR_API char jbox_get_hidden(t_object *x);
QOR_API char jbox_get_background(t_object *x);
QOR_API char jbox_get_ignoreclick(t_object *x);
QOR_API char jbox_get_outline(t_object *x);
QOR_API char jbox_get_hinttrack(t_object *x);
QOR_API char jbox_get_mousedragdelta(t_object *x);
// From here to canhilite the drawing and growing flags are read-only in this interface.
QOR_API char jbox_get_drawfirstin(t_object *x);
QOR_API char jbox_get_drawinlast(t_object *x);
QOR_API char jbox_get_nogrow(t_object *x);
QOR_API char jbox_get_growy(t_object *x);
QOR_API char jbox_get_growboth(t_object *x);
QOR_API char jbox_get_canhilite(t_object *x);
QOR_API t_qor_err jbox_set_presentation(t_object *x, char value);
QOR_API t_qor_err jbox_set_hidden(t_object *x, char value);
QOR_API t_qor_err jbox_set_background(t_object *x, char value);
QOR_API t_qor_err jbox_set_ignoreclick(t_object *x, char value);
QOR_API t_qor_err jbox_set_outline(t_object *x, char value);
QOR_API t_qor_err jbox_set_hinttrack(t_object *x, char value);
QOR_API t_qor_err jbox_set_mousedragdelta(t_object *x, char value);
QOR_API t_object *jbox_get_patcher(t_object *x);
QOR_API t_object *jbox_get_textfield(t_object *x);
QOR_API t_object *jbox_get_nextobject(t_object *x);
QOR_API t_object *jbox_get_prevobject(t_object *x);
QOR_API double jbox_get_fontsize(t_object *x);
QOR_API t_qor_err jbox_set_fontsize(t_object *x, double size);
QOR_API t_qor_err jbox_get_patching_rect(t_object *x, t_rect *r);
QOR_API t_qor_err jbox_set_patching_rect(t_object *x, const t_rect *r);
QOR_API t_qor_err jbox_get_presentation_rect(t_object *x, t_rect *r);
QOR_API t_qor_err jbox_set_presentation_rect(t_object *x, const t_rect *r);
// The caller picks the rectangle by attribute name, for instance gensym("patching_rect"). Use the
// view variant below when the choice should follow what a view is showing.
QOR_API t_qor_err jbox_get_rect_for_sym(t_object *x, t_symbol *attr, t_rect *r);
QOR_API t_qor_err jbox_set_rect_for_sym(t_object *x, t_symbol *attr, const t_rect *r);
// "presentation_rect" when a view is given and in presentation, else "patching_rect".
QOR_API t_qor_err jbox_get_rect_for_view(t_object *x, t_object *view, t_rect *r);
// The view decides which rectangle is meant, so a read, change and write must pass the same view
// both times. If the view switches presentation in between, coordinates taken from one layout
// could be written into the other.
QOR_API t_qor_err jbox_set_rect_for_view(t_object *x, t_object *view, const t_rect *r);
// The presentation rectangle, then, when that succeeded, the patching one.
QOR_API t_qor_err jbox_set_rect(t_object *x, const t_rect *r);
// Positions and sizes use a bare double pointer in place of t_pt or t_size. The pointer carries no
// length, so the caller must provide room for two values, as in double pos[2].
QOR_API t_qor_err jbox_get_patching_position(t_object *x, double *pos);
QOR_API t_qor_err jbox_set_patching_position(t_object *x, const double *pos);
QOR_API t_qor_err jbox_get_presentation_position(t_object *x, double *pos);
QOR_API t_qor_err jbox_set_presentation_position(t_object *x, const double *pos);
QOR_API t_qor_err jbox_get_patching_size(t_object *x, double *size);
QOR_API t_qor_err jbox_set_patching_size(t_object *x, const double *size);
QOR_API t_qor_err jbox_get_presentation_size(t_object *x, double *size);
QOR_API t_qor_err jbox_set_presentation_size(t_object *x, const double *size);
QOR_API t_qor_err jbox_set_position(t_object *x, const double *pos);
QOR_API t_qor_err jbox_set_size(t_object *x, const double *size);
QOR_API t_qor_err jbox_get_color(t_object *x, t_jrgba *c);
QOR_API t_qor_err jbox_set_color(t_object *x, const t_jrgba *c);
// The held object of a box, or null (read by the kernel's attribute access).
QOR_API t_object *jbox_get_object(t_object *x);
// The hint text; an empty text, never null, when the box has none.
QOR_API const char *jbox_get_hintstring(t_object *x);
// Returns nothing, so a failure goes unreported; jbox_set_hint takes a symbol and does return an
// error code.
QOR_API void jbox_set_hintstring(t_object *x, const char *text);
// The promise of a non-null result is made for jbox_get_hintstring and not for this one, so test
// the pointer before using it as text.
QOR_API const char *jbox_get_annotation(t_object *x);
QOR_API void jbox_set_annotation(t_object *x, const char *text);
QOR_API t_symbol *jbox_get_prototypename(t_object *x);
QOR_API void jbox_set_prototypename(t_object *x, t_symbol *name);
QOR_API t_qor_int jbox_get_understanding(t_object *x, t_symbol *selector);
QOR_API t_object *jbox_get_autocompletion(t_object *x);
QOR_API t_object *jbox_get_dragtarget(t_object *x, t_qor_int flag);

// ---- Patch cords --------------------------------------------------------------------
QOR_API char jpatchline_get_hidden(t_object *x);
// Because a cord answers only through attributes its object has, the result should be checked and
// not assumed to be success.
QOR_API t_qor_err jpatchline_set_hidden(t_object *x, char value);
QOR_API char jpatchline_get_straightstart(t_object *x);
QOR_API t_qor_err jpatchline_set_straightstart(t_object *x, char value);
QOR_API char jpatchline_get_straightend(t_object *x);
QOR_API t_qor_err jpatchline_set_straightend(t_object *x, char value);
QOR_API char jpatchline_get_pending(t_object *x);
// The outlet, the inlet and both boxes have no setters, so these functions can inspect a
// connection but not re-route it.
QOR_API t_qor_int jpatchline_get_outletnum(t_object *x);
QOR_API t_qor_int jpatchline_get_inletnum(t_object *x);
// Gives only the number of midpoints; their coordinates have no accessor here.
QOR_API t_qor_int jpatchline_get_nummidpoints(t_object *x);
QOR_API t_object *jpatchline_get_box1(t_object *x);
QOR_API t_object *jpatchline_get_box2(t_object *x);
QOR_API t_object *jpatchline_get_nextline(t_object *x);
QOR_API t_object *jpatchline_get_wiretap(t_object *x);
QOR_API double jpatchline_get_straightthresh(t_object *x);
QOR_API t_qor_err jpatchline_set_straightthresh(t_object *x, double value);
QOR_API t_qor_err jpatchline_get_color(t_object *x, t_jrgba *c);
QOR_API t_qor_err jpatchline_set_color(t_object *x, const t_jrgba *c);
// Pass both pointers: unlike jpatcher_get_gridsize, this function makes no promise to skip a null
// output.
QOR_API t_qor_err jpatchline_get_startpoint(t_object *x, double *px, double *py);
QOR_API t_qor_err jpatchline_get_endpoint(t_object *x, double *px, double *py);

// ---- Watchpoints ------------------------------------------------------------------------
QOR_API t_qor_int wiretap_get_id(t_object *x);
QOR_API t_qor_int wiretap_get_flags(t_object *x);
// Takes the whole flag word, so to add a bit, combine it with the value from wiretap_get_flags: 5
// with bit 2 added is 7, while passing 2 alone would leave out bits 1 and 4.
QOR_API t_qor_err wiretap_set_flags(t_object *x, t_qor_int flags);

// ---- Patcher views ------------------------------------------------------------------------
QOR_API char patcherview_get_presentation(t_object *x);
// This mode decides which rectangle jbox_get_rect_for_view answers with for the view. It is set on
// the view object, apart from the presentation flags read from a patcher or a box.
QOR_API t_qor_err patcherview_set_presentation(t_object *x, char value);
QOR_API char patcherview_get_locked(t_object *x);
QOR_API t_qor_err patcherview_set_locked(t_object *x, char value);
QOR_API char patcherview_get_visible(t_object *x);
QOR_API t_qor_err patcherview_set_visible(t_object *x, char value);
QOR_API double patcherview_get_zoomfactor(t_object *x);
QOR_API t_qor_err patcherview_set_zoomfactor(t_object *x, double zoom);
QOR_API t_qor_err patcherview_get_rect(t_object *x, t_rect *r);
QOR_API t_qor_err patcherview_set_rect(t_object *x, const t_rect *r);
QOR_API t_object *patcherview_get_patcher(t_object *x);
// Continues the chain that jpatcher_get_firstview starts; as with boxes, read the next view before
// freeing the current one.
QOR_API t_object *patcherview_get_nextview(t_object *x);
QOR_API t_object *patcherview_get_topview(t_object *x);

// ---- Text fields ------------------------------------------------------------------------
QOR_API char textfield_get_autofixwidth(t_object *x);
QOR_API t_qor_err textfield_set_autofixwidth(t_object *x, char value);
QOR_API char textfield_get_justification(t_object *x);
QOR_API t_qor_err textfield_set_justification(t_object *x, char value);
QOR_API char textfield_get_underline(t_object *x);
QOR_API t_qor_err textfield_set_underline(t_object *x, char value);
QOR_API char textfield_get_wantstab(t_object *x);
QOR_API t_qor_err textfield_set_wantstab(t_object *x, char value);
QOR_API char textfield_get_wantsreturn(t_object *x);
QOR_API t_qor_err textfield_set_wantsreturn(t_object *x, char value);
QOR_API char textfield_get_autoscroll(t_object *x);
QOR_API t_qor_err textfield_set_autoscroll(t_object *x, char value);
QOR_API char textfield_get_useellipsis(t_object *x);
QOR_API t_qor_err textfield_set_useellipsis(t_object *x, char value);
QOR_API char textfield_get_wordwrap(t_object *x);
QOR_API t_qor_err textfield_set_wordwrap(t_object *x, char value);
QOR_API char textfield_get_readonly(t_object *x);
QOR_API t_qor_err textfield_set_readonly(t_object *x, char value);
QOR_API char textfield_get_noactivate(t_object *x);
QOR_API t_qor_err textfield_set_noactivate(t_object *x, char value);
QOR_API char textfield_get_selectallonedit(t_object *x);
QOR_API t_qor_err textfield_set_selectallonedit(t_object *x, char value);
QOR_API char textfield_get_editonclick(t_object *x);
QOR_API t_qor_err textfield_set_editonclick(t_object *x, char value);
QOR_API t_symbol *textfield_get_emptytext(t_object *x);
// Takes a symbol, so plain C text has to go through gensym first.
QOR_API t_qor_err textfield_set_emptytext(t_object *x, t_symbol *text);
QOR_API t_qor_err textfield_get_bgcolor(t_object *x, t_jrgba *c);
QOR_API t_qor_err textfield_set_bgcolor(t_object *x, const t_jrgba *c);
QOR_API t_qor_err textfield_get_textcolor(t_object *x, t_jrgba *c);
QOR_API t_qor_err textfield_set_textcolor(t_object *x, const t_jrgba *c);
QOR_API t_object *textfield_get_owner(t_object *x);
// Fills only the outputs that are not null.
QOR_API t_qor_err textfield_get_textmargins(t_object *x, double *left, double *top, double *right, double *bottom);
// Replaces all four margins together. To change only the left one of 4, 2, 4, 2 to 10, call
// textfield_get_textmargins with null for left, then pass 10 with the three values it filled in.
QOR_API t_qor_err textfield_set_textmargins(t_object *x, double left, double top, double right, double bottom);

// Closes the block opened by QOR_BEGIN_C; a new accessor belongs above this line so that it is
// declared under the same terms as the others.
QOR_END_C
