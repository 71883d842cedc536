// Box component painting, layers, notices, file drops and caption.
#include "patcherview/boxcomponent.h"

#include <cmath>
#include <cstring>

#include "core/objects/atom.h"
#include "core/objects/attr_typed.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "graphics/jgraphics_juce.h"
#include "patcher/accessors.h"
#include "patcher/boxlayer.h"
#include "patcherview/mouselistener.h"
#include "patcherview/patchercomponent.h"
#include "graphics/patcherview_services.h"
#include "patcherview/textfieldcomponent.h"
#include "ui/patchertoolbar.h"

namespace qor_view {

namespace {

// Symbols looked up once. The struct is allocated on first use and not deleted, so references from
// bs() stay good until the process ends.
struct t_boxsyms {
  t_symbol *framelayer = gensym("#framelayer"), *bglayer = gensym("#bglayer"), *paint = gensym("paint"),
           *paintoverchildren = gensym("paintoverchildren"), *box = gensym("box");
};
const t_boxsyms &bs() {
  static const t_boxsyms *s = new t_boxsyms;
  return *s;
}

// The one caption shown below a rectangle of any box, in the toolbar's look.
std::unique_ptr<ToolbarCaptionComponent> &caption() {
  static std::unique_ptr<ToolbarCaptionComponent> c;
  return c;
}

// Exact comparison is enough here: it decides whether cached layers are stale, so a tiny
// difference just costs a redraw.
bool same(const t_jrgba &a, const t_jrgba &b) {
  return a.red == b.red && a.green == b.green && a.blue == b.blue && a.alpha == b.alpha;
}

void rounded(t_jgraphics *g, double x, double y, double w, double h, double r) {
  jgraphics_rectangle_rounded(g, x, y, w, h, r, r);
}

void stroke_in(t_jgraphics *g, const t_jrgba &c, double width) {
  jgraphics_set_source_jrgba(g, &c);
  jgraphics_set_line_width(g, width);
  jgraphics_stroke(g);
}

void fill_in(t_jgraphics *g, const t_jrgba &c) {
  jgraphics_set_source_jrgba(g, &c);
  jgraphics_fill(g);
}

// The most pixels of a box kept in images of its own (its buffer and its
// frame and background layers); a larger one, such as a box of a very long
// text, paints straight into the view, only where the view shows it.
constexpr double kMostImagePixels = 2048.0 * 2048.0;

// Takes the colour's red, green and blue but replaces its alpha with the one given.
t_jrgba rgba(juce::Colour c, double alpha) {
  return t_jrgba{c.getFloatRed(), c.getFloatGreen(), c.getFloatBlue(), alpha};
}

}  // namespace

const juce::Identifier BoxComponent::PROP_BOXCOMPONENT("BoxComponent");

// The margin in whole view pixels. The paint methods divide it by the zoom again, so their origin
// falls on a pixel boundary.
int BoxComponent::pixelMargin(double zoom) { return round_even(getMargin() * zoom); }

BoxComponent::BoxComponent(PatcherComponent &s, t_object *b) : SelectableComponent(s), surface(s), box(b) {
  bs();
  if (object_attr_getlong(box, gensym("opaque"))) setOpaque(true);
  updateImageBuffer();
  getProperties().set(PROP_SELECTED, false);
  getProperties().set(PROP_BOXCOMPONENT, true);
  makeTextComponent();
  makeMovementWatcher();
  // Comes after makeTextComponent(), since it also sets how the text component takes mouse clicks.
  notify_locked(surface.getLocked());
  mouseListener = std::make_unique<BoxComponentMouseListener>(*this);
}

// The view commits an open edit before its surface goes; a box being freed
// drops it.
BoxComponent::~BoxComponent() {
  mouseListener.reset();
  dropTextComponent();
  invalidateFrame();
  for (auto &l : layers) object_free(l.second);
  layers.clear();
  if (selectionPath) jgraphics_path_destroy(selectionPath);
  watcher.reset();
  if (t_object *view = surface.getView())
    if (zgetfn(box, gensym("freepatcherview"))) object_method(box, gensym("freepatcherview"), view);
  // deleteAllChildren() deletes whatever is still a child, so what members own is released before
  // it and cannot be deleted twice.
  contained.reset();
  deleteAllChildren();
}

t_symbol *BoxComponent::getType() { return bs().box; }

// Gives the box's rectangle grown by the margin on all four sides, in canvas units. With a margin
// of 5, a box of 100 by 20 gives 110 by 30, starting 5 further left and up. The paint methods
// subtract the margin again to get the box's own size.
void BoxComponent::getBoundsCanvasRelative(double &x, double &y, double &w, double &h) {
  t_rect r{0, 0, 0, 0};
  if (jbox_get_presentation(box)) jbox_get_rect_for_view(box, surface.getView(), &r);
  else jbox_get_patching_rect(box, &r);
  x = r.x - getMargin();
  y = r.y - getMargin();
  w = r.width + 2 * getMargin();
  h = r.height + 2 * getMargin();
}

// The component's bounds are in view pixels, zoom included: the size of its
// buffer, and at least that of its layers (drawn at most at zoom 4).
bool BoxComponent::fitsOneImage() const { return (double)getWidth() * getHeight() <= kMostImagePixels; }

// Depends on the component's size and the zoom, so resized() calls it again.
void BoxComponent::updateImageBuffer() {
  setBufferedToImage(object_attr_getlong(box, gensym("useimagebuffer")) && surface.getZoomFactor() <= 4 &&
                     fitsOneImage());
}

// Decides which pass draws the frame: paintOverChildren() when true, paint() when false. Both ask
// here, so the frame is neither lost nor drawn by both. In an unlocked view it lies above child
// components.
bool BoxComponent::frameDrawnLast() const {
  return !surface.getLocked() || object_attr_getlong(box, gensym("drawinlast"));
}

// Draws the border, the inlets and outlets, and the outline of boxes that are also in the
// presentation. The origin must be the box's own corner, so callers translate past the margin
// first. It can draw into a layer or straight into the view.
void BoxComponent::paintFrame(t_jgraphics *g, const t_jboxdrawparams &p, double w, double h) {
  t_object *view = surface.getView();
  double t = p.d_borderthickness;
  if (t > 0 && p.d_bordercolor.alpha > 0) {
    jgraphics_new_path(g);
    // Inset by half the thickness so the stroke stays inside the box: with a thickness of 2 and a
    // width of 100 the path runs from 1 to 99 and the ink from 0 to 100.
    rounded(g, t / 2, t / 2, w - t, h - t, p.d_cornersize);
    stroke_in(g, p.d_bordercolor, t);
  }
  bool locked = surface.getLocked();
  if (surface.getPresentation()) return;
  // The attribute is written as four doubles starting at red, which relies on t_jrgba keeping red,
  // green, blue and alpha next to each other in that order.
  t_jrgba io{0, 0, 0, 1};
  object_attr_getdouble_array(jbox_get_patcher(box), gensym(locked ? "locked_iocolor" : "unlocked_iocolor"), 4,
                              &io.red);
  if (!locked || ((t_jbox *)box)->b_drawiolocked) {
    for (int outlet = 0; outlet < 2; outlet++) {
      long n = outlet ? jbox_numoutlets((t_jbox *)box) : jbox_numinlets((t_jbox *)box);
      for (long i = 0; i < n; i++) {
        t_rect r;
        double radius = 0;
        // A nonzero answer means there is nothing to draw for this inlet or outlet.
        if (jbox_ioplacement((t_jbox *)box, view, i, &r, &radius, outlet)) continue;
        jgraphics_new_path(g);
        rounded(g, r.x, r.y, r.width, r.height, radius);
        fill_in(g, io);
      }
    }
  }
  // Reached only when the view is not in presentation. The stroke is centred on the box's edge, so
  // half of its 5 units falls in the margin.
  if (!locked && jbox_get_presentation(box)) {
    jgraphics_new_path(g);
    rounded(g, 0, 0, w, h, p.d_cornersize);
    stroke_in(g, rgba(juce::Colours::salmon, 0.25), 5);
  }
}

// Draws what lies under the children: fill, frame if it is not drawn last, drop highlight, then
// the box's own paint method. That method receives just the view, so the drawing context is
// attached to the view for the length of this call.
void BoxComponent::paint(juce::Graphics &graphics, const juce::AffineTransform &transform) {
  t_object *view = surface.getView();
  double zoom = surface.getZoomFactor();
  bool frameHere = !frameDrawnLast();
  t_rect r;
  double x, y, w, h;
  getBoundsCanvasRelative(x, y, w, h);
  r = {x + getMargin(), y + getMargin(), w - 2 * getMargin(), h - 2 * getMargin()};
  t_jboxdrawparams p{};
  jbox_getdrawparams((t_jbox *)box, view, &p);
  // f is the margin in pixels and m the same in canvas units: with f at 8 and a zoom of 2, m is 4.
  int f = pixelMargin(zoom);
  double m = f / zoom;
  // Canvas units inside the component: the transform maps them to pixels.
  juce::AffineTransform base = juce::AffineTransform::translation((float)m, (float)m).followedBy(transform);
  t_jgraphics *g = jgraphics_create_internal(graphics, base, r.width + 2 * m, r.height + 2 * m);
  patcherview_set_jgraphics(view, g);
  bool fill = ((t_jbox *)box)->b_drawbackground && p.d_boxfillcolor.alpha > 0;
  if (fill || frameHere) {
    // The background layer is redrawn only after an invalidation, so a changed fill colour or
    // corner size has to invalidate it here. The parameters are remembered for the next
    // comparison.
    if (!bgKnown || !same(p.d_boxfillcolor, bgParams.d_boxfillcolor) || p.d_cornersize != bgParams.d_cornersize) {
      jbox_invalidate_layer(box, view, bs().bglayer);
      bgParams = p;
      bgKnown = true;
    }
    // In this pass the frame is part of the background layer, so border changes must discard that
    // layer too; invalidateFrame() covers both layers.
    if (frameHere && (!frameKnown || !same(p.d_bordercolor, frameParams.d_bordercolor) ||
                      p.d_borderthickness != frameParams.d_borderthickness || p.d_cornersize != frameParams.d_cornersize)) {
      invalidateFrame();
      frameParams = p;
      frameKnown = true;
    }
    double t = p.d_borderthickness;
    // With no visible border or fill, or with a box too large for an image, drawing goes directly
    // to the view. paintFrame() still runs there, because inlets and outlets may show without a
    // border.
    if (((t > 0 && p.d_bordercolor.alpha > 0) || fill) && fitsOneImage()) {
      // A null context skips the drawing, and the layer is then painted as it stands.
      if (t_jgraphics *lg = jbox_start_layer(box, view, bs().bglayer, r.width + 2 * m, r.height + 2 * m)) {
        jgraphics_translate(lg, m, m);
        if (fill) {
          jgraphics_new_path(lg);
          rounded(lg, t / 2, t / 2, r.width - t, r.height - t, p.d_cornersize);
          fill_in(lg, p.d_boxfillcolor);
        }
        if (frameHere) paintFrame(lg, p, r.width, r.height);
        jbox_end_layer(box, view, bs().bglayer);
      }
      // The layer includes the margin and its content was shifted by m, so painting it at -m puts
      // the box's corner back at the origin.
      jbox_paint_layer(box, view, bs().bglayer, -m, -m);
    } else {
      if (fill) {
        jgraphics_new_path(g);
        rounded(g, t / 2, t / 2, r.width - t, r.height - t, p.d_cornersize);
        fill_in(g, p.d_boxfillcolor);
      }
      if (frameHere) paintFrame(g, p, r.width, r.height);
    }
  }
  if (dragHighlight) {
    jgraphics_new_path(g);
    rounded(g, 0, 0, r.width, r.height, p.d_cornersize);
    stroke_in(g, rgba(juce::Colours::lightblue, 0.65), 4);
  }
  if (zgetfn(box, bs().paint)) {
    // Both the jgraphics state and the JUCE state are saved, since the clip is set on the JUCE
    // side. The clip leaves out the margin: a component of 120 by 40 with f at 4 lets the box draw
    // in 112 by 32. The new paths before and after keep the box's path apart from ours.
    jgraphics_save(g);
    graphics.saveState();
    graphics.reduceClipRegion(f, f, getWidth() - 2 * f, getHeight() - 2 * f);
    jgraphics_new_path(g);
    object_method(box, bs().paint, view);
    jgraphics_new_path(g);
    graphics.restoreState();
    jgraphics_restore(g);
  }
  // Detached before it is destroyed, so the view does not keep a pointer to a dead context.
  patcherview_set_jgraphics(view, nullptr);
  jgraphics_destroy(g);
}

// Draws what lies above the children, from bottom to top: the box's own overlay, the frame if
// drawn last, the edit or explorer outline, the heat colour, the drag outline, the
// connection-target outline, the annotation mark and the selection. A new step's place in this
// order decides what it covers.
void BoxComponent::paintOverChildren(juce::Graphics &graphics, const juce::AffineTransform &transform) {
  t_object *view = surface.getView();
  double zoom = surface.getZoomFactor();
  double x, y, w, h;
  getBoundsCanvasRelative(x, y, w, h);
  double bw = w - 2 * getMargin(), bh = h - 2 * getMargin();
  t_jboxdrawparams p{};
  jbox_getdrawparams((t_jbox *)box, view, &p);
  int f = pixelMargin(zoom);
  double m = f / zoom;
  juce::AffineTransform base = juce::AffineTransform::translation((float)m, (float)m).followedBy(transform);
  t_jgraphics *g = jgraphics_create_internal(graphics, base, bw + 2 * f, bh + 2 * f);
  patcherview_set_jgraphics(view, g);
  bool locked = surface.getLocked();
  // Needs both the attribute and the method; either one alone draws nothing.
  if (object_attr_getlong(box, bs().paintoverchildren) && zgetfn(box, bs().paintoverchildren)) {
    jgraphics_save(g);
    graphics.saveState();
    graphics.reduceClipRegion(f, f, getWidth() - 2 * f, getHeight() - 2 * f);
    jgraphics_new_path(g);
    object_method(box, bs().paintoverchildren, view);
    jgraphics_new_path(g);
    graphics.restoreState();
    jgraphics_restore(g);
  }
  if (frameDrawnLast()) {
    // Shares its remembered parameters with paint(), which compares them when the frame is drawn
    // there instead.
    if (!frameKnown || !same(p.d_bordercolor, frameParams.d_bordercolor) ||
        p.d_borderthickness != frameParams.d_borderthickness || p.d_cornersize != frameParams.d_cornersize) {
      invalidateFrame();
      frameParams = p;
      frameKnown = true;
    }
    // Without a visible border there is nothing worth a layer, but inlets and outlets still have
    // to be drawn, so paintFrame() runs directly.
    if (p.d_borderthickness <= 0 || p.d_bordercolor.alpha <= 0 || !fitsOneImage()) {
      paintFrame(g, p, bw, bh);
    } else {
      if (t_jgraphics *lg = jbox_start_layer(box, view, bs().framelayer, bw + 2 * m, bh + 2 * m)) {
        jgraphics_translate(lg, m, m);
        paintFrame(lg, p, bw, bh);
        jbox_end_layer(box, view, bs().framelayer);
      }
      jbox_paint_layer(box, view, bs().framelayer, -m, -m);
    }
  }
  if (!locked) {
    const bool target = (t_object *)object_attr_getobj(view, gensym("explorertarget")) == box;
    // The true argument counts focus held by a child, so the outline stays while a component
    // inside the box has the keyboard.
    if (target || (surface.getCurrentEditBox() == this && hasKeyboardFocus(true))) {
      t_jrgba c = rgba(juce::Colours::goldenrod, 0.25);
      // Overwrites the goldenrod default, alpha included, with the patcher's edit colour; an
      // explorer target keeps goldenrod.
      if (!target) object_attr_getdouble_array(jbox_get_patcher(box), gensym("edit_framecolor"), 4, &c.red);
      jgraphics_new_path(g);
      rounded(g, 0, 0, bw, bh, p.d_cornersize);
      stroke_in(g, c, 5);
    }
  }
  if (heat.getAlpha()) {
    jgraphics_new_path(g);
    rounded(g, 0, 0, bw, bh, p.d_cornersize);
    t_jrgba hc = jrgba_from_juce_color(heat);
    fill_in(g, hc);
  }
  if (((t_jbox *)box)->b_dragactive) {
    jgraphics_new_path(g);
    // An inset of 3 with a stroke 6 wide puts the outer edge of the ink exactly on the box's edge.
    rounded(g, 3, 3, bw - 6, bh - 6, p.d_cornersize);
    stroke_in(g, rgba(juce::Colours::mediumblue, 0.25), 6);
  }
  if (!locked) {
    if (surface.getCurrentUseBox() == this) {
      jgraphics_new_path(g);
      rounded(g, 0, 0, bw, bh, p.d_cornersize);
      stroke_in(g, t_jrgba{0.03, 0.86, 0.24, 0.15}, 7);
    }
    const char *note = jbox_get_annotation(box);
    if (note && *note) {
      jgraphics_new_path(g);
      // A square of 6 units ending 3 from the right edge: for a width of 100 it spans 91 to 97.
      jgraphics_rectangle(g, bw - 9, 3, 6, 6);
      fill_in(g, rgba(juce::Colours::palegoldenrod, 0.7));
    }
    if (!surface.getPresentation() && !object_attr_getlong(box, gensym("editactive")) && isSelected()) {
      double t = p.d_borderthickness;
      // The selection shape depends on these four numbers alone, so its path is kept until one of
      // them changes. The comparison is bytewise, and the missing path on the first call is tested
      // first, before selectionKey is read.
      double key[4] = {t, p.d_cornersize, bw, bh};
      jgraphics_new_path(g);
      if (!selectionPath || std::memcmp(key, selectionKey, sizeof key)) {
        rounded(g, t / 2, t / 2, bw - t, bh - t, p.d_cornersize);
        if (selectionPath) jgraphics_path_destroy(selectionPath);
        selectionPath = jgraphics_copy_path(g);
        std::memcpy(selectionKey, key, sizeof key);
      } else {
        jgraphics_append_path(g, selectionPath);
      }
      juce::Colour sc = surface.getBoxSelectionColour();
      t_jrgba c = jrgba_from_juce_color(sc);
      fill_in(g, c);
    }
  }
  patcherview_set_jgraphics(view, nullptr);
  jgraphics_destroy(g);
}

// The cached layers were drawn for the old size, so they are invalidated before the contained
// component and the text are placed anew.
void BoxComponent::resized() {
  updateImageBuffer();
  invalidateFrame();
  placeContained();
  if (text) text->updateComponentBounds();
}

// The frame lives in the background layer when paint() draws it and in the frame layer when
// paintOverChildren() does, so both are invalidated.
void BoxComponent::invalidateFrame() {
  jbox_invalidate_layer(box, surface.getView(), bs().framelayer);
  jbox_invalidate_layer(box, surface.getView(), bs().bglayer);
}

void BoxComponent::invalidateBG() { jbox_invalidate_layer(box, surface.getView(), bs().bglayer); }

// Marks the layers stale but keeps the objects, so pointers handed out by getLayer() remain valid.
void BoxComponent::invalidateAllLayers() {
  for (auto &l : layers) object_method(l.second, gensym("invalidate"));
}

// Finds a layer by name, or makes one if create is set. The component keeps ownership, so callers
// must not free the result. A failed creation is not stored, so a later call tries again.
t_object *BoxComponent::getLayer(t_symbol *name, bool create) {
  auto it = layers.find(name);
  if (it != layers.end()) return it->second;
  if (!create) return nullptr;
  t_atom a;
  atom_setsym(&a, name);
  auto *layer = (t_object *)object_new_typed(gensym("nobox"), gensym("boxlayer"), 1, &a);
  if (layer) layers[name] = layer;
  return layer;
}

// Returns 0 when a layer was removed and -1 when there was none of that name. Pointers to it from
// getLayer() are dead afterwards.
long BoxComponent::removeLayer(t_symbol *name) {
  auto it = layers.find(name);
  if (it == layers.end()) return -1;
  object_free(it->second);
  layers.erase(it);
  return 0;
}

long BoxComponent::invalidateLayer(t_symbol *name) {
  auto it = layers.find(name);
  if (it == layers.end()) return -1;
  object_method(it->second, gensym("invalidate"));
  return 0;
}

// The inset is in canvas units and counts from the box's edge, not the component's. With a margin
// of 4, an inset of 1 and a zoom of 2, 10 pixels are left out on each side. Fractions are cut off,
// so the repainted area errs on the large side.
void BoxComponent::repaintCanvasInset(double inset) {
  int i = (int)((getMargin() + inset) * surface.getZoomFactor());
  repaint(getLocalBounds().reduced(i));
}

void BoxComponent::setHeatColour(const juce::Colour &c) {
  // An unchanged colour asks for no repaint and does not raise the counter.
  if (c == heat) return;
  heat = c;
  repaintsAsked++;
  repaint();
}

juce::String BoxComponent::getTooltip() {
  // Hints belong to the locked view; an empty string means no tooltip is shown.
  if (!surface.getLocked() || object_attr_getlong(box, gensym("hint_disabled"))) return {};
  const char *hint = jbox_get_hintstring(box);
  return hint && *hint ? juce::String::fromUTF8(hint) : juce::String();
}

int BoxComponent::getDelayBeforeTipAppears() {
  t_symbol *ask = gensym("gethintdelay");
  long delay = 0;
  if (!zgetfn(box, ask)) return 0;
  // The box writes its answer through the pointer, so delay starts at 0 in case it writes nothing.
  object_method(box, ask, &delay);
  return (int)delay;
}

void BoxComponent::notify_presentation_rect() {
  // Done explicitly, because JUCE does not call resized() when just the position changes.
  invalidateFrame();
  updateComponentBounds();
}

void BoxComponent::notify_presentation() {
  t_object *view = surface.getView();
  if (zgetfn(box, gensym("patcherview_notify_presentation")))
    object_method(box, gensym("patcherview_notify_presentation"), view);
  setVisible(!jbox_hiddenforview((t_jbox *)box, view));
  invalidateFrame();
  repaint();
}

// Brings the box in line with the view's lock state: keyboard focus, cached frame, the box's own
// notification, then clicks. The frame has to be invalidated because its colours, its inlets and
// the pass that draws it depend on locking.
void BoxComponent::notify_locked(bool locked) {
  notify_canhilite(locked);
  invalidateFrame();
  if (zgetfn(box, gensym("patcherview_notify_locked")))
    object_method(box, gensym("patcherview_notify_locked"), surface.getView());
  // A contained component gets clicks only while locked; in an unlocked view they are left for
  // editing the box.
  if (contained) contained->setInterceptsMouseClicks(locked && containedClicks, locked && containedChildClicks);
  if (text) {
    // Locking ends an open edit before the text's mouse handling is updated.
    if (locked && text->isEditing()) endEdit();
    text->updateMouseInterception();
  }
}

// An unlocked box takes keyboard focus in any case, a locked one only if its canhilite attribute
// is set.
void BoxComponent::notify_canhilite(bool locked) {
  bool wants = !locked || object_attr_getlong(box, gensym("canhilite"));
  setWantsKeyboardFocus(wants);
  setMouseClickGrabsKeyboardFocus(wants);
}

// x and y are relative to this component, and a width or height of 0 stands for the component's
// own. Asking again for the same text at the same place keeps the caption that is up.
void BoxComponent::showCaption(const char *text, int x, int y, int width, int height) {
  juce::Point<int> g = localPointToGlobal(juce::Point<int>());
  juce::Rectangle<int> under(x + g.x, y + g.y, width ? width : getWidth(), height ? height : getHeight());
  juce::String t = juce::String::fromUTF8(text);
  if (ToolbarCaptionComponent *c = caption().get())
    if (c->getShowBelowLocation() == under && c->getText() == t) return;
  // Removes the old caption first; otherwise it would still exist while the new one is being
  // built.
  hideCaption();
  caption() = std::make_unique<ToolbarCaptionComponent>(t, true, false);
  caption()->showBelowGlobalRect(under.getX(), under.getY(), under.getWidth(), under.getHeight());
}

// There is one caption for all boxes, so this removes it whichever box showed it.
void BoxComponent::hideCaption() { caption().reset(); }
juce::Component *BoxComponent::currentCaption() { return caption().get(); }

namespace {
// File names as symbol atoms for the length of one call. An empty list or a failed allocation
// leaves count at 0, which callers test before using atoms. The array is freed at the end of the
// scope, so a box must copy what it wants to keep.
struct file_atoms {
  long count = 0;
  t_atom *atoms = nullptr;
  explicit file_atoms(const juce::StringArray &files) {
    if (files.isEmpty()) return;
    atoms = (t_atom *)sysmem_newptr((t_qor_size)(files.size() * (long)sizeof(t_atom)));
    if (!atoms) return;
    count = files.size();
    for (int i = 0; i < files.size(); i++) atom_setsym(&atoms[i], gensym(files[i].toRawUTF8()));
  }
  ~file_atoms() { sysmem_freeptr(atoms); }
};
}  // namespace

t_object *BoxComponent::getDragReference() { return surface.getView(); }

void BoxComponent::itemDropped(const juce::var &description, juce::Component *source, int x, int y) {
  // Set before the base class handles the drop, so that the drop is dealt with on behalf of this
  // box.
  setRecipientComponent(this);
  qor_tool::DragRecipient::itemDropped(description, source, x, y);
}

bool BoxComponent::isInterestedInFileDrag(const juce::StringArray &files) {
  file_atoms a(files);
  if (!a.count || !zgetfn(box, gensym("candropfiles"))) return false;
  // The count is passed in a pointer-sized argument, and any nonzero answer counts as yes. An
  // empty list or a box without the method has already been refused above.
  return object_method(box, gensym("candropfiles"), surface.getView(), (void *)(intptr_t)a.count, a.atoms) != nullptr;
}

void BoxComponent::fileDragEnter(const juce::StringArray &, int, int) {
  // Stays set until fileDragExit(), which filesDropped() also calls.
  dragHighlight = true;
  repaint();
  if (zgetfn(box, gensym("filedragenter"))) object_method(box, gensym("filedragenter"));
}

void BoxComponent::fileDragMove(const juce::StringArray &, int, int) {
  if (zgetfn(box, gensym("filedragmove"))) object_method(box, gensym("filedragmove"));
}

void BoxComponent::fileDragExit(const juce::StringArray &) {
  dragHighlight = false;
  repaint();
  if (zgetfn(box, gensym("filedragexit"))) object_method(box, gensym("filedragexit"));
}

void BoxComponent::filesDropped(const juce::StringArray &files, int x, int y) {
  file_atoms a(files);
  if (a.count && zgetfn(box, gensym("dropfiles"))) {
    // The position is relative to the component, in view pixels with the margin included, and is
    // passed by address as doubles.
    double dx = x, dy = y;
    object_method(box, gensym("dropfiles"), surface.getView(), &dx, &dy, (void *)(intptr_t)a.count, a.atoms);
  }
  // Runs whether or not the box took the files, so the highlight goes away. The box thus gets
  // filedragexit after dropfiles.
  fileDragExit(files);
}

}  // namespace qor_view
