// Shared by the box sources: the symbols they use and small helpers.
#pragma once

#include "core/objects/qor_types.h"
#include "patcher/jbox.h"
#include "patcher/jpatcher.h"

struct jbox_symbols {
  t_symbol *empty, *patching_rect, *presentation_rect, *patching_position, *presentation_position,
      *patching_size, *presentation_size, *presentation, *hidden, *fontname, *fontface, *fontsize, *textcolor,
      *hint, *color, *varname, *id, *background, *ignoreclick, *annotation, *boxalpha, *hinttrack,
      *prototypename, *text, *textfield, *qorclass, *newobj, *message, *comment, *rect, *orderbefore,
      *orderfront, *fixwidth, *linecount, *presentation_linecount, *nextfocus, *prevfocus, *arguments,
      *replaced_args, *frozen, *autofrozen, *freezevalue, *frozen_text, *instance_attributes,
      *frozen_box_attributes, *saved_attribute_attributes, *valueof, *poundP, *poundB, *box, *nobox,
      *g_qor_newest, *g_qor_newest_box, *free, *newobject, *attr_modified, *paint, *settext, *gettextptr,
      *getlayoutinfo, *ready, *dontsave, *opaque, *useimagebuffer, *editactive, *min, *max, *oksize,
      *measuretext, *fontfixwidth, *fontchanged, *textchanged, *inletoutlet, *zorder, *realclass, *save,
      *bogus, *instanceattr, *imprint, *save_frozen_text, *frozen_pendingattrs, *jsave, *defaultname,
      *deflt, *attr_attr_save, *attr_offset_array, *string, *jpatcher, *inlet, *outlet, *imbed,
      *getdrawparams, *connectionaccept, *varname_set, *varname_unset, *hidecaption, *showcaption,
      *fileversion, *set, *patcher, *getvisiblecanvasrect, *locked, *get, *atom, *symbol, *object, *longsym,
      *charsym, *float64, *float32, *jbox, *isfirstin, *type, *jpatchline, *box1, *box2, *outletnum,
      *inletnum, *global, *parent, *getassoc, *poly, *getindex, *parentpatcher, *dirty, *bpatcher, *subpatcher,
      *name, *title, *filename, *jbogus, *helpname;
};

const jbox_symbols &jbox_sym();

// While one lives on a thread, what decides how a box's class attribute is
// written ("frozen", "save", "autofrozen", the default to compare with) is
// read once from each attribute object and reused for the next boxes. A
// scope made inside another shares the outer one's.
class jbox_write_scope {
 public:
  jbox_write_scope();
  ~jbox_write_scope();
  jbox_write_scope(const jbox_write_scope &) = delete;
  jbox_write_scope &operator=(const jbox_write_scope &) = delete;

 private:
  bool outer_;
};

// The box of an object pointer, or null when it is not a box record.
inline t_jpatcher *jbox_patcher(t_jbox *x) { return x ? (t_jpatcher *)x->b_patcher : nullptr; }

// Raises a box notice when the box has a patcher.
void jbox_notice(t_jbox *x, t_symbol *msg);
// Brings the boxes that carry the patcher's current mark to the front of their
// layers (or sends them to the back), as box-by-box moves from a walk of the
// list would, clearing their marks; false, with nothing changed, while the list
// is walked, when its layers are out of order or when a marked box's class
// handles the move itself.
bool jbox_movemarked(t_jpatcher *p, bool front);

// A font size of an old-format document, given in points, as the character
// height of the named font (size × 1.333333333333 ÷ the font's line height
// over its character height); the size itself when no font can be made.
double jbox_oldfontsize(t_symbol *fontname, double size);

// The font of a box's font name, face (0 regular, 1 bold, 2 italic, 3 both)
// and size, as jbox_createfont makes it from the box's attributes.
t_jfont *jbox_font_of(t_symbol *name, char face, double size);
// A copy of a C text in a new block (sysmem), or null for null or empty text.
char *jbox_copytext(const char *text);

// The patcher's "arguments" (atom k replaces "#k": the instance number,
// then the abstraction's arguments) in a new block (sysmem_freeptr), or
// null with *argc 0 when it has none.
t_atom *jbox_patcher_arguments(t_object *patcher, t_qor_int *argc);

// Tells the cords ending (inlets) or starting (outlets) at the box to take
// their numbers again from the kernel inlet or outlet they are attached to.
void jbox_updatelinenumbers(t_jbox *x, bool inlets, bool outlets);

// Asks the text field to lay out at width/height; answers 0 when it did.
t_qor_err jbox_layout(t_jbox *x, double *width, double *height, t_qor_int *lines, double *minwidth,
                      double *minheight);

// Attributes of no fixed type read from an entry (placeholder keys, instance
// attributes): an array or dictionary value is kept, as read, in a dictionary
// of the box's extension, so that the objects in it live as long as the box
// and the writer gives the entry back in its own shape (a one-element array
// stays an array). Sets x's attribute `key` from d's entry; the setter's
// result, or -1.
t_qor_err jbox_setattr_fromentry(t_object *x, struct dictionary *d, t_symbol *key);
// Writes a copy of the kept entry of `name` into d when the attribute still
// holds the kept value; false when it does not (nothing written).
bool jbox_appendkeptentry(t_object *x, struct dictionary *d, t_symbol *name);
