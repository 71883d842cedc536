// Paste from old-format text, replace and imbed.
#include "patcher/patcher_paste.h"
#include "core/objects/dispatch.h"

#include <set>
#include <vector>

#include "core/files/path.h"
#include "core/objects/atom.h"
#include "core/objects/binbuf.h"
#include "core/objects/class.h"
#include "core/objects/dictionary.h"
#include "core/objects/linklist.h"
#include "core/objects/loader.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/console.h"
#include "core/runtime/sysmem.h"
#include "patcher/accessors.h"
#include "patcher/boxids.h"
#include "patcher/jbox.h"
#include "patcher/jpatcher_private.h"
#include "patcher/patcher_script.h"
#include "patcher/patcher_editlock.h"
#include "patcher/patcher_read.h"
#include "patcher/patcher_write.h"

namespace {

// Puts boxes into an existing patcher from old-format text or in place of another box, and ties a
// patcher to its containing box. Text is cut down to the messages for three receivers and
// evaluated while those names point at the patcher. A replacement works by editing the caller's
// dictionary: the old box's id, position and stacking place are written into the entry, the old
// box is freed, and the dictionary goes through the ordinary contents reader together with the old
// box's cords.
t_symbol *sym(const char *s) { return gensym(s); }

// Compares pointers, which is enough because gensym gives one symbol per name.
bool box_building_receiver(t_symbol *s) { return s == sym("#N") || s == sym("#P") || s == sym("#X"); }

// The messages of b addressed to the box-building receivers, as a new
// buffer; every other receiver is reported once.
t_binbuf *box_messages_of(t_binbuf *b) {
  // The caller frees the result; null means no buffer could be made.
  t_binbuf *kept = binbuf_new();
  if (!kept) return nullptr;
  // Null stands in the set for messages that do not start with a symbol, so those too are reported
  // once.
  std::set<t_symbol *> reported;
  std::vector<t_atom> message;
  // Ends one message. From "#P a; foo 1; foo 2;" the first is kept, the second is reported and the
  // third is dropped quietly. Empty messages are passed over.
  auto flush = [&]() {
    if (message.empty()) return;
    t_symbol *receiver = message[0].a_type == A_SYM ? message[0].a_w.w_sym : nullptr;
    if (receiver && box_building_receiver(receiver)) {
      binbuf_insert(kept, nullptr, (t_qor_int)message.size(), message.data());
    } else if (reported.insert(receiver).second) {
      error("patcher: pasted text: lines to %s skipped", receiver ? receiver->s_name : "(no receiver)");
    }
    message.clear();
  };
  t_qor_int typepos = 0, valuepos = 0;
  t_atom a;
  while (!binbuf_getatom(b, &typepos, &valuepos, &a)) {
    if (a.a_type == A_SEMI) flush();
    else message.push_back(a);
  }
  // The last message may lack its semicolon.
  flush();
  return kept;
}

// Deletes before it appends, like the other put helpers, because one entry is rewritten for each
// box being replaced.
void put_rect(t_dictionary *e, const char *key, double x, double y, double w, double h) {
  t_atom a[4];
  atom_setfloat(&a[0], x);
  atom_setfloat(&a[1], y);
  atom_setfloat(&a[2], w);
  atom_setfloat(&a[3], h);
  dictionary_deleteentry(e, sym(key));
  dictionary_appendatoms(e, sym(key), 4, a);
}

void put_position(t_dictionary *e, const char *key, double x, double y) {
  t_atom a[2];
  atom_setfloat(&a[0], x);
  atom_setfloat(&a[1], y);
  dictionary_deleteentry(e, sym(key));
  dictionary_appendatoms(e, sym(key), 2, a);
}

// Gives 0 by 0 when the entry is missing or has fewer than four atoms, which replace_box reads as
// no size given.
void size_of(t_dictionary *e, const char *key, double *w, double *h) {
  *w = *h = 0;
  t_qor_int ac = 0;
  t_atom *av = nullptr;
  if (!dictionary_getatoms(e, sym(key), &ac, &av) && ac >= 4) {
    *w = atom_getfloat(&av[2]);
    *h = atom_getfloat(&av[3]);
  }
}

void put_sym(t_dictionary *e, const char *key, t_symbol *value) {
  dictionary_deleteentry(e, sym(key));
  dictionary_appendsym(e, sym(key), value);
}

void put_long(t_dictionary *e, const char *key, t_qor_int value) {
  dictionary_deleteentry(e, sym(key));
  dictionary_appendlong(e, sym(key), value);
}

// The keep rule: names and flags of the old box carried over.
void keep_names(t_dictionary *e, t_jbox *b) {
  // An unset name, annotation or hint leaves the entry as it is, while the three flags below
  // overwrite it whatever their value.
  if (b->b_varname) put_sym(e, "varname", b->b_varname);
  if (b->b_annotation && b->b_annotation[0]) put_sym(e, "annotation", sym(b->b_annotation));
  if (b->b_hint && b->b_hint[0]) put_sym(e, "hint", sym(b->b_hint));
  put_long(e, "background", b->b_background);
  put_long(e, "hidden", b->b_hidden);
  put_long(e, "ignoreclick", b->b_ignoreclick);
}

void replace_box(t_jpatcher *x, t_dictionary *d, t_dictionary *e, t_object *box, bool keep, double pw, double ph,
                 double qw, double qh) {
  t_jbox *b = jpatcher_asbox(box);
  t_atom boxatom;
  atom_setobj(&boxatom, box);
  long nlines = 0;
  t_atom *lines = nullptr;
  // The cords are written out as dictionaries while the old box still exists. They name their ends
  // by id, and the new box takes over the old id, so they join it when pasted.
  jpatcher_getsemiconnectedlines(x, 1, &boxatom, &nlines, &lines);
  t_atom *entries = nullptr;
  if (nlines > 0) jpatcher_linestodictionaries(x, nlines, lines, &entries);
  if (lines) sysmem_freeptr(lines);

  t_rect pr = {}, qr = {};
  jbox_getrect(b, sym("patching_rect"), &pr);
  jbox_getrect(b, sym("presentation_rect"), &qr);
  const bool inpresentation = b->b_presentation != 0;
  void *nextbox = nullptr;
  // The stacking neighbour has to be found before the old box leaves the list.
  linklist_next(x->p_boxes, box, &nextbox);
  t_object *next = (t_object *)nextbox;

  put_sym(e, "id", b->b_id);
  if (keep) keep_names(e, b);
  // One zero side is enough to count as no size. For an old box at 30, 40, a replacement of 120 by
  // 22 gets patching_rect 30 40 120 22; without a size it gets just patching_position 30 40.
  const bool patching_missing = pw == 0 || ph == 0;
  if (patching_missing) {
    dictionary_deleteentry(e, sym("patching_rect"));
    put_position(e, "patching_position", pr.x, pr.y);
  } else {
    put_rect(e, "patching_rect", pr.x, pr.y, pw, ph);
  }
  if (inpresentation) {
    // The size comes from the replacement's presentation_rect, else from its patching size, else
    // just the position is set. With 0 by 0 here and a patching size of 120 by 22, the box is 120
    // by 22.
    double w = qw, h = qh;
    if (w == 0 || h == 0) {
      w = pw;
      h = ph;
    }
    if (w == 0 || h == 0) {
      dictionary_deleteentry(e, sym("presentation_rect"));
      put_position(e, "presentation_position", qr.x, qr.y);
    } else {
      put_rect(e, "presentation_rect", qr.x, qr.y, w, h);
    }
    put_long(e, "presentation", 1);
  } else {
    // Whether the box shows in presentation follows the old box, not the replacement.
    dictionary_deleteentry(e, sym("presentation"));
    dictionary_deleteentry(e, sym("presentation_rect"));
  }
  // Both are cleared first so that just one order rule is left: before the old neighbour or, if
  // the old box was last in the list, at the front.
  dictionary_deleteentry(e, sym("orderbefore"));
  dictionary_deleteentry(e, sym("orderfront"));
  if (next) put_sym(e, "orderbefore", jpatcher_asbox(next)->b_id);
  else put_long(e, "orderfront", 1);

  jpatcher_freebox_later(x, box);  // b may be the sender of this message
  // Cords that came with the dictionary are not pasted, just those of the old box. They are
  // removed again afterwards so the next box does not receive them too.
  dictionary_deleteentry(d, sym("lines"));
  if (entries) dictionary_appendatoms(d, sym("lines"), nlines, entries);
  jpatcher_pastefromdictionary(x, d);
  dictionary_deleteentry(d, sym("lines"));
  if (entries) sysmem_freeptr(entries);
}

}  // namespace

t_qor_err jpatcher_pastefrombinbuf(t_jpatcher *x, t_binbuf *b, t_qor_int intopatcher) {
  if (!x || !b) return QOR_ERR_NONE;
  const short savedpath = path_getdefault();
  path_setdefault((short)x->p_path, 0);
  t_atom args[10];
  crosshatch(args);
  t_symbol *patcher = sym("patcher"), *poundP = sym("#P"), *poundPO = sym("#PO");
  // These symbols are global receivers and may be bound to another patcher in the middle of its
  // own work, so their bindings are saved here and put back after the evaluation.
  t_object *savedpatcher = patcher->s_thing, *savedP = poundP->s_thing;
  patcher->s_thing = &x->p_ob;
  poundP->s_thing = &x->p_ob;
  // Font and cord-count state belongs to one text, so it is reset before and after.
  if (x->p_oldfont) x->p_oldfont->number = -1;
  x->p_linecount = 0;
  if (intopatcher) poundPO->s_thing = &x->p_ob;
  // Without a buffer nothing is evaluated, but the bindings and the path are still restored below.
  if (t_binbuf *kept = box_messages_of(b)) {
    binbuf_make(kept, 10, args, nullptr);
    object_free(kept);
  }
  if (intopatcher) poundPO->s_thing = nullptr;
  poundP->s_thing = savedP;
  patcher->s_thing = savedpatcher;
  if (x->p_oldfont) x->p_oldfont->number = -1;
  x->p_linecount = 0;
  path_setdefault(savedpath, 0);
  return QOR_ERR_NONE;
}

t_qor_err jpatcher_replace(t_jpatcher *x, t_symbol *, long argc, t_atom *argv) {
  if (!x || argc < 2 || !argv || argv[0].a_type != A_OBJ || !argv[0].a_w.w_obj) return QOR_ERR_GENERIC;
  t_dictionary *d = (t_dictionary *)argv[0].a_w.w_obj;
  if (object_classname((t_object *)d) != sym("dictionary")) return QOR_ERR_GENERIC;
  // A long in second place is the keep flag and moves the boxes along: (dictionary, 1, box) starts
  // at 2, (dictionary, box) at 1. With a flag and no box the loop does not run and 0 is returned.
  long first = 1;
  bool keep = false;
  if (argv[1].a_type == A_INT) {
    keep = argv[1].a_w.w_long != 0;
    first = 2;
  }
  t_qor_int nboxes = 0;
  t_atom *boxes = nullptr;
  t_qor_err err = dictionary_getatoms(d, sym("boxes"), &nboxes, &boxes);
  if (err) return err;
  // Any element but a dictionary (a nested array, a number) is refused.
  if (nboxes < 1 || boxes[0].a_type != A_OBJ || !boxes[0].a_w.w_obj ||
      object_classname(boxes[0].a_w.w_obj) != sym("dictionary"))
    return QOR_ERR_GENERIC;
  t_object *inner = nullptr;
  err = dictionary_getdictionary((t_dictionary *)boxes[0].a_w.w_obj, sym("box"), &inner);
  if (err || !inner) return err ? err : QOR_ERR_GENERIC;
  t_dictionary *e = (t_dictionary *)inner;
  // Measured once before the loop, since replace_box overwrites these rects in the entry.
  double pw, ph, qw, qh;
  size_of(e, "patching_rect", &pw, &ph);
  size_of(e, "presentation_rect", &qw, &qh);
  for (long i = first; i < argc; i++) {
    // An argument that names no box is passed over.
    t_object *box = jpatcher_boxfromatom(&x->p_ob, &argv[i]);
    if (box) replace_box(x, d, e, box, keep, pw, ph, qw, qh);
  }
  return QOR_ERR_NONE;
}

t_qor_int jpatcher_imbedboxes(t_object *box, t_object *newbox) {
  static t_symbol *const ps_imbed = gensym("imbed");
  if (method m = box ? zgetfn(box, ps_imbed) : nullptr) dispatch_call<void, t_object *, t_object *>(m, box, newbox);
  return 0;
}

void jpatcher_imbed(t_jpatcher *x, t_object *box) {
  if (!x) return;
  // A patcher that already has a box is refused a new one unless p_allowmod is set.
  if (x->p_box && !x->p_allowmod) {
    error("patcher: already in a box");
    return;
  }
  // Set before the boxes and listeners are told, so they see the new box. Null unties the patcher:
  // they are still told, but nothing is inherited.
  x->p_box = box;
  for (t_object *b : jpatcher_snapshot(x->p_boxes)) jpatcher_imbedboxes(b, box);
  jpatcher_patchernotify(x, sym("imbed"));
  object_notify(&x->p_ob, sym("imbed"), box);
  t_jpatcher *parent = box ? (t_jpatcher *)jbox_get_patcher(box) : nullptr;
  if (!parent) return;
  // Flags are taken from the parent just where x has none; a flag already set is not cleared.
  if (!x->p_noedit) x->p_noedit = parent->p_noedit;
  if (!x->p_abstraction) x->p_abstraction = parent->p_abstraction;
  if (!x->p_allowmod) x->p_allowmod = parent->p_allowmod;
  if (x->p_owntab) patchertabimpl_addtab(x->p_owntab, parent);
}

namespace {

t_qor_err replace_msg(t_jpatcher *x, t_symbol *s, long argc, t_atom *argv) { return jpatcher_replace(x, s, argc, argv); }

}  // namespace

void jpatcher_paste_initclass(void) {
  t_class *c = jpatcher_class();
  // A second call finds "replace" in place and adds nothing.
  if (!c || class_mess(c, sym("replace"))) return;
  class_addmethod(c, QOR_METHOD(replace_msg), "replace", A_GIMME, 0);
  class_addmethod(c, QOR_METHOD(jpatcher_imbed), "imbed", A_CANT, 0);
}
