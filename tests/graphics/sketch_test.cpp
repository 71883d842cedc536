// The sketch object on its offscreen context: sizes and modes, pixels,
// world/screen mapping, shapes counted through feedback mode, OpenGL command
// messages read back with glGet, textures and strokes.
#include <GL/gl.h>
#include <GL/glu.h>

#include <vector>

#include "core/objects/attr_typed.h"
#include "graphics/sketch.h"
#include "graphics/sketch_image.h"
#include "kernel_fixture.h"
#include "sketch_fixture.h"

namespace {

using sketch_test::Args;
using sketch_test::ask;
using sketch_test::make;
using sketch_test::send;

// Owns one sketch object and frees it at the end of the scope, also when an ASSERT leaves the test
// early. Helpers take it by reference, since the destructor frees the object.
struct Sketch {
  t_object *o;
  explicit Sketch(Args args = {}) : o(make("sketch", args)) {}
  ~Sketch() { object_free(o); }
  t_sketch *x() const { return (t_sketch *)o; }
  // Null when the offscreen could not be made. Several tests call it and drop the result, just to
  // bring the picture up to date before they read pixels.
  t_sketch_native_image *picture() const { return (t_sketch_native_image *)object_method(o, gensym("getoffscreen")); }
  std::vector<double> pixel(int px, int py) const { return ask(o, "getpixel", {(double)px, (double)py}); }
};

// The size is asserted first because a failed getpixel answers an empty list, which must not be
// indexed. The ASSERT leaves only this helper; the calling test goes on.
void expect_colour(const std::vector<double> &c, double r, double g, double b, double a, double tol = 0.01) {
  ASSERT_EQ(c.size(), 4u);
  EXPECT_NEAR(c[0], r, tol);
  EXPECT_NEAR(c[1], g, tol);
  EXPECT_NEAR(c[2], b, tol);
  EXPECT_NEAR(c[3], a, tol);
}

TEST(Sketch, SizesAreClampedAndAntialiasingDoublesThePicture) {
  // No arguments give the default of 32 x 32. In the second case 4 is raised to 8 and 5000 cut to
  // 2048, and the third is within range and kept. The native picture is twice that, so 8 x 2048
  // becomes 16 x 4096.
  const struct {
    std::vector<double> args;
    int w, h;
  } cases[] = {{{}, 32, 32}, {{4, 5000}, 8, 2048}, {{64, 32}, 64, 32}};
  for (const auto &c : cases) {
    Args a;
    for (double v : c.args) a.add(v);
    Sketch s(a);
    ASSERT_TRUE(s.o);
    EXPECT_EQ(s.x()->size[0], c.w);
    EXPECT_EQ(s.x()->size[1], c.h);
    t_sketch_native_image *p = s.picture();
    ASSERT_TRUE(p);
    EXPECT_EQ(p->width, 2 * c.w);
    EXPECT_EQ(p->height, 2 * c.h);
  }
}

TEST(Sketch, AHugeSizeFailsWithTheOffscreenAndContextErrors) {
  Sketch s;
  // Reading the console empties it, so that the two lines counted below can only come from the
  // resize.
  sketch_test::console_lines();
  // Set as an attribute, 100000 a side ends in an error and no picture, where a large creation
  // argument is cut to 2048.
  object_attr_setlong_array(s.o, gensym("size"), 2, std::vector<t_qor_int>{100000, 100000}.data());
  auto lines = sketch_test::console_lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "sketch: could not create offscreen");
  EXPECT_EQ(lines[1], "sketch: could not create context");
  EXPECT_EQ(s.picture(), nullptr);
  // Without a picture getpixel answers -1 and no colour.
  t_qor_err err = 0;
  EXPECT_TRUE(ask(s.o, "getpixel", {0, 0}, &err).empty());
  EXPECT_EQ(err, -1);
  // Drawing without a context must simply return; the results are not looked at. The mapping still
  // answers, and a usable size afterwards brings the picture back.
  send(s.o, "circle");
  send(s.o, "text", Args().sym("x"));
  EXPECT_NE(ask(s.o, "worldtoscreen").size(), 0u);
  object_attr_setlong_array(s.o, gensym("size"), 2, std::vector<t_qor_int>{16, 16}.data());
  ASSERT_TRUE(s.picture());
}

TEST(Sketch, NewPictureIsWhiteAndOutsideAnswersOpaqueBlack) {
  Sketch s({64, 32});
  object_attr_setlong(s.o, gensym("fsaa"), 0);
  s.picture();
  expect_colour(s.pixel(0, 0), 1, 1, 1, 1);
  expect_colour(s.pixel(100, 100), 0, 0, 0, 1);
}

TEST(Sketch, FsaaAttributeFollowsNofsaaAndDefaultModeFallsBackTo2D) {
  Sketch s;
  EXPECT_EQ(object_attr_getlong(s.o, gensym("fsaa")), 1);
  // Called as a plain method with a C argument, not as a message with atoms.
  object_method(s.o, gensym("nofsaa"), (void *)1);
  EXPECT_EQ(s.picture()->width, 32);
  // While nofsaa is in force the field takes the new value but the attribute still reads 0, so the
  // wish and the effect are checked apart.
  object_attr_setlong(s.o, gensym("fsaa"), 1);
  EXPECT_EQ(object_attr_getlong(s.o, gensym("fsaa")), 0);
  EXPECT_EQ(s.x()->fsaa, 1);
  // 7 is no known mode and is stored as 0; 1 is kept and turns on the depth test.
  object_attr_setlong(s.o, gensym("defaultmode"), 7);
  EXPECT_EQ(s.x()->defaultmode, 0);
  object_attr_setlong(s.o, gensym("defaultmode"), 1);
  EXPECT_EQ(s.x()->defaultmode, 1);
  GLboolean depth = GL_FALSE;
  // The glGet below reads whichever context is current, so the sketch's own is selected first. The
  // variable starts as false so that a query without effect would fail the test.
  send(s.o, "setcontext");
  glGetBooleanv(GL_DEPTH_TEST, &depth);
  EXPECT_TRUE(depth);
}

TEST(Sketch, SetPixelWithAntialiasingFillsTwoByTwoBlocks) {
  Sketch s;
  // The arguments are x, y, then red, green, blue and alpha. Nominal pixel (1, 1) covers columns
  // and rows 2 and 3 of the doubled picture.
  send(s.o, "setpixel", {1, 1, 1, 0, 0, 1});
  t_sketch_native_image *p = s.picture();
  for (int y = 2; y < 4; ++y)
    for (int x = 2; x < 4; ++x) {
      const unsigned char *px = p->data + y * p->rowstride + x * 4;
      EXPECT_EQ(px[2], 255);
      // Green tells painted from unpainted: red is 255 on the white ground too, but green is 255
      // only where nothing was set.
      EXPECT_EQ(px[1], 0);
    }
  EXPECT_EQ(p->data[4 * 4 + 4 * p->rowstride + 1], 255);  // (4, 4) still white
  expect_colour(s.pixel(1, 1), 1, 0, 0, 1);
}

TEST(Sketch, SetPixelSurvivesLaterDrawingElsewhere) {
  Sketch s({32, 32});
  object_attr_setlong(s.o, gensym("fsaa"), 0);
  send(s.o, "setpixel", {0, 0, 0, 0, 1, 1});
  send(s.o, "glcolor", {1, 0, 0});
  // The view is 2 world units high on 32 pixels, so one unit is 16 pixels. The centre (0.5, -0.5)
  // lands on pixel (24, 24), and the radius of 0.2 is about 3 pixels, which leaves (16, 16) white.
  send(s.o, "moveto", {0.5, -0.5, 0});
  send(s.o, "circle", {0.2});
  s.picture();
  expect_colour(s.pixel(0, 0), 0, 0, 1, 1);
  expect_colour(s.pixel(24, 24), 1, 0, 0, 1);
  expect_colour(s.pixel(16, 16), 1, 1, 1, 1);
}

TEST(Sketch, WorldToScreenMatchesTheProjectionOfTheContext) {
  Sketch s({64, 32});
  object_attr_setlong(s.o, gensym("fsaa"), 0);
  std::vector<double> p = ask(s.o, "worldtoscreen", {0, 0, 0});
  ASSERT_EQ(p.size(), 3u);
  // Makes the sketch's context current, so that the matrices read next are those the message used.
  send(s.o, "setcontext");
  GLint vp[4];
  GLdouble mv[16], pr[16], wx, wy, wz;
  glGetIntegerv(GL_VIEWPORT, vp);
  glGetDoublev(GL_MODELVIEW_MATRIX, mv);
  glGetDoublev(GL_PROJECTION_MATRIX, pr);
  ASSERT_EQ(gluProject(0, 0, 0, mv, pr, vp, &wx, &wy, &wz), GL_TRUE);
  EXPECT_NEAR(p[0], wx, 1e-4);
  // OpenGL counts y from the bottom and the sketch from the top, hence the subtraction from the
  // viewport height: 32 - 16 = 16.
  EXPECT_NEAR(p[1], vp[3] - wy, 1e-4);
  EXPECT_NEAR(p[0], 32, 1e-4);
  EXPECT_NEAR(p[1], 16, 1e-4);
  // Without coordinates the answer is the world origin, not the world point under pixel (0, 0).
  std::vector<double> back = ask(s.o, "screentoworld");
  ASSERT_EQ(back.size(), 3u);
  for (double v : back) EXPECT_NEAR(v, 0, 1e-4);
  // Without a return atom there is nowhere to answer.
  EXPECT_EQ(send(s.o, "worldtoscreen", {0, 0, 0}), -1);
  EXPECT_EQ(send(s.o, "screentoworld"), -1);
  // With antialiasing the nominal picture answers the same point.
  object_attr_setlong(s.o, gensym("fsaa"), 1);
  p = ask(s.o, "worldtoscreen", {0, 0, 0});
  EXPECT_NEAR(p[0], 32, 1e-4);
  EXPECT_NEAR(p[1], 16, 1e-4);
}

TEST(Sketch, DepthAtPixelAnswersTheFarPlaneOffTheFramebuffer) {
  Sketch s;
  object_attr_setlong(s.o, gensym("defaultmode"), 1);
  std::vector<double> d = ask(s.o, "depthatpixel", {5, 0});
  ASSERT_EQ(d.size(), 1u);
  // Window depth runs from 0 at the near plane to 1 at the far one.
  EXPECT_EQ(d[0], 1.0);
  // The sphere covers the middle pixel (16, 16), so the depth there must come out nearer than 1.
  send(s.o, "sphere", {0.5});
  d = ask(s.o, "depthatpixel", {16, 16});
  ASSERT_EQ(d.size(), 1u);
  EXPECT_LT(d[0], 1.0);
}

// The vertices a message sends to OpenGL, counted in feedback mode.
int feedback_vertices(Sketch &s, const char *sel, Args args = {}) {
  // Render mode belongs to the current context, so the sketch's has to be selected before the
  // switch.
  send(s.o, "setcontext");
  std::vector<GLfloat> buffer(1 << 18);
  // The buffer must be given before feedback mode is entered. GL_3D stores x, y and z, three
  // floats a vertex, which the steps below rely on.
  glFeedbackBuffer((GLsizei)buffer.size(), GL_3D, buffer.data());
  glRenderMode(GL_FEEDBACK);
  send(s.o, sel, args);
  // Going back to render mode answers the number of floats stored. Primitives are recorded after
  // clipping, so what lies outside the view is not counted, and nothing reaches the picture
  // meanwhile.
  const GLint n = glRenderMode(GL_RENDER);
  int vertices = 0;
  // Each record starts with a token that fixes its length. A polygon adds its vertex count and
  // then the vertices, so a triangle takes 1 + 1 + 9 = 11 floats; a line takes 1 + 6 and a point 1
  // + 3.
  for (GLint i = 0; i < n;) {
    const GLfloat token = buffer[(size_t)i++];
    if (token == GL_POLYGON_TOKEN) {
      const int k = (int)buffer[(size_t)i++];
      vertices += k;
      i += 3 * k;
    } else if (token == GL_LINE_TOKEN || token == GL_LINE_RESET_TOKEN) {
      vertices += 2;
      i += 6;
    } else if (token == GL_POINT_TOKEN) {
      vertices += 1;
      i += 3;
    } else {
      ADD_FAILURE() << "token " << token;
      // The length of an unknown record is unknown as well, so the walk cannot go on past it.
      break;
    }
  }
  return vertices;
}

TEST(SketchShapes, TessellationCountsThroughFeedback) {
  Sketch s;
  // A fan of 42 vertices (the centre and 41 arc points) is 40 triangles.
  EXPECT_EQ(feedback_vertices(s, "circle"), 40 * 3);
  // An outline of 41 points is 40 segments.
  EXPECT_EQ(feedback_vertices(s, "framecircle"), 40 * 2);
  // One slice is too few for a cube: nothing is sent.
  send(s.o, "shapeslice", {1});
  EXPECT_EQ(feedback_vertices(s, "cube"), 0);
  send(s.o, "shapeslice", {3, 3});
  send(s.o, "shapeprim", Args().sym("triangles"));
  EXPECT_EQ(s.x()->prim, (t_qor_int)GL_TRIANGLES);
  // The message names do not match OpenGL's: "triangle_strip" selects quad strips, and it is
  // "tri_grid" that selects triangle strips.
  send(s.o, "shapeprim", Args().sym("triangle_strip"));
  EXPECT_EQ(s.x()->prim, (t_qor_int)GL_QUAD_STRIP);
  send(s.o, "shapeprim", Args().sym("tri_grid"));
  EXPECT_EQ(s.x()->prim, (t_qor_int)GL_TRIANGLE_STRIP);
  // One strip of four vertices per face: two triangles each.
  EXPECT_EQ(feedback_vertices(s, "cube", {0.5}), 6 * 2 * 3);
  // A zero in either slice count leaves the shapes empty: here the second is 0, below the first.
  send(s.o, "shapeslice", {10, 0});
  EXPECT_EQ(feedback_vertices(s, "sphere"), 0);
  EXPECT_EQ(feedback_vertices(s, "torus"), 0);
  send(s.o, "shapeslice", {0, 10});
  EXPECT_EQ(feedback_vertices(s, "circle"), 0);
  EXPECT_EQ(feedback_vertices(s, "plane"), 0);
  send(s.o, "shapeslice");
  for (t_qor_int v : s.x()->slice) EXPECT_EQ(v, 0);
}

TEST(SketchShapes, PenMovesWithPointBasedShapes) {
  Sketch s;
  // line is relative, so two steps of 1 reach 2, while lineto is absolute and takes the
  // coordinates left out as 0.
  send(s.o, "line", {1, 0, 0});
  send(s.o, "line", {1, 0, 0});
  EXPECT_FLOAT_EQ(s.x()->pos[0], 2);
  send(s.o, "lineto", {1});
  EXPECT_FLOAT_EQ(s.x()->pos[0], 1);
  EXPECT_FLOAT_EQ(s.x()->pos[1], 0);
  // Three of the four corners are given; the pen must end at the origin.
  send(s.o, "quad", {0, 0, 0, 1, 0, 0, 1, 1, 0});
  for (float v : s.x()->pos) EXPECT_EQ(v, 0);
  send(s.o, "move", {0.5, 0.25});
  EXPECT_FLOAT_EQ(s.x()->pos[0], 0.5);
  EXPECT_FLOAT_EQ(s.x()->pos[1], 0.25);
  // The first argument is far larger than the two after it, and something must still be drawn.
  EXPECT_EQ(feedback_vertices(s, "roundedplane", {5, 1, 0.5}) > 0, true);
}

TEST(SketchGL, MessagesSetTheContextState) {
  Sketch s;
  GLint src = 0, dst = 0;
  // No setcontext comes before the queries in this test: they rely on each message leaving the
  // sketch's context current. The numbers 1 and 0 are passed as the OpenGL values GL_ONE and
  // GL_ZERO, and a message without arguments goes back to alpha blending.
  send(s.o, "glblendfunc", {1, 0});
  glGetIntegerv(GL_BLEND_SRC, &src);
  glGetIntegerv(GL_BLEND_DST, &dst);
  EXPECT_EQ(src, GL_ONE);
  EXPECT_EQ(dst, GL_ZERO);
  send(s.o, "glblendfunc");
  glGetIntegerv(GL_BLEND_SRC, &src);
  glGetIntegerv(GL_BLEND_DST, &dst);
  EXPECT_EQ(src, GL_SRC_ALPHA);
  EXPECT_EQ(dst, GL_ONE_MINUS_SRC_ALPHA);

  GLint hint = 0;
  send(s.o, "glhint", Args().sym("perspective_correction").sym("nicest"));
  glGetIntegerv(GL_PERSPECTIVE_CORRECTION_HINT, &hint);
  EXPECT_EQ(hint, GL_NICEST);

  GLfloat width = 0;
  // Widths and viewports are given in nominal pixels and doubled for the antialiased picture: 1.5
  // becomes 3 and 32 becomes 64.
  send(s.o, "gllinewidth", {1.5});
  glGetFloatv(GL_LINE_WIDTH, &width);
  EXPECT_FLOAT_EQ(width, 3);
  GLint vp[4];
  send(s.o, "glviewport", {0, 0, 32, 32});
  glGetIntegerv(GL_VIEWPORT, vp);
  EXPECT_EQ(vp[2], 64);
  EXPECT_EQ(vp[3], 64);

  GLboolean mask[4] = {1, 1, 1, 1};
  // Arguments left out count as 0, so the bare message masks all four channels. The next message
  // opens them again.
  send(s.o, "glcolormask");
  glGetBooleanv(GL_COLOR_WRITEMASK, mask);
  for (GLboolean m : mask) EXPECT_FALSE(m);
  send(s.o, "glcolormask", {1, 1, 1, 1});

  // The colour also becomes the diffuse material, and a missing alpha is 1.
  send(s.o, "glcolor", {1, 0, 0});
  GLfloat diffuse[4];
  glGetMaterialfv(GL_FRONT, GL_DIFFUSE, diffuse);
  EXPECT_FLOAT_EQ(diffuse[0], 1);
  EXPECT_FLOAT_EQ(diffuse[1], 0);
  EXPECT_FLOAT_EQ(diffuse[3], 1);
  EXPECT_FLOAT_EQ(s.x()->color[3], 1);

  GLint fogmode = 0;
  GLfloat density = 0, end = 0;
  // The number after the mode depends on it: the density for exp2, the end distance for linear.
  send(s.o, "glfog", Args().sym("exp2").add(0.25));
  glGetIntegerv(GL_FOG_MODE, &fogmode);
  glGetFloatv(GL_FOG_DENSITY, &density);
  EXPECT_EQ(fogmode, GL_EXP2);
  EXPECT_FLOAT_EQ(density, 0.25);
  send(s.o, "glfog", Args().sym("linear").add(7));
  glGetIntegerv(GL_FOG_MODE, &fogmode);
  glGetFloatv(GL_FOG_END, &end);
  EXPECT_EQ(fogmode, GL_LINEAR);
  EXPECT_FLOAT_EQ(end, 7);
  // OpenGL keeps an error until it is read, so this covers all the messages so far and leaves a
  // clean state for the checks below.
  EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);

  GLboolean on = GL_TRUE;
  send(s.o, "gldisable", Args().sym("blend"));
  glGetBooleanv(GL_BLEND, &on);
  EXPECT_FALSE(on);
  // An unknown name must not reach glEnable, which would raise an invalid enum error.
  send(s.o, "glenable", Args().sym("no_such_cap"));
  EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);

  // Coordinates by number: 1 is t; outside 0 to 3 none, which OpenGL rejects.
  GLint texgen = 0;
  send(s.o, "gltexgen", Args().add(1).sym("texture_gen_mode").sym("sphere_map"));
  glGetTexGeniv(GL_T, GL_TEXTURE_GEN_MODE, &texgen);
  EXPECT_EQ(texgen, GL_SPHERE_MAP);
  send(s.o, "gltexgen", Args().add(7).sym("texture_gen_mode").sym("object_linear"));
  EXPECT_EQ(glGetError(), (GLenum)GL_INVALID_ENUM);
  glGetTexGeniv(GL_S, GL_TEXTURE_GEN_MODE, &texgen);
  EXPECT_EQ(texgen, GL_EYE_LINEAR);  // s keeps its default

  send(s.o, "glbegin");
  EXPECT_EQ(s.x()->inbegin, 1);
  // A glBegin inside another is an error in OpenGL, so the second message must not pass through.
  // The error is read only after glend, because glGetError is itself not allowed in between.
  send(s.o, "glbegin", Args().sym("triangle_strip"));
  send(s.o, "glend");
  EXPECT_EQ(s.x()->inbegin, 0);
  EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

TEST(SketchGL, BindTextureReplicatesEdgesIntoAPowerOfTwo) {
  Sketch s;
  t_object *img = make("sketch_image", {5, 3});
  ASSERT_TRUE(img);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) send(img, "setpixel", Args({(double)x, (double)y}).add(x * 0.2).add(y * 0.3).add(0.5).add(1));
  send(s.o, "glbindtexture", Args().obj(img));
  EXPECT_EQ(s.x()->texwidth, 8);
  EXPECT_EQ(s.x()->texheight, 4);
  std::vector<uint32_t> tex(8 * 4);
  // This format and type pack a texel as alpha, red, green, blue in a 32-bit word, the same word
  // the native picture holds, so the two compare directly.
  glGetTexImage(GL_TEXTURE_2D, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, tex.data());
  t_sketch_native_image *n = (t_sketch_native_image *)object_method(img, gensym("getnative"));
  auto src = [&](int x, int y) { return *(uint32_t *)(n->data + y * n->rowstride + x * 4); };
  // Texels past the image repeat its last column and row: texel (6, 3) must equal pixel (4, 2).
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(tex[(size_t)(y * 8 + x)], src(x < 5 ? x : 4, y < 3 ? y : 2)) << x << "," << y;
  // The texture matrix shrinks coordinates to the part the image fills, 5 / 8 = 0.625 and 3 / 4 =
  // 0.75, so 0 to 1 still spans the image.
  GLdouble m[16];
  glGetDoublev(GL_TEXTURE_MATRIX, m);
  EXPECT_DOUBLE_EQ(m[0], 0.625);
  EXPECT_DOUBLE_EQ(m[5], 0.75);
  EXPECT_DOUBLE_EQ(m[10], 1);
  // Setting the texture matrix changes the matrix mode; left that way, later transforms would go
  // to the texture.
  GLint mode = 0;
  glGetIntegerv(GL_MATRIX_MODE, &mode);
  EXPECT_EQ(mode, GL_MODELVIEW);
  object_free(img);
}

TEST(SketchText, TextSettingsAndAMissingFont) {
  Sketch s;
  // Sizes under 1 are raised to 1.
  send(s.o, "fontsize", {0.5});
  EXPECT_FLOAT_EQ(s.x()->fontsize, 1);
  send(s.o, "font", Args().sym("Sans Serif"));
  EXPECT_EQ(s.x()->font, gensym("Geneva"));
  send(s.o, "font", Args().sym("No Such Typeface Anywhere"));
  // Drops what the first attempt logged, so that the font and text messages below account for the
  // single line.
  sketch_test::console_lines();
  object_attr_setlong(s.o, gensym("fsaa"), 0);
  send(s.o, "font", Args().sym("No Such Typeface Anywhere"));
  send(s.o, "text", Args().sym("abc"));
  auto lines = sketch_test::console_lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("atsufont_new: ATSUFindFontFromName failed"), std::string::npos);
  // The pen moves by two pixels: 2 / 32 of the height of 2 world units.
  EXPECT_NEAR(s.x()->pos[0], 2.0 * 2.0 / 32.0, 1e-4);
}

TEST(SketchText, TextIsDrawnAtThePenAndMovesIt) {
  Sketch s({64, 32});
  object_attr_setlong(s.o, gensym("fsaa"), 0);
  send(s.o, "font", Args().sym("DejaVu Sans"));
  send(s.o, "fontsize", {20});
  send(s.o, "moveto", {-1.5, -0.5, 0});
  // The answer is in pixels: the width of the text, then a height equal to the font size.
  std::vector<double> info = ask(s.o, "gettextinfo", Args().sym("HH"));
  ASSERT_EQ(info.size(), 2u);
  EXPECT_GT(info[0], 10);
  EXPECT_EQ(info[1], 20);
  send(s.o, "text", Args().sym("HH"));
  t_sketch_native_image *p = s.picture();
  int dark = 0;
  // Counts pixels whose green byte is below half, which picks the dark text out of the white
  // ground.
  for (int y = 0; y < p->height; ++y)
    for (int x = 0; x < p->width; ++x) dark += p->data[y * p->rowstride + x * 4 + 1] < 128;
  EXPECT_GT(dark, 20);
  // The 32 pixel height holds 2 world units, so one unit is 16 pixels. The pen must have moved by
  // the width gettextinfo announced, within a pixel.
  const double moved = (s.x()->pos[0] + 1.5) * 16;  // world units to pixels
  EXPECT_NEAR(moved, info[0], 1.0);
  // The text stays once shapes are drawn after it.
  send(s.o, "point", {1.5, 0.9});
  p = s.picture();
  int still = 0;
  for (int y = 0; y < p->height; ++y)
    for (int x = 0; x < 40; ++x) still += p->data[y * p->rowstride + x * 4 + 1] < 128;
  EXPECT_EQ(still, dark);
}

TEST(SketchStroke, StrokesDrawThroughTheStrokeObjects) {
  Sketch s;
  send(s.o, "beginstroke", Args().sym("basic3d"));
  ASSERT_TRUE(s.x()->stroke);
  EXPECT_EQ(object_classname(s.x()->stroke), gensym("sketch_stroke_line"));
  send(s.o, "strokepoint", {-0.5, 0, 0});
  // The points are only collected until endstroke draws them, which is why that message is the one
  // counted.
  EXPECT_EQ(feedback_vertices(s, "endstroke"), 0);  // one point draws nothing
  send(s.o, "beginstroke");
  send(s.o, "strokeparam", Args().sym("segments").add(4));
  send(s.o, "strokepoint", {-0.5, 0, 0});
  send(s.o, "strokepoint", {0.5, 0, 0});
  // Two points: one span of five samples, four segments.
  EXPECT_EQ(feedback_vertices(s, "endstroke"), 4 * 2);
  EXPECT_EQ(s.x()->stroke, nullptr);
  send(s.o, "beginstroke", Args().sym("basic2d"));
  send(s.o, "strokeparam", Args().sym("scale").add(0.2));
  send(s.o, "strokeparam", Args().sym("color").add(1).add(0).add(0));
  for (double x : {-0.8, 0.0, 0.8}) send(s.o, "strokepoint", {x, 0});
  send(s.o, "endstroke");
  s.picture();
  // The stroke runs along y = 0 through the middle pixel. Pixel (16, 4) is 0.75 units above it and
  // stays white.
  expect_colour(s.pixel(16, 16), 1, 0, 0, 1, 0.05);
  expect_colour(s.pixel(16, 4), 1, 1, 1, 1, 0.05);
  // A closed stroke of one point per corner draws around all of them.
  send(s.o, "beginstroke", Args().sym("basic2d"));
  send(s.o, "strokeparam", Args().sym("closed"));
  for (double x : {-0.5, 0.5}) send(s.o, "strokepoint", {x, 0.5});
  send(s.o, "strokepoint", {0, -0.5});
  EXPECT_GT(feedback_vertices(s, "endstroke"), 0);
}

TEST(SketchCopy, CopyPixelsBetweenSketchesAndImages) {
  // The source is antialiased and the target is not. The 2 x 2 block set in the source must arrive
  // as one pixel, which leaves (1, 1) white.
  Sketch a, b;
  object_attr_setlong(b.o, gensym("fsaa"), 0);
  send(a.o, "setpixel", {0, 0, 0, 1, 0, 1});
  // With blending off the copied pixels replace the old ones.
  send(b.o, "gldisable", Args().sym("blend"));
  send(b.o, "copypixels", Args().obj(a.o));
  b.picture();
  expect_colour(b.pixel(0, 0), 0, 1, 0, 1);
  expect_colour(b.pixel(1, 1), 1, 1, 1, 1);
  // A symbol that names no sketch or image, or a number, must be passed over without harm.
  send(b.o, "copypixels", Args().sym("nothing"));
  send(b.o, "copypixels", {3});
  t_object *img = make("sketch_image", {4, 4});
  send(img, "clear", {0, 0, 1, 1});
  // The 4 x 4 image placed at (10, 10) covers columns and rows 10 to 13, so (11, 11) is blue and
  // (14, 14) untouched.
  send(b.o, "copypixels", Args().obj(img).add(10).add(10));
  b.picture();
  expect_colour(b.pixel(11, 11), 0, 0, 1, 1);
  expect_colour(b.pixel(14, 14), 1, 1, 1, 1);
  object_free(img);
}

}  // namespace
