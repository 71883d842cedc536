// A preset box in a patcher view shown in its window on the virtual screen:
// the view's snapshot shows the frame from the box's drawing parameters and
// the slots as the box paints them headless, within a tolerance; a repaint
// after a recall moves the current colours.
#include <string>

#include "app/startup/patcher_api_init.h"
#include "core/objects/atom.h"
#include "internals/builtin_table.h"
#include "core/objects/class.h"
#include "core/objects/dictionary.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/jsonreader.h"
#include "core/runtime/sched.h"
#include "core/runtime/tick.h"
#include "graphics/jgraphics.h"
#include "graphics/jgraphics_juce.h"
#include "gui_fixture.h"
#include "window_view_fixture.h"
#include "internals/preset.h"
#include "kernel_fixture.h"
#include "patcher/boxids.h"
#include "patcher/jpatcher.h"
#include "patcherview/patchercomponent.h"
#include "patcherview/patcherview.h"
#include "graphics/patcherview_services.h"
#include "patcher/ui_services.h"

namespace {

using namespace gui_test;

t_dictionary *parse(const std::string &json) {
  t_jsonreader *r = jsonreader_new();
  t_atom result;
  atom_setobj(&result, nullptr);
  const t_qor_err err = jsonreader_parse_len(r, json.c_str(), (t_qor_int)json.size(), &result);
  object_free(r);
  return err ? nullptr : (t_dictionary *)atom_getobj(&result);
}

class PresetInView : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    jpatcher_api_init();
    jwind_initclass();
    builtin_table_bind();
  }
  void SetUp() override {
    jfont_set_juce_fallback_fontname("DejaVu Sans");
    // Slots 2 and 5 stored, by box id; the pack receives the recall.
    const std::string json =
        "{\"patcher\":{\"boxes\":[{\"box\":{\"qorclass\":\"preset\",\"id\":\"pre\",\"patching_rect\":[40,30,100,40],"
        "\"preset_data\":[{\"number\":2,\"data\":[6,\"p1\",\"pack\",\"list\",1,2]},"
        "{\"number\":5,\"data\":[6,\"p1\",\"pack\",\"list\",3,4]}]}},"
        "{\"box\":{\"qorclass\":\"newobj\",\"id\":\"p1\",\"text\":\"pack 0 0\",\"patching_rect\":[40,120,60,22]}}],"
        "\"lines\":[{\"patchline\":{\"source\":[\"pre\",0],\"destination\":[\"p1\",0]}}]}}";
    t_dictionary *d = parse(json);
    ASSERT_TRUE(d);
    t_atom a;
    atom_setobj(&a, d);
    p_ = (t_jpatcher *)object_new_typed(gensym("nobox"), gensym("jpatcher"), 1, &a);
    object_free(d);
    ASSERT_TRUE(p_);
    x_ = (t_jpreset *)jpatcher_getboxfromid(&p_->p_ob, gensym("pre"));
    ASSERT_TRUE(x_);
    view_ = (t_object *)gui_test::new_view(p_, "jwind");
    ASSERT_TRUE(view_);
    object_method(view_, gensym("vis"));
    surface_ = patcherview_getsurface(view_);
    ASSERT_TRUE(surface_);
    ASSERT_TRUE(run_until([&] { return surface_->isShowing(); }));
  }
  void TearDown() override {
    if (view_) object_free(view_);
    if (p_) object_free(p_);
  }

  // The view's picture, and the pixel of a point of the box.
  juce::Image snapshot() {
    t_qor_int old = 0;  // the patcher's batched redraws go out from the main-thread tick
    sched_setqueuethrottle(30000, &old);
    qor_tick();
    sched_setqueuethrottle(old, nullptr);
    run_until([] { return false; }, 100);
    surface_->doUpdateBounds();
    juce::Image im = surface_->createPatcherSnapshot(nullptr);
    surface_->componentPositionToCanvas(surface_->getContent(), 0, 0, ox_, oy_);
    return im;
  }
  juce::Colour at(const juce::Image &im, double bx, double by) const {
    return im.getPixelAt((int)(40 + bx - ox_), (int)(30 + by - oy_));
  }
  // The box painted alone through a stand-in view.
  juce::Image headless() {
    static t_class *c = class_new("presetgui_view", nullptr, nullptr, sizeof(t_object), nullptr, 0);
    t_object *fake = (t_object *)object_alloc(c);
    juce::Image image(juce::Image::ARGB, 100, 40, true);
    t_jsurface *s = jgraphics_image_surface_create_from_juce_image(image);
    t_jgraphics *g = jgraphics_create(s);
    patcherview_set_jgraphics(fake, g);
    jpreset_paint(x_, fake);
    patcherview_set_jgraphics(fake, nullptr);
    jgraphics_destroy(g);
    jgraphics_surface_destroy(s);
    object_free(fake);
    return image;
  }
  static void expect_close(juce::Colour a, juce::Colour b, int tolerance, const char *what) {
    EXPECT_NEAR(a.getRed(), b.getRed(), tolerance) << what;
    EXPECT_NEAR(a.getGreen(), b.getGreen(), tolerance) << what;
    EXPECT_NEAR(a.getBlue(), b.getBlue(), tolerance) << what;
  }

  t_jpatcher *p_ = nullptr;
  t_jpreset *x_ = nullptr;
  t_object *view_ = nullptr;
  qor_view::PatcherComponent *surface_ = nullptr;
  double ox_ = 0, oy_ = 0;
};

TEST_F(PresetInView, TheViewShowsTheSlotsAsTheBoxPaintsThem) {
  const juce::Image shot = snapshot(), alone = headless();
  // Every slot centre of the 8 x 3 grid, as painted headless (which leaves
  // only the slots, opaque at their centres).
  for (t_qor_int n = 1; n <= 24; n++) {
    double sx = 0, sy = 0;
    jpreset_slotorigin(x_, n, 8, &sx, &sy);
    const double cx = sx + 4.5, cy = sy + 4.5;
    expect_close(at(shot, cx, cy), alone.getPixelAt((int)cx, (int)cy), 4, ("slot " + std::to_string(n)).c_str());
  }
  // Between the slots the view's fill, the box's background colour.
  const juce::Colour bg = juce::Colour::fromFloatRGBA((float)x_->p_bgcolor.red, (float)x_->p_bgcolor.green,
                                                      (float)x_->p_bgcolor.blue, 1.f);
  expect_close(at(shot, 13.5, 9), bg, 6, "between slots");
  // Stored slots differ from empty ones.
  EXPECT_NE(at(shot, 19.5, 7.5).getARGB(), at(shot, 7.5, 7.5).getARGB());
}

TEST_F(PresetInView, ARecallRepaintsTheCurrentSlot) {
  const juce::Colour before = at(snapshot(), 55.5, 7.5);  // slot 5
  t_atom a;
  atom_setlong(&a, 5);
  typedmess(&x_->p_box.b_ob, gensym("int"), 1, &a);
  EXPECT_EQ(x_->p_current, 5);
  const juce::Colour after = at(snapshot(), 55.5, 7.5);
  EXPECT_GT(after.getBlue() - after.getRed(), before.getBlue() - before.getRed() + 20);  // the active blues
}

}  // namespace
