// The inlet and outlet boxes of a subpatcher.
#include "patcher/jinout.h"

#include <stddef.h>
#include <stdio.h>
#include <string.h>

#include <mutex>
#include <string>

#include "core/objects/atom.h"
#include "core/objects/atom_text.h"
#include "core/objects/attr.h"
#include "core/objects/attr_access.h"
#include "core/objects/class.h"
#include "core/objects/dictionary.h"
#include "core/objects/inlet.h"
#include "core/objects/linklist.h"
#include "core/objects/object.h"
#include "core/objects/outlet.h"
#include "core/objects/string_object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "core/runtime/translate.h"
#include "graphics/jgraphics_color.h"
#include "graphics/jgraphics_context.h"
#include "graphics/jgraphics_path.h"
#include "graphics/jgraphics_text.h"
#include "graphics/patcherview_services.h"
#include "patcher/accessors.h"
#include "patcher/jpatcher.h"

namespace {

// Makes the boxes that stand inside a subpatcher for its inlets and outlets. Each box joins two
// ports, one on itself and one on the patcher that owns it, and hands the patcher's port to the
// box holding that patcher. The number it shows is not stored as truth but asked of the holder at
// each paint. A comment from the old text form waits in a shared string until jinout_stdargs moves
// it into a dictionary. The class setup must run first: without its class no box is made, and the
// class pointer tells outlets from inlets.
t_class *s_jinlet_class = nullptr;
t_class *s_joutlet_class = nullptr;

// The comment of the old text form, waiting for the next inlet or outlet box.
std::mutex s_pending_lock;
std::string s_pending;
bool s_has_pending = false;

template <class F>
method M(F f) {
  return QOR_METHOD(f);
}

bool is_outlet_box(t_jinout *x) { return object_class(x) == s_joutlet_class; }

// The box holding the owner patcher, or null.
t_jbox *holder_of(t_jinout *x) {
  t_jpatcher *p = (t_jpatcher *)x->j_owner;
  // Null when no box holds the patcher. The index functions then return 0 and the box shows a
  // letter in place of a number.
  return p && ispatcher(x->j_owner) ? (t_jbox *)p->p_box : nullptr;
}

// Called from two places: on creation, when the holder is already known, and from the "imbed"
// message, which names the holder itself. Without a port there is nothing to hand over.
void give_to_holder(t_jinout *x, t_jbox *holder) {
  if (!holder || !x->j_io) return;
  if (is_outlet_box(x))
    jbox_outlet(holder, x->j_io);
  else
    jbox_inlet(holder, x->j_io);
}

// Boxes of the same class in the patcher: their numbers follow this one.
void redraw_peers(t_jinout *x) {
  t_jpatcher *p = (t_jpatcher *)x->j_box.b_patcher;
  if (!p || !p->p_boxes) return;
  t_qor_int n = linklist_getsize(p->p_boxes);
  for (t_qor_int i = 0; i < n; i++) {
    t_object *b = (t_object *)linklist_getindex(p->p_boxes, i);
    // Inlets and outlets are counted apart, so a change in one kind leaves the other alone.
    if (b && b != (t_object *)x && object_class(b) == object_class(x)) jbox_redraw((t_jbox *)b);
  }
}

t_jinout *jinout_new(t_class *c, bool outlet, long argc, t_atom *argv) {
  // The box is built from a dictionary only; without one, or before the class is set up, creation
  // fails with null.
  t_dictionary *d = (t_dictionary *)object_dictionaryarg(argc, argv);
  if (!d || !c) return nullptr;
  t_jinout *x = (t_jinout *)object_alloc(c);
  if (!x) return nullptr;
  jbox_new(&x->j_box, QOR_BOX_NOBORDER | QOR_BOX_INLETSLAST | QOR_BOX_GROWHEIGHT, argc, argv);
  // Kept apart from the box's own patcher field; the port is created on this object and the holder
  // is found through it.
  x->j_owner = x->j_box.b_patcher;
  x->j_box.b_firstin = (t_object *)x;
  if (x->j_owner) {
    if (outlet) {
      // The outlet goes on the patcher and an inlet on this box feeds it, so what arrives here
      // leaves the subpatcher. The inlet case is the mirror image: an inlet on the patcher feeds
      // an outlet on this box. In both cases j_io holds the port on the patcher's side.
      void *o = outlet_new(x->j_owner, nullptr);
      void *in = o ? inlet4(x, o, nullptr, nullptr) : nullptr;
      if (in) inlet_chain(in);
      x->j_io = (t_object *)o;
    } else {
      void *o = outlet_new(x, nullptr);
      void *in = o ? inlet4(x->j_owner, o, nullptr, nullptr) : nullptr;
      if (in) inlet_chain(in);
      x->j_io = (t_object *)in;
    }
  }
  jbox_io(&x->j_box);
  // Must exist before the attributes are read from the dictionary: comment_set writes into this
  // string and drops the text when it is null.
  x->j_comment = (t_object *)string_new("");
  x->j_lastindex = 0;
  give_to_holder(x, holder_of(x));
  attr_dictionary_process(x, d);
  jbox_ready(&x->j_box);
  return x;
}

void jinout_free(t_jinout *x) {
  // Looked up first, while the port and the owner are still in place. The steps below need it both
  // for the cords and for the final update.
  t_jbox *holder = holder_of(x);
  if (x->j_io) {
    bool outlet = is_outlet_box(x);
    if (holder && holder->b_patcher) {
      // The holding box's cords on this inlet (outlet) go first.
      t_jpatcher *parent = (t_jpatcher *)holder->b_patcher;
      t_qor_int n = parent->p_lines ? linklist_getsize(parent->p_lines) : 0;
      // Goes backwards because freeing a cord can take it out of the list, which would shift the
      // cords after it and make a forward loop skip one.
      for (t_qor_int i = n - 1; i >= 0; i--) {
        t_object *line = (t_object *)linklist_getindex(parent->p_lines, i);
        if (!line) continue;
        if (outlet)
          jbox_freelineifattachedtooutlet(line, x->j_io, nullptr, nullptr);
        else
          jbox_freelineifattachedtoinlet(line, x->j_io, nullptr, nullptr);
      }
    }
    // Only after the cords are gone, since they are matched against this pointer. It is then
    // cleared, so a later index query gives 0 and does not pass on a freed port.
    object_free(x->j_io);
    x->j_io = nullptr;
    if (holder) jbox_dynlet_update(holder);
  }
  // Has to come before jbox_free, as it reads the patcher from the box.
  redraw_peers(x);
  jbox_free(&x->j_box);
  if (x->j_comment) object_free(x->j_comment);
  x->j_comment = nullptr;
}

const char *comment_text(t_jinout *x) {
  const char *t = x->j_comment ? string_getptr((t_string *)x->j_comment) : nullptr;
  return t ? t : "";
}

t_qor_err comment_get(t_jinout *x, t_object *, t_qor_int *ac, t_atom **av) {
  if (!x->j_comment) {
    *ac = 0;
    return QOR_ERR_NONE;
  }
  char alloc = 0;
  // If no atom can be allocated nothing is written, yet the call still reports success.
  if (atom_alloc(ac, av, &alloc) == QOR_ERR_NONE) atom_setsym(*av, gensym(comment_text(x)));
  return QOR_ERR_NONE;
}

t_qor_err comment_set(t_jinout *x, t_object *, t_qor_int ac, t_atom *av) {
  if (x->j_comment) {
    const char *text = "";
    // Only a symbol in the first atom counts. No value, or a number such as 5, clears the comment.
    if (ac > 0 && av && av[0].a_type == A_SYM) text = av[0].a_w.w_sym->s_name;
    string_setvaluetext((t_string *)x->j_comment, text);
  }
  return QOR_ERR_NONE;
}

void jinout_jsave(t_jinout *x, t_dictionary *d) {
  // An empty comment is written too, as long as the string object exists.
  if (x->j_comment && d) dictionary_appendstring(d, gensym("comment"), comment_text(x));
}

void jinout_imbed(t_jinout *x, t_jbox *holder) { give_to_holder(x, holder); }

void jinout_getdrawparams(t_jinout *, t_object *, t_jboxdrawparams *params) {
  if (!params) return;
  params->d_cornersize = 16;
  params->d_borderthickness = 0;
}

// A grey rounded square, a coloured inner square and a bar to the top edge
// (inlet) or the bottom edge (outlet); from 14 wide up the number or "i"/"o".
void draw_inout(t_jgraphics *g, const t_rect &r, bool outlet, t_qor_int number) {
  const t_jrgba grey{164 / 255.0, 164 / 255.0, 164 / 255.0, 1};
  const t_jrgba inner = outlet ? t_jrgba{0, 116 / 255.0, 127 / 255.0, 1} : t_jrgba{108 / 255.0, 95 / 255.0, 70 / 255.0, 1};
  jgraphics_save(g);
  // The shapes are given as shares of the box: at 25 x 25 the inner square runs from 5 to 20 both
  // ways.
  jgraphics_scale(g, r.width, r.height);
  jgraphics_set_source_jrgba(g, &grey);
  jgraphics_rectangle_rounded(g, 0, 0, 1, 1, 0.3, 0.3);
  jgraphics_fill(g);
  jgraphics_rectangle_rounded(g, 0.2, 0.2, 0.6, 0.6, 0.2, 0.2);
  jgraphics_set_source_jrgba(g, &inner);
  jgraphics_fill(g);
  // Still in the inner colour. The bar is a fifth of the width, and half the height: the lower
  // half for an outlet, the upper for an inlet.
  jgraphics_rectangle(g, 0.4, outlet ? 0.5 : 0, 0.2, 0.5);
  jgraphics_fill(g);
  // Back to pixels before the text, or the font and its frame would be scaled by the box size as
  // well.
  jgraphics_restore(g);
  if (r.width < 14) return;
  char label[32];
  // 0 stands for no number, which happens when no box holds the patcher or the port is missing.
  if (number)
    snprintf(label, sizeof label, "%ld", (long)number);
  else
    snprintf(label, sizeof label, "%s", outlet ? "o" : "i");
  t_jfont *font = jfont_create("Arial", 0, 1, r.width * 0.45);  // upright, bold
  t_jtextlayout *layout = jtextlayout_withbgcolor(g, outlet ? &inner : &grey);
  const t_jrgba white{1, 1, 1, 1};
  jtextlayout_set(layout, label, font, r.width * 0.2, r.width * 0.2, r.width * 0.6, r.width * 0.6,
                  JTEXTLAYOUT_HCENTRED | JTEXTLAYOUT_VCENTRED, 0);
  jtextlayout_settextcolor(layout, &white);
  jtextlayout_draw(layout, g);
  jtextlayout_destroy(layout);
  jfont_destroy(font);
}

// The number is read at every paint; a change redraws the peers, whose
// numbers may have changed too.
void jinout_paint(t_jinout *x, t_object *view) {
  t_qor_int n = is_outlet_box(x) ? joutlet_getindex(x) : jinlet_getindex(x);
  if (n != x->j_lastindex) {
    // Stored before the peers are redrawn. They may redraw this box in turn, but its number then
    // equals the stored one and the chain ends.
    x->j_lastindex = n;
    redraw_peers(x);
  }
  t_jgraphics *g = view ? patcherview_get_jgraphics(view) : nullptr;
  t_rect r{0, 0, 0, 0};
  if (!g || jbox_get_rect_for_view(&x->j_box.b_ob, view, &r) != QOR_ERR_NONE) return;
  draw_inout(g, r, is_outlet_box(x), n);
}

// Brings the parent patcher to the front and highlights the box holding
// this patcher in its first view.
void jinout_dblclick(t_jinout *x) {
  t_jbox *holder = holder_of(x);
  if (!holder || !holder->b_patcher) return;
  // Shown first, so that there can be a view to ask for on the next line; if there is none, the
  // highlight is left out.
  object_method(holder->b_patcher, gensym("vis"));
  if (t_object *view = jpatcher_get_firstview(holder->b_patcher)) {
    t_atom box;
    atom_setobj(&box, &holder->b_ob);
    object_method(view, gensym("tinge"), (void *)1, &box, nullptr, (void *)1, (void *)1, (void *)0);
  }
}

t_qor_int jinout_getindex_msg(t_jinout *x) {
  return is_outlet_box(x) ? joutlet_getindex(x) : jinlet_getindex(x);
}

t_class *make_class(const char *name, method mnew, method mfree, bool outlet) {
  t_class *c = class_new(name, mnew, mfree, sizeof(t_jinout), nullptr, A_GIMME, 0);
  // jinout_new relies on this, since it looks for a dictionary among its arguments.
  c->c_flags |= QOR_CLASS_TAKESDICT;
  jbox_initclass(c, QOR_BOX_FIXWIDTH);
  class_addmethod(c, M(jinout_jsave), "jsave", A_CANT, 0);
  class_addmethod(c, M(jinout_paint), "paint", A_CANT, 0);
  class_addmethod(c, M(jinout_imbed), "imbed", A_CANT, 0);
  class_addmethod(c, M(jinout_getdrawparams), "getdrawparams", A_CANT, 0);
  class_addmethod(c, M(jinout_dblclick), "mousedoubleclick", A_CANT, 0);
  class_addmethod(c, M(jinout_dblclick), "dblclick", A_CANT, 0);
  class_addmethod(c, M(jinout_assist), "assist", A_CANT, 0);
  class_addmethod(c, M(jinout_stdargs), "stdargs", A_CANT, 0);
  class_addmethod(c, M(jinout_getindex_msg), "getindex", A_CANT, 0);
  t_object *io = attr_offset_new(outlet ? "outlet" : "inlet", gensym("object"), 0x302, nullptr, nullptr,
                                 offsetof(t_jinout, j_io));
  // The comment lives in a string object, not in a plain field, so it needs its own getter and
  // setter, unlike the port above, which is read by its offset.
  t_object *comment = attribute_new("comment", gensym("symbol"), 0, M(comment_get), M(comment_set));
  if (outlet) class_addattr(c, io);
  class_addattr(c, comment);
  if (!outlet) class_addattr(c, io);
  // These settings find the attribute by name, so it must have been added to the class before.
  class_attr_addattr_parse(c, "comment", "style", gensym("symbol"), 0, "text_onesymbol");
  class_attr_addattr_parse(c, "comment", "label", gensym("symbol"), 0, "Comment");
  class_attr_addattr_parse(c, "comment", "category", gensym("symbol"), 0, "Behavior");
  class_attr_addattr_parse(c, "comment", "selfsave", gensym("long"), 0, "1");
  class_attr_addattr_parse(c, "comment", "basic", gensym("long"), 0, "1");
  class_attr_addattr_parse(c, "patching_rect", "default", gensym("float64"), 0, "0. 0. 25. 25.");
  class_register(gensym("box"), c);
  return c;
}

}  // namespace

void jinlet_initclass(void) {
  // A second call keeps the class. A new one would make is_outlet_box and redraw_peers fail to
  // match boxes made with the old pointer.
  if (!s_jinlet_class) s_jinlet_class = make_class("inlet", M(jinlet_new), M(jinlet_free), false);
}

void joutlet_initclass(void) {
  if (!s_joutlet_class) s_joutlet_class = make_class("outlet", M(joutlet_new), M(joutlet_free), true);
}

t_jinout *jinlet_new(t_symbol *, long argc, t_atom *argv) { return jinout_new(s_jinlet_class, false, argc, argv); }
t_jinout *joutlet_new(t_symbol *, long argc, t_atom *argv) { return jinout_new(s_joutlet_class, true, argc, argv); }
void jinlet_free(t_jinout *x) { jinout_free(x); }
void joutlet_free(t_jinout *x) { jinout_free(x); }

t_qor_int jinlet_getindex(t_jinout *x) {
  t_jbox *holder = x ? holder_of(x) : nullptr;
  return holder && x->j_io ? jbox_getinletindex(holder, x->j_io) : 0;
}

t_qor_int joutlet_getindex(t_jinout *x) {
  t_jbox *holder = x ? holder_of(x) : nullptr;
  return holder && x->j_io ? jbox_getoutletindex(holder, x->j_io) : 0;
}

void jinout_assist(t_jinout *x, void *, t_qor_int, t_qor_int, char *s) {
  if (!s) return;
  const char *c = x ? comment_text(x) : "";
  if (c[0])
    snprintf(s, 512, "\"%s\"", c);
  else
    snprintf(s, 512, "%s",
             str_tr(x && is_outlet_box(x) ? "Sends Messages Out Patcher's Outlet" : "Outputs Incoming Messages to Patcher"));
}

void jinout_setpendingcomment(long argc, t_atom *argv) {
  t_qor_int size = 0;
  char *text = nullptr;
  std::lock_guard<std::mutex> lock(s_pending_lock);
  // Cleared before the new text is read, so an empty or unreadable one also drops a comment that
  // was still waiting, and it cannot reach the wrong box.
  s_pending.clear();
  s_has_pending = false;
  if (argc > 0 && atom_gettext(argc, argv, &size, &text, 0) == QOR_ERR_NONE && text) {
    s_pending = text;
    // An empty text counts as no comment, so no entry is added to the dictionary later.
    s_has_pending = !s_pending.empty();
    // atom_gettext allocated the text, and the string above has its own copy.
    sysmem_freeptr(text);
  }
}

t_qor_err jinout_stdargs(t_dictionary *d, t_symbol *, long argc, t_atom *argv) {
  std::string comment;
  bool taken = false;
  {
    std::lock_guard<std::mutex> lock(s_pending_lock);
    if (s_has_pending) {
      // Taken even when there is no dictionary, so it is used at most once. The swap leaves the
      // shared string empty, and the lock is released before the dictionary is touched.
      comment.swap(s_pending);
      s_has_pending = false;
      taken = true;
    }
  }
  if (!d) return QOR_ERR_NONE;
  if (argc >= 3) {
    t_atom r[4];
    // The old form has one size for both sides: 40 60 25 becomes the rectangle 40, 60, 25, 25.
    // With fewer than three values no rectangle is written.
    double size = (double)atom_getlong(&argv[2]);
    atom_setfloat(&r[0], (double)atom_getlong(&argv[0]));
    atom_setfloat(&r[1], (double)atom_getlong(&argv[1]));
    atom_setfloat(&r[2], size);
    atom_setfloat(&r[3], size);
    dictionary_appendatoms(d, gensym("patching_rect"), 4, r);
  }
  if (taken) dictionary_appendstring(d, gensym("comment"), comment.c_str());
  return QOR_ERR_NONE;
}
