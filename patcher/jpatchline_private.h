// Shared by the cord's source files: its symbols and small helpers.
#pragma once

#include "patcher/jpatchline.h"

struct t_jpatchline_syms {
  t_symbol *watchpoint_id, *watchpoint_flags, *source, *destination, *default_plcolor, *default_sigplcolor,
      *default_matrixplcolor, *patchlineupdate, *watchpoint_gotmessage;
  t_symbol *newobject, *free, *linechanged, *hidden, *color, *pulsate, *addwiretap, *removewiretap;
  t_symbol *midpoints, *disabled, *attr_modified, *lastmessage, *nobox, *inlet, *outlet, *empty;
};

// The ends of a cord: its boxes (null for an end left open) and numbers, and
// the cord entry it is read from (null for none).
struct t_jpatchline_ends {
  struct dictionary *entry;
  t_object *box1, *box2;
  t_qor_int outlet, inlet;
};
// Makes the cord of "jpatchline_new" in the patcher from ends already found
// (the contents reader joins a document's cords by box index this way); null
// when no cord is made.
t_jpatchline *jpatchline_new_joined(t_object *patcher, const t_jpatchline_ends &ends);

// Made once, at class set-up (or on first use).
const t_jpatchline_syms &jpatchline_syms();

// Notice to the patcher's views; nothing without a patcher.
void jpatchline_linenotify(t_jpatchline *x, t_symbol *msg);
// Drops the cached path without notice.
void jpatchline_droppath(t_jpatchline *x);
// The patcher's default cord colour (opaque black without a patcher).
void jpatchline_defaultcolor(t_jpatchline *x, t_jrgba *c);
// The object a box holds (or the box itself), null for null.
t_object *jpatchline_boxobject(t_object *box);
// Number of midpoints and their array.
inline t_qor_int jpatchline_count(const t_jpatchline *x) { return x->l_trail ? x->l_trail->count : 0; }
inline t_pt *jpatchline_points(t_jpatchline *x) { return x->l_trail ? JPATCHLINE_TRAIL_POINTS(x->l_trail) : nullptr; }
// Frees the watchpoint object quietly (detach, take its monitor off, free).
void jpatchline_freewiretap(t_jpatchline *x);
// Adds the cord's attributes (in their order) and messages to its class.
void jpatchline_addattributes(struct mclass *c);
void jpatchline_addmessages(struct mclass *c);

// While one is open on a thread, the cords written there read each box's
// id field straight once they have found that the box's "id" is a plain
// field attribute, until attributes or the box's class change (nested
// scopes share the outermost one).
class jpatchline_write_scope {
 public:
  jpatchline_write_scope();
  ~jpatchline_write_scope();
  jpatchline_write_scope(const jpatchline_write_scope &) = delete;
  jpatchline_write_scope &operator=(const jpatchline_write_scope &) = delete;

 private:
  bool outer_;
};

// The attribute a cord has under name, as object_attr_get answers it.
t_object *jpatchline_found_attr(t_object *line, t_symbol *name);
// The id of a cord's box, as jbox_get_id answers it.
t_symbol *jpatchline_end_id(t_object *box);
