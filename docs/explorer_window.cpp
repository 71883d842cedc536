// The explorer's window: the patcher and its boxes from their texts, the
// content view, the layout of tags, labels, list and details, the tag
// buttons' states and the window's place near the target.
#include <cstdio>
#include <string>

#include "core/objects/atom.h"
#include "core/objects/attr_typed.h"
#include "core/objects/dictionary_box.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/translate.h"
#include "docs/explorer_private.h"
#include "docs/toolwindow_font.h"
#include "graphics/jdesktop.h"
#include "graphics/jgraphics_text.h"
#include "patcher/accessors.h"
#include "patcher/jbox.h"
#include "patcher/toolwindow_patcher.h"

namespace explorer {

namespace {

// The box texts below repeat this size as "@fontsize 11.6". They must agree, since resized
// measures with this value to decide how wide the boxes are.
constexpr double kFontSize = 11.6;
constexpr double kRowHeight = 24;
constexpr double kDetailsHeight = 90;
// New boxes start as one pixel outside the visible area, until resized gives them their places.
const char *const kHidden = "@patching_rect -100 -100 1 1";

// With a view the rectangle is set for that view alone, otherwise as the box's patching_rect. A
// null box is skipped, so the layout can go on when a box could not be made.
void set_rect(t_object *box, t_object *view, double x, double y, double w, double h) {
  if (!box) return;
  const t_rect r{x, y, w, h};
  if (view) jbox_set_rect_for_view(box, view, &r);
  else object_attr_set_rect(box, sym("patching_rect"), &r);
}

void set_hidden(t_object *box, t_qor_int hidden) {
  if (box) object_attr_setlong(box, sym("hidden"), hidden);
}

double text_width(t_jfont *font, const char *text) {
  double w = 0, h = 0;
  jfont_text_measure(font, text, &w, &h);
  return w;
}

// The Patchers tag shows the chosen query's label, or its own label while none is chosen, followed
// by a space and the triangle. The other tags show their plain label.
std::string tag_text(t_explorer *x, int i) {
  const t_symbol *label = statics().taglabel[i];
  std::string text = label ? label->s_name : "";
  if (i == EXPLORER_TAG_PATCHERS) text = std::string(x->querylabel ? x->querylabel->s_name : text) + " " +
                                         triangle()->s_name;
  return text;
}

void make_tags(t_explorer *x) {
  for (int i = 0; i < EXPLORER_TAGS_USED; ++i) {
    // The Patchers text has a space before its triangle, so it is put in quotes here. The other
    // labels go through mayquote.
    std::string quoted = "\"" + tag_text(x, i) + "\"";
    if (i != EXPLORER_TAG_PATCHERS) quoted = mayquote(tag_text(x, i).c_str());
    x->tags[i] = newobject_sprintf(x->patcher,
                                   "@qorclass textbutton @mode 1 %s @border 0 @fontsize 11.6 @fontname %s "
                                   "@fontface bold @text %s @texton %s @textcolor 0.35 0.35 0.35 1 @annotation %s",
                                   kHidden, docs_systemfont_quoted(), quoted.c_str(), quoted.c_str(),
                                   mayquote(str_tr("Show objects matching description")));
    // Attaching makes x a client of the button, which is how it hears of clicks.
    if (x->tags[i]) object_attach_byptr_register(x, x->tags[i], sym("nobox"));
  }
}

void make_boxes(t_explorer *x) {
  t_object *p = x->patcher;
  // Shared by the "Category" and "Show" labels; the arguments are the hidden place, the font and
  // the text, in that order.
  const char *label = "@qorclass comment %s @fontsize 11.6 @fontname %s @fontface bold @text %s";
  x->categorylabel = newobject_sprintf(p, label, kHidden, docs_systemfont_quoted(), mayquote(str_tr("Category")));
  // The count label in the regular face: the font name alone.
  x->countlabel = newobject_sprintf(p, "@qorclass comment %s @fontsize 11.6 @fontname %s @text items", kHidden,
                                    docs_systemfont_quoted());
  x->categorybutton = newobject_sprintf(p, "@qorclass textbutton %s @text %s @border 0 @fontname Arial @annotation %s",
                                        kHidden, triangle()->s_name,
                                        mayquote(str_tr("Click to show a menu of object categories")));
  if (x->categorybutton) object_attach_byptr_register(x, x->categorybutton, sym("nobox"));
  x->searchfield = newobject_sprintf(p,
                                     "@qorclass searchentry %s @deboss 1 @indent 3 @fontname %s @fontsize 11.6 "
                                     "@emptytext %s",
                                     kHidden, docs_systemfont_quoted(), mayquote(str_tr("Filter")));
  if (x->searchfield) object_attach_byptr_register(x, x->searchfield, sym("nobox"));
  x->showlabel = newobject_sprintf(p, label, kHidden, docs_systemfont_quoted(), mayquote(str_tr("Show")));
  make_tags(x);
  for (t_object *&s : x->separators) s = newobject_sprintf(p, "@qorclass pirl.line %s", kHidden);
  x->details = newobject_sprintf(p,
                                 "@qorclass markup @fontsize 11.6 @border 8 @fontname %s %s "
                                 "@bgcolor 0.87 0.894 0.917 1.",
                                 docs_systemfont_quoted(), kHidden);
  // The details box is new and holds no elements yet.
  x->elementsdefined = 0;
}

}  // namespace

// Makes the window and its boxes but gives the boxes no places; that is the work of resized, which
// setcontent calls. If the window cannot be made, x->patcher stays null and no box is created.
void construct(t_explorer *x) {
  double *r = statics().saverect;
  double rect[4] = {r[0], r[1], r[2], r[3]};
  // A width of 0 means there is no usable saved rectangle, so a default of 600 by 400 at 200, 200
  // is used. The work is done on a copy, and the saved values stay untouched.
  if (rect[2] == 0) {
    rect[0] = rect[1] = 200;
    rect[2] = 600;
    rect[3] = 400;
  }
  const double grey = 232.0 / 255.0;
  char text[512];
  std::snprintf(text, sizeof text,
                "@defrect %.6f %.6f %.6f %.6f @title %s @bgcolor %.6f %.6f %.6f %.6f @presentation 0 "
                "@toolbarid explorerwindow",
                rect[0], rect[1], rect[2], rect[3], mayquote(str_tr("Object Explorer")), grey, grey, grey, 1.0);
  x->patcher = jpatcher_newtoolwindow(text);
  if (!x->patcher) return;
  object_attach_byptr_register(x, x->patcher, sym("nobox"));
  make_boxes(x);
}

// Switches the list to another view, or refreshes the present one when the mode is the same. A
// mode that is neither icon nor name leaves the window without a content view.
void setcontent(t_explorer *x, t_qor_int mode, double scrollpos) {
  if (mode != x->viewmode && x->content) {
    // x stops being a client before the box is freed, so that it gets no notice from a box it is
    // throwing away itself.
    object_detach_byptr(x, x->content);
    object_free(x->content);  // its box
    x->content = nullptr;
  }
  if (!x->content && x->patcher) {
    if (mode == EXPLORER_VIEW_ICON)
      x->content = newobject_sprintf(x->patcher, "@qorclass iconpalette @patching_rect 0 0 100 100 @xsize %d "
                                                 "@ysize %d @fontname %s",
                                     (int)x->appliedsize[0], (int)x->appliedsize[1], docs_systemfont_quoted());
    else if (mode == EXPLORER_VIEW_NAME)
      x->content = newobject_sprintf(x->patcher, "@qorclass obc @patching_rect 0 0 100 100 @fontname %s", docs_systemfont_quoted());
    // A class that is not there leaves a placeholder box: no content view.
    if (x->content && object_classname(jbox_get_object(x->content)) !=
                          sym(mode == EXPLORER_VIEW_ICON ? "iconpalette" : "obc")) {
      // The placeholder is freed at once, so the rest of the code can take a non-null x->content
      // to be a real list.
      object_free(x->content);
      x->content = nullptr;
    }
  }
  if (x->content) {
    object_attach_byptr_register(x, x->content, sym("nobox"));
    resized(x);
    // Set after resized, because a scroll position only makes sense once the list has its height.
    object_attr_setfloat(x->content, sym("scrollpos"), (float)scrollpos);
    setdetails(x, nullptr, nullptr);
  }
  // Also remembered for all explorers; it is the value saved as "explorer_tab".
  x->viewmode = statics().savetab = mode;
}

// Lays out the window from top to bottom: rows of tags, the category and search row, the list, and
// the details at the lower edge. r is the top of the last row of tags, and everything below is
// placed relative to it. Run it again after anything that changes a text's width, the window's
// size or showdetails.
void resized(t_explorer *x) {
  if (!x->patcher) return;
  t_rect vr{0, 0, 0, 0};
  // Before there is a view, the rectangle the window will open with stands in for its size.
  if (x->view) patcherview_get_rect(x->view, &vr);
  else object_attr_get_rect(x->patcher, sym("defrect"), &vr);
  const double W = vr.width, H = vr.height;
  t_object *v = x->view;
  t_jfont *regular = jfont_create(docs_systemfont(), 0, 0, kFontSize);
  t_jfont *bold = jfont_create(docs_systemfont(), 0, 1, kFontSize);
  const double showw = text_width(bold, str_tr("Show")) + 10;
  set_rect(x->showlabel, v, 5, 2, showw, 24);
  // e is the right edge of the last item placed, at first that of the "Show" label.
  double r = 0, e = 5 + showw;
  for (int i = 0; i < EXPLORER_TAGS_USED; ++i) {
    // Each tag starts 3 after the one before, cut to a whole pixel: a "Show" label ending at 45.4
    // puts the first tag at 48.
    double tx = (double)(long)(e + 3);
    t_symbol *text = x->tags[i] ? object_attr_getsym(x->tags[i], sym("text")) : nullptr;
    // The button's own text is measured, so a query label set by updatequerytaglabel gets the room
    // it needs.
    const double w = (double)(long)(text_width(bold, text ? text->s_name : "") + 14);
    // A tag that would pass the right edge opens a new row at 50. In a window 450 wide, a tag 60
    // wide due at 430 would end at 490, so it moves to 50 and r grows by 24.
    if (tx + w > W) {
      tx = 50;
      r += kRowHeight;
    }
    set_rect(x->tags[i], v, tx, r + 4, w, 16);
    e = tx + w;
  }
  set_rect(x->separators[0], v, 0, r + 24, W, 1);
  const double catw = text_width(bold, str_tr("Category")) + 10;
  set_rect(x->categorylabel, v, 5, r + 25, catw, 22);
  const double bx = 5 + catw;
  set_rect(x->categorybutton, v, bx, r + 27, 20, 18);
  char sample[64];
  // Measured with a fixed sample rather than the real count, so the search field does not shift as
  // the number changes.
  std::snprintf(sample, sizeof sample, "9999 %s", str_tr("Items"));
  const double cx = bx + 20 + 15, cw = text_width(regular, sample) + 10;
  set_rect(x->countlabel, v, cx, r + 26, cw, 22);
  const double sx = cx + cw + 15;
  // The search field takes all the width that is left.
  set_rect(x->searchfield, v, sx, r + 26, W - sx, 20);
  set_rect(x->separators[1], v, 0, r + 48, W, 1);
  // The list gets what remains between the top rows and the details. With a height of 450, one row
  // of tags and the details shown, that is 450 - 48 - 90 = 312.
  const double listh = H - (r + 48) - (x->showdetails ? kDetailsHeight : 0);
  set_rect(x->content, v, 0, r + 48, W, listh);
  set_hidden(x->separators[2], !x->showdetails);
  set_hidden(x->details, !x->showdetails);
  if (x->showdetails) {
    set_rect(x->separators[2], v, 0, H - kDetailsHeight, W, listh);
    set_rect(x->details, v, 0, H - kDetailsHeight, W, kDetailsHeight);
  }
  // Both fonts were created for measuring in this call and must be released here.
  jfont_destroy(regular);
  jfont_destroy(bold);
}

// tagstate holds the truth and the buttons only mirror it, so call this after changing tagstate.
void updatebuttons(t_explorer *x) {
  for (int i = 0; i < EXPLORER_TAGS_USED; ++i) {
    if (!x->tags[i]) continue;
    object_attr_setlong(x->tags[i], sym("state"), x->tagstate[i]);
    jbox_redraw((t_jbox *)x->tags[i]);
  }
}

void updatequerytaglabel(t_explorer *x) {
  t_object *tag = x->tags[EXPLORER_TAG_PATCHERS];
  if (!tag) return;
  // The on and off texts are set to the same symbol, so the label does not change when the tag is
  // switched. The button keeps its width until resized next measures it.
  t_symbol *text = gensym(tag_text(x, EXPLORER_TAG_PATCHERS).c_str());
  object_attr_setsym(tag, sym("text"), text);
  object_attr_setsym(tag, sym("texton"), text);
}

}  // namespace explorer

void explorer_moveneartarget(t_explorer *x) {
  // The window stays put when it belongs to an owner's view, when there is no target, or when
  // either coordinate is 0, which stands for no point given.
  if (x->ownerpatcherview || !x->target || x->targetpoint[0] == 0 || x->targetpoint[1] == 0) return;
  double cx = x->targetpoint[0], cy = x->targetpoint[1];
  int32_t sx = 0, sy = 0;
  // The target point is in canvas coordinates, while windows and displays are measured on the
  // screen.
  object_method(x->target, explorer::sym("canvastoscreen"), &cx, &cy, &sx, &sy);
  t_rect current{0, 0, 0, 0}, display{0, 0, 0, 0}, placed{0, 0, 0, 0};
  if (x->view) patcherview_get_rect(x->view, &current);
  else object_attr_get_rect(x->patcher, explorer::sym("rect"), &current);
  // The display that holds the point counts, so on several monitors the window opens beside its
  // target.
  jmonitor_getdisplayrect_forpoint(0, sx, sy, &display);
  explorer_placement(&current, sx, sy, &display, &placed);
  if (x->view) patcherview_set_rect(x->view, &placed);
  else object_attr_set_rect(x->patcher, explorer::sym("rect"), &placed);
}

// Centres the window on the point and keeps it 10 from the display's left edge. It goes 40 below
// the point if it fits, else 50 above, else below with less height. On a display from 0 to 800
// with a window 450 high: sy 200 gives y 240; sy 600 gives 600 - 50 - 450 = 100; sy 400 fits
// neither way, so y is 440 and the height 800 - 440 - 10 = 350.
void explorer_placement(const t_rect *current, double sx, double sy, const t_rect *display, t_rect *out) {
  t_rect r = *current;
  r.x = sx - r.width / 2;
  if (r.x < display->x + 10) r.x = display->x + 10;
  if (sy + r.height + 40 < display->y + display->height) {
    r.y = sy + 40;
  } else if (sy - 50 - r.height > display->y) {
    r.y = sy - 50 - r.height;
  } else {
    r.y = sy + 40;
    r.height = display->y + display->height - r.y - 10;
  }
  *out = r;
}
