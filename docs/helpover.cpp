// The operator pop-over: its own patcher with a bubble, the markup text and
// a reference button, placed below the box in a pop-over holder; it frees
// itself when hidden, when the reference opens or when the box goes.
#include "docs/helpover.h"

#include <cmath>
#include <cstring>
#include <string>

#include "core/objects/atom.h"
#include "core/objects/atom_text.h"
#include "core/objects/attr.h"
#include "core/objects/attr_access.h"
#include "core/objects/attr_typed.h"
#include "core/objects/class.h"
#include "core/objects/dictionary.h"
#include "core/objects/dictionary_box.h"
#include "core/objects/method_wrappers.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/defer.h"
#include "core/runtime/sysmem.h"
#include "core/runtime/translate.h"
#include "docs/toolwindow_font.h"
#include "graphics/jgraphics_color.h"
#include "graphics/jgraphics_path.h"
#include "graphics/jgraphics_text.h"
#include "graphics/patcherview_services.h"
#include "patcher/accessors.h"
#include "patcher/jbox.h"
#include "patcher/refpage.h"
#include "patcher/toolwindow_patcher.h"

namespace {

t_class *s_class = nullptr;
t_class *s_ui_class = nullptr;
// Points at the newest pop-over without owning it: helpover_new sets it, and helpover_free clears
// it if it still names the object being freed.
t_helpover *s_latest = nullptr;

constexpr double kWidth = 200;
// The markup box is kWidth wide with a border of 8 on each side, so text wraps at 200 - 16 = 184.
// Change the width or the border and this must follow, or the measured line count no longer
// matches the text shown.
constexpr double kTextWidth = 184;
constexpr double kFontSize = 11;
// Flag bits 1, 2, 3, 5 and 9 of the box: no border, inlets last, its own
// kind of click, grows in height, background layer.
constexpr t_qor_int kUiBoxFlags = 558;

t_symbol *sym(const char *s) { return gensym(s); }

// Lines and the rounded height of "foo" of the description in the font.
void measure(const char *description, t_qor_int *lines, double *lineheight) {
  // Measures at the font and size that the markup box gets in build_patcher, so that the line
  // count holds for the text as displayed. The font and the layout are created here and must both
  // be destroyed before returning.
  t_jfont *font = jfont_create(docs_systemfont(), 0, 0, kFontSize);
  t_jtextlayout *layout = jtextlayout_create();
  jtextlayout_set(layout, description, font, 0, 0, kTextWidth, 1000, JTEXTLAYOUT_LEFT | JTEXTLAYOUT_TOP, 0);
  double w = 0, h = 0;
  *lines = 0;
  jtextlayout_measuretext(layout, 0, -1, 1, &w, &h, lines);
  // Reuses w and h, so nothing of the first measurement survives but the line count.
  jfont_text_measure(font, "foo", &w, &h);
  *lineheight = std::round(h);
  jtextlayout_destroy(layout);
  jfont_destroy(font);
}

// Builds the content from back to front: bubble, markup, button, then the mark over the button.
// Needs name and description set beforehand. Without a patcher it returns early, and helpover_vis
// then does nothing.
void build_patcher(t_helpover *x) {
  x->patcher = jpatcher_newtoolwindow(
      "@defrect 0 0 1000 1000 @bgcolor 1. 1. 1. 0. @presentation 0 @boxfadetime 0 @toolbarid \"\"");
  if (!x->patcher) return;
  t_qor_int lines = 0;
  double lineheight = 0;
  measure(x->description ? x->description : "", &lines, &lineheight);
  const double h = helpover_height(lines, lineheight);
  const t_rect rect{0, 0, kWidth, h};
  // Replaces the 1000 by 1000 default with the measured size. helpover_vis later reads the width
  // back from this rectangle and changes just the position.
  object_attr_set_rect(x->patcher, sym("rect"), &rect);
  const char *font = docs_systemfont_quoted();
  newobject_sprintf(x->patcher, "@qorclass helpoverui @patching_rect %.2f %.2f %.2f %.2f", 0.0, 0.0, kWidth, h);
  // Starts 16 below the top, leaving free the strip in which helpoverui_paint draws the arrow, and
  // is 16 shorter so that it ends with the bubble.
  x->markup = newobject_sprintf(x->patcher,
                                "@qorclass markup @patching_rect %.2f %.2f %.2f %.2f @border 8 @fontname %s "
                                "@fontsize 11",
                                0.0, 16.0, kWidth, h - 16, font);
  if (x->markup) {
    object_method_obj(x->patcher, sym("bringtofront"), x->markup, nullptr);
    // The operator's name comes first as a link on a line of its own, followed by the description.
    // That name line is the extra one helpover_height adds to the measured count.
    std::string text = "<a href=\"doc\" title=\"";
    text += str_tr("Open Operator Documentation");
    text += "\">" + std::string(x->name->s_name) + "</a><br />" + (x->description ? x->description : "") + "<br />";
    object_method(x->markup, sym("prepend2"), text.c_str());
    // Makes the pop-over the listener of its own markup: the message named here must match the one
    // helpover_initclass binds to helpover_linkaction.
    object_attr_setobj(x->markup, sym("listener"), &x->ob);
    object_attr_setsym(x->markup, sym("listenermessage"), sym("linkaction"));
    object_attr_setparse(x->markup, sym("textcolor"), "1. 1. 1. 1.");
    object_attr_setparse(x->markup, sym("linkcolor"), ".43 .82 1. 1.");
    object_attr_setlong(x->markup, sym("linkunderline"), 0);
    object_attr_setlong(x->markup, sym("linkbold"), 1);
  }
  x->button = newobject_sprintf(x->patcher,
                                "@qorclass pirl.button @patching_rect %.2f %.2f %.2f %.2f @hint \"%s\" "
                                "@activebgcolor .62 .66 .74 1.",
                                182.0, 20.0, 13.0, 13.0, str_tr("Open Brov Documentation"));
  t_object *mark = newobject_sprintf(x->patcher,
                                     "@qorclass comment @patching_rect %.2f %.2f %.2f %.2f @fontname \"Times New "
                                     "Roman bold italic\" @fontsize 10 @textcolor 1. 1. 1. 1. @text i",
                                     183.0, 18.0, 13.0, 13.0);
  // Order matters: the button is raised first and the mark after it, so that the letter stays
  // visible on top of the button.
  if (x->button) object_method_obj(x->patcher, sym("bringtofront"), x->button, nullptr);
  if (mark) object_method_obj(x->patcher, sym("bringtofront"), mark, nullptr);
  // Attaching brings the button's "modified" notices to helpover_notify, which treats them like a
  // click on the link.
  if (x->button) object_attach_byptr_register(x, x->button, sym("nobox"));
  // Needed to hear of the patcher's "free", after which the pointers into it must be dropped.
  object_attach_byptr_register(x, x->patcher, sym("nobox"));
}

// Expects five atoms, with objects in the first and third place, and returns null otherwise. The
// order of the steps matters: build_patcher reads name and description, so it runs after both are
// set.
void *helpover_new(t_symbol *, long ac, t_atom *av) {
  if (ac < 5 || !av || atom_gettype(av) != A_OBJ || atom_gettype(av + 2) != A_OBJ) return nullptr;
  auto *x = (t_helpover *)object_alloc(s_class);
  if (!x) return nullptr;
  x->ownerview = (t_object *)atom_getobj(av);
  x->name_space = atom_getsym(av + 1);
  x->box = (t_object *)atom_getobj(av + 2);
  x->name = atom_getsym(av + 3);
  const char *description = atom_getsym(av + 4)->s_name;
  // One byte more than the length, for the terminator. If the allocation fails the description
  // stays null, and build_patcher uses an empty text in its place.
  x->description = (char *)sysmem_newptr((t_qor_size)strlen(description) + 1);
  if (x->description) strcpy(x->description, description);
  // Stays "common" unless the reference page of the class supplies a domain. The value matters
  // later, when helpover_linkaction picks the document.
  x->domain = sym("common");
  t_symbol *domain = nullptr;
  if (t_dictionary *info = object_refpage_get_class_info_fromclassname_ex(x->name_space, x->name))
    if (dictionary_getsym(info, sym("domain"), &domain) == QOR_ERR_NONE && domain) x->domain = domain;
  if (x->box) object_attach_byptr_register(x, x->box, sym("nobox"));
  build_patcher(x);
  // An earlier pop-over is not freed here; it merely stops being the one helpover_latest returns.
  s_latest = x;
  return x;
}

// Takes the field by reference so that it can detach and clear in one step. The cleared field
// makes a second call harmless, which lets helpover_notify forget an object before helpover_free
// goes over the same fields.
void forget(t_helpover *x, t_object *&field) {
  if (field) object_detach_byptr(x, field);
  field = nullptr;
}

void helpover_free(t_helpover *x) {
  // Compared first because a newer pop-over may have taken the place; freeing the older one must
  // not clear it.
  if (s_latest == x) s_latest = nullptr;
  forget(x, x->box);
  forget(x, x->button);
  // Keeps the pointer in a local, as forget clears the field. Detaching before object_free
  // matters: otherwise the patcher's "free" notice would come back to helpover_notify and free
  // this object a second time.
  if (t_object *p = x->patcher) {
    forget(x, x->patcher);
    object_free(p);
  }
  sysmem_freeptr(x->description);
}

void deferred_free(t_helpover *x, t_symbol *, t_qor_int, t_atom *) { object_free(x); }

// Puts the freeing off until the current call has unwound, since the requests come from the view
// being hidden or from the markup or button inside the patcher that helpover_free destroys. A link
// click followed by the hiding can queue it twice; the purge flag set in helpover_initclass drops
// what is left after the first.
void schedule_free(t_helpover *x) { defer_low(x, QOR_METHOD(deferred_free), nullptr, 0, nullptr); }

void send_showdoc(t_object *receiver, t_symbol *, t_qor_int ac, t_atom *av) {
  if (receiver && ac == 1) typedmess(receiver, sym("showdoc"), 1, av);
}

// Reached from the markup's link and, through helpover_notify, from the button. The freeing is
// merely queued, so x->domain can still be read below.
void helpover_linkaction(t_helpover *x) {
  schedule_free(x);
  t_atom doc;
  atom_setsym(&doc, sym(helpover_document(x->domain)));
  // Owned by the receiver, so the pop-over's own freeing does not take it.
  if (t_object *q = sym("qor")->s_thing) defer_low(q, QOR_METHOD(send_showdoc), nullptr, 1, &doc);
}

void helpover_vis(t_helpover *x) {
  if (!x->patcher) return;
  // A second "vis" brings the shown view forward rather than making another.
  if (x->view) {
    object_method(x->view, sym("vis"));
    return;
  }
  t_dictionary *d = dictionary_new();
  t_qor_int ac = 0;
  t_atom *av = nullptr;
  // Starting from a zero count and a null pointer, the parse supplies the atom array itself, which
  // is why it is released after the attributes are in the dictionary.
  if (atom_setparse(&ac, &av, "@autodismiss 1 @followownerview 1 @borderthickness 0. @bordercornersize 2. "
                              "@candragbackground 0") == QOR_ERR_NONE)
    attr_args_dictionary(d, (short)ac, av);
  sysmem_freeptr(av);
  // Held as a reference, so freeing the dictionary below leaves the owner view alone.
  dictionary_appendobject_flags(d, sym("ownerview"), x->ownerview, QOR_HOLD_REF);
  t_rect box{0, 0, 0, 0}, rect{0, 0, 0, 0};
  // Gives the box in the owner view's canvas coordinates. If either is missing the rectangle stays
  // zero, and without an owner view the screen position stays 0, 0.
  if (x->box && x->ownerview) jbox_get_rect_for_view(x->box, x->ownerview, &box);
  object_attr_get_rect(x->patcher, sym("rect"), &rect);
  t_pt at = helpover_position(&box, rect.width);
  int32_t sx = 0, sy = 0;
  // Turns the canvas point into whole screen pixels, which the patcher's rectangle needs as it
  // belongs to a window of its own.
  if (x->ownerview) object_method(x->ownerview, sym("canvastoscreen"), &at.x, &at.y, &sx, &sy);
  rect.x = sx;
  rect.y = sy;
  object_attr_set_rect(x->patcher, sym("rect"), &rect);
  t_atom args[3];
  atom_setobj(args, x->patcher);
  atom_setsym(args + 1, sym("jpopupholder"));
  atom_setobj(args + 2, (t_object *)d);
  x->view = (t_object *)object_new_typed(sym("nobox"), sym("patcherview"), 3, args);
  // The dictionary served just to pass the attributes to the new view, so it goes whether or not
  // the view was made.
  object_free(d);
  // The view field remains null here, so a later "vis" tries again from the start.
  if (!x->view) return;
  object_attr_setobj(x->view, sym("owner"), &x->ob);
  patcherview_set_visible(x->view, 1);
}

void helpover_invis(t_helpover *x, t_object *) { schedule_free(x); }

t_qor_int helpover_isvisible(t_helpover *x) { return x->view && patcherview_get_visible(x->view) ? 1 : 0; }

// Acts on three notices: the box freed, the patcher freed, the button modified. Each is recognised
// by comparing the sender with a field, so a field already cleared by forget no longer matches.
t_qor_err helpover_notify(t_helpover *x, t_symbol *, t_symbol *msg, void *sender, void *) {
  if (msg == sym("free")) {
    if (sender && sender == x->box) {
      forget(x, x->box);
      object_free(x);
    } else if (sender && sender == x->patcher) {
      // The patcher frees its boxes and views itself.
      forget(x, x->patcher);
      forget(x, x->button);
      // View and markup went with the patcher, so these pointers are dropped without being freed.
      // With the patcher field cleared too, helpover_free skips its own freeing of it.
      x->view = x->markup = nullptr;
      object_free(x);
    }
  } else if (msg == sym("modified") && sender && sender == x->button) {
    helpover_linkaction(x);
  }
  return QOR_ERR_NONE;
}

// ---- The bubble box --------------------------------------------------------------------

struct t_helpoverui {
  t_jbox box;
};

void *helpoverui_new(t_symbol *, long ac, t_atom *av) {
  auto *d = (t_dictionary *)object_dictionaryarg(ac, av);
  if (!d) return nullptr;
  auto *x = (t_helpoverui *)object_alloc(s_ui_class);
  if (!x) return nullptr;
  if (jbox_new(&x->box, kUiBoxFlags, ac, av) != QOR_ERR_NONE) {
    object_free(x);
    return nullptr;
  }
  // The box is its own first inlet target, so messages to the inlet go to the box itself.
  x->box.b_firstin = &x->box.b_ob;
  // Saved attributes are applied before jbox_ready, which marks the box as complete.
  attr_dictionary_process(x, d);
  jbox_ready(&x->box);
  return x;
}

void helpoverui_free(t_helpoverui *x) { jbox_free(&x->box); }

// Draws in the box's own coordinates, so of the rectangle just the size is used. In a box of 200
// by 84 the body is 200 by 68 starting at y = 16, and the arrow's tip is at 100, 0, pointing up to
// the box the pop-over hangs below.
void helpoverui_paint(t_helpoverui *x, t_object *view) {
  t_jgraphics *g = patcherview_get_jgraphics(view);
  if (!g) return;
  t_rect r{0, 0, 0, 0};
  jbox_get_rect_for_view(&x->box.b_ob, view, &r);
  const double w = r.width, h = r.height;
  jgraphics_bubble(g, 0, 16, w, h - 16, 7, w * 0.5, 0, 0, 0.5, 16);
  t_jpattern *fill = jgraphics_pattern_create_linear(0, 0, 0, h);
  // Pairs of position and grey level, the level serving for red, green and blue alike. The quick
  // fall from 0.36 to 0.26 around the middle gives the bubble a glossy edge.
  const double stops[][2] = {{0, 0.47}, {0.45, 0.36}, {0.55, 0.26}, {1, 0.16}};
  for (const auto &s : stops) jgraphics_pattern_add_color_stop_rgba(fill, s[0], s[1], s[1], s[1], 1);
  jgraphics_set_source(g, fill);
  // Keeps the path, so that the stroke below outlines the same bubble without building it again.
  jgraphics_fill_preserve(g);
  jgraphics_pattern_destroy(fill);
  jgraphics_set_source_rgba(g, 0.25, 0.25, 0.25, 1);
  jgraphics_stroke(g);
}

}  // namespace

// Adds one line for the operator's name and 32 for the arrow strip of 16 and the two borders of 8.
// Three lines at a height of 13 give 13 * 4 + 32 = 84.
double helpover_height(t_qor_int lines, double lineheight) { return lineheight * (double)(lines + 1) + 32; }

// A box at 100, 50 of 60 by 22 and a width of 200 give x = 100 + 30 - 100 = 30 and y = 50 + 22 + 4
// = 76. The result is not clamped, so x can be negative near the left edge.
t_pt helpover_position(const t_rect *box, double width) {
  return {box->x + box->width * 0.5 - width * 0.5, box->y + box->height + 4};
}

// Symbols are unique per string, so comparing pointers is enough. A domain other than the two
// tested gets the common document.
const char *helpover_document(t_symbol *domain) {
  if (domain == sym("vyx")) return "brov_glimra_operators.qorvig.xml";
  if (domain == sym("dsp")) return "brov~_operators.qorvig.xml";
  return "brov_common_operators.qorvig.xml";
}

void helpover_initclass(void) {
  if (s_class) return;
  t_class *c = class_new("helpover", QOR_METHOD(helpover_new), QOR_METHOD(helpover_free), sizeof(t_helpover),
                         nullptr, A_GIMME, 0);
  c->c_flags |= QOR_CLASS_PURGE;  // a freed pop-over's deferred freeing goes with it
  class_addmethod(c, QOR_METHOD(helpover_vis), "vis", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(helpover_invis), "patcherview_invis", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(helpover_isvisible), "isvisible", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(helpover_notify), "notify", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(helpover_linkaction), "linkaction", A_CANT, 0);
  class_register(sym("nobox"), c);
  s_class = c;

  t_class *ui = class_new("helpoverui", QOR_METHOD(helpoverui_new), QOR_METHOD(helpoverui_free),
                          sizeof(t_helpoverui), nullptr, A_GIMME, 0);
  // Lets helpoverui_new receive its arguments as a dictionary; it returns null without one.
  ui->c_flags |= QOR_CLASS_TAKESDICT;
  jbox_initclass(ui, 0);
  class_addmethod(ui, QOR_METHOD(helpoverui_paint), "paint", A_CANT, 0);
  class_register(sym("box"), ui);
  s_ui_class = ui;
}

t_helpover *helpover_latest(void) { return s_latest; }
