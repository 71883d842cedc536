/*
 * Creates, removes, replaces and retypes boxes, each inside a transaction that can be undone.
 * Boxes about to go are saved into the top command group first. New boxes are found through the
 * patcher's log, which has to be started before they are made and ended after they are read.
 * jpatchercontroller_processnewobjects is the common last step: it reads the log, pushes the undo
 * command, and selects, places and opens the new boxes for editing as the flags ask. Several
 * controller fields are requests for the next such call and are cleared once used.
 */
#include "patcher/controller.h"

#include <cstdio>
#include <vector>

#include "core/files/prototype.h"
#include "core/objects/atom.h"
#include "core/objects/binbuf.h"
#include "core/objects/class.h"
#include "core/objects/dictionary.h"
#include "core/objects/msgstack.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/console.h"
#include "core/runtime/eventcontext.h"
#include "core/objects/string_object.h"
#include "core/runtime/sysmem.h"
#include "patcher/accessors.h"
#include "patcher/boxids.h"
#include "patcher/controller_private.h"
#include "patcher/jbox.h"
#include "patcher/jpatcher.h"
#include "patcher/patcher_arrange.h"
#include "patcher/patcher_paste.h"
#include "patcher/patcher_classfactory.h"
#include "core/objects/attr_access.h"
#include "patcher/patcher_read.h"
#include "patcher/patcher_write.h"
#include "patcher/patcher_hooks.h"

namespace {

t_qor_err newobjects_imp(t_jpatchercontroller *x, t_symbol *, long argc, t_atom *argv) {
  if (!x || argc < 1 || !argv) return QOR_ERR_GENERIC;
  const t_qor_int flags = atom_getlong(&argv[0]);
  // The first atom holds the flags, so two atoms mean a single box.
  jpatchercontroller_begintransaction_localized(x, gensym(argc <= 2 ? "insertobject" : "insertobjects"));
  jpatcher_beginlognewobjects(x->c_patcher);
  for (long i = 1; i < argc; i++) {
    // Atoms that are not dictionaries, or that have no "box" entry, are passed over and the rest
    // are still made.
    if (!atomisdictionary(&argv[i])) continue;
    t_object *entry = nullptr;
    if (dictionary_getdictionary((t_dictionary *)atom_getobj(&argv[i]), gensym("box"), &entry) != QOR_ERR_NONE)
      continue;
    t_atom a, rv;
    atom_setobj(&a, argv[i].a_w.w_obj);
    atom_setobj(&rv, nullptr);
    jpatcher_newobject(controller_patcher(x), gensym("newobject"), 1, &a, &rv);
  }
  jpatchercontroller_processnewobjects(x, controller_top(x), x->c_view, flags);
  // The log has to last until the boxes are processed. With c_keepnewobjects set it stays open
  // even longer, because jpatchercontroller_createobject still reads it and ends it itself.
  if (!x->c_keepnewobjects) jpatcher_endlognewobjects(x->c_patcher);
  return jpatchercontroller_endtransaction(x);
}

t_qor_err removeobjects_imp(t_jpatchercontroller *x, t_symbol *, long argc, t_atom *argv) {
  if (!x || (argc && !argv)) return QOR_ERR_GENERIC;
  const char *key = argc < 2 ? "removeobject" : "removeobjects";
  // One box in use by the debugger refuses the whole removal, before a transaction is opened or
  // anything is freed.
  if (jpatchercontroller_checkdebugstack(x, argc, argv, key)) return QOR_ERR_GENERIC;
  const std::vector<t_object *> boxes = controller_found(x, argc, argv);
  jpatchercontroller_begintransaction_localized(x, gensym(key));
  std::vector<t_atom> found(boxes.size());
  for (size_t i = 0; i < boxes.size(); i++) atom_setobj(&found[i], boxes[i]);
  t_qor_err err = found.empty() ? QOR_ERR_NONE
                                : jpatchercontroller_saveboxes(x, controller_top(x),
                                                               (t_qor_int)found.size(), found.data());
  // Boxes are freed only once they are saved; if saving fails they all stay, as undo could not
  // bring them back.
  if (!err)
    for (t_object *b : boxes) object_free(b);  // a box takes its cords with it
  const t_qor_err closed = jpatchercontroller_endtransaction(x);
  return err ? err : closed;
}
// Atoms: flags (optional long), a patcher dictionary, the boxes to replace.
t_qor_err replace_imp(t_jpatchercontroller *x, t_symbol *, long argc, t_atom *argv) {
  if (!x || argc < 1 || !argv) return QOR_ERR_GENERIC;
  long first = 0;
  t_qor_int flags = 0;
  // The flags are recognised by their type alone. When they are left out, the dictionary is the
  // first atom and the flags are 0.
  if (argv[0].a_type == A_INT) flags = atom_getlong(&argv[first++]);
  if (first >= argc || !atomisdictionary(&argv[first])) return QOR_ERR_GENERIC;
  t_atom *dictionary = &argv[first];
  t_atom *boxes = argv + first + 1;
  const long n = argc - first - 1;
  jpatchercontroller_begintransaction_localized(x, gensym("replace"));
  // Taken before the replacement, while the old boxes can still be read.
  t_qor_err err = jpatchercontroller_saveboxes(x, controller_top(x), n, boxes);
  if (!err) {
    jpatcher_beginlognewobjects(x->c_patcher);
    std::vector<t_atom> a(1, *dictionary);
    a.insert(a.end(), boxes, boxes + n);
    err = jpatcher_replace(controller_patcher(x), gensym("replace"), (long)a.size(), a.data());
    jpatchercontroller_processnewobjects(x, controller_top(x), x->c_view, flags);
    jpatcher_endlognewobjects(x->c_patcher);
  }
  jpatchercontroller_endtransaction(x);
  return err;
}

// Atoms: the box, the fix-width flag, optionally a string object with the text.
t_qor_err entertext_imp(t_jpatchercontroller *x, t_symbol *, long argc, t_atom *argv) {
  if (!x || argc < 2 || !argv) return QOR_ERR_GENERIC;
  t_object *box = controller_find(x, &argv[0]);
  if (!box) return QOR_ERR_GENERIC;
  const bool fixwidth = atom_getlong(&argv[1]) != 0;
  // If editing did not prepare the undo records earlier, they are prepared here, before "settext"
  // changes the box.
  if (!x->c_pendingbox) jpatchercontroller_beginentertext(x, box);
  jpatchercontroller_begintransaction_localized(x, gensym("typing"));
  jpatcher_beginlognewobjects(x->c_patcher);
  if (argc >= 3 && argv[2].a_type == A_OBJ && argv[2].a_w.w_obj)
    object_method(box, gensym("settext"), string_getptr((t_string *)atom_getobj(&argv[2])));
  if (zgetfn(box, gensym("enter"))) object_method(box, gensym("enter"));
  // The two records move into locals and the fields are cleared, so the next edit starts afresh. A
  // record that is pushed has its local set to null, and whatever is left over is freed at the
  // end.
  t_jundo_commandgroup *pendingbox = x->c_pendingbox, *pendingtext = x->c_pendingtext;
  x->c_pendingbox = x->c_pendingtext = nullptr;
  // A nonempty log shows that "enter" made a new box. The old pointer is not used on that path,
  // since the box may be gone; only the other path touches it again.
  if (jpatcher_getnewobjectssize(x->c_patcher) > 0) {
    // A new box took the old one's place: undo brings the old box back.
    jundo_commandgroup_push(controller_top(x), (t_object *)pendingbox);
    pendingbox = nullptr;
    jpatchercontroller_processnewobjects(x, controller_top(x), x->c_view, fixwidth ? QOR_NEWOBJ_FIXWIDTH : 0);
  } else {
    // The box stayed and only its text changed, so the smaller text record is enough and the box
    // record is freed below.
    if (pendingtext) jundo_commandgroup_push(controller_top(x), (t_object *)pendingtext);
    pendingtext = nullptr;
    if (fixwidth) jpatchercontroller_dofixwidth(box, x->c_view);
  }
  jpatcher_endlognewobjects(x->c_patcher);
  const t_qor_err err = jpatchercontroller_endtransaction(x);
  if (pendingbox) object_free(pendingbox);
  if (pendingtext) object_free(pendingtext);
  return err;
}

}  // namespace

t_qor_err jpatchercontroller_entertext(t_jpatchercontroller *x, t_object *box, t_qor_int fixwidth, const char *text) {
  if (!x || !box) return QOR_ERR_GENERIC;
  t_atom a[3];
  atom_setobj(&a[0], box);
  if (!controller_find(x, &a[0])) return QOR_ERR_GENERIC;
  atom_setlong(&a[1], fixwidth);
  // Null text leaves out the third atom, so the worker commits what the box already holds. An
  // empty string is still passed on and set.
  t_string *s = text ? string_new(text) : nullptr;
  if (s) atom_setobj(&a[2], s);
  // The context must be closed again, so there is no return between this call and its end.
  eventcontext_begin(2, 769, 0, x->c_patcher);
  const t_qor_err err = entertext_imp(x, nullptr, s ? 3 : 2, a);
  eventcontext_end();
  if (s) object_free(s);
  return err;
}

// From the wrapping on, the box dictionary belongs to this function and is freed with the wrapper,
// so the caller must not use it afterwards. A null controller returns earlier and leaves the
// dictionary with the caller.
t_object *jpatchercontroller_createobject(t_jpatchercontroller *x, t_dictionary *box, t_qor_int flags) {
  if (!x || !box) return nullptr;
  t_dictionary *wrap = dictionary_new();
  dictionary_appenddictionary(wrap, gensym("box"), (t_object *)box);
  t_atom a;
  atom_setobj(&a, wrap);
  // Keeps newobjects_imp from ending the log, which is the only way to learn here which box was
  // made.
  x->c_keepnewobjects = 1;
  jpatchercontroller_newobjects(x, flags, 1, &a);
  t_qor_int n = 0;
  t_atom *made = nullptr;
  t_object *first = nullptr;
  if (jpatcher_getnewobjects(x->c_patcher, &n, &made) == QOR_ERR_NONE && n > 0) first = (t_object *)atom_getobj(&made[0]);
  if (made) sysmem_freeptr(made);
  x->c_keepnewobjects = 0;
  jpatcher_endlognewobjects(x->c_patcher);
  object_free(wrap);  // with the box dictionary it holds
  return first;
}

t_qor_err jpatchercontroller_replaceboxes(t_jpatchercontroller *x, t_dictionary *d, t_qor_int n, t_atom *boxes,
                                          t_qor_int flags) {
  std::vector<t_atom> a(2);
  // The flags are passed even when 0, which fills the optional first place that replace_imp looks
  // for.
  atom_setlong(&a[0], flags);
  atom_setobj(&a[1], d);
  for (const t_atom &b : controller_atoms(n, boxes)) a.push_back(b);
  return replace_imp(x, nullptr, (long)a.size(), a.data());
}

namespace {

// Older message text made into a patcher dictionary holding its first box,
// by way of a hidden patcher; null when the text makes no box.
t_dictionary *dictionary_from_text(t_binbuf *text) {
  // Serves only as a place to build the boxes, and is freed whether or not the text made one.
  t_jpatcher *hidden = (t_jpatcher *)object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr);
  if (!hidden) return nullptr;
  jpatcher_pastefrombinbuf(hidden, text, 1);
  t_dictionary *d = nullptr;
  if (t_object *first = jpatcher_getfirstobject(hidden)) {
    t_atom a;
    atom_setobj(&a, first);
    d = dictionary_new();
    jpatcher_appendboxestodictionary(hidden, d, 1, &a);
  }
  object_free(hidden);
  return d;
}

}  // namespace

t_qor_err jpatchercontroller_applyboxprototype(t_jpatchercontroller *x, t_object *box, t_symbol *name,
                                               t_qor_int flags) {
  if (!x || !box || !name) return QOR_ERR_GENERIC;
  t_symbol *cls = jbox_getclassname((t_jbox *)box);
  t_dictionary *d = nullptr;
  // A prototype stored as a dictionary is preferred; the older text form is tried only when there
  // is none. Either way the dictionary is owned here and freed at the end.
  if (prototype_getdictionary(cls, name, &d) || !d) {
    t_binbuf *text = nullptr;
    if (prototype_getbinbuf(cls, name, &text) == QOR_ERR_NONE && text) {
      d = dictionary_from_text(text);
      object_free(text);
    }
  }
  if (!d) return QOR_ERR_GENERIC;
  const char *label = nullptr;
  patcherhook_localize_lookupstring(gensym("transactions"), gensym("applyprototype"), &label);
  char title[256];  // longer names are cut
  // Without a localized label, a prototype named big gives the title "applyprototype (big)".
  snprintf(title, sizeof title, "%s (%s)", label ? label : "applyprototype", name->s_name);
  // The replacement opens a transaction of its own inside this one; the outer one is there to
  // carry the title.
  jpatchercontroller_begintransaction(x, title);
  t_atom a;
  atom_setobj(&a, box);
  jpatchercontroller_replaceboxes(x, d, 1, &a, flags);
  jpatchercontroller_endtransaction(x);
  object_free(d);
  return QOR_ERR_NONE;
}

namespace {

// With no view the patching rectangle is used.
t_symbol *rect_of_view(t_object *view) {
  return gensym(view && patcherview_get_presentation(view) ? "presentation_rect" : "patching_rect");
}

// Typing can start in one box only, so a batch of several never qualifies, nor does a box outside
// these three classes.
bool edit_candidate(t_jpatchercontroller *x, const std::vector<t_object *> &boxes) {
  if (!x->c_autoeditnextbox || boxes.size() != 1) return false;
  t_symbol *cls = object_classname(boxes[0]);
  return cls == gensym("newobj") || cls == gensym("message") || cls == gensym("comment");
}

// Moves the span along with the boxes, so that the next placing step works from where they are
// now.
void move_boxes(t_jpatchercontroller *x, std::vector<t_atom> &boxes, t_symbol *rectname, double dx, double dy,
                t_rect &span) {
  if (dx == 0 && dy == 0) return;
  jpatchercontroller_moveboxes(x, (t_qor_int)boxes.size(), boxes.data(), rectname, dx, dy);
  span.x += dx;
  span.y += dy;
}

// Brings the span into the visible area at the cascade offset, unless it
// already shows there; the cascade starts again when it has left the view.
void cascade(t_jpatchercontroller *x, t_object *view, std::vector<t_atom> &boxes, t_symbol *rectname, t_rect &span) {
  t_rect visible{};
  object_method(view, gensym("getvisiblecanvasrect"), &visible);
  // With a visible area from 0 to 400, an offset of 360 lies past the limit of 350 and both
  // coordinates go back to 15.
  if (visible.x + visible.width - 50 < x->c_cascade.x || visible.y + visible.height - 50 < x->c_cascade.y)
    x->c_cascade = {15, 15};
  const bool overlaps = span.x < visible.x + visible.width && visible.x < span.x + span.width &&
                        span.y < visible.y + visible.height && visible.y < span.y + span.height;
  // The span lands at the visible corner plus the cascade offset. With the corner at 200, 100 and
  // an offset of 15, 15, a span at 0, 0 moves by 215, 115.
  if (!overlaps)
    move_boxes(x, boxes, rectname, visible.x - span.x + x->c_cascade.x, visible.y - span.y + x->c_cascade.y, span);
}

}  // namespace

t_qor_err jpatchercontroller_processnewobjects(t_jpatchercontroller *x, t_jundo_commandgroup *group, t_object *view,
                                               t_qor_int flags) {
  if (!x) return QOR_ERR_GENERIC;
  const bool replaying = jundo_insideundo(x->c_undo) || jundo_insideredo(x->c_undo);
  // While undo or redo replays, the front order is left alone and the view scrolls to the boxes,
  // whatever the caller asked for.
  if (replaying) flags = (flags & ~QOR_NEWOBJ_BRINGTOFRONT) | QOR_NEWOBJ_SCROLL;
  t_qor_int n = 0;
  t_atom *made = nullptr;
  if (jpatcher_getnewobjects(x->c_patcher, &n, &made) != QOR_ERR_NONE) {
    x->c_autoeditnextbox = 0;
    return QOR_ERR_GENERIC;
  }
  std::vector<t_object *> boxes;
  // The pointers are copied out so that the array can be freed at once; the boxes themselves stay
  // with the patcher.
  for (t_qor_int i = 0; i < n; i++)
    if (made[i].a_type == A_OBJ && made[i].a_w.w_obj) boxes.push_back(made[i].a_w.w_obj);
  if (made) sysmem_freeptr(made);
  std::vector<t_atom> atoms = controller_objectatoms(boxes);
  const bool editing = edit_candidate(x, boxes);

  if (view) {
    if (!replaying && patcherview_get_presentation(view) && !atoms.empty()) {
      t_atom on;
      atom_setlong(&on, -1);
      jpatchercontroller_setattr(x, (t_qor_int)atoms.size(), atoms.data(), gensym("presentation"), 1, &on);
    }
    // A locked view gets no selection, and neither does a box that is about to be opened for
    // editing.
    if ((flags & QOR_NEWOBJ_SELECT) && !patcherview_get_locked(view) && !editing)
      object_attr_setvalueof(view, gensym("selectedboxes"), (t_qor_int)atoms.size(), atoms.data());
  }
  if ((flags & QOR_NEWOBJ_BRINGTOFRONT) && !atoms.empty())
    jpatcher_bringtofront(controller_patcher(x), gensym("bringtofront"), (long)atoms.size(), atoms.data());

  // The result speaks only for the undo record: without a group it stays an error, although the
  // boxes are still processed.
  t_qor_err result = QOR_ERR_GENERIC;
  if (group) {
    std::vector<t_atom> monikers;
    // Monikers, not pointers, since the box may have been freed and remade by the time the command
    // runs.
    for (t_object *b : boxes) monikers.push_back(controller_moniker(x, b));
    result = controller_push(group, gensym("removeobjects"), monikers);
  }
  if (flags & QOR_NEWOBJ_FIXWIDTH)
    for (t_object *b : boxes) jpatchercontroller_dofixwidth(b, nullptr);
  if ((flags & QOR_NEWOBJ_PROTONAME) && x->c_protoname) {
    for (t_object *b : boxes) jbox_set_prototypename(b, x->c_protoname);
    // The name serves one batch only; if it stayed, later boxes would take it too.
    x->c_protoname = nullptr;
  }
  const t_qor_int placing = QOR_NEWOBJ_CASCADE | QOR_NEWOBJ_TOOFFSET | QOR_NEWOBJ_SCROLL | QOR_NEWOBJ_ASSIGNPOSITION;
  if (view && (flags & placing) && !atoms.empty()) {
    t_symbol *rectname = rect_of_view(view);
    t_rect span{};
    // The steps below run in a fixed order and share this span. Cascade and offset update it as
    // they move the boxes, so scrolling shows the place they ended up in.
    jpatcher_boxspan(x->c_patcher, view, (t_qor_int)atoms.size(), atoms.data(), &span);
    if (flags & QOR_NEWOBJ_CASCADE) cascade(x, view, atoms, rectname, span);
    if (flags & QOR_NEWOBJ_TOOFFSET) {
      t_pt offset{};
      jpatcher_getoffset(controller_patcher(x), &offset);
      // Moves the group by the difference, so the boxes keep their places relative to each other:
      // a span at 40, 30 and an offset of 100, 50 give a move of 60, 20.
      move_boxes(x, atoms, rectname, offset.x - span.x, offset.y - span.y, span);
    }
    if (flags & QOR_NEWOBJ_SCROLL) object_method(view, gensym("scrollviewtoshow"), &span, (void *)1);
    if (flags & QOR_NEWOBJ_ASSIGNPOSITION)
      jpatchercontroller_assignboxposition(x, (t_qor_int)atoms.size(), atoms.data(), rectname, x->c_position.x,
                                           x->c_position.y);
  }
  // Comes after all placing, because it has to test the final position; it measures the span again
  // itself.
  if ((flags & QOR_NEWOBJ_AVOIDCOLLISION) && !atoms.empty())
    jpatchercontroller_movetoavoidcollision(x, (t_qor_int)atoms.size(), atoms.data(), view);
  // Left until last, so that the editor opens on a box that will not move any more.
  if (editing && view) {
    t_atom box;  // the view's "begineditbox" takes the box as an atom
    atom_setobj(&box, boxes[0]);
    typedmess(view, gensym("begineditbox"), 1, &box);
  }
  x->c_autoeditnextbox = 0;
  return result;
}

// Gives every box the same corner and keeps its size, so several boxes end up on top of each
// other. The rectangle is written straight to the box, not through jpatchercontroller_setboxrect.
t_qor_err jpatchercontroller_assignboxposition(t_jpatchercontroller *x, t_qor_int n, t_atom *boxes,
                                               t_symbol *rectname, double px, double py) {
  if (!x) return QOR_ERR_GENERIC;
  for (t_object *b : controller_found(x, n, boxes)) {
    t_rect r{};
    if (jbox_get_rect_for_sym(b, rectname, &r)) continue;
    r.x = px;
    r.y = py;
    jbox_set_rect_for_sym(b, rectname, &r);
  }
  return QOR_ERR_NONE;
}

t_qor_err jpatchercontroller_newobjects(t_jpatchercontroller *x, t_qor_int flags, t_qor_int n,
                                        t_atom *dictionaries) {
  std::vector<t_atom> a(1);
  atom_setlong(&a[0], flags);
  for (const t_atom &d : controller_atoms(n, dictionaries)) a.push_back(d);
  return newobjects_imp(x, nullptr, (long)a.size(), a.data());
}
t_qor_err jpatchercontroller_removeobjects(t_jpatchercontroller *x, t_qor_int n, t_atom *boxes) {
  return controller_callworker(x, removeobjects_imp, n, boxes);
}

// Stops at the first box whose object is on the message stack, posts an error for that object and
// returns an error. Callers use this to refuse before they change anything.
t_qor_err jpatchercontroller_checkdebugstack(t_jpatchercontroller *x, t_qor_int n, t_atom *boxes,
                                             const char *name) {
  if (!x) return QOR_ERR_GENERIC;
  for (t_object *b : controller_found(x, n, boxes)) {
    t_object *o = jbox_get_object(b);
    if (o && msg_stack_contains_object(o)) {
      object_error(o, "%s: object in use by debugger", name ? name : "");
      return QOR_ERR_GENERIC;
    }
  }
  return QOR_ERR_NONE;
}

// Undo refers to "removeobjects" by name, as pushed in jpatchercontroller_processnewobjects, so
// the entry and that symbol must change together.
void controller_add_object_workers(t_class *c) {
  static const t_controller_message workers[] = {
      {newobjects_imp, "newobjects"},
      {removeobjects_imp, "removeobjects"},
      {replace_imp, "replace"},
      {entertext_imp, "entertext"},
  };
  controller_addworkers(c, workers);
}
