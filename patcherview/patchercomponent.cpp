// The editing surface: structure, painting, grid, snapshot, bounds and zoom.
#include "patcherview/patchercomponent.h"

#include <cmath>

#include "core/objects/atom.h"
#include "core/objects/attr_typed.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/qelem.h"
#include "core/runtime/sysmem.h"
#include "graphics/jgraphics_juce.h"
#include "patcher/accessors.h"
#include "patcherview/boxcomponent.h"
#include "patcherview/boxscaling.h"
#include "patcherview/patchlinecomponent.h"
#include "patcherview/surface_listeners.h"
#include "patcherview/vblank_idler.h"

namespace qor_view {

namespace {

// The registry of live surfaces is built on first use. The constructor adds each surface and the
// destructor removes it, so a pointer found here can be used.
std::vector<PatcherComponent *> &surfaces() {
  static std::vector<PatcherComponent *> all;
  return all;
}

// A plain function through which the queue element can call the member function, with the surface
// as its argument.
void update_bounds_for_surface(PatcherComponent *surface) { surface->doUpdateBounds(); }

juce::Colour editing_bg(t_object *patcher) {
  t_jrgba c;
  // White stands in both for a missing patcher and for a getter that reports an error.
  if (patcher && jpatcher_get_editing_bgcolor(patcher, &c) == QOR_ERR_NONE) return juce_color_from_jrgba(&c);
  return juce::Colours::white;
}

// The window object that holds the view, or null.
t_object *view_holder(t_object *view) {
  t_object *holder = nullptr;
  // The holder comes back through the pointer. A view that lacks the method is not called, and the
  // result stays null.
  if (view && zgetfn(view, gensym("getholder"))) object_method(view, gensym("getholder"), &holder);
  return holder;
}

juce::Colour patcher_bg(t_object *patcher) {
  t_jrgba c{1, 1, 1, 1};
  if (patcher) jpatcher_get_bgcolor(patcher, &c);
  return juce_color_from_jrgba(&c);
}

// A 1-pixel outline, each side first cut to the clip: the outline of a large
// device area would otherwise be rasterised whole for a small repaint.
void outlineWithinClip(juce::Graphics &g, juce::Rectangle<int> r) {
  const juce::Rectangle<float> clip = g.getClipBounds().toFloat();
  juce::Rectangle<float> f = r.toFloat();
  juce::RectangleList<float> sides;
  // The order of the cuts matters: top and bottom take the full width, and left and right take
  // what remains. A 10 by 10 square gives two strips of 10 by 1 and two of 1 by 8, so no corner is
  // filled twice, which would show with a translucent colour.
  for (const juce::Rectangle<float> &side :
       {f.removeFromTop(1), f.removeFromBottom(1), f.removeFromLeft(1), f.removeFromRight(1)})
    sides.addWithoutMerging(side.getIntersection(clip));
  g.fillRectList(sides);
}

}  // namespace

PatcherContentComponent::PatcherContentComponent(PatcherComponent *o) : owner(o) {
  setWantsKeyboardFocus(true);
  setFocusContainerType(FocusContainerType::focusContainer);
  // The component takes ownership of the painter passed here.
  setCachedComponentImage(new ContentPainter(*this));
}

// These events are passed on unchanged, so the owner's handlers receive positions relative to the
// content, not to the surface.
void PatcherContentComponent::mouseDown(const juce::MouseEvent &e) { owner->mouseDown(e); }
void PatcherContentComponent::mouseDrag(const juce::MouseEvent &e) { owner->mouseDrag(e); }
void PatcherContentComponent::mouseUp(const juce::MouseEvent &e) { owner->mouseUp(e); }
void PatcherContentComponent::mouseMove(const juce::MouseEvent &e) { owner->mouseMove(e); }
void PatcherContentComponent::mouseEnter(const juce::MouseEvent &e) { owner->mouseEnter(e); }
void PatcherContentComponent::mouseExit(const juce::MouseEvent &e) { owner->mouseExit(e); }

// Prepares the repeating grid tile for the current zoom. A step is rarely a whole number of
// pixels, so a tile holds many cells and the rounding error left at its edge is kept as a drift,
// which paint() corrects for when it places the tiles.
void PatcherContentComponent::makeGridBrushImageCurrent() {
  t_object *patcher = owner->getPatcher();
  juce::Colour colour = editing_bg(patcher);
  double gx = 0, gy = 0, zoom = owner->getZoomFactor();
  jpatcher_get_gridsize(patcher, &gx, &gy);
  // Zero steps tell paint() that there is no grid. The negated comparisons also catch negative and
  // NaN sizes. The old tile is kept, so its presence alone does not mean that a grid is wanted.
  if (gx == 0 || gy == 0 || !(gx * zoom > 0) || !(gy * zoom > 0)) {
    gridStepX = gridStepY = 0;
    return;
  }
  double sx = gx * zoom, sy = gy * zoom;
  bool lines = object_attr_getchar(owner->getView(), gensym("grid")) != 0;
  gridStepX = sx;
  gridStepY = sy;
  // The tile depends on the pixel steps, the style and the background colour; while these are the
  // same, the cached images serve every repaint.
  if (gridImage && tileSx == sx && tileSy == sy && gridLines == lines && gridColour == colour) return;
  int w, h;
  if (sx < 512) {
    // Takes the number of cells that comes nearest to 512 pixels. A grid of 15 at zoom 1.25 has a
    // step of 18.75, so 27 cells make 506.25 pixels; the tile is 506 wide and the drift is -0.25.
    int n = round_even(512 / sx);
    w = round_even(n * sx);
    gridDriftX = w - n * sx;
  } else {
    w = round_even(sx);
    gridDriftX = w - sx;
  }
  if (sy < 512) {
    int n = round_even(512 / sy);
    h = round_even(n * sy);
    gridDriftY = h - n * sy;
  } else {
    h = (int)sy;
    gridDriftY = h - sy;
  }
  // The image starts out fully transparent, so pixels between the lines or dots let the background
  // show through.
  gridImage = std::make_unique<juce::Image>(juce::Image::ARGB, std::max(w, 1), std::max(h, 1), true);
  gridBuilds++;
  juce::Image::BitmapData px(*gridImage, juce::Image::BitmapData::writeOnly);
  if (lines) {
    juce::Colour c = colour.contrasting(0.1f);
    for (int k = 0;; k++) {
      // Each position is computed from the index, not by adding a rounded step, so errors do not
      // pile up: a step of 18.75 gives 0, 19, 38, 56, 75.
      int x = round_even(k * sx);
      if (x >= w) break;
      for (int y = 0; y < h; y++) px.setPixelColour(x, y, c);
    }
    for (int k = 0;; k++) {
      int y = round_even(k * sy);
      if (y >= h) break;
      for (int x = 0; x < w; x++) px.setPixelColour(x, y, c);
    }
  } else {
    juce::Colour c = colour.contrasting(0.2f);
    // In this style there is a single pixel at each crossing of the grid.
    for (int j = 0;; j++) {
      int y = round_even(j * sy);
      if (y >= h) break;
      for (int i = 0;; i++) {
        int x = round_even(i * sx);
        if (x >= w) break;
        px.setPixelColour(x, y, c);
      }
    }
  }
  // The same tile over the background, drawn by plain copies where the
  // background is one colour.
  gridOpaqueImage = std::make_unique<juce::Image>(juce::Image::RGB, gridImage->getWidth(), gridImage->getHeight(), false);
  {
    juce::Graphics tg(*gridOpaqueImage);
    // This image was created without being cleared, so the fill must come before the tile is drawn
    // on it.
    tg.fillAll(colour);
    tg.drawImageAt(*gridImage, 0, 0);
  }
  // The key is stored once both images exist, for the comparison at the top of the next call.
  tileSx = sx;
  tileSy = sy;
  gridLines = lines;
  gridColour = colour;
}

void PatcherContentComponent::fillGrid(juce::Graphics &g, const juce::Rectangle<int> &visible, int ax, int ay,
                                       bool plainBackground) {
  const int tw = gridImage->getWidth(), th = gridImage->getHeight();
  if (!plainBackground) {
    // The brush tiles the transparent image from (ax, ay) over a background that has already been
    // painted.
    g.setTiledImageFill(*gridImage, ax, ay, 1.0f);
    g.fillRect(visible);
    return;
  }
  const juce::Rectangle<int> area = visible.getIntersection(g.getClipBounds());
  if (area.isEmpty()) return;
  g.saveState();
  // Tiles at the borders reach beyond the area and would paint the background colour there, so the
  // clip is cut to it.
  g.reduceClipRegion(area);
  // Finds the last tile edge at or before v. It has to round down, not toward zero: with v 5,
  // origin 12 and step 506 the result is -494, whereas truncation would give 12 and leave pixels 5
  // to 11 bare.
  auto floorTo = [](int v, int origin, int step) { return origin + (int)std::floor((double)(v - origin) / step) * step; };
  for (int y = floorTo(area.getY(), ay, th); y < area.getBottom(); y += th)
    for (int x = floorTo(area.getX(), ax, tw); x < area.getRight(); x += tw) g.drawImageAt(*gridOpaqueImage, x, y);
  g.restoreState();
}

// A view whose holder may paint the background can show it through, so it
// never counts as opaque.
void PatcherContentComponent::updateOpacity() {
  t_object *view = owner->getView(), *patcher = owner->getPatcher();
  bool opaque = editing_bg(patcher).isOpaque();
  // Here it is enough that the holder has the method, whatever it would answer; paint() calls it
  // to get the answer.
  if (owner->getLocked()) {
    t_object *holder = view_holder(view);
    opaque = !(holder && zgetfn(holder, gensym("paintsbackground"))) && patcher_bg(patcher).isOpaque();
  }
  setOpaque(opaque);
}

void PatcherContentComponent::paint(juce::Graphics &g) {
  t_object *view = owner->getView(), *patcher = owner->getPatcher();
  updateOpacity();  // for the next paint, after colour changes no notice announced
  int W = getWidth(), H = getHeight();
  bool locked = owner->getLocked();
  // True when the view shows the mode in which the patcher opens; only then is the device area set
  // apart.
  bool device = (object_attr_getchar(view, gensym("presentation")) != 0) ==
                (object_attr_getchar(patcher, gensym("openinpresentation")) != 0);
  if (locked) {
    juce::Colour bg = patcher_bg(patcher);
    // A snapshot has no holder behind it, so it ignores the holder and paints the background
    // itself.
    t_object *holder = owner->snapshotInProgress ? nullptr : view_holder(view);
    if (holder && object_method(holder, gensym("paintsbackground"))) {
      auto *assoc = (t_object *)object_method(holder, gensym("getassoc"));
      // The holder's painting can stand in for ours only if it shows the same colour. With an
      // associated object of another colour the fill below still takes place.
      if (!assoc || object_attr_juce_color(assoc, gensym("bgcolor")) == bg) return;
    }
    g.fillAll(bg);
    return;
  }
  juce::Colour colour = editing_bg(patcher);
  int x0, y0;
  owner->canvasToComponentPosition(this, 0, 0, x0, y0);
  int right = W, bottom = H;
  if (device) {
    double dw = object_attr_getfloat(patcher, gensym("devicewidth")), dh = object_attr_getfloat(patcher, gensym("deviceheight"));
    double open[4] = {0, 0, 0, 0};
    object_attr_getdouble_array(patcher, gensym("openrect"), 4, open);
    // Each axis prefers the device size and falls back to the opening rectangle. With a device
    // width of 0, a height of 169 and an opening width of 640, the area ends at canvas (640, 169).
    // Without any size it runs to the component's edges.
    if (!(dw == 0 && dh == 0 && !(open[2] > 0) && !(open[3] > 0))) {
      owner->canvasToComponentPosition(this, dw != 0 ? dw : open[2], dh != 0 ? dh : open[3], right, bottom);
      if (bottom == 0) bottom = H;
      if (right == 0) right = W;
    }
  }
  juce::Rectangle<int> deviceRect(x0, y0, right - x0, bottom - y0);
  PatcherViewport *vp = owner->getViewport();
  int vx = vp->getViewPositionX(), vy = vp->getViewPositionY();
  int vw = vp->getMaximumVisibleWidth(), vh = vp->getMaximumVisibleHeight();
  // The grid is painted inside the visible rectangle only, so a snapshot declares the whole
  // content visible.
  if (owner->snapshotInProgress) vx = 0, vy = 0, vw = W, vh = H;
  const juce::Rectangle<int> visible(vx, vy, vw, vh);
  makeGridBrushImageCurrent();
  // The image must be tested together with the steps, because it outlives a grid that was switched
  // off.
  const bool grid = gridStepX > 0 && gridStepY > 0 && gridImage;
  // Where the grid covers one plain opaque colour its tiles paint the
  // background too (a tile cannot hold a translucent one).
  const bool plainUnderGrid = grid && colour.isOpaque() && (!device || deviceRect.contains(visible));
  // The opaque tiles will cover the visible rectangle, so the plain colour is needed only around
  // it.
  if (plainUnderGrid) {
    juce::RectangleList<int> rest(juce::Rectangle<int>(0, 0, W, H));
    rest.subtract(visible);
    g.setColour(colour);
    for (const auto &r : rest) g.fillRect(r);
  } else if (device) {
    // The area outside is computed as a difference, so no pixel gets both colours, which would
    // matter if they were translucent.
    juce::RectangleList<int> outside(juce::Rectangle<int>(0, 0, W, H));
    outside.subtract(deviceRect);
    g.setColour(colour.contrasting(0.05f));
    for (const auto &r : outside) g.fillRect(r);
    g.setColour(colour);
    g.fillRect(deviceRect);
  } else {
    g.fillAll(colour);
  }
  if (grid) {
    // The fraction of a step between the content's edge and the canvas origin gives the first grid
    // position: with x0 100 and a step of 18.75 there are 5.33 steps, so the grid starts at 0.33 *
    // 18.75, cut to pixel 6.
    double ix, fx = std::modf(x0 / gridStepX, &ix), iy, fy = std::modf(y0 / gridStepY, &iy);
    int tw = gridImage->getWidth(), th = gridImage->getHeight();
    // Each whole tile scrolled past adds its drift once more. With a 506-pixel tile, a drift of
    // -0.25 and vx 2100, four tiles are passed and the origin moves from 6 to 7. The fourth tile
    // then starts at 2031, where the exact grid position is 2031.25.
    int ax = (int)(gridStepX * fx) - round_even(gridDriftX * (vx / tw));
    int ay = (int)(gridStepY * fy) - round_even(gridDriftY * (vy / th));
    fillGrid(g, visible, ax, ay, plainUnderGrid);
  }
  if (device) {
    g.setColour(colour.contrasting(0.7f));
    // The outline lies one pixel outside the device area, and the limits at 0 keep a reversed area
    // from giving a negative size.
    outlineWithinClip(g, deviceRect.expanded(1).withWidth(std::max(0, deviceRect.getWidth() + 2)).withHeight(
                             std::max(0, deviceRect.getHeight() + 2)));
  }
}

void PatcherContentComponent::paintOverChildren(juce::Graphics &g) {
  if (owner->rubberBandActive) {
    // The band is held in world coordinates; adding the world's position turns them into those of
    // the content, which is what is being painted.
    const juce::Rectangle<int> band = owner->rubberBand + owner->getWorld()->getPosition();
    g.setColour(juce::Colours::black);
    g.drawRect(band, 1);
    g.setColour(PatcherComponent::s_box_activeselectioncolor);
    g.fillRect(band);
  }
  if (!owner->getDropTargetActive()) return;
  g.setColour(juce::Colour(0, 0, 205).withAlpha(0.25f));
  // The frame is drawn around the scrolled view area, so it stays at the visible edges wherever
  // the user has scrolled.
  g.drawRect(owner->getViewport()->getViewArea(), 6);
}

juce::Colour PatcherComponent::s_box_selectioncolor, PatcherComponent::s_box_activeselectioncolor,
    PatcherComponent::s_assistance_bgcolor, PatcherComponent::s_assistance_textcolor;
// Both times are in milliseconds; a fade time of 0 turns fadeOut() off.
long PatcherComponent::s_boxfadetime = 200, PatcherComponent::s_scrollanimatetime = 200;

PatcherComponent::PatcherComponent(t_object *p, t_object *v) : patcher(p), view(v) {
  // A static initialiser runs once per process, so the preferences are defined by the first
  // surface and skipped by later ones.
  static bool once = [] {
    define_preferences();
    return true;
  }();
  (void)once;
  boundsQelem = qelem_new(this, QOR_METHOD(update_bounds_for_surface));
  content = new PatcherContentComponent(this);
  world = new PatcherWorldComponent;
  for (PatcherLayerComponent **l : {&backgroundLayer, &foregroundLayer, &cordLayer, &editingOverlayLayer,
                                    &cordOverlayLayer, &presentationOverlayLayer})
    *l = new PatcherLayerComponent(this);
  // The world itself lets clicks through to the content but its children can still take them. The
  // cord layer, below, takes none for itself or its children.
  world->setInterceptsMouseClicks(false, true);
  cordLayer->setInterceptsMouseClicks(false, false);
  zoomController = std::make_unique<ZoomController>(this, world);
  boxSelection.owner = lineSelection.owner = this;
  addSurfaceListeners(*this);
  content->addAndMakeVisible(world);
  // Children added later lie in front, so this order is the stacking order from the background
  // layer up to the presentation overlay.
  for (auto *l : {backgroundLayer, foregroundLayer, cordLayer, editingOverlayLayer, cordOverlayLayer,
                  presentationOverlayLayer})
    world->addAndMakeVisible(l);
  viewport = std::make_unique<PatcherViewport>(this);
  addAndMakeVisible(viewport.get());
  // The false keeps ownership of the content here; the destructor deletes it itself after the
  // viewport is gone.
  viewport->setViewedComponent(content, false);
  world->setBounds(-kWorldOrigin, -kWorldOrigin, kWorldSize, kWorldSize);
  // Every layer fills the world from its corner, so a position in one layer is valid in all of
  // them; screenToWorld() relies on this.
  for (int i = 0; i < world->getNumChildComponents(); i++) world->getChildComponent(i)->setBounds(0, 0, kWorldSize, kWorldSize);
  surfaces().push_back(this);
}

PatcherComponent::~PatcherComponent() {
  // Listeners hear of the end while the surface is still whole, and the list is emptied before
  // anything is taken down.
  forEachListener([this](PatcherComponentListener *l) { l->freeingPatcherComponent(this); });
  listeners.clear();
  freeConnectingState();
  disableScreen.reset();
  surfaces().erase(std::find(surfaces().begin(), surfaces().end(), this));
  // Cancels a waiting bounds update so that it cannot run on a half-destroyed surface. The element
  // itself is freed near the end, because scheduleBoundsUpdate() would still use it if called
  // during the teardown.
  qelem_unset(boundsQelem);
  // The selections hold pointers to components and are emptied before those are deleted.
  boxSelection.deselectAll();
  lineSelection.deselectAll();
  for (auto *l : {editingOverlayLayer, cordOverlayLayer, presentationOverlayLayer}) delete l;
  // Cords are deleted before the boxes.
  for (auto it = lineComponents.rbegin(); it != lineComponents.rend(); ++it) delete *it;
  lineComponents.clear();
  for (auto it = boxComponents.rbegin(); it != boxComponents.rend(); ++it) delete *it;
  boxComponents.clear();
  viewport.reset();
  delete content;  // with the world and the remaining layers
  boxTable.clear();
  lineTable.clear();
  qelem_free(boundsQelem);
  BoxComponent::hideCaption();
}

void PatcherComponent::initBoundsAndVisibility() {
  resized();
  updateVisibilityOfContent(false, true);
}

// Without a view the surface counts as unlocked, and likewise as not in presentation.
bool PatcherComponent::getLocked() const { return view && patcherview_get_locked(view); }
bool PatcherComponent::getPresentation() const { return view && patcherview_get_presentation(view); }

juce::Colour PatcherComponent::getCurrentBackgroundColour() const {
  return getLocked() ? patcher_bg(patcher) : editing_bg(patcher);
}

juce::Colour PatcherComponent::getBoxSelectionColour() const {
  return object_attr_getlong(view, gensym("active")) ? s_box_activeselectioncolor : s_box_selectioncolor;
}

bool PatcherComponent::getLockedLineEdit() const { return object_attr_getchar(patcher, gensym("lockededit")) != 0; }

void PatcherComponent::setPresentation(bool on) { patcherview_set_presentation(view, on); }

juce::Point<int> PatcherComponent::screenToWorld(int x, int y) const {
  // The foreground layer stands for the world, as it has the same origin; a null source means
  // screen coordinates.
  return foregroundLayer->getLocalPoint(nullptr, juce::Point<int>(x, y));
}

juce::Point<int> PatcherComponent::worldToScreen(int x, int y) const {
  return foregroundLayer->localPointToGlobal(juce::Point<int>(x, y));
}

void PatcherComponent::screenToCanvas(int x, int y, double &cx, double &cy) const {
  juce::Point<int> w = screenToWorld(x, y);
  worldToCanvas(w.x, w.y, cx, cy);
}

void PatcherComponent::canvasToScreen(double cx, double cy, int &x, int &y) const {
  int wx, wy;
  canvasToWorld(cx, cy, wx, wy);
  juce::Point<int> s = worldToScreen(wx, wy);
  x = s.x;
  y = s.y;
}

BoxComponent *PatcherComponent::boxComponentFromBox(t_object *box) const {
  // Looks up without inserting, so asking about a box that has no component here leaves the table
  // as it was.
  auto it = boxTable.find(box);
  return it == boxTable.end() ? nullptr : it->second;
}

PatchlineComponent *PatcherComponent::PatchlineComponentFromPatchline(t_object *cord) const {
  auto it = lineTable.find(cord);
  return it == lineTable.end() ? nullptr : it->second;
}

t_object *PatcherComponent::patcherFromContentComponent(juce::Component *c) {
  if (!c) return nullptr;
  for (PatcherComponent *s : surfaces())
    if (s->content == c) return s->patcher;
  return nullptr;
}

void PatcherComponent::setForegroundVisible(bool visible) {
  if (!visible)
    for (int i = boxSelection.getNumSelected() - 1; i >= 0; --i) {
      auto *b = static_cast<BoxComponent *>(boxSelection.getSelectedItem(i));
      if (!jbox_get_background(b->getObject())) boxSelection.deselect(b);
    }
  foregroundLayer->setVisible(visible);
  repaint();
}

void PatcherComponent::setBackgroundVisible(bool visible) {
  if (!visible)
    for (int i = boxSelection.getNumSelected() - 1; i >= 0; --i) {
      auto *b = static_cast<BoxComponent *>(boxSelection.getSelectedItem(i));
      if (jbox_get_background(b->getObject())) boxSelection.deselect(b);
    }
  backgroundLayer->setVisible(visible);
  repaint();
}

void PatcherComponent::setConnectionsVisible(bool visible) {
  // Presentation hides the cords whatever the caller asks for, and hidden cords lose their
  // selection.
  if (getPresentation()) visible = false;
  if (!visible) lineSelection.deselectAll();
  cordLayer->setVisible(visible);
  repaint();
}

juce::Image PatcherComponent::createPatcherSnapshot(const t_rect *rect) {
  juce::Rectangle<int> area = content->getLocalBounds();
  // A null rectangle or one without area means the whole content; any other is cut to the content
  // below.
  if (rect && rect->width > 0 && rect->height > 0) {
    int x0, y0, x1, y1;
    canvasToComponentPosition(content, rect->x, rect->y, x0, y0);
    canvasToComponentPosition(content, rect->x + rect->width, rect->y + rect->height, x1, y1);
    area = juce::Rectangle<int>(x0, y0, x1 - x0, y1 - y0).getIntersection(content->getLocalBounds());
  }
  if (area.isEmpty()) return {};
  // With alpha whatever the content's opacity.
  juce::Image image(juce::Image::ARGB, area.getWidth(), area.getHeight(), true);
  // While the flag is set, paint() ignores the holder and the scroll position. It is cleared as
  // soon as the drawing is done.
  snapshotInProgress = true;
  {
    juce::Graphics g(image);
    // Moves the area's corner to the image's first pixel: content at (100, 50) lands on (0, 0) for
    // an area that starts there.
    g.setOrigin(-area.getPosition());
    content->paintEntireComponent(g, true);
  }
  snapshotInProgress = false;
  return image;
}

void PatcherComponent::patchernotify_bgcolor() {
  // The opacity is set before the repaint is requested, because it decides whether anything behind
  // the content gets painted too.
  content->updateOpacity();
  repaint();
}

void PatcherComponent::freeCachedImages() {
  for (BoxComponent *b : boxComponents)
    if (object_attr_getlong(b->getObject(), gensym("useimagebuffer"))) {
      // Switching the buffering off discards the image held so far; boxes without the attribute
      // are skipped.
      b->setBufferedToImage(false);
      b->updateImageBuffer();
    }
}

void PatcherComponent::paint(juce::Graphics &g) {
  // The viewport is absent during parts of construction and destruction. Otherwise the grey fills
  // what it leaves uncovered.
  if (!viewport) return;
  g.excludeClipRegion(viewport->getBounds());
  g.fillAll(juce::Colour(211, 211, 211));
}

void PatcherComponent::resized() {
  viewport->setBounds(getLocalBounds());
  // The view is told after the viewport has its new size but before the content is measured
  // against it.
  if (view) object_method(view, gensym("resizenotify"));
  doUpdateBounds();
}

void PatcherComponent::visibilityChanged() {
  if (isShowing()) {
    qor_view::vblank_idler_arm();  // its window may be new, unheard by the idler
    return;
  }
  // A hidden surface drops its mouse proximity state and the images buffered for its boxes.
  updateMouseNearParameters(0, nullptr, 0);
  freeCachedImages();
}

// Several requests before the queue runs lead to one update, and a direct call of doUpdateBounds()
// cancels the waiting one.
void PatcherComponent::scheduleBoundsUpdate() { qelem_set(boundsQelem); }

void PatcherComponent::getVisibleCenterPoint(double &cx, double &cy) const {
  if (!viewport) {
    cx = cy = 100;
    return;
  }
  // The position is given relative to the surface, whose corner the viewport shares, so no scroll
  // offset is added as it is in ZoomTo().
  componentPositionToCanvas(const_cast<PatcherComponent *>(this), viewport->getMaximumVisibleWidth() / 2,
                            viewport->getMaximumVisibleHeight() / 2, cx, cy);
}

void PatcherComponent::scrollViewportTo(const t_pt *point, bool animate) {
  if (!point || !viewport) return;
  int x, y;
  canvasToComponentPosition(content, point->x, point->y, x, y);
  viewport->setViewPosition(x, y, animate ? (int)s_scrollanimatetime : 0);
  viewport->constrainVisibleArea();
}

void PatcherComponent::scrollViewportToShow(const t_rect &rect, bool animate) {
  if (!viewport) return;
  // The bounds are brought up to date first, since this can change both the content's size and the
  // view position read next.
  doUpdateBounds();
  int vx = viewport->getViewPositionX(), vy = viewport->getViewPositionY();
  double l, t, r, b;
  componentPositionToCanvas(content, vx, vy, l, t);
  componentPositionToCanvas(content, vx + viewport->getMaximumVisibleWidth(), vy + viewport->getMaximumVisibleHeight(), r, b);
  // Scrolls by the least amount that shows the rectangle, and the left edge wins if it is too
  // wide. With 0 to 400 visible, a rectangle from 500 to 550 gives 550 - 400 = 150 as the new left
  // edge.
  double nl = rect.x < l ? rect.x : rect.x + rect.width > r ? rect.x + rect.width + (l - r) : l;
  double nt = rect.y < t ? rect.y : rect.y + rect.height > b ? rect.y + rect.height + (t - b) : t;
  int x, y;
  canvasToComponentPosition(content, nl, nt, x, y);
  if (x != vx || y != vy) viewport->setViewPosition(x, y, animate ? (int)s_scrollanimatetime : 0);
  viewport->constrainVisibleArea();
}

long PatcherComponent::scrollSelectedObjectsIntoView(bool animate) {
  long n = 0;
  t_atom *atoms = nullptr;
  // A nonzero result from getSelectedBoxes() means failure. On success the atoms belong to this
  // function and are freed after use.
  if (!boxselectcount() || getSelectedBoxes(&n, &atoms, 0, 0)) return 0;
  t_rect span;
  jpatcher_boxspan(patcher, view, n, atoms, &span);
  sysmem_freeptr(atoms);
  scrollViewportToShow(span, animate);
  return 0;
}

void PatcherComponent::ZoomTo(double zoom) {
  // Values close to 1 snap to it, so 0.995 gives an exact scale of 1.
  if (zoom > 0.99 && zoom < 1.01) zoom = 1;
  if (std::abs(getZoomFactor() - zoom) < 0.001) return;
  double cx, cy;
  long n = 0;
  t_atom *atoms = nullptr;
  // The canvas point to keep in the middle is chosen before the zoom changes: the centre of the
  // selected boxes, or else of the visible part.
  if (boxselectcount() && getSelectedBoxes(&n, &atoms, 0, 0) == 0) {
    t_rect span;
    jpatcher_boxspan(patcher, view, n, atoms, &span);
    sysmem_freeptr(atoms);
    cx = span.x + span.width / 2;
    cy = span.y + span.height / 2;
  } else {
    componentPositionToCanvas(content, viewport->getViewPositionX() + viewport->getMaximumVisibleWidth() / 2,
                              viewport->getViewPositionY() + viewport->getMaximumVisibleHeight() / 2, cx, cy);
  }
  zoomController->ZoomTo(zoom);
  // The old scroll offset means another canvas place at the new zoom, and doUpdateBounds() grows
  // the content to include what is visible. With the origin at 0, pixel 2800 is canvas 1400 at
  // zoom 2 but 5600 at zoom 0.5, so the offset is cleared first.
  viewport->setViewPosition(0, 0);
  doUpdateBounds();
  int px, py;
  // The pixel position of the centre is valid only now, after the content and the world have been
  // laid out for the new zoom.
  canvasToComponentPosition(content, cx, cy, px, py);
  viewport->setViewPosition(px - viewport->getMaximumVisibleWidth() / 2, py - viewport->getMaximumVisibleHeight() / 2);
  viewport->constrainVisibleArea();
  for (BoxComponent *b : boxComponents) b->invalidateAllLayers();
  repaint();
}

void PatcherComponent::holdBoundsUpdates(bool hold) {
  boundsHeld = hold;
  // However many updates were refused during the hold, its end makes up for them with a single
  // one, and with none if nobody asked.
  if (hold || !boundsPending) return;
  boundsPending = false;
  doUpdateBounds();
}

void PatcherComponent::doUpdateBounds() {
  if (scalingOverlay) scalingOverlay->updateComponentBounds();
  // During an edit gesture the request is dropped, whereas a hold remembers it in boundsPending.
  if (editGestureActive) return;
  if (boundsHeld) {
    boundsPending = true;
    return;
  }
  boundsUpdates++;
  double W = getWidth(), H = getHeight();
  int vx = viewport->getViewPositionX(), vy = viewport->getViewPositionY();
  int vw = viewport->getMaximumVisibleWidth(), vh = viewport->getMaximumVisibleHeight();
  double cl, ct, cr, cb;
  // The canvas corners of the visible part are taken before anything moves; the first is used at
  // the end to restore the view.
  componentPositionToCanvas(content, vx, vy, cl, ct);
  componentPositionToCanvas(content, vx + vw, vy + vh, cr, cb);
  t_rect span{0, 0, 0, 0};
  jpatcher_boxspan(patcher, view, 0, nullptr, &span);
  // The canvas origin and the surface's own size are included at the least: boxes from -50 to 300
  // on a surface 800 wide give a range of -50 to 800.
  double left = std::min(0.0, span.x), top = std::min(0.0, span.y);
  double right = std::max(W, span.x + span.width), bottom = std::max(H, span.y + span.height);
  double mvs[4] = {0, 0, 0, 0};
  // The minimum span is a position and a size, and counts only when all four values were read.
  if (view && object_attr_getdouble_array(view, gensym("minimumviewspan"), 4, mvs) == 4) {
    left = std::min(left, mvs[0]);
    top = std::min(top, mvs[1]);
    right = std::max(right, mvs[0] + mvs[2]);
    bottom = std::max(bottom, mvs[1] + mvs[3]);
  }
  // What is in view at the right and bottom stays part of the content, so it does not shrink under
  // the user's eyes when a box is removed.
  right = std::max(right, cr);
  bottom = std::max(bottom, cb);
  if (getZoomFactor() <= 1) {
    int T = viewport->getScrollBarThickness();
    bool mayH = viewport->isHorizontalScrollBarShown(), mayV = viewport->isVerticalScrollBarShown();
    // The need for a second bar is judged by the boxes' own extent, not by the padded range.
    long ispanw = (long)(span.x + span.width) - (long)left, ispanh = (long)(span.y + span.height) - (long)top;
    bool needH = false, needV = false;
    if (right - left > viewport->getWidth()) {
      if (mayH) {
        needH = true;
        // One bar can make the other necessary. In a viewport 600 high with bars of 10, boxes 595
        // high fit until the horizontal bar leaves 590; the vertical bar is then needed too, and
        // the range grows by the bar's thickness.
        if (ispanh > viewport->getHeight() - T && mayV) {
          needV = true;
          bottom += T;
        }
      }
    } else if (bottom - top > viewport->getHeight() && mayV) {
      needV = true;
      if (ispanw > viewport->getWidth() - T && mayH) {
        needH = true;
        right += T;
      }
    }
    // Bars that take room leave less to scroll over.
    if (!viewport->autoHidingScrollBars()) {
      // With just the horizontal bar, a height of 600 is cut to 590; otherwise the room taken by
      // that bar would itself make the content scroll vertically.
      if (needH && !needV) bottom -= T;
      if (needV && !needH) right -= T;
    }
  }
  int wx0, wy0, wx1, wy1;
  canvasToWorld(left, top, wx0, wy0);
  // The boxes' far edges are taken in again, so the cut for a bar cannot leave part of a box
  // outside the content.
  canvasToWorld(std::max(span.x + span.width, right), std::max(span.y + span.height, bottom), wx1, wy1);
  if (content->getWidth() != wx1 - wx0 || content->getHeight() != wy1 - wy0) content->setBounds(0, 0, wx1 - wx0, wy1 - wy0);
  // Puts the canvas point (left, top) at the content's corner, so boxes at negative positions can
  // be scrolled to.
  world->setTopLeftPosition(-wx0, -wy0);
  int x, y;
  // The world may just have moved, so the old canvas corner is converted anew. If a box goes to x
  // -50 at zoom 1, the world and the view position both shift by 50 and the picture stands still.
  canvasToComponentPosition(content, cl, ct, x, y);
  viewport->setViewPosition(x, y);
  viewport->constrainVisibleArea();
  // This run has done the work of any update still waiting in the queue.
  qelem_unset(boundsQelem);
}

void PatcherComponent::setPressed(BoxComponent *c, juce::Point<int> at, juce::ModifierKeys mods) {
  pressed = c;
  pressAt = at;
  pressMods = mods;
}

void PatcherComponent::setCurrentUseBox(BoxComponent *box) {
  if (box == currentUseBox) return;
  // Both the box that loses the role and the one that gains it are repainted; either may be null.
  if (currentUseBox) currentUseBox->repaint();
  currentUseBox = box;
  if (box) box->repaint();
}

void PatcherComponent::fadeOut(juce::Component *c) {
  if (c->isShowing() && s_boxfadetime > 0)
    juce::Desktop::getInstance().getAnimator().fadeOut(c, (int)s_boxfadetime);
}

}  // namespace qor_view
