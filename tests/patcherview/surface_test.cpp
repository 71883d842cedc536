// The editing surface: coordinates, zoom, grid tile, scrolling, bounds,
// selection sets and the box and cord components' rules.
#include <functional>
#include <new>
#include <string>

#include "view_fixture.h"

namespace view_test {
namespace {

// Pixels of the area that differ between the toolkit's own paint of the
// content and its painter's, each into a cleared image.
int painterDiffersFromToolkit(PatcherContentComponent *c, juce::Rectangle<int> area) {
  juce::Image toolkit(juce::Image::ARGB, c->getWidth(), c->getHeight(), true);
  juce::Image painter(juce::Image::ARGB, c->getWidth(), c->getHeight(), true);
  {
    juce::Graphics g(toolkit);
    g.reduceClipRegion(area);
    c->paintEntireComponent(g, false);
  }
  {
    juce::Graphics g(painter);
    g.reduceClipRegion(area);
    c->getCachedComponentImage()->paint(g);
  }
  int n = 0;
  for (int y = 0; y < c->getHeight(); y++)
    for (int x = 0; x < c->getWidth(); x++) n += toolkit.getPixelAt(x, y) != painter.getPixelAt(x, y);
  return n;
}

// A plain patch of colour in a layer, which may run one step the first time
// it is painted.
struct Patch : juce::Component {
  explicit Patch(juce::Colour c) : colour(c) {}
  void paint(juce::Graphics &g) override {
    paints++;
    g.fillAll(colour);
    if (auto step = std::exchange(onFirstPaint, nullptr)) step();
  }
  juce::Colour colour;
  int paints = 0;
  std::function<void()> onFirstPaint;
};

TEST_F(ViewTest, CanvasToWorldRoundsHalvesToEven) {
  t_object *v = make_view();
  PatcherComponent &s = surface(v);
  int wx, wy;
  s.canvasToWorld(10.5, 0, wx, wy);
  EXPECT_EQ(wx, 32778);
  s.getZoomController().ZoomTo(2);
  s.canvasToWorld(10.5, 0, wx, wy);
  EXPECT_EQ(wx, 32789);
  object_free(v);
}

TEST_F(ViewTest, ZoomSnapsNearOneAndIgnoresTinyChanges) {
  t_object *v = make_view();
  PatcherComponent &s = surface(v);
  s.ZoomTo(1.5);
  s.ZoomTo(1.005);
  EXPECT_EQ(s.getZoomFactor(), 1.0);
  s.ZoomTo(1.0005);
  EXPECT_EQ(s.getZoomFactor(), 1.0);
  EXPECT_EQ(patcherview_get_zoomfactor(v), 1.0);
  object_free(v);
}

TEST_F(ViewTest, GridTileSizes) {
  t_object *v = make_view();
  PatcherComponent &s = surface(v);
  PatcherContentComponent *c = s.getContent();
  const struct {
    double spacing;
    int tile;
    double drift;
  } cases[] = {{7, 511, 0}, {600, 600, 0}, {10, 510, 0}, {5.5, 512, 0.5}};
  for (const auto &k : cases) {
    p_->p_gridsize[0] = p_->p_gridsize[1] = k.spacing;
    c->makeGridBrushImageCurrent();
    ASSERT_TRUE(c->gridImage) << k.spacing;
    EXPECT_EQ(c->gridImage->getWidth(), k.tile) << k.spacing;
    EXPECT_DOUBLE_EQ(c->gridDriftX, k.drift) << k.spacing;
  }
  p_->p_gridsize[0] = p_->p_gridsize[1] = 7;
  c->makeGridBrushImageCurrent();
  int builds = c->gridBuilds;
  c->makeGridBrushImageCurrent();  // same spacing: reused
  EXPECT_EQ(c->gridBuilds, builds);
  s.getZoomController().ZoomTo(2);
  c->makeGridBrushImageCurrent();  // new zoom: rebuilt
  EXPECT_EQ(c->gridBuilds, builds + 1);
  p_->p_gridsize[0] = 0;
  c->makeGridBrushImageCurrent();
  EXPECT_EQ(c->gridStepX, 0);
  EXPECT_EQ(c->gridStepY, 0);
  object_free(v);
}

// Copying opaque tiles gives the same picture as the tiled fill over the
// background, for anchors on either side of the area and a clipped area.
TEST_F(ViewTest, OpaqueGridTilesMatchTheTiledFill) {
  t_object *v = make_view();
  PatcherComponent &s = surface(v);
  PatcherContentComponent *c = s.getContent();
  p_->p_gridsize[0] = 7;
  p_->p_gridsize[1] = 9;
  c->makeGridBrushImageCurrent();
  ASSERT_TRUE(c->gridImage && c->gridOpaqueImage);
  const juce::Colour bg = c->gridOpaqueImage->getPixelAt(1, 1);
  const struct {
    int ax, ay;
    juce::Rectangle<int> clip;
  } cases[] = {{0, 0, {0, 0, 1200, 700}}, {-300, 5, {0, 0, 1200, 700}}, {3, -2, {517, 260, 400, 333}}};
  for (const auto &k : cases) {
    juce::Image tiled(juce::Image::RGB, 1200, 700, true), copied(juce::Image::RGB, 1200, 700, true);
    {
      juce::Graphics g(tiled);
      g.reduceClipRegion(k.clip);
      g.fillAll(bg);
      c->fillGrid(g, {0, 0, 1200, 700}, k.ax, k.ay, false);
    }
    {
      juce::Graphics g(copied);
      g.reduceClipRegion(k.clip);
      c->fillGrid(g, {0, 0, 1200, 700}, k.ax, k.ay, true);
    }
    int differing = 0;
    for (int y = 0; y < 700; y += 3)
      for (int x = 0; x < 1200; x++) differing += tiled.getPixelAt(x, y) != copied.getPixelAt(x, y);
    EXPECT_EQ(differing, 0) << k.ax << "," << k.ay;
  }
  object_free(v);
}

// What lies behind a view shows through a translucent background and is left
// unpainted behind an opaque one; a snapshot keeps its alpha either way.
TEST_F(ViewTest, ContentIsOpaqueExactlyWhileItsBackgroundIs) {
  struct Behind : juce::Component {
    void paint(juce::Graphics &g) override { g.fillAll(juce::Colours::blue); }
  };
  const struct {
    bool locked;
    const char *colour;
    double alpha;
  } cases[] = {{false, "editing_bgcolor", 1}, {false, "editing_bgcolor", 0.5}, {true, "bgcolor", 1},
               {true, "bgcolor", 0.5}};
  for (const auto &k : cases) {
    t_object *v = k.locked ? make_view() : make_unlocked_view();
    ((t_patcherview *)v)->v_locked = k.locked;
    PatcherComponent &s = surface(v);
    s.setSize(300, 200);
    double white[4] = {1, 1, 1, k.alpha};
    object_attr_setdouble_array(p_, gensym(k.colour), 4, white);
    deliver();
    PatcherContentComponent *c = s.getContent();
    EXPECT_EQ(c->isOpaque(), k.alpha == 1) << k.colour << " " << k.alpha;
    Behind behind;
    behind.setSize(300, 200);
    behind.addAndMakeVisible(s);
    juce::Image image(juce::Image::ARGB, 300, 200, true);
    {
      juce::Graphics g(image);
      behind.paintEntireComponent(g, true);
    }
    behind.removeChildComponent(&s);
    const juce::Point<int> at = c->getLocalPoint(&behind, juce::Point<int>(40, 40));
    EXPECT_TRUE(c->getLocalBounds().contains(at));
    const juce::Colour seen = image.getPixelAt(40, 40);
    const bool behindShows = seen.getBlue() > seen.getRed() + 32;
    EXPECT_EQ(behindShows, k.alpha < 1) << k.colour << " " << k.alpha << " " << seen.toDisplayString(true);
    EXPECT_EQ(s.createPatcherSnapshot(nullptr).getFormat(), juce::Image::ARGB);
    object_free(v);
  }
}

// Over a translucent editing colour the grid's cells keep that colour.
TEST_F(ViewTest, TranslucentBackgroundKeepsItsColourUnderTheGrid) {
  t_object *v = make_unlocked_view();
  PatcherComponent &s = surface(v);
  s.setSize(300, 200);
  p_->p_gridsize[0] = p_->p_gridsize[1] = 15;
  object_attr_setchar(p_, gensym("openinpresentation"), 1);  // no device area in an editing view
  double white[4] = {1, 1, 1, 0.5};
  object_attr_setdouble_array(p_, gensym("editing_bgcolor"), 4, white);
  deliver();
  PatcherContentComponent *c = s.getContent();
  EXPECT_FALSE(c->isOpaque());
  juce::Image image(juce::Image::ARGB, c->getWidth(), c->getHeight(), true);
  {
    juce::Graphics g(image);
    c->paint(g);
  }
  ASSERT_GT(c->gridStepX, 0);
  const juce::Rectangle<int> visible = s.getViewport()->getViewArea();
  ASSERT_FALSE(visible.isEmpty());
  const juce::Colour cell = image.getPixelAt(visible.getX() + 5, visible.getY() + 5);  // between grid dots
  EXPECT_NEAR(cell.getAlpha(), 128, 2) << cell.toDisplayString(true);
  EXPECT_GE(cell.getRed(), 250) << cell.toDisplayString(true);
  object_free(v);
}

// Repainting a small area across the device outline gives the pixels of the
// whole paint there.
TEST_F(ViewTest, PartOfTheDeviceOutlineRepaintsAsTheWhole) {
  t_object *v = make_unlocked_view();
  object_attr_setfloat(p_, gensym("devicewidth"), 200);
  object_attr_setfloat(p_, gensym("deviceheight"), 150);
  PatcherContentComponent *c = surface(v).getContent();
  const int W = c->getWidth(), H = c->getHeight();
  juce::Image whole(juce::Image::ARGB, W, H, true), part(juce::Image::ARGB, W, H, true);
  {
    juce::Graphics g(whole);
    c->paint(g);
  }
  int x0, y0;
  surface(v).canvasToComponentPosition(c, 200, 150, x0, y0);  // the device area's far corner
  const juce::Rectangle<int> area(x0 - 6, y0 - 4, 12, 9);
  {
    juce::Graphics g(part);
    g.reduceClipRegion(area);
    c->paint(g);
  }
  int differing = 0;
  for (int y = area.getY(); y < area.getBottom(); y++)
    for (int x = area.getX(); x < area.getRight(); x++) differing += whole.getPixelAt(x, y) != part.getPixelAt(x, y);
  EXPECT_EQ(differing, 0);
  EXPECT_NE(whole.getPixelAt(x0, y0), whole.getPixelAt(x0 - 3, y0 - 3));  // the outline is in the area
  object_free(v);
}

// The content's painter gives the toolkit's own picture of the content and
// its layers, whole and in part: overlapping and hidden boxes, a cord, an
// opaque component in front, and again after a box moved and another came to
// the front.
TEST_F(ViewTest, ContentPaintsAsTheToolkitPaintsIt) {
  struct Cover : juce::Component {
    Cover() { setOpaque(true); }
    void paint(juce::Graphics &g) override { g.fillAll(juce::Colours::red); }
  };
  connected();
  t_jbox *over = box("@id over @patching_rect 120 110 60 22");
  t_jbox *hidden = box("@id hidden @patching_rect 140 100 30 30");
  deliver();
  t_object *v = make_unlocked_view();
  PatcherComponent &s = surface(v);
  PatcherContentComponent *c = s.getContent();
  s.boxComponentFromBox(&hidden->b_ob)->setVisible(false);
  BoxComponent *overComponent = s.boxComponentFromBox(&over->b_ob);
  Cover cover;
  overComponent->getParentComponent()->addAndMakeVisible(cover);
  cover.setBounds(overComponent->getBounds().translated(30, 8).withSize(25, 12));
  auto differing = [&](juce::Rectangle<int> area) { return painterDiffersFromToolkit(c, area); };
  const juce::Rectangle<int> whole = c->getLocalBounds();
  auto around = [&](BoxComponent *b) { return c->getLocalArea(b->getParentComponent(), b->getBounds()).expanded(5); };
  EXPECT_EQ(differing(whole), 0);
  EXPECT_EQ(differing(around(overComponent)), 0);
  t_rect r{420, 300, 60, 22};  // clear of where it was
  jbox_set_patching_rect(&src_->b_ob, &r);
  deliver();
  BoxComponent *moved = s.boxComponentFromBox(&src_->b_ob);
  EXPECT_EQ(differing(around(moved)), 0);
  moved->toFront(false);
  EXPECT_EQ(differing(whole), 0);
  EXPECT_EQ(differing(around(moved)), 0);
  overComponent->getParentComponent()->removeChildComponent(&cover);
  object_free(v);
}

// Children the painter hands back to the toolkit or paints in another way:
// transformed, translucent, with an effect, buffered to an image, painting
// unclipped, at another zoom, and the content's own paint over its children.
TEST_F(ViewTest, ContentPaintsAsTheToolkitForEveryKindOfChild) {
  juce::DropShadowEffect shadow;
  shadow.setShadowProperties(juce::DropShadow(juce::Colours::black, 6, {3, 3}));
  const struct {
    const char *name;
    std::function<void(PatcherComponent &, Patch &)> setUp;
  } cases[] = {
      {"transformed",
       [](PatcherComponent &, Patch &p) { p.setTransform(juce::AffineTransform::rotation(0.3f, 20, 10)); }},
      {"translucent", [](PatcherComponent &, Patch &p) { p.setAlpha(0.5f); }},
      {"effect", [&](PatcherComponent &, Patch &p) { p.setComponentEffect(&shadow); }},
      {"buffered", [](PatcherComponent &, Patch &p) { p.setBufferedToImage(true); }},
      {"unclipped", [](PatcherComponent &, Patch &p) { p.setPaintingIsUnclipped(true); }},
      {"opaque", [](PatcherComponent &, Patch &p) { p.setOpaque(true); }},
      {"zoomed", [](PatcherComponent &s, Patch &) { s.ZoomTo(2); }},
      {"rubber band", [](PatcherComponent &s, Patch &p) {
         s.rubberBandActive = true;
         s.rubberBand = p.getBounds().translated(-10, -10);
       }},
      {"translucent layer", [](PatcherComponent &, Patch &p) { p.getParentComponent()->setAlpha(0.6f); }},
      {"transformed layer",
       [](PatcherComponent &, Patch &p) {
         p.getParentComponent()->setTransform(juce::AffineTransform::translation(7, 3));
       }},
  };
  connected();
  deliver();
  for (const auto &k : cases) {
    t_object *v = make_unlocked_view();
    PatcherComponent &s = surface(v);
    PatcherContentComponent *c = s.getContent();
    BoxComponent *b = s.boxComponentFromBox(&src_->b_ob);
    auto *patch = new Patch(juce::Colours::orange);  // the layer deletes it
    b->getParentComponent()->addAndMakeVisible(patch);
    patch->setBounds(b->getBounds().translated(20, 6).withSize(40, 20));
    k.setUp(s, *patch);
    const juce::Rectangle<int> near = c->getLocalArea(patch->getParentComponent(), patch->getBounds()).expanded(12);
    EXPECT_EQ(painterDiffersFromToolkit(c, c->getLocalBounds()), 0) << k.name;
    EXPECT_EQ(painterDiffersFromToolkit(c, near), 0) << k.name;
    s.rubberBandActive = false;
    object_free(v);
  }
}

// The toolkit does not tell a layer of a child removed while it does not
// show (a hidden box, a cord in presentation, a view off the screen): the
// painter must not reach the freed box and cord components afterwards.
TEST_F(ViewTest, ContentPaintsAsTheToolkitAfterChildrenGoUnseen) {
  connected();
  box("@id other @patching_rect 130 105 60 22");
  deliver();
  t_object *v = make_unlocked_view();
  PatcherComponent &s = surface(v);
  PatcherContentComponent *c = s.getContent();
  BoxComponent *b = s.boxComponentFromBox(&src_->b_ob);
  b->setVisible(false);
  const juce::Rectangle<int> area = c->getLocalArea(b->getParentComponent(), b->getBounds()).expanded(60);
  EXPECT_EQ(painterDiffersFromToolkit(c, area), 0);  // the layers' bounds lists are built
  object_free(src_);  // with its cord
  src_ = nullptr;
  deliver();
  EXPECT_EQ(s.getBoxComponents().size(), 2u);
  EXPECT_EQ(painterDiffersFromToolkit(c, area), 0);
  object_free(v);
}

// A child whose paint adds, removes, reorders or moves children of its layer:
// the painter goes on from the next child index as the toolkit's walk does,
// so no later child is left unpainted.
TEST_F(ViewTest, ContentPaintsAsTheToolkitWhenAPaintChangesItsLayer) {
  struct Scene {
    std::vector<Patch *> patches;  // a, b, changer, c, d
    juce::Component *layer = nullptr;
  };
  const struct {
    const char *name;
    std::function<void(Scene &)> change;
  } cases[] = {
      {"adds one", [](Scene &z) {
         auto *e = new Patch(juce::Colours::cyan);
         z.layer->addAndMakeVisible(e);
         e->setBounds(z.patches[3]->getBounds().translated(8, 4));
       }},
      {"brings an earlier one to front", [](Scene &z) { z.patches[0]->toFront(false); }},
      {"removes an earlier one", [](Scene &z) { delete z.patches[1]; }},
      {"removes a later one", [](Scene &z) { delete z.patches[3]; }},
      {"moves a later one in", [](Scene &z) { z.patches[4]->setBounds(z.patches[2]->getBounds().translated(5, 5)); }},
      {"hides a later one", [](Scene &z) { z.patches[4]->setVisible(false); }},
  };
  connected();
  deliver();
  for (const auto &k : cases) {
    juce::Rectangle<int> area;
    auto picture = [&](bool painter) {
      t_object *v = make_unlocked_view();
      PatcherComponent &s = surface(v);
      PatcherContentComponent *c = s.getContent();
      BoxComponent *b = s.boxComponentFromBox(&src_->b_ob);
      Scene z;
      z.layer = b->getParentComponent();
      const juce::Colour colours[] = {juce::Colours::red, juce::Colours::green, juce::Colours::blue,
                                      juce::Colours::yellow, juce::Colours::magenta};
      const juce::Rectangle<int> at = b->getBounds().translated(0, 40).withSize(30, 20);
      for (int i = 0; i < 5; i++) {
        z.patches.push_back(new Patch(colours[i]));  // the layer deletes them
        z.layer->addAndMakeVisible(z.patches.back());
        z.patches.back()->setBounds(at.translated(i * 18, (i % 2) * 8));
      }
      z.patches[4]->setBounds(at.translated(0, 200));  // outside the clip until moved in
      z.patches[2]->onFirstPaint = [&] { k.change(z); };
      area = c->getLocalArea(z.layer, at.withWidth(130).expanded(10));
      juce::Image image(juce::Image::ARGB, c->getWidth(), c->getHeight(), true);
      {
        juce::Graphics g(image);
        g.reduceClipRegion(area);
        if (painter) c->getCachedComponentImage()->paint(g);
        else c->paintEntireComponent(g, false);
      }
      object_free(v);
      return image;
    };
    const juce::Image toolkit = picture(false), painted = picture(true);
    int differing = 0;
    for (int y = area.getY(); y < area.getBottom(); y++)
      for (int x = area.getX(); x < area.getRight(); x++)
        differing += painted.getPixelAt(x, y) != toolkit.getPixelAt(x, y);
    EXPECT_EQ(differing, 0) << k.name;
  }
}

TEST_F(ViewTest, AnimatedScrollStepsCoverRemainingOverRemainingPeriods) {
  uint32_t now = 1000;
  setScrollClock([&] { return now; });
  t_object *v = make_view();
  PatcherComponent &s = surface(v);
  s.setSize(200, 200);
  object_attr_setdouble_array(v, gensym("minimumviewspan"), 4, std::vector<double>{0, 0, 2000, 2000}.data());
  s.doUpdateBounds();
  PatcherViewport *vp = s.getViewport();
  vp->setViewPosition(0, 0, 0);
  vp->setViewPosition(330, 0, 330);  // ten periods
  EXPECT_EQ(vp->getViewPositionX(), 330);  // the target while animating
  now += 33;
  vp->timerCallback();  // 9 periods left: 330 / 9 = 36.67 -> 37
  EXPECT_EQ(vp->getViewPosition().x, 37);
  now += 33;
  vp->timerCallback();  // 8 left: 293 / 8 = 36.6 -> 37
  EXPECT_EQ(vp->getViewPosition().x, 74);
  now += 330;
  vp->timerCallback();  // time is up: at the target
  EXPECT_EQ(vp->getViewPosition().x, 330);
  EXPECT_FALSE(vp->isAnimating());
  setScrollClock(nullptr);
  object_free(v);
}

TEST_F(ViewTest, KeepInsideOffLeavesATargetOutsideTheContent) {
  t_object *v = make_view();
  PatcherComponent &s = surface(v);
  s.setSize(200, 200);
  PatcherViewport *vp = s.getViewport();
  vp->setViewPosition(0, 0, 100);
  vp->setViewPosition(-50, 0);  // animating: only the target moves
  vp->constrainVisibleArea();
  EXPECT_EQ(vp->getViewPositionX(), 0);
  vp->setConstrainViewPosition(false);
  vp->setViewPosition(-50, 0);
  vp->constrainVisibleArea();
  EXPECT_EQ(vp->getViewPositionX(), -50);
  vp->setViewPosition(0, 0, 0);
  object_free(v);
}

TEST_F(ViewTest, EmptyPatcherContentCoversTheSurfaceAtEveryZoom) {
  t_object *v = make_view();
  PatcherComponent &s = surface(v);
  s.setSize(300, 200);
  s.doUpdateBounds();
  EXPECT_GE(s.getContent()->getWidth(), 300);
  EXPECT_GE(s.getContent()->getHeight(), 200);
  s.ZoomTo(2);
  EXPECT_GE(s.getContent()->getWidth(), 600);
  EXPECT_GE(s.getContent()->getHeight(), 400);
  object_free(v);
}

// With bars that take room, content needing only the horizontal bar ends at
// its top edge, so no vertical bar appears for the bar's own height.
TEST_F(ViewTest, OneScrollBarLeavesItsThicknessOffTheOtherAxis) {
  t_object *v = make_view();
  PatcherComponent &s = surface(v);
  s.setSize(300, 200);
  s.getViewport()->setScrollBarsShown(true, true);
  box("@id far @patching_rect 1000 10 50 20");
  deliver();
  s.doUpdateBounds();
  const int T = s.getViewport()->getScrollBarThickness();
  EXPECT_EQ(s.getContent()->getHeight(), 200 - T);
  EXPECT_GE(s.getContent()->getWidth(), 1050);
  object_free(v);
}

TEST_F(ViewTest, ContentGrowsToTheBoxesAndNotDuringAnEditGesture) {
  t_object *v = make_view();
  PatcherComponent &s = surface(v);
  s.setSize(300, 200);
  box("@patching_rect 900 700 50 20");
  deliver();
  EXPECT_GE(s.getContent()->getWidth(), 950);
  s.editGestureActive = true;
  box("@patching_rect 2000 700 50 20");
  deliver();
  EXPECT_LT(s.getContent()->getWidth(), 2050);
  s.editGestureActive = false;
  s.doUpdateBounds();
  EXPECT_GE(s.getContent()->getWidth(), 2050);
  object_free(v);
}

TEST_F(ViewTest, SelectedBoxesAsAtomLists) {
  t_object *v = make_view();
  PatcherComponent &s = surface(v);
  t_jbox *a = box("@patching_rect 0 0 20 20"), *b = box("@patching_rect 40 0 20 20"), *c = box("@patching_rect 80 0 20 20");
  deliver();
  for (t_jbox *x : {a, b, c}) s.boxSelection.addToSelection(s.boxComponentFromBox(&x->b_ob));
  long n = 0;
  t_atom *atoms = nullptr;
  ASSERT_EQ(s.getSelectedBoxes(&n, &atoms, 1, 2), 0);
  ASSERT_EQ(n, 6);
  EXPECT_EQ(atoms[0].a_type, A_NOTHING);
  EXPECT_EQ(atom_getobj(&atoms[1]), (void *)a);
  EXPECT_EQ(atom_getobj(&atoms[3]), (void *)c);
  EXPECT_EQ(atoms[4].a_type, A_NOTHING);
  EXPECT_EQ(atoms[5].a_type, A_NOTHING);
  sysmem_freeptr(atoms);
  t_atom big[10];
  long cap = 10;
  t_atom *bp = big;
  ASSERT_EQ(s.getSelectedBoxes(&cap, &bp, 0, 0), 0);
  EXPECT_EQ(cap, 3);  // the number filled
  object_free(v);
}

// A view set up on a patcher makes its box components in the box order, and
// selecting all follows that order.
TEST_F(ViewTest, SetUpAndSelectAllFollowTheBoxOrder) {
  std::vector<t_object *> made;
  for (const char *r : {"@patching_rect 0 0 20 20", "@patching_rect 40 0 20 20", "@patching_rect 80 0 20 20"})
    made.push_back(&box(r)->b_ob);
  deliver();
  std::vector<t_object *> order;
  for (t_object *b = jpatcher_get_firstobject(&p_->p_ob); b; b = jbox_get_nextobject(b)) order.push_back(b);
  ASSERT_EQ(order.size(), 3u);
  t_object *v = make_view();
  PatcherComponent &s = surface(v);
  std::vector<t_object *> components;
  for (BoxComponent *c : s.getBoxComponents()) components.push_back(c->getObject());
  EXPECT_EQ(components, order);
  ((t_patcherview *)v)->v_locked = 0;  // an unlocked view selects
  s.selectWithin(true, false, nullptr, false);
  long n = 0;
  t_atom *atoms = nullptr;
  ASSERT_EQ(s.getSelectedBoxes(&n, &atoms, 0, 0), 0);
  ASSERT_EQ(n, 3);
  for (long i = 0; i < n; i++) EXPECT_EQ(atom_getobj(&atoms[i]), (void *)order[(size_t)i]) << i;
  sysmem_freeptr(atoms);
  object_free(v);
}

TEST_F(ViewTest, ScreenPositionsGoThroughTheForegroundLayer) {
  t_object *v = make_view();
  PatcherComponent &s = surface(v);
  s.setSize(300, 200);
  s.ZoomTo(2);
  int wx, wy;
  s.canvasToWorld(10, 20, wx, wy);
  int x, y;
  s.canvasToScreen(10, 20, x, y);
  EXPECT_EQ(juce::Point<int>(x, y), s.foregroundLayer->localPointToGlobal(juce::Point<int>(wx, wy)));
  EXPECT_EQ(s.screenToWorld(x, y), juce::Point<int>(wx, wy));
  double cx, cy;
  s.screenToCanvas(x, y, cx, cy);
  EXPECT_DOUBLE_EQ(cx, 10);
  EXPECT_DOUBLE_EQ(cy, 20);
  object_free(v);
}

// "useselected": the first selected box becomes the use box; asked again for
// the same box, there is none.
TEST_F(ViewTest, UseSelectedTogglesTheFirstSelectedBox) {
  t_object *v = make_view();
  PatcherComponent &s = surface(v);
  t_jbox *a = box("@patching_rect 0 0 20 20"), *b = box("@patching_rect 40 0 20 20");
  deliver();
  BoxComponent *ca = s.boxComponentFromBox(&a->b_ob), *cb = s.boxComponentFromBox(&b->b_ob);
  s.patcherviewnotify_useselected();
  EXPECT_EQ(s.getCurrentUseBox(), nullptr);
  s.boxSelection.addToSelection(ca);
  s.boxSelection.addToSelection(cb);
  s.patcherviewnotify_useselected();
  EXPECT_EQ(s.getCurrentUseBox(), ca);
  EXPECT_EQ(s.boxselectcount(), 0);
  s.boxSelection.addToSelection(ca);
  s.patcherviewnotify_useselected();
  EXPECT_EQ(s.getCurrentUseBox(), nullptr);
  object_free(v);
}

TEST_F(ViewTest, TooltipIsTheHintInALockedViewOnly) {
  t_object *v = make_view();
  PatcherComponent &s = surface(v);
  t_jbox *a = box("@patching_rect 0 0 20 20");
  jbox_set_hintstring(&a->b_ob, "gain \xc2\xb1 6 dB");
  deliver();
  BoxComponent *c = s.boxComponentFromBox(&a->b_ob);
  auto *x = (t_patcherview *)v;
  x->v_locked = 1;
  EXPECT_EQ(c->getTooltip(), juce::String::fromUTF8("gain \xc2\xb1 6 dB"));
  x->v_locked = 0;
  EXPECT_TRUE(c->getTooltip().isEmpty());
  EXPECT_EQ(c->getDelayBeforeTipAppears(), 0);  // the box asks for no delay
  object_free(v);
}

TEST_F(ViewTest, SmallCallerArrayIsRefusedUntouched) {
  t_object *v = make_view();
  PatcherComponent &s = surface(v);
  t_jpatchline *l1 = connected();
  t_jpatchline *l2 = cord(src_, 0, dst_, 0);
  deliver();
  for (t_jpatchline *l : {l1, l2})
    if (l) s.lineSelection.addToSelection(s.PatchlineComponentFromPatchline(&l->l_ob));
  ASSERT_EQ(s.lineselectcount(), l2 ? 2 : 1);
  t_atom one;
  atom_setlong(&one, 77);
  long cap = 1;
  t_atom *p = &one;
  if (l2) {
    EXPECT_EQ(s.getSelectedLines(&cap, &p), -1);
    EXPECT_EQ(atom_getlong(&one), 77);
    EXPECT_EQ(cap, 1);
  }
  object_free(v);
}

TEST_F(ViewTest, ShiftBandTogglesAgainstTheSelectionAtDragStart) {
  t_object *v = make_view();
  ((t_patcherview *)v)->v_locked = 0;  // an unlocked view selects
  PatcherComponent &s = surface(v);
  s.setSize(400, 400);
  t_jbox *a = box("@patching_rect 10 10 20 20"), *b = box("@patching_rect 200 200 20 20");
  deliver();
  BoxComponent *ca = s.boxComponentFromBox(&a->b_ob), *cb = s.boxComponentFromBox(&b->b_ob);
  ca->getProperties().set(SelectableComponent::PROP_SELECTED_AT_DRAG_START, true);
  int wx, wy;
  s.canvasToWorld(0, 0, wx, wy);
  juce::Rectangle<int> overA(wx, wy, 50, 50), overBoth(wx, wy, 300, 300), overNone(wx + 100, wy + 100, 5, 5);
  s.selectWithin(true, false, &overA, true);
  EXPECT_FALSE(ca->isSelected());  // selected before, inside: out
  EXPECT_FALSE(cb->isSelected());
  s.selectWithin(true, false, &overNone, true);
  EXPECT_TRUE(ca->isSelected());  // band left it: back in
  s.selectWithin(true, false, &overBoth, true);
  EXPECT_FALSE(ca->isSelected());
  EXPECT_TRUE(cb->isSelected());
  s.selectWithin(true, false, &overA, false);
  EXPECT_TRUE(ca->isSelected());
  EXPECT_FALSE(cb->isSelected());
  object_free(v);
}

// The band meets a box inside its margin: the component's bounds lose the
// margin times the zoom on every side, each of x, y, width, height cut to a
// whole pixel (at zoom 1.5 the width loses 9 pixels, not 8).
TEST_F(ViewTest, BandMeetsTheBoxInsideItsMarginAtTheZoom) {
  t_object *v = make_view();
  ((t_patcherview *)v)->v_locked = 0;
  PatcherComponent &s = surface(v);
  s.setSize(400, 400);
  t_jbox *a = box("@patching_rect 100 100 60 30");
  deliver();
  BoxComponent *c = s.boxComponentFromBox(&a->b_ob);
  for (double zoom : {1.0, 1.5, 2.0}) {
    s.ZoomTo(zoom);
    const juce::Rectangle<int> r = c->getBounds();
    const double m = 3 * zoom;
    const int left = (int)(r.getX() + m), right = left + (int)(r.getWidth() - 2 * m);
    const juce::Rectangle<int> lastColumn(right - 1, r.getCentreY(), 1, 1), past(right, r.getCentreY(), 1, 1),
        firstColumn(left, r.getCentreY(), 1, 1), before(left - 1, r.getCentreY(), 1, 1);
    const struct {
      const juce::Rectangle<int> *band;
      bool selected;
    } cases[] = {{&lastColumn, true}, {&past, false}, {&firstColumn, true}, {&before, false}};
    for (const auto &k : cases) {
      s.selectWithin(true, false, k.band, false);
      EXPECT_EQ(c->isSelected(), k.selected) << "zoom " << zoom << " band x " << k.band->getX();
    }
  }
  object_free(v);
}

TEST_F(ViewTest, BoxMarginInPixelsFollowsTheZoom) {
  const struct {
    double zoom;
    int f;
  } cases[] = {{1, 3}, {1.5, 4}, {2, 6}, {0.5, 2}};
  for (const auto &k : cases) EXPECT_EQ(BoxComponent::pixelMargin(k.zoom), k.f) << k.zoom;
  t_object *v = make_view();
  PatcherComponent &s = surface(v);
  t_jbox *a = box("@patching_rect 10 20 50 30");
  deliver();
  BoxComponent *c = s.boxComponentFromBox(&a->b_ob);
  int wx, wy;
  s.canvasToWorld(7, 17, wx, wy);
  EXPECT_EQ(c->getBounds(), juce::Rectangle<int>(wx, wy, 56, 36));
  object_free(v);
}

// An object box "print" of a text of some hundred thousand bytes, and a
// band of rows of its component as it paints, from the row top.
t_object *long_text_box(t_object *patcher, const char *rect, size_t bytes) {
  std::string text = "print longbox";
  for (int i = 0; text.size() < bytes; ++i) text += " w" + std::to_string(i);
  t_dictionary *d = dictionary_fromtext(rect);
  dictionary_appendstring(d, gensym("text"), text.c_str());
  t_object *box = newobject_fromdictionary(patcher, d);
  object_free(d);
  return box;
}

juce::Image band_of(BoxComponent *b, int top, int rows) {
  juce::Image image(juce::Image::ARGB, b->getWidth(), rows, true);
  juce::Graphics g(image);
  g.setOrigin(0, -top);
  b->paintEntireComponent(g, false);
  return image;
}

// The rows of a band with a painted pixel within edge of both sides.
int framed_rows(const juce::Image &band, int edge) {
  int framed = 0;
  for (int y = 0; y < band.getHeight(); ++y) {
    bool left = false, right = false;
    for (int x = 0; x < edge; ++x) {
      left = left || band.getPixelAt(x, y).getAlpha() > 128;
      right = right || band.getPixelAt(band.getWidth() - 1 - x, y).getAlpha() > 128;
    }
    framed += left && right;
  }
  return framed;
}

// An object box of a long text is too large for images of its own: it
// paints straight into the view, and a band of it far down shows its text
// and its frame; a small box keeps its image.
TEST_F(ViewTest, ABoxTooLargeForOneImagePaintsTheBandTheViewShows) {
  t_object *big = long_text_box(&p_->p_ob, "@qorclass newobj @patching_rect 20 20 200 22", 200000);
  t_object *small = newobject_sprintf(&p_->p_ob, "@qorclass newobj @text \"print small\" @patching_rect 300 20 100 22");
  ASSERT_TRUE(big && small);
  deliver();
  t_object *v = make_unlocked_view();
  PatcherComponent &s = surface(v);
  BoxComponent *b = s.boxComponentFromBox(big), *c = s.boxComponentFromBox(small);
  ASSERT_GT((double)b->getWidth() * b->getHeight(), 2048.0 * 2048.0);
  EXPECT_EQ(b->getCachedComponentImage(), nullptr);
  EXPECT_NE(c->getCachedComponentImage(), nullptr);
  const int rows = 120;
  const juce::Image band = band_of(b, b->getHeight() * 2 / 3, rows);
  // The frame runs down both sides, in every row; the text is dark on the inside.
  EXPECT_EQ(framed_rows(band, 8), rows);
  int dark = 0;
  for (int y = 0; y < rows; ++y)
    for (int x = 10; x < b->getWidth() - 10; ++x) dark += band.getPixelAt(x, y).getBrightness() < 0.3f;
  EXPECT_GT(dark, 500);
  object_free(v);
}

// The image rule counts the box's pixels in the view at every zoom: a wide
// box of a long text goes without images zoomed out to a half too, a small
// box keeps its image; the large box paints its frame down both sides of a
// band at each zoom, and its selection over the band when selected.
TEST_F(ViewTest, ABoxKeepsAnImageOnlyWhileItsViewPixelsFitOne) {
  t_object *big = long_text_box(&p_->p_ob, "@qorclass newobj @patching_rect 20 20 3000 22", 400000);
  t_object *small = newobject_sprintf(&p_->p_ob, "@qorclass newobj @text \"print small\" @patching_rect 20 0 100 22");
  ASSERT_TRUE(big && small);
  deliver();
  t_object *v = make_unlocked_view();
  PatcherComponent &s = surface(v);
  BoxComponent *b = s.boxComponentFromBox(big), *c = s.boxComponentFromBox(small);
  for (double zoom : {0.5, 1.0, 2.0}) {
    SCOPED_TRACE(zoom);
    patcherview_set_zoomfactor(v, zoom);
    deliver();
    ASSERT_GT((double)b->getWidth() * b->getHeight(), 2048.0 * 2048.0);
    EXPECT_EQ(b->getCachedComponentImage(), nullptr);
    EXPECT_NE(c->getCachedComponentImage(), nullptr);
    const int top = b->getHeight() / 2, rows = 60, edge = (int)(8 * zoom);
    const juce::Image plain = band_of(b, top, rows);
    EXPECT_EQ(framed_rows(plain, edge), rows);
    s.menu_selectall();
    ASSERT_TRUE(b->isSelected());
    const juce::Image selected = band_of(b, top, rows);
    const juce::Rectangle<int> nowhere(-100000, -100000, 1, 1);
    s.selectWithin(true, false, &nowhere, false);
    ASSERT_FALSE(b->isSelected());
    int tinted = 0;
    for (int y = 0; y < rows; ++y)
      for (int x = edge; x < b->getWidth() - edge; x += 3) tinted += selected.getPixelAt(x, y) != plain.getPixelAt(x, y);
    EXPECT_GT(tinted, rows * (b->getWidth() - 2 * edge) / 3 / 2) << "the selection is not painted over the band";
  }
  object_free(v);
}

TEST_F(ViewTest, HeatColourRepaintsOnlyOnChange) {
  t_object *v = make_view();
  PatcherComponent &s = surface(v);
  t_jbox *a = box("@patching_rect 10 20 50 30");
  deliver();
  BoxComponent *c = s.boxComponentFromBox(&a->b_ob);
  c->setHeatColour(juce::Colours::red.withAlpha(0.5f));
  c->setHeatColour(juce::Colours::red.withAlpha(0.5f));
  EXPECT_EQ(c->repaintsAsked, 1);
  EXPECT_EQ(c->invalidateLayer(gensym("never")), -1);
  EXPECT_EQ(c->getLayer(gensym("never"), false), nullptr);
  object_free(v);
}

TEST_F(ViewTest, CordHitSquareFollowsTheZoom) {
  const struct {
    double zoom;
    int side;
  } cases[] = {{0.25, 1}, {1, 3}, {2, 6}, {0.1, 1}};
  for (const auto &k : cases) EXPECT_EQ(PatchlineComponent::hitSide(k.zoom), k.side) << k.zoom;
}

TEST_F(ViewTest, BadgeExistsForDisabledCordsAndShowsX) {
  t_object *v = make_view();
  PatcherComponent &s = surface(v);
  t_jpatchline *l = connected();
  deliver();
  PatchlineComponent *c = s.PatchlineComponentFromPatchline(&l->l_ob);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->getBadge(), nullptr);
  l->l_disabled = 1;
  c->updateBadge();
  ASSERT_NE(c->getBadge(), nullptr);
  auto look = c->getBadge()->look();
  EXPECT_EQ(look.text, "x");
  EXPECT_EQ(look.outer, PatchlineBadgeComponent::breakColour);
  l->l_disabled = 0;
  c->updateBadge();
  EXPECT_EQ(c->getBadge(), nullptr);
  object_free(v);
}

// Badge and dot are drawn in canvas units: at zoom 2 the badge's circle fills
// its doubled component.
TEST_F(ViewTest, BadgeAndDotFollowTheZoom) {
  t_object *v = make_view();
  PatcherComponent &s = surface(v);
  t_jpatchline *l = connected();
  deliver();
  s.ZoomTo(2);
  PatchlineComponent *c = s.PatchlineComponentFromPatchline(&l->l_ob);
  l->l_disabled = 1;
  c->updateBadge();
  PatchlineBadgeComponent *b = c->getBadge();
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(b->getWidth(), 36);
  juce::Image badge = b->createComponentSnapshot(b->getLocalBounds(), false, 1.0f);
  EXPECT_GT(badge.getPixelAt(24, 16).getAlpha(), 90);  // inside the 32-pixel circle (alpha 0.4, trace off)
  EXPECT_GT(badge.getPixelAt(16, 28).getAlpha(), 90);
  l->l_pulsate = 1;
  c->updatePulsation();
  PatchlineMessageAnimation *d = c->getDot();
  ASSERT_NE(d, nullptr);
  d->updateComponentBounds();  // as each step does
  ASSERT_EQ(d->getWidth(), 32);
  juce::Image dot = d->createComponentSnapshot(d->getLocalBounds(), false, 1.0f);
  EXPECT_GT(dot.getPixelAt(22, 16).getAlpha(), 100);  // inside the 24-pixel dot
  object_free(v);
}

TEST_F(ViewTest, DotRunsOnceToTheEndAfterContinue) {
  uint32_t now = 5000;
  setScrollClock([&] { return now; });
  t_object *v = make_view();
  PatcherComponent &s = surface(v);
  t_jpatchline *l = connected();
  deliver();
  PatchlineComponent *c = s.PatchlineComponentFromPatchline(&l->l_ob);
  l->l_pulsate = 1;
  c->updatePulsation();
  ASSERT_NE(c->getDot(), nullptr);
  EXPECT_TRUE(c->getDot()->breakpoint);
  l->l_pulsate = 0;
  c->updatePulsation();
  EXPECT_FALSE(c->getDot()->breakpoint);
  now += 100;
  c->getDot()->timerCallback();
  ASSERT_NE(c->getDot(), nullptr);
  EXPECT_GT(c->getDot()->current, 0);
  now += 200;
  c->getDot()->timerCallback();  // past 250 ms in continue mode: gone
  EXPECT_EQ(c->getDot(), nullptr);
  setScrollClock(nullptr);
  object_free(v);
}

// A resting dot follows its cord when the cord moves.
TEST_F(ViewTest, RestingDotFollowsAMovedCord) {
  uint32_t now = 5000;
  setScrollClock([&] { return now; });
  t_object *v = make_view();
  PatcherComponent &s = surface(v);
  t_jpatchline *l = connected();
  deliver();
  PatchlineComponent *c = s.PatchlineComponentFromPatchline(&l->l_ob);
  l->l_pulsate = 1;
  c->updatePulsation();
  now += 300;
  c->getDot()->timerCallback();  // at the end of its run: resting
  ASSERT_TRUE(c->getDot()->waiting);
  t_rect r{300, 400, 60, 22};
  jbox_set_patching_rect(&src_->b_ob, &r);
  jpatchline_notifychanged(l);  // the cord follows its box and says so
  deliver();
  double x0, y0;
  jpatchline_get_startpoint(&l->l_ob, &x0, &y0);
  double x, y, w, h;
  c->getDot()->getBoundsCanvasRelative(x, y, w, h);
  EXPECT_NEAR(x + w / 2 - 1, x0, 0.5);  // without a badge the dot rests at the start
  EXPECT_NEAR(y + h / 2 - 1, y0, 0.5);
  setScrollClock(nullptr);
  object_free(v);
}

TEST_F(ViewTest, GlowMeterHueAndNoGlowFallsBackToTheShadow) {
  t_object *v = make_view();
  PatcherComponent &s = surface(v);
  t_jpatchline *l = connected();
  deliver();
  PatchlineComponent *c = s.PatchlineComponentFromPatchline(&l->l_ob);
  c->noGlow();
  EXPECT_EQ(c->getComponentEffect(), nullptr);  // no shadow made yet
  c->glowMeter(0.5);
  auto *g = dynamic_cast<juce::GlowEffect *>(c->getComponentEffect());
  ASSERT_NE(g, nullptr);
  c->setMouseIsOver(true);
  juce::ImageEffectFilter *shadow = c->getComponentEffect();
  EXPECT_NE(shadow, g);
  c->glow();
  EXPECT_EQ(c->getComponentEffect(), g);
  c->noGlow();
  EXPECT_EQ(c->getComponentEffect(), shadow);
  object_free(v);
}

// Each layer holds its boxes in the patcher's box order, back to front,
// whatever order the "zorder" notices come in: a box goes behind the first
// following box of its own layer, else to the front of its layer.
TEST_F(ViewTest, ZOrderTable) {
  const struct {
    const char *made;    // b background, f foreground, h hidden foreground, in creation order
    const char *notices;  // boxes (creation numbers) told "zorder", in this order
    int tofront;          // box then brought to the front, or -1
  } cases[] = {
      {"ffff", "0123", -1}, {"ffff", "3210", -1}, {"bbbb", "2031", -1}, {"bbff", "0123", -1},
      {"bfbf", "3210", -1}, {"fbbf", "1302", -1}, {"ffbb", "0213", 1},  {"bbff", "3120", 2},
      {"bffb", "", 0},      {"fhfb", "2301", -1},
  };
  for (const auto &k : cases) {
    std::vector<t_jbox *> boxes;
    for (const char *f = k.made; *f; f++) {
      boxes.push_back(box(*f == 'h' ? "@patching_rect 10 10 40 20 @hidden 1" : "@patching_rect 10 10 40 20"));
      if (*f == 'b') jbox_set_background(&boxes.back()->b_ob, 1);
    }
    deliver();
    t_object *v = make_view();
    PatcherComponent &s = surface(v);
    t_atom av[2];
    atom_setsym(&av[0], gensym("zorder"));
    for (const char *i = k.notices; *i; i++) {
      atom_setobj(&av[1], boxes[*i - '0']);
      typedmess(v, gensym("boxnotify"), 2, av);
    }
    if (k.tofront >= 0) jbox_bringtofront(boxes[k.tofront]);
    deliver();
    auto letter = [&](t_object *b) {
      for (size_t i = 0; i < boxes.size(); i++)
        if (&boxes[i]->b_ob == b) return char('0' + i);
      return '?';
    };
    std::string wantBack, wantFore, back, fore;
    for (t_object *b = jpatcher_get_firstobject(&p_->p_ob); b; b = jbox_get_nextobject(b))
      (jbox_get_background(b) ? wantBack : wantFore) += letter(b);
    for (auto [layer, out] : {std::pair{s.backgroundLayer, &back}, std::pair{s.foregroundLayer, &fore}})
      for (int i = 0; i < layer->getNumChildComponents(); i++)
        if (auto *c = dynamic_cast<BoxComponent *>(layer->getChildComponent(i))) *out += letter(c->getObject());
    EXPECT_EQ(back, wantBack) << k.made << " " << k.notices << " " << k.tofront;
    EXPECT_EQ(fore, wantFore) << k.made << " " << k.notices << " " << k.tofront;
    for (size_t i = 0; i < boxes.size(); i++)
      EXPECT_EQ(s.boxComponentFromBox(&boxes[i]->b_ob)->isVisible(), k.made[i] != 'h') << k.made << " " << i;
    object_free(v);
    for (t_jbox *b : boxes) object_free(b);
    deliver();
  }
}

// Boxes made with the background flag are linked where they are made, so a
// background box can follow foreground ones in the box order. Each layer still
// shows its boxes in the box order, back to front, at set-up and after a
// "background" notice.
TEST_F(ViewTest, BackgroundLayerFollowsTheBoxOrderAcrossForegroundBoxes) {
  const struct {
    const char *made;    // b background at creation, f foreground, in creation order
    int setBackground;   // box then given the background flag, or -1
  } cases[] = {{"bfb", -1}, {"bffbb", -1}, {"bfbf", 3}, {"bf", 1}, {"fbfb", 0}};
  for (const auto &k : cases) {
    std::vector<t_jbox *> boxes;
    for (const char *f = k.made; *f; f++)
      boxes.push_back(box(*f == 'b' ? "@patching_rect 10 10 40 20 @background 1" : "@patching_rect 10 10 40 20"));
    deliver();
    t_object *v = make_view();
    PatcherComponent &s = surface(v);
    auto layers = [&](std::string &back, std::string &fore, std::string &wantBack, std::string &wantFore) {
      auto letter = [&](t_object *b) {
        for (size_t i = 0; i < boxes.size(); i++)
          if (&boxes[i]->b_ob == b) return char('0' + i);
        return '?';
      };
      back = fore = wantBack = wantFore = "";
      for (t_object *b = jpatcher_get_firstobject(&p_->p_ob); b; b = jbox_get_nextobject(b))
        (jbox_get_background(b) ? wantBack : wantFore) += letter(b);
      for (auto [layer, out] : {std::pair{s.backgroundLayer, &back}, std::pair{s.foregroundLayer, &fore}})
        for (int i = 0; i < layer->getNumChildComponents(); i++)
          if (auto *c = dynamic_cast<BoxComponent *>(layer->getChildComponent(i))) *out += letter(c->getObject());
    };
    std::string back, fore, wantBack, wantFore;
    layers(back, fore, wantBack, wantFore);
    EXPECT_EQ(back, wantBack) << k.made << " at set-up";
    EXPECT_EQ(fore, wantFore) << k.made << " at set-up";
    if (k.setBackground >= 0) {
      jbox_set_background(&boxes[(size_t)k.setBackground]->b_ob, 1);
      deliver();
      layers(back, fore, wantBack, wantFore);
      EXPECT_EQ(back, wantBack) << k.made << " after setting " << k.setBackground;
      EXPECT_EQ(fore, wantFore) << k.made << " after setting " << k.setBackground;
    }
    object_free(v);
    for (t_jbox *b : boxes) object_free(b);
    deliver();
  }
}

TEST_F(ViewTest, FreeingThePressedBoxReleasesThePressFirst) {
  t_object *v = make_view();
  PatcherComponent &s = surface(v);
  t_jbox *a = box("@patching_rect 10 20 50 30");
  deliver();
  s.setPressed(s.boxComponentFromBox(&a->b_ob), {5, 5}, juce::ModifierKeys());
  object_free(a);
  deliver();
  EXPECT_EQ(s.getPressed(), nullptr);
  EXPECT_TRUE(s.getBoxComponents().empty());
  object_free(v);
}

TEST_F(ViewTest, TabGoesToTheBoxNamedByNextfocusInALockedView) {
  t_object *v = make_view();
  PatcherComponent &s = surface(v);
  t_jbox *a = box("@patching_rect 0 0 20 20"), *b = box("@patching_rect 40 0 20 20 @varname bee"),
         *c = box("@patching_rect 80 0 20 20");
  deliver();
  auto name = [](t_jbox *x, bool next, t_symbol *s) {
    t_atom a;
    atom_setsym(&a, s);
    (next ? jbox_attrsetnextfocus : jbox_attrsetprevfocus)(x, nullptr, 1, &a);
  };
  name(a, true, gensym("bee"));                // by scripting name
  name(b, true, jbox_get_id(&c->b_ob));        // by box id
  name(b, false, gensym("nobody"));
  BoxComponent *ca = s.boxComponentFromBox(&a->b_ob), *cb = s.boxComponentFromBox(&b->b_ob),
               *cc = s.boxComponentFromBox(&c->b_ob);
  PatcherKeyboardFocusTraverser order(&s);
  EXPECT_EQ(order.getDefaultComponent(&s), nullptr);
  // Unlocked: back to the surface's content.
  EXPECT_EQ(order.getNextComponent(ca), s.getContent());
  ((t_patcherview *)v)->v_locked = 1;
  for (BoxComponent *k : {ca, cb, cc}) k->setWantsKeyboardFocus(true);
  EXPECT_EQ(order.getNextComponent(ca), cb);
  EXPECT_EQ(order.getNextComponent(cb), cc);
  EXPECT_EQ(order.getNextComponent(cc), s.getContent());  // names nothing
  EXPECT_EQ(order.getPreviousComponent(cb), &s);          // names no box
  // A box that takes no focus is passed over.
  cb->setWantsKeyboardFocus(false);
  EXPECT_EQ(order.getNextComponent(ca), s.getContent());
  object_free(v);
}

// The square between two scroll bars is the skin's; another look draws none.
TEST_F(ViewTest, ViewportCornerIsDrawnByTheSkin) {
  t_object *v = make_view();
  PatcherComponent &s = surface(v);
  s.setSize(300, 200);
  PatcherViewport *port = s.getViewport();
  port->setScrollBarsShown(true, true);
  box("@patching_rect 1000 1000 50 20");
  deliver();
  s.doUpdateBounds();
  const int vw = port->getMaximumVisibleWidth(), vh = port->getMaximumVisibleHeight();
  ASSERT_LT(vw, port->getWidth());
  ASSERT_LT(vh, port->getHeight());
  auto corner = [&] {
    juce::Image image(juce::Image::ARGB, port->getWidth(), port->getHeight(), true);
    juce::Graphics g(image);
    port->paint(g);
    return image.getPixelAt(vw + 2, port->getHeight() - 2);  // below the corner's diagonal
  };
  const juce::Colour skinned = corner();  // the track's light grey gradient
  EXPECT_GE(skinned.getRed(), 239);
  EXPECT_LE(skinned.getRed(), 253);
  EXPECT_EQ(skinned.getRed(), skinned.getBlue());
  EXPECT_EQ(skinned.getAlpha(), 255);
  juce::LookAndFeel &skin = juce::LookAndFeel::getDefaultLookAndFeel();
  juce::LookAndFeel_V4 plain;
  juce::LookAndFeel::setDefaultLookAndFeel(&plain);
  EXPECT_EQ(corner().getAlpha(), 0);
  juce::LookAndFeel::setDefaultLookAndFeel(&skin);
  object_free(v);
}

// Clients of a view hear "startdrag" and "enddrag" around the selection
// update of a presentation switch.
struct drag_client {
  t_object ob;
  std::string heard;
};

TEST_F(ViewTest, PresentationSwitchIsBracketedByDragNotices) {
  static t_class *c = [] {
    t_class *k = class_new("surface_test_dragclient", nullptr, nullptr, sizeof(drag_client), nullptr, 0);
    class_addmethod(
        k, QOR_METHOD(+[](drag_client *x, t_symbol *, t_symbol *msg, void *, void *) -> t_qor_err {
          if (msg == gensym("startdrag") || msg == gensym("enddrag")) x->heard += std::string(msg->s_name) + " ";
          return QOR_ERR_NONE;
        }),
        "notify", A_CANT, 0);
    return k;
  }();
  t_object *v = make_view();
  auto *client = (drag_client *)object_alloc(c);
  new (&client->heard) std::string;
  object_attach_byptr(client, v);
  object_attr_setlong(v, gensym("presentation"), 1);
  EXPECT_EQ(client->heard, "startdrag enddrag ");
  object_detach_byptr(client, v);
  client->heard.~basic_string();
  object_free(client);
  object_free(v);
}

}  // namespace
}  // namespace view_test
