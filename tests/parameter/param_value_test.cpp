// Value domains, clip and step, and value text.
#include <gtest/gtest.h>

#include <string>

#include "core/console_capture.h"
#include "core/objects/class.h"
#include "core/objects/method_cast_private.h"
#include "param_fixture.h"
#include "parameter/param_value.h"

using namespace atom_build;
using param_fixture::Record;

namespace {

// Writes the fields directly and so bypasses the setters' rules. An int record can thus have the
// range -200 to 20000, which the setters would cap at a width of 255.
void setup(t_param_object *x, t_qor_int type, double lo, double hi, double exponent = 1, t_qor_int steps = 0) {
  x->type = (int32_t)type;
  x->mmin = lo;
  x->mmax = hi;
  x->exponent = exponent;
  x->steps = (int32_t)steps;
}

// The buffer starts empty, so a call that writes nothing reads as "".
std::string text_of(t_param_object *x, double v) {
  char buf[PARAM_TEXT_CHARS] = "";
  param_object_parameter_valuetostring(x, v, buf, sizeof buf);
  return buf;
}

// The exponent bends the position within the range: 50 of 100 is 0.5, squared 0.25, so the real
// value is 25. The way back takes the root. A distance is the same position scaled to 0 to 1,
// before the exponent, and is clipped: -3 gives the lower end and 7 the upper.
TEST(ParamValue, ExponentCurve) {
  Record r;
  setup(r.x, PARAM_TYPE_FLOAT, 0, 100, 2);
  EXPECT_DOUBLE_EQ(param_object_linear2real(r.x, 50), 25);
  EXPECT_DOUBLE_EQ(param_object_real2linear(r.x, 25), 50);
  EXPECT_DOUBLE_EQ(param_object_real2distance(r.x, 25), 0.5);
  EXPECT_DOUBLE_EQ(param_object_distance2real(r.x, 0.5), 25);
  EXPECT_DOUBLE_EQ(param_object_distance2real(r.x, -3), 0);
  EXPECT_DOUBLE_EQ(param_object_distance2real(r.x, 7), 100);
}

TEST(ParamValue, ClipAndStep) {
  Record r;
  // Five steps include both ends, so they lie 1 / 4 = 0.25 apart. 0.3 is 1.2 steps and goes to
  // 0.25, 0.4 is 1.6 steps and goes to 0.5, and 0.125, exactly half a step, goes up to 0.25.
  setup(r.x, PARAM_TYPE_FLOAT, 0, 1, 1, 5);
  const std::vector<std::pair<double, double>> cases = {{0.3, 0.25}, {0.4, 0.5}, {-7, 0}, {9, 1}, {0.125, 0.25}};
  for (auto &c : cases) {
    SCOPED_TRACE(c.first);
    EXPECT_DOUBLE_EQ(param_object_clip_and_step(r.x, c.first), c.second);
  }
  // Without a record there is no range to apply, so the value passes through, as it does for a
  // File record below.
  EXPECT_DOUBLE_EQ(param_object_clip_and_step(nullptr, 42), 42);
  r.x->type = PARAM_TYPE_FILE;
  EXPECT_DOUBLE_EQ(param_object_clip_and_step(r.x, 42), 42);
}

TEST(ParamValue, IntRoundsHalfAwayFromZero) {
  Record r;
  setup(r.x, PARAM_TYPE_INT, -10, 10);
  EXPECT_DOUBLE_EQ(param_object_parameter_do_lval_set(r.x, 2.5), 3);
  EXPECT_DOUBLE_EQ(r.x->lval, 3);
  // Rounding half to even would give -2 here, and rounding half up would too.
  EXPECT_DOUBLE_EQ(param_object_parameter_do_lval_set(r.x, -2.5), -3);
  // The distance is scaled before it is rounded: -10 + 0.66 * 20 = 3.2.
  EXPECT_DOUBLE_EQ(param_object_distance2real(r.x, 0.66), 3);  // 3.2 rounded
  r.x->type = PARAM_TYPE_BLOB;
  EXPECT_DOUBLE_EQ(param_object_parameter_do_lval_set(r.x, 2.5), 2.5);
  // A Blob gets its value handed back unrounded, and the stored value stays at the -3 left by the
  // int call.
  EXPECT_DOUBLE_EQ(r.x->lval, -3);
}

// A range of zero width would make the scaling divide by zero. Real and linear values collapse to
// the single end, distances to 0, whatever the input, the exponent or the step count.
TEST(ParamValue, EqualRangeEndsGiveTheLowerEnd) {
  Record r;
  setup(r.x, PARAM_TYPE_FLOAT, 5, 5, 2, 4);
  EXPECT_DOUBLE_EQ(param_object_linear2real(r.x, 9), 5);
  EXPECT_DOUBLE_EQ(param_object_real2linear(r.x, 1), 5);
  EXPECT_DOUBLE_EQ(param_object_real2distance(r.x, 5), 0);
  EXPECT_DOUBLE_EQ(param_object_linear2distance(r.x, 5), 0);
  EXPECT_DOUBLE_EQ(param_object_clip_and_step(r.x, 7), 5);
  EXPECT_DOUBLE_EQ(param_object_distance2real(r.x, 0.7), 5);
}

struct TextCase {
  // Changes the text for some styles: 99.9 percent is "99 %" on an int record but "99.9 %" on a
  // float.
  t_qor_int type;
  t_qor_int unitstyle;
  double value;
  const char *text;
};

// The number of decimals is chosen from the value before it is rounded, so 9.999 still counts as
// below 10 and prints as "10.00 ms". From 1000 up, time and frequency are divided by 1000 and
// change unit, then follow the same pattern: 12345 gives "12.3 s".
TEST(ParamValue, TextByUnitStyle) {
  // Some signs are also decided before rounding: 0.2 semitones prints "+0 st" and -0.2 prints "0
  // st". Pan rounds first, so 0.4 is the centre, and the sign of the rest becomes L or R. Decibels
  // at -70 or below read "-inf dB". MIDI notes just outside 0 to 127 give "-" or "+".
  const std::vector<TextCase> cases = {
      {0, PARAM_UNIT_TIME, 9.999, "10.00 ms"},    {0, PARAM_UNIT_TIME, 12.34, "12.3 ms"},
      {0, PARAM_UNIT_TIME, 123.4, "123 ms"},      {0, PARAM_UNIT_TIME, 1234, "1.23 s"},
      {0, PARAM_UNIT_TIME, 12345, "12.3 s"},      {0, PARAM_UNIT_HERTZ, 440, "440 Hz"},
      {0, PARAM_UNIT_HERTZ, 4400, "4.40 kHz"},    {0, PARAM_UNIT_HERTZ, 15000, "15.0 kHz"},
      {0, PARAM_UNIT_DECIBEL, -6.02, "-6.0 dB"},  {0, PARAM_UNIT_DECIBEL, -24.4, "-24 dB"},
      {0, PARAM_UNIT_DECIBEL, -70, "-inf dB"},    {0, PARAM_UNIT_DECIBEL, -90, "-inf dB"},
      {0, PARAM_UNIT_DECIBEL, 80, "80 dB"},       {0, PARAM_UNIT_DECIBEL, 70, "70 dB"},
      {0, PARAM_UNIT_DECIBEL, 6, "6.0 dB"},       {0, PARAM_UNIT_PAN, 0.4, "C"},
      {0, PARAM_UNIT_PAN, -12.6, "13L"},          {0, PARAM_UNIT_PAN, 12.6, "13R"},
      {0, PARAM_UNIT_SEMITONES, -0.2, "0 st"},    {0, PARAM_UNIT_SEMITONES, 0, "0 st"},
      {0, PARAM_UNIT_SEMITONES, 0.2, "+0 st"},    {0, PARAM_UNIT_SEMITONES, -3.4, "-3 st"},
      {1, PARAM_UNIT_PERCENT, 99.9, "99 %"},      {0, PARAM_UNIT_PERCENT, 99.9, "99.9 %"},
      {0, PARAM_UNIT_PERCENT, 5, "5.00 %"},       {0, PARAM_UNIT_PERCENT, -120, "-120 %"},
      {0, PARAM_UNIT_MIDI, -1, "-"},              {0, PARAM_UNIT_MIDI, 128, "+"},
      {0, PARAM_UNIT_MIDI, 61, "C#3"},            {0, PARAM_UNIT_INT, 2.5, "3"},
      {0, PARAM_UNIT_FLOAT, 2.5, "2.50"},         {0, PARAM_UNIT_NATIVE, 2.5, "2.50"},
      {1, PARAM_UNIT_NATIVE, -2.5, "-3"},         {1, PARAM_UNIT_CUSTOM, 4, "4"},
  };
  for (const TextCase &c : cases) {
    SCOPED_TRACE(std::to_string(c.unitstyle) + " " + std::to_string(c.value));
    Record r;
    // Wide enough to hold every value in the table.
    setup(r.x, c.type, -200, 20000);
    r.x->unitstyle = (int32_t)c.unitstyle;
    EXPECT_EQ(text_of(r.x, c.value), c.text);
  }
}

TEST(ParamValue, EnumTextAndErrors) {
  Record r;
  r.set("parameter_type", {L(2)});
  r.set("parameter_enum", {S("low"), S("mid"), S("high")});
  // The value is rounded to an item index: 1.4 picks item 1.
  EXPECT_EQ(text_of(r.x, 1.4), "mid");
  EXPECT_EQ(text_of(r.x, 2), "high");
  r.x->enum_count = 0;  // no item is left for the value
  EXPECT_EQ(text_of(r.x, 2), "");
  // A marker that shows whether a failing call wrote to the buffer. It is checked after both
  // failures below.
  char buf[16] = "keep";
  r.x->unitstyle = 11;
  // An unknown unit style is reported through the result, whereas the Blob case below returns 0
  // and posts to the console.
  EXPECT_EQ(param_object_parameter_valuetostring(r.x, 1, buf, sizeof buf), -1);
  // Blob records have no native text: an error and the buffer unchanged.
  Record b;
  b.x->type = PARAM_TYPE_BLOB;
  console_capture::console_lines();
  EXPECT_EQ(param_object_parameter_valuetostring(b.x, 1, buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "keep");
  auto lines = console_capture::console_texts();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("error in native unit style resolution"), std::string::npos);
}

// The octave is the note number divided by 12, less 2: 60 / 12 - 2 = 3, while 23 is the last note
// of octave -1.
TEST(ParamValue, NoteNames) {
  const std::vector<std::pair<t_qor_int, const char *>> plain = {
      {0, "C-2"}, {23, "B-1"}, {24, "C0"}, {60, "C3"}, {127, "G8"}, {61, "C#3"}};
  char buf[16];
  for (auto &c : plain) {
    param_object_parameter_note2num(c.first, buf, sizeof buf);
    EXPECT_STREQ(buf, c.second) << c.first;
  }
  // With a last argument of 1 the same note reads one octave higher, C4 for C3.
  param_object_parameter_cnote2str(60, buf, sizeof buf, 1);
  EXPECT_STREQ(buf, "C4");
}

// A formatter of our own standing in for "sprintf": its format is the text
// before "%", and it fills in one symbol and one float.
struct t_fake_sprintf {
  // Must stay first, since the instance is handled through a t_object pointer.
  t_object ob;
  t_symbol *format;
};

// Serves both as the class's constructor and as the test's way to register it: the first call
// builds the class, later ones reuse it.
void *fake_sprintf_new(t_symbol *, t_qor_int ac, t_atom *av) {
  static t_class *c = [] {
    t_class *k = class_new("sprintf", qor_method::as_method(fake_sprintf_new), nullptr, sizeof(t_fake_sprintf),
                           nullptr, A_GIMME, 0);
    // Reports one symbol and one float argument. The atoms are allocated here and handed out
    // through av.
    class_addmethod(k, qor_method::as_method(+[](t_fake_sprintf *, t_qor_int *ac, t_atom **av) {
                      *ac = 2;
                      *av = (t_atom *)sysmem_newptr(2 * sizeof(t_atom));
                      atom_setsym(*av, gensym(""));
                      atom_setfloat(*av + 1, 0);
                    }),
                    "getargs", A_CANT, 0);
    // Puts bars between format, symbol and float so that the test can see what was passed for
    // each.
    class_addmethod(k, qor_method::as_method(+[](t_fake_sprintf *x, char *buf, t_qor_int, t_atom *av) {
                      snprintf(buf, PARAM_TEXT_CHARS, "%s|%s|%.1f", x->format->s_name, atom_getsym(av)->s_name,
                               atom_getfloat(av + 1));
                    }),
                    "eval", A_CANT, 0);
    class_register(gensym("box"), k);
    return k;
  }();
  auto *x = (t_fake_sprintf *)object_alloc(c);
  // Creation without atoms is allowed, which the test uses just to get the class registered.
  x->format = ac > 0 ? atom_getsym(av) : gensym("");
  return x;
}

// The order matters: registration outlasts the object, so the plain form, value text then units,
// has to be checked before the class exists.
TEST(ParamValue, CustomUnitsWithAndWithoutFormatter) {
  Record r;
  setup(r.x, PARAM_TYPE_FLOAT, 0, 1000);
  r.x->unitstyle = PARAM_UNIT_CUSTOM;
  r.x->units = gensym("Hz");
  EXPECT_EQ(text_of(r.x, 440), "440.00 Hz");
  object_free(fake_sprintf_new(nullptr, 0, nullptr));  // the formatter class now exists
  r.x->units = gensym("%s cycles");
  // The units text became the format, and the value went in twice: as text with two decimals for
  // the symbol and as a number for the float.
  EXPECT_EQ(text_of(r.x, 440), "%s cycles|440.00|440.0");
}

}  // namespace
