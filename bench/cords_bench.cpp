// 1,000 curved cords painted into a 2,000 x 2,000 image: an animation frame
// (every path rebuilt with the eased curvature), plain cords with their
// cached paths, and the same outline shapes filled and stroked directly with
// the toolkit.
#include <benchmark/benchmark.h>

#include <vector>

#include "app/startup/patcher_api_init.h"
#include "core/objects/atom.h"
#include "core/objects/class.h"
#include "core/objects/dictionary.h"
#include "core/objects/dictionary_box.h"
#include "core/runtime/eventcontext.h"
#include "core/objects/obex_init.h"
#include "core/objects/object.h"
#include "core/objects/outlet.h"
#include "core/objects/symbol.h"
#include "graphics/jgraphics_juce.h"
#include "patcher/jbox.h"
#include "patcher/jpatcher.h"
#include "patcher/jpatchline.h"
#include "patcher/jpatchline_animator.h"
#include "graphics/patcherview_services.h"

#include "bench_check.h"
#include "bench_image.h"

namespace {

// The cast goes through void (*)(void), which GCC and Clang accept as a match for any function
// type, so no cast-function-type warning is raised. The signature is lost here, so the type list
// given at registration has to describe the real one: A_GIMME for cordbox_new, A_INT for
// cordbox_int.
template <typename F>
method M(F f) {
  return reinterpret_cast<method>(reinterpret_cast<void (*)(void)>(f));
}

// The t_jbox has to stay the first member: object_alloc returns a block of this size, and the same
// pointer is then used as the object, the jbox and the cordbox.
struct cordbox {
  t_jbox b;
};
// Null until the first Scene registers the class. Later scenes in the same process find it set and
// skip the registration.
t_class *s_box = nullptr;

cordbox *cordbox_new(t_symbol *, long argc, t_atom *argv) {
  cordbox *x = (cordbox *)object_alloc(s_box);
  jbox_new(&x->b, QOR_BOX_FIRSTINLET, argc, argv);
  // The box itself stands as its first inlet, and the next line gives it one outlet. Every cord in
  // the scene uses index 0 at both ends, so both are set up before jbox_ready is called.
  x->b.b_firstin = &x->b.b_ob;
  outlet_new(x, nullptr);
  jbox_ready(&x->b);
  return x;
}
void cordbox_free(cordbox *x) { jbox_free(&x->b); }
void cordbox_int(cordbox *, t_qor_int) {}

const int kSide = 2000, kCords = 1000;

// Setup and teardown run in opposite orders. The surface wraps the image and the context draws on
// the surface, so the destructor first detaches the context from the view, then destroys the
// context, then the surface; the image member goes last.
struct Scene {
  t_jpatcher *p = nullptr;
  std::vector<t_jpatchline *> cords;
  t_object *view = nullptr;
  juce::Image image{juce::Image::ARGB, kSide, kSide, true};
  t_jsurface *surface = nullptr;
  t_jgraphics *g = nullptr;

  t_object *box(double x, double y) {
    char text[96];
    snprintf(text, sizeof text, "@patching_rect %g %g 40 20", x, y);
    t_dictionary *d = dictionary_fromtext(text);
    t_atom a[2];
    atom_setobj(&a[0], p);
    atom_setobj(&a[1], d);
    t_object *b = (t_object *)object_new_typed(gensym("box"), gensym("cordbench_box"), 2, a);
    // The dictionary only carries the rectangle into the constructor, so it is released here,
    // while the box is returned for connecting.
    object_free(d);
    return b;
  }

  Scene() {
    obex_kernel_startup();
    jpatcher_api_init();
    if (!s_box) {
      s_box = class_new("cordbench_box", M(cordbox_new), M(cordbox_free), sizeof(cordbox), nullptr, A_GIMME, 0);
      class_addmethod(s_box, M(cordbox_int), "int", A_INT, 0);
      jbox_initclass(s_box, 0);
      class_register(gensym("box"), s_box);
    }
    p = jpatcher_new(gensym("jpatcher"), 0, nullptr);
    for (int i = 0; i < kCords; ++i) {
      // Spreads the pairs without random numbers. For i = 50, x = 1850 % 1800 = 50 and y = 2650 %
      // 1600 = 1050, and the second box lands at (90, 1110). The offsets add at most 140 across
      // and 220 down, so every box stays inside the 2,000-pixel image.
      const double x = (i * 37) % 1800, y = (i * 53) % 1600;
      t_object *a = box(x, y), *b = box(x + 20 + (i % 7) * 20, y + 60 + (i % 5) * 40);
      t_atom av[5];
      atom_setobj(av, p);
      atom_setobj(av + 1, a);
      atom_setlong(av + 2, 0);
      atom_setobj(av + 3, b);
      atom_setlong(av + 4, 0);
      cords.push_back((t_jpatchline *)object_new_typed(gensym("nobox"), gensym("jpatchline"), 5, av));
    }
    view = (t_object *)object_alloc(class_findbyname(gensym("nobox"), gensym("jpatchlineanimator")));
    surface = jgraphics_image_surface_create_from_juce_image(image);
    g = jgraphics_create(surface);
    patcherview_set_jgraphics(view, g);
    curved(1, true);
  }
  ~Scene() {
    patcherview_set_jgraphics(view, nullptr);
    jgraphics_destroy(g);
    jgraphics_surface_destroy(surface);
    object_free(p);
  }
  // The setting is changed without naming a cord, hence the two null arguments. Inside a startup
  // event context the change applies without an easing, which is what the constructor wants; the
  // begin and end calls have to stay paired under the same flag.
  static void curved(t_qor_int v, bool atstartup) {
    if (atstartup) eventcontext_begin(EVENTCONTEXT_CLASS_STARTUP, EVENTCONTEXT_VARIANT_NONE, 0, nullptr);
    t_atom a;
    atom_setlong(&a, v);
    jpatchline_attrset_patchline_curved(nullptr, nullptr, 1, &a);
    if (atstartup) eventcontext_end();
  }
  void paint_all() {
    for (t_jpatchline *x : cords) jpatchline_paint(x, view, 0, nullptr);
  }
};

void Cords_AnimationFrame(benchmark::State &state) {
  Scene s;
  Scene::curved(1, false);  // an easing starts
  t_jpatchlineanimator *a = jpatchlineanimator_get();
  // Progress is set by hand instead of by a clock, so the iterations paint the same point of the
  // easing, 0.3 of the way through. Both fields are put back after the loop so that the unfinished
  // easing does not reach the next benchmark.
  a->a_progress = 0.3;
  for (auto _ : state) s.paint_all();
  a->a_progress = 1;
  a->a_starttime = 0;
  bench_check::each(state, "pixels", bench_image::inked_pixels(s.image));
}
BENCHMARK(Cords_AnimationFrame)->Unit(benchmark::kMillisecond);

void Cords_PlainPaint(benchmark::State &state) {
  Scene s;
  s.paint_all();  // paths built once
  for (auto _ : state) s.paint_all();
  bench_check::each(state, "pixels", bench_image::inked_pixels(s.image));
}
BENCHMARK(Cords_PlainPaint)->Unit(benchmark::kMillisecond);

void Toolkit_SamePaths(benchmark::State &state) {
  Scene s;
  std::vector<juce::Path> paths;
  // Dereferencing copies each path into the vector, so the timed loop reads its own copies and
  // calls nothing of the patcher.
  for (t_jpatchline *x : s.cords) paths.push_back(*jgraphics_juce_path_from_path(jpatchline_getpath(x)));
  juce::Graphics g(s.image);
  const juce::Colour c = juce_color_from_doubles(0.8, 0.8, 0.8, 0.9), edge = c.contrasting(0.3f);
  for (auto _ : state)
    for (const juce::Path &path : paths) {
      // The curve is widened to a 2-pixel outline, which is filled and then edged with a
      // half-pixel line. The outline is built anew in each iteration, so its cost is part of the
      // figure.
      juce::Path shape;
      juce::PathStrokeType(2.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt)
          .createStrokedPath(shape, path);
      g.setColour(c);
      g.fillPath(shape);
      g.setColour(edge);
      g.strokePath(shape, juce::PathStrokeType(0.5f));
    }
  bench_check::each(state, "pixels", bench_image::inked_pixels(s.image));
}

BENCHMARK(Toolkit_SamePaths)->Unit(benchmark::kMillisecond);

}  // namespace
