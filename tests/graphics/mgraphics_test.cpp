// The mgraphics object: the dispatcher and its errors, relative coordinates,
// numbers from atoms, and the pattern, path and SVG wrappers.
#include <math.h>

#include <vector>

#include "core/objects/attr_access.h"
#include "core/objects/attr_typed.h"
#include "graphics/jgraphics.h"
#include "graphics/mgraphics.h"
#include "graphics_fixture.h"
#include "kernel_fixture.h"
#include "sketch_fixture.h"

namespace {

using sketch_test::Args;
using sketch_test::ask;
using sketch_test::make;
using sketch_test::send;

// Drives the mgraphics object by messages and checks the result in three places: the jgraphics
// context behind it, the pixels of its surface and the console. MG owns one object for the length
// of a test and frees it at the end. Messages go out through send or ask, or through
// object_method_typed where the error code or the reply atom matters. Reading console_lines also
// empties it, so a test calls it once before the step it checks to drop older lines. Objects that
// come back in a reply atom belong to the test, which frees them.
struct MG {
  t_object *o;
  // The comma operator runs the class initialisation before make asks for an object of that class.
  // This happens for each MG built, so mgraphics_initclass has to tolerate being called again.
  explicit MG(Args a = {}) : o((mgraphics_initclass(), make("mgraphics", a))) {}
  ~MG() { object_free(o); }
  t_mgraphics *x() const { return (t_mgraphics *)o; }
  juce::Image image() const {
    return jgraphics_image_from_surface((t_jsurface *)object_method(o, gensym("get_surface_private")));
  }
};

// No arguments give 64 by 64, a single number serves for both sides, and sizes below 1 are raised
// to 1, so {0, -5} becomes 1 by 1.
TEST(Mgraphics, SizesOfNewObjects) {
  const struct {
    std::vector<double> args;
    int w, h;
  } cases[] = {{{}, 64, 64}, {{0, -5}, 1, 1}, {{30}, 30, 30}, {{20, 10}, 20, 10}};
  for (const auto &c : cases) {
    Args a;
    for (double v : c.args) a.add(v);
    MG m(a);
    ASSERT_TRUE(m.o);
    EXPECT_EQ(m.x()->size[0], c.w);
    EXPECT_EQ(m.x()->size[1], c.h);
    // The surface has to agree with the size field, since the two are read by different routes.
    juce::Image im = m.image();
    EXPECT_EQ(im.getWidth(), c.w);
    EXPECT_EQ(im.getHeight(), c.h);
  }
}

// Called directly, the constructor gives the same sizes and an owner's
// object gets no context of its own.
TEST(Mgraphics, NewCalledDirectly) {
  t_atom a[2];
  atom_setlong(a, 0);
  atom_setlong(a + 1, -5);
  t_mgraphics *x = mgraphics_new(gensym("mgraphics"), 2, a);
  ASSERT_TRUE(x);
  EXPECT_EQ(x->size[0], 1);
  EXPECT_EQ(x->size[1], 1);
  EXPECT_NE(x->jgraphics, nullptr);
  object_free(x);
  MG owner;
  // An object atom in place of the two numbers names an owner. The owner is an MG declared before
  // x is remade, so it outlives x, which is freed by hand below.
  atom_setobj(a, owner.o);
  x = mgraphics_new(gensym("mgraphics"), 1, a);
  ASSERT_TRUE(x);
  EXPECT_EQ(x->owner, owner.o);
  // With no context of its own, such an object answers drawing messages with the "no jgraphics
  // context" line that DispatcherErrors expects.
  EXPECT_EQ(x->jgraphics, nullptr);
  object_free(x);
}

// On a 200 by 100 surface the relative origin is the centre, one unit is half the height (50
// pixels) and y points up. A point maps to x = 100 + 50 * rx and y = 50 - 50 * ry, so (2, -1)
// lands on (200, 100) and (-2, 1) on (0, 0).
TEST(Mgraphics, RelativeCoordinatesMapToPixels) {
  MG m({200, 100});
  object_attr_setlong(m.o, gensym("relative_coords"), 1);
  // The message answers in relative units, while jgraphics_get_current_point on the context gives
  // pixels. Comparing both checks the mapping in each direction.
  auto point = [&] { return ask(m.o, "get_current_point"); };
  send(m.o, "move_to", {0, 0});
  std::vector<double> p = point();
  ASSERT_EQ(p.size(), 2u);
  t_jgraphics *g = m.x()->jgraphics;
  double ax, ay;
  jgraphics_get_current_point(g, &ax, &ay);
  EXPECT_DOUBLE_EQ(ax, 100);
  EXPECT_DOUBLE_EQ(ay, 50);
  EXPECT_NEAR(p[0], 0, 1e-12);
  send(m.o, "line_to", {2, -1});
  jgraphics_get_current_point(g, &ax, &ay);
  EXPECT_DOUBLE_EQ(ax, 200);
  EXPECT_DOUBLE_EQ(ay, 100);
  send(m.o, "move_to", {-2, 1});
  jgraphics_get_current_point(g, &ax, &ay);
  EXPECT_DOUBLE_EQ(ax, 0);
  EXPECT_DOUBLE_EQ(ay, 0);
  send(m.o, "move_to", {0, 0});
  // A relative move is scaled but not shifted by the centre: from (100, 50), one unit up gives y =
  // 50 - 50 = 0.
  send(m.o, "rel_line_to", {0, 1});
  jgraphics_get_current_point(g, &ax, &ay);
  EXPECT_DOUBLE_EQ(ay, 0);  // up by half the height
  send(m.o, "new_path");
  // One unit is again 50 pixels, but here the sign is kept: y0 becomes +50, where the same 1 in
  // rel_line_to took y from 50 to 0.
  send(m.o, "translate", {0, 1});
  t_jmatrix mat;
  jgraphics_get_matrix(g, &mat);
  EXPECT_DOUBLE_EQ(mat.y0, 50);  // the origin moves down
  // Without this reset the rectangle would be placed 50 pixels lower and the extents below would
  // not match the surface.
  send(m.o, "identity_matrix");
  // The position is the top left corner in relative units, (-2, 1), which is pixel (0, 0). The
  // size 4 by 2 becomes 200 by 100 pixels, the whole surface.
  send(m.o, "rectangle", {-2, 1, 4, 2});
  std::vector<double> e = ask(m.o, "fill_extents");
  // The path is built once and measured twice. Switching the attribute changes the units in which
  // the extents are reported, not the stored points.
  object_attr_setlong(m.o, gensym("relative_coords"), 0);
  std::vector<double> abs = ask(m.o, "fill_extents");
  ASSERT_EQ(abs.size(), 4u);
  EXPECT_DOUBLE_EQ(abs[0], 0);
  EXPECT_DOUBLE_EQ(abs[1], 0);
  EXPECT_DOUBLE_EQ(abs[2], 200);
  EXPECT_DOUBLE_EQ(abs[3], 100);
  ASSERT_EQ(e.size(), 4u);
  EXPECT_NEAR(e[0], -2, 1e-12);
  EXPECT_NEAR(e[1], 1, 1e-12);
}

TEST(Mgraphics, AutofillFillsShapesAtOnce) {
  MG m({20, 10});
  object_attr_setlong(m.o, gensym("autofill"), 1);
  send(m.o, "set_source_rgba", {1, 0, 0, 1});
  send(m.o, "rectangle", {2, 2, 6, 6});
  juce::Image im = m.image();
  EXPECT_EQ(im.getPixelAt(4, 4).getRed(), 255);
  // The path was consumed.
  t_atom rv;
  // The point (4, 4) lies inside the square from 2 to 8, so a 0 from in_fill can only mean that
  // the path is empty.
  Args at = {4, 4};
  ASSERT_EQ(object_method_typed(m.o, gensym("in_fill"), at.count(), at.data(), &rv), QOR_ERR_NONE);
  EXPECT_EQ(atom_getlong(&rv), 0);
  send(m.o, "rectangle", {2, 2, 6, 6});
  // The rectangle sent just before this still ran with autofill on. The next one is sent with it
  // off, so it stays in the path and in_fill finds it.
  object_attr_setlong(m.o, gensym("autofill"), 0);
  send(m.o, "rectangle", {2, 2, 6, 6});
  ASSERT_EQ(object_method_typed(m.o, gensym("in_fill"), at.count(), at.data(), &rv), QOR_ERR_NONE);
  EXPECT_EQ(atom_getlong(&rv), 1);
  sketch_test::console_lines();
  // Two atoms exist but a count of 1 is passed, so the call has to go by the count. It fails with
  // an error code and exactly one console line.
  EXPECT_EQ(object_method_typed(m.o, gensym("in_fill"), 1, at.data(), &rv), QOR_ERR_GENERIC);
  auto lines = sketch_test::console_lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "mgraphics: in_fill needs x and y args");
}

TEST(Mgraphics, DispatcherErrors) {
  sketch_test::console_lines();
  MG m;
  send(m.o, "line_to", {1});
  t_object *owned = make("mgraphics", Args().obj(m.o));
  // Both arguments are present here, so the missing context is the one thing left to complain
  // about.
  send(owned, "move_to", {1, 1});
  // A count of 0 comes with null atom and result pointers, so the count has to be checked before
  // an atom is read.
  object_method_typed(m.o, gensym("line_to"), 0, nullptr, nullptr);
  auto lines = sketch_test::console_lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "mgraphics: not enough arguments for line_to");
  EXPECT_EQ(lines[1], "mgraphics: no jgraphics context");
  EXPECT_EQ(lines[2], "mgraphics: not enough arguments for line_to");
  object_free(owned);
  // A selector bound to the dispatcher but missing from the table.
  t_messlist *entry = typedmess_lookup(m.o, gensym("move_to"), 0);
  ASSERT_TRUE(entry);
  t_atom av[2];
  atom_setlong(av, 1);
  atom_setlong(av + 1, 1);
  // The entry found for move_to is run under a name the table does not have. The dispatcher looks
  // up the name it is given, so two valid arguments do not help.
  object_method_typedfun(m.o, entry, gensym("no_such_call"), 2, av, nullptr);
  lines = sketch_test::console_lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "mgraphics: no_such_call is an unrecognized method");
}

// Each table selector's method runs the entry of the selector it is called
// with, whichever selector it was bound to.
TEST(Mgraphics, TableMethodCalledWithAnotherSelectorRunsThatSelector) {
  sketch_test::console_lines();
  MG m;
  // Starting from (7, 7) makes the later (3, 4) proof that move_to ran; new_path would not have
  // put the point there.
  send(m.o, "move_to", {7, 7});
  t_messlist *new_path = typedmess_lookup(m.o, gensym("new_path"), 0);
  t_messlist *move_to = typedmess_lookup(m.o, gensym("move_to"), 0);
  ASSERT_TRUE(new_path && move_to);
  t_atom av[2];
  atom_setlong(av, 3);
  atom_setlong(av + 1, 4);
  object_method_typedfun(m.o, new_path, gensym("move_to"), 2, av, nullptr);
  double ax = 0, ay = 0;
  jgraphics_get_current_point(m.x()->jgraphics, &ax, &ay);
  EXPECT_EQ(ax, 3);
  EXPECT_EQ(ay, 4);
  // Run as move_to, this call without arguments would add a "not enough arguments" line. The
  // single line expected below shows that it ran as new_path.
  object_method_typedfun(m.o, move_to, gensym("new_path"), 0, nullptr, nullptr);
  // One atom is too few for line_to, and the message must name line_to rather than move_to, whose
  // entry was used.
  object_method_typedfun(m.o, move_to, gensym("line_to"), 1, av, nullptr);
  const auto lines = sketch_test::console_lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "mgraphics: not enough arguments for line_to");
}

TEST(Mgraphics, NumbersThatAreNotFiniteArriveAsZero) {
  MG m;
  t_jgraphics *g = m.x()->jgraphics;
  double ax = 7, ay = 7;
  const double bad[] = {NAN, INFINITY, -INFINITY, 1e-320};
  for (double b : bad) {
    t_atom av[2];
    atom_setfloat(av, 5);
    // atom_setfloat has already given the atom its float type. Storing the value directly
    // afterwards keeps the setter out of the test.
    av[0].a_w.w_float = (float)b;  // below float range: denormal doubles map by the same rule
    atom_setfloat(av + 1, 3);
    object_method_typed(m.o, gensym("move_to"), 2, av, nullptr);
    jgraphics_get_current_point(g, &ax, &ay);
    EXPECT_EQ(ax, 0) << b;
    // The good second number still arrives, so a bad number is replaced on its own and the call is
    // not refused.
    EXPECT_EQ(ay, 3);
  }
  // A symbol where a number is expected counts as 0 too.
  send(m.o, "move_to", Args().sym("word").add(2));
  jgraphics_get_current_point(g, &ax, &ay);
  EXPECT_EQ(ax, 0);
}

TEST(Mgraphics, LineCapsJoinsAndWidths) {
  MG m;
  send(m.o, "set_line_cap", Args().sym("round"));
  t_atom rv;
  object_method_typed(m.o, gensym("get_line_cap"), 0, nullptr, &rv);
  EXPECT_EQ(atom_getsym(&rv), gensym("round"));
  // Round was set first on purpose: if an unknown name were ignored, the answer would still be
  // round. Butt shows that it falls back.
  send(m.o, "set_line_cap", Args().sym("pointy"));
  object_method_typed(m.o, gensym("get_line_cap"), 0, nullptr, &rv);
  EXPECT_EQ(atom_getsym(&rv), gensym("butt"));
  // A getter with nowhere to put its answer reports an error instead of writing through the null
  // pointer.
  EXPECT_EQ(object_method_typed(m.o, gensym("get_line_join"), 0, nullptr, nullptr), QOR_ERR_GENERIC);
  send(m.o, "set_line_width", {3});
  std::vector<double> w = ask(m.o, "get_line_width");
  ASSERT_EQ(w.size(), 1u);
  EXPECT_EQ(w[0], 3);
}

TEST(Mgraphics, FontListIsCappedAt512Names) {
  std::vector<t_symbol *> names;
  for (int i = 0; i < 600; ++i) names.push_back(gensym(("font" + std::to_string(i)).c_str()));
  // Of the 600 names the first 512 are kept in order, so the last one is font511.
  t_atomarray *list = mgraphics_fontlist_array(600, names.data());
  ASSERT_TRUE(list);
  EXPECT_EQ(list->ac, 512);
  EXPECT_EQ(atom_getsym(list->av), gensym("font0"));
  EXPECT_EQ(atom_getsym(list->av + 511), gensym("font511"));
  object_free(list);
  MG m;
  t_atom rv;
  ASSERT_EQ(object_method_typed(m.o, gensym("getfontlist"), 0, nullptr, &rv), QOR_ERR_NONE);
  ASSERT_EQ(atom_gettype(&rv), A_OBJ);
  EXPECT_GT(((t_atomarray *)atom_getobj(&rv))->ac, 0);
  // The reply atom holds an atomarray that the caller has to free.
  object_free(atom_getobj(&rv));
}

TEST(Mgraphics, PatternsPathsAndGroups) {
  MG m({16, 16});
  t_atom rv;
  // Alpha is left out. The full blue after paint shows that it does not default to transparent.
  Args rgba = {0, 0, 1};
  ASSERT_EQ(object_method_typed(m.o, gensym("pattern_create_rgba"), rgba.count(), rgba.data(), &rv), QOR_ERR_NONE);
  t_object *pattern = (t_object *)atom_getobj(&rv);
  ASSERT_TRUE(pattern);
  EXPECT_EQ(object_classname(pattern), gensym("mgraphics_pattern"));
  object_method_typed(pattern, gensym("get_type"), 0, nullptr, &rv);
  EXPECT_EQ(atom_getsym(&rv), gensym("solid"));
  send(m.o, "set_source", Args().obj(pattern));
  send(m.o, "paint");
  EXPECT_EQ(m.image().getPixelAt(8, 8).getBlue(), 255);
  send(pattern, "set_extend", Args().sym("reflect"));
  object_method_typed(pattern, gensym("get_extend"), 0, nullptr, &rv);
  EXPECT_EQ(atom_getsym(&rv), gensym("reflect"));
  object_free(pattern);

  send(m.o, "move_to", {1, 1});
  send(m.o, "line_to", {5, 1});
  ASSERT_EQ(object_method_typed(m.o, gensym("copy_path"), 0, nullptr, &rv), QOR_ERR_NONE);
  t_object *path = (t_object *)atom_getobj(&rv);
  ASSERT_TRUE(path);
  // Emptying the path first means that the end point x = 5 can come only from the appended copy.
  send(m.o, "new_path");
  send(m.o, "append_path", Args().obj(path));
  double ax, ay;
  jgraphics_get_current_point(m.x()->jgraphics, &ax, &ay);
  EXPECT_EQ(ax, 5);
  object_free(path);

  Args radial = {8, 8, 0, 8, 8, 8};
  ASSERT_EQ(object_method_typed(m.o, gensym("pattern_create_radial"), radial.count(), radial.data(), &rv),
            QOR_ERR_NONE);
  pattern = (t_object *)atom_getobj(&rv);
  object_method_typed(pattern, gensym("get_type"), 0, nullptr, &rv);
  EXPECT_EQ(atom_getsym(&rv), gensym("radial"));
  object_free(pattern);
  // Unlike in_fill or line_to with too few arguments, this call without any still reports no
  // error.
  EXPECT_EQ(object_method_typed(m.o, gensym("pattern_create_linear"), 0, nullptr, &rv), QOR_ERR_NONE);
}

TEST(Mgraphics, ImagesAndSvgDrawings) {
  MG m({8, 8});
  t_object *img = make("sketch_image", {8, 8});
  send(img, "clear", {0, 1, 0, 1});
  send(m.o, "image_surface_draw", Args().obj(img));
  EXPECT_EQ(m.image().getPixelAt(4, 4).getGreen(), 254);  // premultiplied by 255/256
  object_free(img);
  // Nothing is checked after this call except that it returns; a line it may print is dropped by
  // console_lines further down.
  send(m.o, "image_surface_draw", Args().sym("vyx_matrix").sym("no-such-image-file.png"));
  const char *svg = "<svg xmlns='http://www.w3.org/2000/svg' width='8' height='8'>"
                    "<rect width='8' height='8' fill='#ff0000'/></svg>";
  // The symbol holds the SVG text itself, while the last part of this test passes a file name to
  // the same class.
  t_object *drawing = make("mgraphics_svg", Args().sym(svg));
  ASSERT_TRUE(drawing);
  EXPECT_EQ(object_attr_getlong(drawing, gensym("loaded")), 1);
  t_qor_int n = 0;
  t_atom *size = nullptr;
  // Starting from a count of 0 and a null pointer lets the call supply the memory, which the
  // caller releases with sysmem_freeptr.
  object_attr_getvalueof(drawing, gensym("size"), &n, &size);
  ASSERT_EQ(n, 2);
  EXPECT_EQ(atom_getfloat(size), 8);
  sysmem_freeptr(size);
  send(m.o, "svg_render", Args().obj(drawing));
  // The pixel was green from the image drawn before, so red shows that the drawing went on top.
  EXPECT_EQ(m.image().getPixelAt(4, 4).getRed(), 255);
  object_free(drawing);
  sketch_test::console_lines();
  t_object *missing = make("mgraphics_svg", Args().sym("nowhere.svg"));
  auto lines = sketch_test::console_lines();
  // The assertion has to come first, because back on an empty vector is undefined.
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "could not locate svg file: nowhere.svg");
  object_free(missing);
}

}  // namespace
