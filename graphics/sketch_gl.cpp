// OpenGL command messages of the sketch object, with their name tables.
#include <GL/gl.h>
#include <GL/glu.h>
#include <string.h>

#include <initializer_list>

#include "core/objects/atom.h"
#include "core/objects/class.h"
#include "core/objects/method_cast_private.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/console.h"
#include "core/runtime/sysmem.h"
#include "graphics/sketch.h"

using qor_method::as_method;
using namespace sketch_impl;

namespace {

// One row of a lookup table: the word a message may carry and the OpenGL constant it stands for.
// Several rows may share a value, which is how aliases are made.
struct Name {
  const char *name;
  GLenum value;
};
// A table: its names, the values its integers select (none for symbols
// only) and the value of anything else.
struct Table {
  // Searched from the front, so the first row with a matching word wins.
  std::initializer_list<Name> names;
  // Indexed by position: entry 0 answers the number 0. The order is part of the message interface,
  // so inserting an entry in the middle renumbers those after it.
  std::initializer_list<GLenum> integers;
  // Also the answer for a missing argument. Tables that use 0 here either let the handler test for
  // it or leave OpenGL to reject it as an invalid enum.
  GLenum other;
};

// Turns argument i into an OpenGL constant. A symbol is searched among the names, a number picks
// from the integers by position, and a missing, unknown or out-of-range argument gives t.other.
// With kCullFaces, "front" and 2 both give GL_FRONT, while 4 is past the end and gives GL_BACK.
GLenum lookup(const Table &t, long ac, const t_atom *av, long i) {
  if (i >= ac) return t.other;
  const t_atom *a = av + i;
  if (atom_gettype(a) == A_SYM) {
    t_symbol *s = atom_getsym(a);
    // Symbols are compared by pointer, which works because gensym gives one symbol for one
    // spelling. The match is therefore exact and case-sensitive.
    for (const Name &n : t.names)
      if (s == gensym(n.name)) return n.value;
    return t.other;
  }
  if (t.integers.size() == 0) return t.other;
  const long v = atom_getlong(a);
  // Numbers are positions here, not OpenGL enum values, so a raw GL constant sent as a number
  // usually lands outside the range and gets the fallback.
  if (v < 0 || v >= (long)t.integers.size()) return t.other;
  return t.integers.begin()[v];
}

// "tri_grid" and "quad_grid" are drawn as plain strips. There are no integers, so a number gives
// GL_LINES: "glbegin 4" draws lines although GL_TRIANGLES has the value 4.
const Table kPrimitives = {{{"points", GL_POINTS},
                            {"lines", GL_LINES},
                            {"line_strip", GL_LINE_STRIP},
                            {"line_loop", GL_LINE_LOOP},
                            {"triangles", GL_TRIANGLES},
                            {"tri_strip", GL_TRIANGLE_STRIP},
                            {"triangle_strip", GL_TRIANGLE_STRIP},
                            {"tri_grid", GL_TRIANGLE_STRIP},
                            {"tri_fan", GL_TRIANGLE_FAN},
                            {"triangle_fan", GL_TRIANGLE_FAN},
                            {"quads", GL_QUADS},
                            {"quad_strip", GL_QUAD_STRIP},
                            {"quad_grid", GL_QUAD_STRIP},
                            {"polygon", GL_POLYGON}},
                           {},
                           GL_LINES};
// The fallback 0 is no capability. gl_enable tests for it and ignores the message, so an unknown
// word causes no OpenGL error.
const Table kCapabilities = {
    {{"fog", GL_FOG},
     {"lighting", GL_LIGHTING},
     {"texture", GL_TEXTURE_2D},
     {"line_stipple", GL_LINE_STIPPLE},
     {"polygon_stipple", GL_POLYGON_STIPPLE},
     {"cull_face", GL_CULL_FACE},
     {"alpha_test", GL_ALPHA_TEST},
     {"blend", GL_BLEND},
     {"index_logic_op", GL_INDEX_LOGIC_OP},
     {"color_logic_op", GL_COLOR_LOGIC_OP},
     {"dither", GL_DITHER},
     {"stencil_test", GL_STENCIL_TEST},
     {"depth_test", GL_DEPTH_TEST},
     {"clip_plane0", GL_CLIP_PLANE0},
     {"clip_plane1", GL_CLIP_PLANE1},
     {"clip_plane2", GL_CLIP_PLANE2},
     {"clip_plane3", GL_CLIP_PLANE3},
     {"clip_plane4", GL_CLIP_PLANE4},
     {"clip_plane5", GL_CLIP_PLANE5},
     {"light0", GL_LIGHT0},
     {"light1", GL_LIGHT1},
     {"light2", GL_LIGHT2},
     {"light3", GL_LIGHT3},
     {"light4", GL_LIGHT4},
     {"light5", GL_LIGHT5},
     {"light6", GL_LIGHT6},
     {"light7", GL_LIGHT7},
     {"texture_gen_s", GL_TEXTURE_GEN_S},
     {"texture_gen_t", GL_TEXTURE_GEN_T},
     {"texture_gen_r", GL_TEXTURE_GEN_R},
     {"texture_gen_q", GL_TEXTURE_GEN_Q},
     {"point_smooth", GL_POINT_SMOOTH},
     {"line_smooth", GL_LINE_SMOOTH},
     {"polygon_smooth", GL_POLYGON_SMOOTH},
     {"scissor_test", GL_SCISSOR_TEST},
     {"color_material", GL_COLOR_MATERIAL},
     {"normalize", GL_NORMALIZE},
     {"auto_normal", GL_AUTO_NORMAL},
     {"polygon_offset_point", GL_POLYGON_OFFSET_POINT},
     {"polygon_offset_line", GL_POLYGON_OFFSET_LINE},
     {"polygon_offset_fill", GL_POLYGON_OFFSET_FILL}},
    {},
    0};
// The integers follow the order of the names: 6 is src_alpha and 7 is one_minus_src_alpha. An
// unknown word gives GL_ZERO; gl_blendfunc handles missing arguments itself.
const Table kBlendFactors = {{{"zero", GL_ZERO},
                              {"one", GL_ONE},
                              {"dst_color", GL_DST_COLOR},
                              {"src_color", GL_SRC_COLOR},
                              {"one_minus_dst_color", GL_ONE_MINUS_DST_COLOR},
                              {"one_minus_src_color", GL_ONE_MINUS_SRC_COLOR},
                              {"src_alpha", GL_SRC_ALPHA},
                              {"one_minus_src_alpha", GL_ONE_MINUS_SRC_ALPHA},
                              {"dst_alpha", GL_DST_ALPHA},
                              {"one_minus_dst_alpha", GL_ONE_MINUS_DST_ALPHA},
                              {"src_alpha_saturate", GL_SRC_ALPHA_SATURATE}},
                             {GL_ZERO, GL_ONE, GL_DST_COLOR, GL_SRC_COLOR, GL_ONE_MINUS_DST_COLOR,
                              GL_ONE_MINUS_SRC_COLOR, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_DST_ALPHA,
                              GL_ONE_MINUS_DST_ALPHA, GL_SRC_ALPHA_SATURATE},
                             GL_ZERO};
const Table kClipPlanes = {{{"clip_plane0", GL_CLIP_PLANE0},
                            {"clip_plane1", GL_CLIP_PLANE1},
                            {"clip_plane2", GL_CLIP_PLANE2},
                            {"clip_plane3", GL_CLIP_PLANE3},
                            {"clip_plane4", GL_CLIP_PLANE4},
                            {"clip_plane5", GL_CLIP_PLANE5}},
                           {GL_CLIP_PLANE0, GL_CLIP_PLANE1, GL_CLIP_PLANE2, GL_CLIP_PLANE3, GL_CLIP_PLANE4,
                            GL_CLIP_PLANE5},
                           GL_CLIP_PLANE0};
const Table kLights = {{{"light0", GL_LIGHT0},
                        {"light1", GL_LIGHT1},
                        {"light2", GL_LIGHT2},
                        {"light3", GL_LIGHT3},
                        {"light4", GL_LIGHT4},
                        {"light5", GL_LIGHT5},
                        {"light6", GL_LIGHT6},
                        {"light7", GL_LIGHT7}},
                       {GL_LIGHT0, GL_LIGHT1, GL_LIGHT2, GL_LIGHT3, GL_LIGHT4, GL_LIGHT5, GL_LIGHT6, GL_LIGHT7},
                       GL_LIGHT0};
// The integers do not follow the names: 0 is both faces, 1 is back and 2 is front.
const Table kFaces = {{{"front", GL_FRONT}, {"back", GL_BACK}, {"front_and_back", GL_FRONT_AND_BACK}},
                      {GL_FRONT_AND_BACK, GL_BACK, GL_FRONT},
                      GL_FRONT_AND_BACK};
// Kept apart from kFaces because the numbers differ: 0 and 1 both cull the back, 2 the front and 3
// both faces. The fallback is the back as well.
const Table kCullFaces = {{{"front", GL_FRONT}, {"back", GL_BACK}, {"front_and_back", GL_FRONT_AND_BACK}},
                          {GL_BACK, GL_BACK, GL_FRONT, GL_FRONT_AND_BACK},
                          GL_BACK};
const Table kMatrixModes = {{{"modelview", GL_MODELVIEW}, {"projection", GL_PROJECTION}, {"texture", GL_TEXTURE}},
                            {GL_MODELVIEW, GL_PROJECTION, GL_TEXTURE},
                            GL_MODELVIEW};
const Table kPolygonModes = {
    {{"fill", GL_FILL}, {"line", GL_LINE}, {"point", GL_POINT}}, {GL_FILL, GL_LINE, GL_POINT}, GL_FILL};
const Table kTexGenCoords = {{{"s", GL_S}, {"t", GL_T}, {"r", GL_R}, {"q", GL_Q}}, {GL_S, GL_T, GL_R, GL_Q}, GL_S};
const Table kTexGenParams = {
    {{"texture_gen_mode", GL_TEXTURE_GEN_MODE}, {"object_plane", GL_OBJECT_PLANE}, {"eye_plane", GL_EYE_PLANE}},
    {GL_TEXTURE_GEN_MODE, GL_OBJECT_PLANE, GL_EYE_PLANE},
    GL_TEXTURE_GEN_MODE};
// Both 0 and 1 select object_linear, so sphere_map is 2 and eye_linear is 3.
const Table kTexGenModes = {
    {{"object_linear", GL_OBJECT_LINEAR}, {"sphere_map", GL_SPHERE_MAP}, {"eye_linear", GL_EYE_LINEAR}},
    {GL_OBJECT_LINEAR, GL_OBJECT_LINEAR, GL_SPHERE_MAP, GL_EYE_LINEAR},
    GL_OBJECT_LINEAR};
const Table kLightModel = {{{"ambient", GL_LIGHT_MODEL_AMBIENT},
                            {"local_viewer", GL_LIGHT_MODEL_LOCAL_VIEWER},
                            {"two_side", GL_LIGHT_MODEL_TWO_SIDE}},
                           {},
                           GL_LIGHT_MODEL_AMBIENT};
const Table kLightParams = {{{"ambient", GL_AMBIENT},
                             {"diffuse", GL_DIFFUSE},
                             {"specular", GL_SPECULAR},
                             {"position", GL_POSITION},
                             {"spot_direction", GL_SPOT_DIRECTION},
                             {"spot_exponent", GL_SPOT_EXPONENT},
                             {"spot_cutoff", GL_SPOT_CUTOFF},
                             {"constant_attenuation", GL_CONSTANT_ATTENUATION},
                             {"linear_attenuation", GL_LINEAR_ATTENUATION},
                             {"quadratic_attenuation", GL_QUADRATIC_ATTENUATION}},
                            {},
                            GL_AMBIENT};
// Serves both glmaterial and glcolormaterial, so a change of the fallback affects both messages.
const Table kMaterialParams = {{{"ambient", GL_AMBIENT},
                                {"diffuse", GL_DIFFUSE},
                                {"specular", GL_SPECULAR},
                                {"emission", GL_EMISSION},
                                {"shininess", GL_SHININESS},
                                {"ambient_and_diffuse", GL_AMBIENT_AND_DIFFUSE}},
                               {},
                               GL_AMBIENT_AND_DIFFUSE};
const Table kLogicOps = {{{"clear", GL_CLEAR},
                          {"and", GL_AND},
                          {"and_inverse", GL_AND_INVERTED},
                          {"copy", GL_COPY},
                          {"noop", GL_NOOP},
                          {"xor", GL_XOR},
                          {"or", GL_OR},
                          {"nor", GL_NOR},
                          {"equiv", GL_EQUIV},
                          {"invert", GL_INVERT},
                          {"or_reverse", GL_OR_REVERSE},
                          {"copy_inverted", GL_COPY_INVERTED},
                          {"or_inverted", GL_OR_INVERTED},
                          {"nand", GL_NAND},
                          {"set", GL_SET}},
                         {},
                         GL_COPY};
// An unknown target becomes 0, which glHint refuses with GL_INVALID_ENUM, leaving the hints as
// they were.
const Table kHintTargets = {{{"perspective_correction", GL_PERSPECTIVE_CORRECTION_HINT},
                             {"point_smooth", GL_POINT_SMOOTH_HINT},
                             {"line_smooth", GL_LINE_SMOOTH_HINT},
                             {"polygon_smooth", GL_POLYGON_SMOOTH_HINT},
                             {"fog", GL_FOG_HINT}},
                            {},
                            0};
const Table kHintModes = {
    {{"dont_care", GL_DONT_CARE}, {"fastest", GL_FASTEST}, {"nicest", GL_NICEST}}, {}, GL_FASTEST};
const Table kTexEnvModes = {
    {{"modulate", GL_MODULATE}, {"decal", GL_DECAL}, {"blend", GL_BLEND}, {"replace", GL_REPLACE}}, {}, GL_MODULATE};
// As with the hint targets, 0 is passed on for an unknown word and OpenGL refuses it.
const Table kTexParams = {{{"mag_filter", GL_TEXTURE_MAG_FILTER},
                           {"min_filter", GL_TEXTURE_MIN_FILTER},
                           {"wrap_s", GL_TEXTURE_WRAP_S},
                           {"wrap_t", GL_TEXTURE_WRAP_T},
                           {"border_color", GL_TEXTURE_BORDER_COLOR}},
                          {},
                          0};
const Table kTexParamValues = {
    {{"nearest", GL_NEAREST}, {"linear", GL_LINEAR}, {"clamp", GL_CLAMP}, {"repeat", GL_REPEAT}}, {}, 0};
const Table kFogModes = {{{"linear", GL_LINEAR}, {"exp", GL_EXP}, {"exp2", GL_EXP2}}, {}, GL_LINEAR};

// While this holds, the drawing surface has twice the resolution in each direction. Line width,
// point size and viewport are doubled to match, so that messages can keep using undoubled pixels.
bool aa(t_sketch *x) { return sketch_fsaa_in_effect(x) != 0; }
// Argument i narrowed to float, or d when the message is too short. With the usual d of 0, a short
// message is filled up with zeros.
float f(long ac, t_atom *av, long i, double d = 0) { return (float)arg(ac, av, i, d); }
// Fills out[0] to out[n - 1] from the arguments starting at from. Missing ones become 0, so out is
// fully set however short the message is.
void floats(long ac, t_atom *av, long from, float *out, long n) {
  for (long i = 0; i < n; ++i) out[i] = f(ac, av, from + i);
}

// The common signature of the message handlers. s is the name the message was sent under, which
// lets one handler serve two messages, as gl_enable does.
#define GLMSG(name) void name(t_sketch *x, t_symbol *s, long ac, t_atom *av)
// Makes the context of x current and leaves the handler if that fails, so the OpenGL calls after
// it reach the right context. It contains a return, so it fits only functions returning void, and
// the caller supplies the semicolon.
#define SWITCH \
  if (!enforce(x)) return

GLMSG(gl_begin) {
  SWITCH;
  // OpenGL refuses glBegin inside an open primitive, so one left open by an earlier glbegin is
  // closed first. Two glbegin messages in a row therefore draw two primitives.
  if (x->inbegin) glEnd();
  x->inbegin = 1;
  glBegin(lookup(kPrimitives, ac, av, 0));
}
GLMSG(gl_end) { end_primitive(x); }
GLMSG(gl_finish) {
  // glFinish and glFlush are errors between glBegin and glEnd, so an open primitive is ended
  // before either.
  end_primitive(x);
  if (x->context) glFinish();
}
GLMSG(gl_flush) {
  end_primitive(x);
  if (x->context) glFlush();
}
GLMSG(gl_blendfunc) {
  SWITCH;
  // Missing arguments are caught before lookup because its fallback here is GL_ZERO. A bare
  // "glblendfunc" thus sets ordinary alpha blending, and "glblendfunc one" sets GL_ONE with
  // GL_ONE_MINUS_SRC_ALPHA.
  GLenum src = ac > 0 ? lookup(kBlendFactors, ac, av, 0) : GL_SRC_ALPHA;
  GLenum dst = ac > 1 ? lookup(kBlendFactors, ac, av, 1) : GL_ONE_MINUS_SRC_ALPHA;
  glBlendFunc(src, dst);
}
GLMSG(gl_clear) {
  SWITCH;
  t_symbol *w = arg_sym(ac, av, 0);
  // Stays in force when no word is given or the word is none of the four below. A named buffer
  // replaces this choice, it does not add to it.
  GLbitfield bits = GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT;
  if (w == gensym("color")) bits = GL_COLOR_BUFFER_BIT;
  else if (w == gensym("depth")) bits = GL_DEPTH_BUFFER_BIT;
  else if (w == gensym("stencil")) bits = GL_STENCIL_BUFFER_BIT;
  else if (w == gensym("accum")) bits = GL_ACCUM_BUFFER_BIT;
  glClear(bits);
}
GLMSG(gl_clearcolor) {
  SWITCH;
  glClearColor(f(ac, av, 0), f(ac, av, 1), f(ac, av, 2), f(ac, av, 3));
}
GLMSG(gl_cleardepth) {
  SWITCH;
  // Without a number the clear depth becomes 0, the near end of the range. OpenGL's initial value
  // is 1, the far end.
  glClearDepth(f(ac, av, 0));
}
GLMSG(gl_clipplane) {
  SWITCH;
  // The four coefficients follow the plane name. OpenGL transforms them by the modelview matrix in
  // force at this call, so that matrix has to be set up beforehand.
  const GLdouble eq[4] = {arg(ac, av, 1), arg(ac, av, 2), arg(ac, av, 3), arg(ac, av, 4)};
  glClipPlane(lookup(kClipPlanes, ac, av, 0), eq);
}
GLMSG(gl_color) {
  SWITCH;
  // Alpha starts at 1 for the three-number form, so the copy kept in x->color matches what
  // glColor3fv sets. "glcolor 1 0.5" gives 1, 0.5, 0, 1.
  float c[4] = {f(ac, av, 0), f(ac, av, 1), f(ac, av, 2), 1.0f};
  if (ac < 4) {
    glColor3fv(c);
  } else {
    c[3] = f(ac, av, 3);
    glColor4fv(c);
  }
  for (int k = 0; k < 4; ++k) x->color[k] = c[k];
  // The colour also becomes the diffuse and ambient material, so shapes take it with lighting on
  // as well as off. This replaces values set earlier by glmaterial. OpenGL allows these calls
  // inside an open primitive.
  glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, x->color);
  glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, x->color);
}
GLMSG(gl_colormask) {
  SWITCH;
  // Missing flags count as 0 and switch a channel off: "glcolormask 1 1 1" stops writes to alpha.
  glColorMask(f(ac, av, 0) != 0, f(ac, av, 1) != 0, f(ac, av, 2) != 0, f(ac, av, 3) != 0);
}
GLMSG(gl_colormaterial) {
  SWITCH;
  glColorMaterial(lookup(kFaces, ac, av, 0), lookup(kMaterialParams, ac, av, 1));
}
GLMSG(gl_cullface) {
  SWITCH;
  glCullFace(lookup(kCullFaces, ac, av, 0));
}
GLMSG(gl_depthmask) {
  SWITCH;
  // Only the low byte is looked at, so 256 counts as 0 and turns depth writes off.
  glDepthMask((GLboolean)(arg_long(ac, av, 0) & 0xFF));
}
GLMSG(gl_depthrange) {
  SWITCH;
  glDepthRange(f(ac, av, 0), f(ac, av, 1));
}
// Serves both glenable and gldisable. The name in s decides which, so any name other than glenable
// disables.
GLMSG(gl_enable) {
  SWITCH;
  GLenum cap = lookup(kCapabilities, ac, av, 0);
  if (!cap) return;
  if (s == gensym("glenable"))
    glEnable(cap);
  else
    glDisable(cap);
}
GLMSG(gl_edgeflag) {
  SWITCH;
  glEdgeFlag((GLboolean)(arg_long(ac, av, 0) & 0xFF));
}
// The fog mode, with the number as its density (exp, exp2) or its end (linear).
GLMSG(gl_fog) {
  SWITCH;
  // The mode decides what the number means: "glfog exp2 0.3" sets a density of 0.3, "glfog linear
  // 10" sets the end distance to 10. The start distance is not touched here.
  const GLenum mode = lookup(kFogModes, ac, av, 0);
  glFogi(GL_FOG_MODE, (GLint)mode);
  glFogf(mode == GL_LINEAR ? GL_FOG_END : GL_FOG_DENSITY, f(ac, av, 1));
}
GLMSG(gl_frustum) {
  // The order is left, right, bottom, top, near, far. The result multiplies the current matrix.
  // OpenGL refuses a near or far that is not positive, so a message with too few numbers leaves
  // the matrix unchanged.
  double v[6];
  for (long i = 0; i < 6; ++i) v[i] = arg(ac, av, i);
  SWITCH;
  glFrustum(v[0], v[1], v[2], v[3], v[4], v[5]);
}
GLMSG(gl_hint) {
  SWITCH;
  glHint(lookup(kHintTargets, ac, av, 0), lookup(kHintModes, ac, av, 1));
}
GLMSG(gl_lightmodel) {
  SWITCH;
  float v[4];
  // Four values are prepared whatever the parameter is. OpenGL reads four for the ambient colour
  // and just the first for local_viewer and two_side.
  floats(ac, av, 1, v, 4);
  glLightModelfv(lookup(kLightModel, ac, av, 0), v);
}
GLMSG(gl_light) {
  SWITCH;
  float v[4];
  // Values start after the light and the parameter. For a position the fourth is w, and a missing
  // one is 0: "gllight light0 position 1 2 3" makes a directional light shining from 1, 2, 3,
  // while a final 1 makes it a point in space. Positions are transformed by the modelview matrix
  // in force now.
  floats(ac, av, 2, v, 4);
  glLightfv(lookup(kLights, ac, av, 0), lookup(kLightParams, ac, av, 1), v);
}
GLMSG(gl_linestipple) {
  SWITCH;
  // The default pattern 240 has bits 4 to 7 set. OpenGL reads the pattern from the lowest bit, so
  // a line runs four pixels off, four on and eight off. The mask keeps the sixteen bits a pattern
  // has.
  glLineStipple((GLint)arg_long(ac, av, 0, 1), (GLushort)(arg_long(ac, av, 1, 240) & 0xFFFF));
}
GLMSG(gl_linewidth) {
  SWITCH;
  // A width of 3 is sent as 6 when antialiasing doubles the surface. A width of 0 is refused by
  // OpenGL and the old one stays.
  glLineWidth(f(ac, av, 0) * (aa(x) ? 2.0f : 1.0f));
}
GLMSG(gl_loadidentity) {
  SWITCH;
  glLoadIdentity();
}
// Fills m in OpenGL's column order, with the identity under whatever the message gives.
// "glmultmatrix 2" therefore scales x by 2 and leaves the rest alone; elements 12 to 14 hold the
// translation.
void matrix_arg(long ac, t_atom *av, GLdouble m[16]) {
  // The diagonal of a 4 by 4 matrix lies at 0, 5, 10 and 15, the multiples of 5.
  for (int i = 0; i < 16; ++i) m[i] = (i % 5 == 0) ? 1.0 : 0.0;
  for (long i = 0; i < 16 && i < ac; ++i) m[i] = arg(ac, av, i);
}
GLMSG(gl_loadmatrix) {
  SWITCH;
  GLdouble m[16];
  matrix_arg(ac, av, m);
  glLoadMatrixd(m);
}
GLMSG(gl_multmatrix) {
  SWITCH;
  GLdouble m[16];
  matrix_arg(ac, av, m);
  // The new matrix is multiplied on the right of the current one, so it acts on vertices before
  // the transforms already there.
  glMultMatrixd(m);
}
GLMSG(gl_logicop) {
  SWITCH;
  // The operation takes effect only while a logic operation is enabled, for instance with
  // "glenable color_logic_op".
  glLogicOp(lookup(kLogicOps, ac, av, 0));
}
GLMSG(gl_material) {
  SWITCH;
  float v[4];
  // Missing values are 0, alpha included: "glmaterial front diffuse 1 0 0" sets a diffuse alpha of
  // 0, unlike glcolor, which fills in 1. For shininess OpenGL reads only the first value.
  floats(ac, av, 2, v, 4);
  glMaterialfv(lookup(kFaces, ac, av, 0), lookup(kMaterialParams, ac, av, 1), v);
}
GLMSG(gl_matrixmode) {
  SWITCH;
  // The mode lasts until it is changed, and gl_bindtexture sets it back to modelview.
  glMatrixMode(lookup(kMatrixModes, ac, av, 0));
}
GLMSG(gl_normal) {
  // No context switch is made here, nor in gl_texcoord and gl_vertex. They go to the context that
  // is current, so the one chosen by glbegin has to stay current up to glend.
  const float n[3] = {f(ac, av, 0), f(ac, av, 1), f(ac, av, 2)};
  glNormal3fv(n);
}
GLMSG(gl_ortho) {
  SWITCH;
  glOrtho(arg(ac, av, 0), arg(ac, av, 1), arg(ac, av, 2), arg(ac, av, 3), arg(ac, av, 4), arg(ac, av, 5));
}
GLMSG(gl_pointsize) {
  SWITCH;
  glPointSize(f(ac, av, 0) * (aa(x) ? 2.0f : 1.0f));
}
GLMSG(gl_polygonmode) {
  SWITCH;
  glPolygonMode(lookup(kFaces, ac, av, 0), lookup(kPolygonModes, ac, av, 1));
}
GLMSG(gl_polygonoffset) {
  SWITCH;
  glPolygonOffset(f(ac, av, 0), f(ac, av, 1));
}
GLMSG(gl_pushattrib) {
  SWITCH;
  // Each push needs a matching glpopattrib. The stack is of limited depth, and a push onto a full
  // one records an error and saves nothing.
  glPushAttrib(0xFFFFF);
}
GLMSG(gl_popattrib) {
  SWITCH;
  glPopAttrib();
}
GLMSG(gl_pushmatrix) {
  SWITCH;
  // Works on the stack of the current matrix mode, so the matching pop has to come in the same
  // mode. The projection and texture stacks may be as shallow as two levels.
  glPushMatrix();
}
GLMSG(gl_popmatrix) {
  SWITCH;
  glPopMatrix();
}
GLMSG(gl_rect) {
  SWITCH;
  glRectf(f(ac, av, 0), f(ac, av, 1), f(ac, av, 2), f(ac, av, 3));
}
GLMSG(gl_rotate) {
  SWITCH;
  // The angle in degrees comes first, then the axis. All three axis numbers count, because missing
  // ones are 0.
  glRotatef(f(ac, av, 0), f(ac, av, 1), f(ac, av, 2), f(ac, av, 3));
}
GLMSG(gl_scale) {
  SWITCH;
  // Each factor has to be given: "glscale 2" sends 2, 0, 0 and flattens the drawing onto the x
  // axis.
  glScalef(f(ac, av, 0), f(ac, av, 1), f(ac, av, 2));
}
GLMSG(gl_scissor) {
  SWITCH;
  glScissor(arg_long(ac, av, 0), arg_long(ac, av, 1), arg_long(ac, av, 2), arg_long(ac, av, 3));
}
GLMSG(gl_shademodel) {
  SWITCH;
  // Flat unless asked otherwise. The word "smooth" or a number other than 0 selects smooth
  // shading; other words mean flat.
  GLenum mode = GL_FLAT;
  if (ac > 0 && atom_gettype(av) == A_SYM)
    mode = atom_getsym(av) == gensym("smooth") ? GL_SMOOTH : GL_FLAT;
  else if (ac > 0)
    mode = atom_getlong(av) ? GL_SMOOTH : GL_FLAT;
  glShadeModel(mode);
}
GLMSG(gl_texcoord) {
  const float t[2] = {f(ac, av, 0), f(ac, av, 1)};
  glTexCoord2fv(t);
}
GLMSG(gl_texenv) {
  SWITCH;
  // Two forms share this message. After "color" come four numbers for the environment colour; with
  // anything else first, that word is skipped and the mode is read from the second argument.
  if (arg_sym(ac, av, 0) == gensym("color")) {
    float v[4];
    floats(ac, av, 1, v, 4);
    glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, v);
    return;
  }
  // The mode travels as a float because of the vector call. OpenGL enums of this size are whole
  // numbers that a float holds exactly.
  const float v[4] = {(float)lookup(kTexEnvModes, ac, av, 1), 0, 0, 0};
  glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, v);
}
GLMSG(gl_texgen) {
  SWITCH;
  GLenum coord = lookup(kTexGenCoords, ac, av, 0);
  // Numbers outside 0 to 3 give no coordinate, which OpenGL rejects.
  if (ac > 0 && atom_gettype(av) != A_SYM && (atom_getlong(av) < 0 || atom_getlong(av) > 3)) coord = 0;
  // With only a coordinate given, the parameter is the mode. An unknown word in second place comes
  // to the same through the table.
  const GLenum param = ac > 1 ? lookup(kTexGenParams, ac, av, 1) : GL_TEXTURE_GEN_MODE;
  // A mode fills only v[0]; a plane takes its four coefficients from the third argument on. An eye
  // plane is transformed by the modelview matrix in force at the call, an object plane is not.
  float v[4] = {0, 0, 0, 0};
  if (param == GL_TEXTURE_GEN_MODE && ac > 2)
    v[0] = (float)lookup(kTexGenModes, ac, av, 2);
  else
    floats(ac, av, 2, v, 4);
  glTexGenfv(coord, param, v);
}
GLMSG(gl_texparameter) {
  SWITCH;
  const GLenum param = lookup(kTexParams, ac, av, 0);
  // The border colour needs four numbers, whereas the other parameters take one word from
  // kTexParamValues. Without that word nothing is changed.
  if (param == GL_TEXTURE_BORDER_COLOR) {
    float v[4];
    floats(ac, av, 1, v, 4);
    glTexParameterfv(GL_TEXTURE_2D, param, v);
  } else if (ac > 1) {
    glTexParameteri(GL_TEXTURE_2D, param, (GLint)lookup(kTexParamValues, ac, av, 1));
  }
}
GLMSG(gl_translate) {
  SWITCH;
  glTranslatef(f(ac, av, 0), f(ac, av, 1), f(ac, av, 2));
}
GLMSG(gl_vertex) {
  const float v[3] = {f(ac, av, 0), f(ac, av, 1), f(ac, av, 2)};
  glVertex3fv(v);
  // Keeps the last vertex as it was sent, before any matrix is applied to it.
  for (int k = 0; k < 3; ++k) x->pos[k] = v[k];
}
GLMSG(gl_viewport) {
  SWITCH;
  // Position and size are doubled together: 10 20 100 50 becomes 20 40 200 100 on the doubled
  // surface.
  const GLint k = aa(x) ? 2 : 1;
  glViewport(k * arg_long(ac, av, 0), k * arg_long(ac, av, 1), k * arg_long(ac, av, 2), k * arg_long(ac, av, 3));
}
GLMSG(glu_lookat) {
  SWITCH;
  // Three triples: the eye, the point looked at and the up direction. The up direction has no
  // default other than 0, so all nine numbers are needed. The view multiplies the current matrix
  // instead of replacing it.
  double v[9];
  for (long i = 0; i < 9; ++i) v[i] = arg(ac, av, i);
  gluLookAt(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]);
}
GLMSG(glu_ortho2d) {
  SWITCH;
  // Same as glortho with near at -1 and far at 1.
  gluOrtho2D(f(ac, av, 0), f(ac, av, 1), f(ac, av, 2), f(ac, av, 3));
}
GLMSG(glu_perspective) {
  SWITCH;
  // The vertical angle in degrees, the ratio of width to height, then the near and far distances,
  // which have to be positive.
  gluPerspective(f(ac, av, 0), f(ac, av, 1), f(ac, av, 2), f(ac, av, 3));
}

// The smallest power of two that holds v, but at least 4: 3 gives 4, 256 stays 256 and 300 gives
// 512.
long power_of_two(long v) {
  long p = 4;
  while (p < v) p <<= 1;
  return p;
}

// Loads the picture of a sketch_image into the one texture that x owns. The picture is padded to
// power-of-two sides in x->texdata, uploaded, and the texture matrix is scaled to hide the
// padding. Arguments are checked before the context switch, so an unsuitable one changes nothing.
GLMSG(gl_bindtexture) {
  if (ac < 1 || atom_gettype(av) != A_OBJ || !atom_getobj(av)) return;
  t_object *img = (t_object *)atom_getobj(av);
  if (object_classname(img) != gensym("sketch_image")) return;
  auto *native = (t_sketch_native_image *)object_method(img, gensym("getnative"));
  if (!native || !native->data) return;
  SWITCH;
  const long w = native->width, h = native->height, tw = power_of_two(w), th = power_of_two(h);
  glEnable(GL_TEXTURE_2D);
  // The texture name is made once and reused, so binding another picture replaces the previous
  // one. free_texture gives the name back.
  if (!x->texvalid) {
    GLuint id = 0;
    glGenTextures(1, &id);
    report_gl_error("bindtexture: glGenTextures");
    x->texid = id;
    x->texvalid = 1;
  }
  // The padded copy is kept between calls and allocated anew only when its size changes. Pictures
  // of 300 by 200 and 400 by 250 both use 512 by 256.
  if (!x->texdata || x->texwidth != tw || x->texheight != th) {
    if (x->texdata) sysmem_freeptr(x->texdata);
    x->texwidth = (t_qor_int)tw;
    x->texheight = (t_qor_int)th;
    x->texdata = (unsigned char *)sysmem_newptr((size_t)tw * (size_t)th * 4);
    if (!x->texdata) {
      // Zero sizes match the null buffer, so the next message tries the allocation again.
      x->texwidth = x->texheight = 0;
      error("sketch: could not allocate memory for texture");
      return;
    }
  }
  // One 32-bit word is one pixel, so row offsets count pixels here, while native->rowstride counts
  // bytes.
  uint32_t *out = (uint32_t *)x->texdata;
  for (long r = 0; r < th; ++r) {
    uint32_t *row = out + (size_t)r * (size_t)tw;
    if (r >= h) {
      // The row above is already padded to the full width, so copying it whole fills the corner
      // too. This needs a picture at least one row high, since row 0 has nothing above it.
      memcpy(row, row - tw, (size_t)tw * 4);
      continue;
    }
    memcpy(row, native->data + (size_t)r * (size_t)native->rowstride, (size_t)w * 4);
    // Repeating the last pixel keeps linear filtering from mixing unset memory into the picture's
    // edge. For a width of 300 in 512, columns 300 to 511 repeat column 299.
    for (long i = w; i < tw; ++i) row[i] = row[w - 1];
  }
  glBindTexture(GL_TEXTURE_2D, x->texid);
  report_gl_error("bindtexture: glBindTexture");
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  // Only level 0 is uploaded. OpenGL's initial minifying filter expects mipmaps and would leave
  // the texture incomplete, so a filter without them has to be set.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  report_gl_error("bindtexture: glTexParameteri");
  // The format and type together read each pixel as a 32-bit word with alpha in the top byte and
  // blue in the lowest. OpenGL takes its own copy during the call.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, (GLsizei)tw, (GLsizei)th, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
               x->texdata);
  report_gl_error("bindtexture: glTexImage2D");
  glMatrixMode(GL_TEXTURE);
  glLoadIdentity();
  // Coordinate 1 now falls on the picture's edge instead of the padded one: for a width of 300 in
  // 512 it maps to 300 / 512, about 0.586. Loading another texture matrix afterwards brings the
  // padding into view.
  glScaled((double)w / (double)tw, (double)h / (double)th, 1.0);
  // The mode ends as modelview whatever it was before, so a sender working on another matrix has
  // to choose it again.
  glMatrixMode(GL_MODELVIEW);
}

#undef GLMSG
#undef SWITCH

}  // namespace

// Deletes the texture and its padded copy. It can be called again, because the fields end in the
// state gl_bindtexture treats as having no texture.
void sketch_impl::free_texture(t_sketch *x) {
  if (x->texvalid && x->context) {
    // A texture can be deleted only with its own context current, so the caller's context is
    // remembered and put back afterwards.
    t_sketch_context *previous = sketch_getcontext_sys();
    enforce(x);
    GLuint id = x->texid;
    glDeleteTextures(1, &id);
    report_gl_error("glDeleteTextures");
    // If the context of x was itself current, none is recorded as current afterwards.
    sketch_setcontext_sys(previous == x->context ? nullptr : previous);
  }
  // Cleared even when there is no context to delete from, so that a stale name is not used with a
  // later context.
  x->texvalid = 0;
  x->texid = 0;
  x->texwidth = x->texheight = 0;
  if (x->texdata) sysmem_freeptr(x->texdata);
  x->texdata = nullptr;
}

// Binds the handlers above to their message names. gl_enable appears under two names and tells
// them apart by the symbol it receives.
void sketch_impl::add_gl_methods(t_class *c) {
  const struct {
    method fn;
    const char *name;
  } methods[] = {
      {as_method(gl_begin), "glbegin"},
      {as_method(gl_bindtexture), "glbindtexture"},
      {as_method(gl_blendfunc), "glblendfunc"},
      {as_method(gl_clear), "glclear"},
      {as_method(gl_clearcolor), "glclearcolor"},
      {as_method(gl_cleardepth), "glcleardepth"},
      {as_method(gl_clipplane), "glclipplane"},
      {as_method(gl_color), "glcolor"},
      {as_method(gl_colormask), "glcolormask"},
      {as_method(gl_colormaterial), "glcolormaterial"},
      {as_method(gl_cullface), "glcullface"},
      {as_method(gl_depthmask), "gldepthmask"},
      {as_method(gl_depthrange), "gldepthrange"},
      {as_method(gl_enable), "gldisable"},
      {as_method(gl_edgeflag), "gledgeflag"},
      {as_method(gl_enable), "glenable"},
      {as_method(gl_end), "glend"},
      {as_method(gl_finish), "glfinish"},
      {as_method(gl_flush), "glflush"},
      {as_method(gl_fog), "glfog"},
      {as_method(gl_frustum), "glfrustum"},
      {as_method(gl_hint), "glhint"},
      {as_method(gl_lightmodel), "gllightmodel"},
      {as_method(gl_light), "gllight"},
      {as_method(gl_linestipple), "gllinestipple"},
      {as_method(gl_linewidth), "gllinewidth"},
      {as_method(gl_loadidentity), "glloadidentity"},
      {as_method(gl_loadmatrix), "glloadmatrix"},
      {as_method(gl_logicop), "gllogicop"},
      {as_method(gl_material), "glmaterial"},
      {as_method(gl_matrixmode), "glmatrixmode"},
      {as_method(gl_multmatrix), "glmultmatrix"},
      {as_method(gl_normal), "glnormal"},
      {as_method(gl_ortho), "glortho"},
      {as_method(gl_pointsize), "glpointsize"},
      {as_method(gl_polygonmode), "glpolygonmode"},
      {as_method(gl_polygonoffset), "glpolygonoffset"},
      {as_method(gl_popattrib), "glpopattrib"},
      {as_method(gl_popmatrix), "glpopmatrix"},
      {as_method(gl_pushattrib), "glpushattrib"},
      {as_method(gl_pushmatrix), "glpushmatrix"},
      {as_method(gl_rect), "glrect"},
      {as_method(gl_rotate), "glrotate"},
      {as_method(gl_scale), "glscale"},
      {as_method(gl_scissor), "glscissor"},
      {as_method(gl_shademodel), "glshademodel"},
      {as_method(gl_texcoord), "gltexcoord"},
      {as_method(gl_texenv), "gltexenv"},
      {as_method(gl_texgen), "gltexgen"},
      {as_method(gl_texparameter), "gltexparameter"},
      {as_method(gl_translate), "gltranslate"},
      {as_method(gl_vertex), "glvertex"},
      {as_method(gl_viewport), "glviewport"},
      {as_method(glu_lookat), "glulookat"},
      {as_method(glu_ortho2d), "gluortho2d"},
      {as_method(glu_perspective), "gluperspective"},
  };
  // A_GIMME passes the message name, the count and the atoms, which is the signature GLMSG
  // declares. A handler with other parameters must not be put in this table.
  for (const auto &m : methods) class_addmethod(c, m.fn, m.name, A_GIMME, 0);
}
