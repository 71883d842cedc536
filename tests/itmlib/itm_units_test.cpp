// Units of transport time: conversions, parsing and formatting, at 120 beats
// a minute, 480 ticks a quarter note, 4/4 and 44,100 Hz (no audio engine).
#include <cstdio>
#include <string>
#include <vector>

#include "core/objects/atom.h"
#include "core/atom_build.h"
#include "core/runtime/sysmem.h"
#include "itm_fixture.h"

namespace {

using atom_build::F;
using atom_build::L;
using atom_build::S;

// "12" for a long, "12f" for a float, the name for a symbol.
std::string text_of(t_qor_int n, const t_atom *av) {
  std::string out;
  // The last branch takes whatever is neither a long nor a float as a symbol, so a caller must
  // pass only those three atom types. %g prints at most six significant digits, which is enough
  // for the expected texts here, such as 55125f.
  for (t_qor_int i = 0; i < n; i++) {
    char buf[64];
    if (av[i].a_type == A_INT)
      snprintf(buf, sizeof buf, "%d", (int)av[i].a_w.w_long);
    else if (av[i].a_type == A_FLOAT)
      snprintf(buf, sizeof buf, "%gf", (double)av[i].a_w.w_float);
    else
      snprintf(buf, sizeof buf, "%s", av[i].a_w.w_sym->s_name);
    // The space goes before each atom but the first, so the text has no trailing blank and can be
    // compared whole.
    out += (i ? " " : "") + std::string(buf);
  }
  return out;
}

// What one itm_parse call left behind, copied into plain values so that a test can compare the
// unit as text.
struct Parsed {
  t_qor_err err;
  double ticks, ms;
  std::string unit;
  bool isbbu;
  t_qor_int bbu[3];
};

// Wraps the two C calls under test. parse() hands a list of atoms to itm_parse and collects its
// outputs; format() goes the other way, from a time to atoms to text. Both use the fixture's
// transport t_.
class Units : public TransportFixture {
 protected:
  Parsed parse(std::vector<t_atom> atoms, t_qor_uint flags) {
    Parsed p{};
    // The outputs start with values that no test expects (a made-up unit, -1 for the times, -7 for
    // the fields). An expected 0 or empty unit therefore proves that itm_parse wrote it, even when
    // it returned an error.
    t_symbol *unit = gensym("untouched");
    char isbbu = 0;
    p.ticks = p.ms = -1.0;
    p.bbu[0] = p.bbu[1] = p.bbu[2] = -7;
    // An empty list is passed as a count of 0 with a null pointer, the case that the tables below
    // expect to return -1.
    p.err = itm_parse(t_, (t_qor_int)atoms.size(), atoms.empty() ? nullptr : atoms.data(), flags, &p.ticks, &p.ms,
                      &unit, p.bbu, &isbbu);
    // A null unit gets a text of its own, so the rows that expect "" demand an empty symbol and
    // would fail on a null one.
    p.unit = unit ? unit->s_name : "<null>";
    p.isbbu = isbbu;
    return p;
  }

  std::string format(double ms, double ticks, t_qor_uint flags, const char *unit) {
    // A count of 0 and a null array make itm_format allocate the atoms, which is why they are
    // freed here once they are text.
    t_qor_int n = 0;
    t_atom *av = nullptr;
    // EXPECT is needed here because the ASSERT macros can only be used in functions returning
    // void.
    EXPECT_EQ(itm_format(t_, ms, ticks, flags, gensym(unit), &n, &av), QOR_ERR_NONE);
    std::string out = text_of(n, av);
    sysmem_freeptr(av);
    return out;
  }
};

TEST_F(Units, MillisecondsTicksAndSamplesBothWays) {
  // A quarter note lasts 60000 / 120 = 500 ms and has 480 ticks, so 1 ms is 0.96 ticks. At 44,100
  // Hz the same 500 ms are 22050 samples.
  EXPECT_DOUBLE_EQ(itm_tickstoms(t_, 480), 500.0);
  EXPECT_DOUBLE_EQ(itm_mstoticks(t_, 500), 480.0);
  EXPECT_DOUBLE_EQ(itm_mstosamps(t_, 1000), 44100.0);
  EXPECT_DOUBLE_EQ(itm_sampstoms(t_, 441), 10.0);
  EXPECT_EQ(itm_tickstosamps(t_, 480), 22050);
  EXPECT_EQ(itm_tickstosamps(t_, 0), 0);
  // A fixed unit keeps its length whatever the tempo is. Clock time does; a note value depends on
  // the tempo.
  EXPECT_TRUE(itm_isunitfixed(gensym("hh:mm:ss")));
  EXPECT_FALSE(itm_isunitfixed(gensym("notevalues")));
  EXPECT_FALSE(itm_validunit(gensym("seconds")));
}

TEST_F(Units, BarsBeatsUnitsOfTicksBothWays) {
  // A 4/4 bar has 4 * 480 = 1920 ticks. So 2405 is one bar, one beat and 5 ticks, or 2 2 5 when
  // counted from one, and -100 is 1820 ticks into the bar before, which is beat 3 and 380 ticks.
  struct Case {
    double ticks;
    char position;
    t_qor_int bars, beats;
    double units;
  } cases[] = {
      {1920, 0, 1, 0, 0},    // zero-based
      {1920, 1, 2, 1, 0},    // one-based at the default origin
      {-100, 0, 0, 3, 380},  // a negative position counts back from the bar
      {2405, 1, 2, 2, 5},
      {0, 1, 1, 1, 0},
  };
  for (const Case &c : cases) {
    t_qor_int bars = -9, beats = -9;
    double units = -9;
    itm_tickstobarbeatunits(t_, c.ticks, &bars, &beats, &units, c.position);
    EXPECT_EQ(bars, c.bars) << c.ticks << " position " << (int)c.position;
    EXPECT_EQ(beats, c.beats) << c.ticks;
    EXPECT_DOUBLE_EQ(units, c.units) << c.ticks;
    // Bar 0, beat 3 and 380 units would convert back to 1820 ticks, not to -100, so the way back
    // is checked for the other rows only.
    if (c.ticks < 0) continue;  // the zero-based bar 0 of a negative tick has lost its sign
    double ticks = -9;
    itm_barbeatunitstoticks(t_, c.bars, c.beats, c.units, &ticks, c.position);
    EXPECT_DOUBLE_EQ(ticks, c.ticks) << c.bars << "." << c.beats << "." << c.units;
  }
}

TEST_F(Units, SymbolsOfTheEdgeCases) {
  Parsed p = parse({S("4n")}, 0);
  EXPECT_EQ(p.err, 0);
  EXPECT_EQ(p.ticks, 480.0);
  EXPECT_EQ(p.unit, "notevalues");
  p = parse({S("3nt")}, 0);  // no such note value
  EXPECT_EQ(p.err, 0);
  // An unknown note value still counts as one: no error, the unit notevalues, and a length of 0.
  EXPECT_EQ(p.ticks, 0.0);
  EXPECT_EQ(p.unit, "notevalues");
  p = parse({S("2.1.0")}, QOR_TIME_POSITION);
  // As a position, bars and beats count from one, so 2.1.0 is the start of the second bar, 1 *
  // 1920 ticks.
  EXPECT_EQ(p.ticks, 1920.0);
  EXPECT_TRUE(p.isbbu);
  EXPECT_EQ(p.bbu[0], 2);
  EXPECT_EQ(p.bbu[1], 1);
  EXPECT_EQ(p.bbu[2], 0);
  // The field after the point counts whole milliseconds.
  p = parse({S("1:00:00.5")}, QOR_TIME_FIXEDONLY);
  // One hour is 3,600,000 ms, and the 5 after the point adds 5 ms, not half a second.
  EXPECT_EQ(p.ms, 3600005.0);
  EXPECT_EQ(p.unit, "hh:mm:ss");
  // Hours are summed without wrapping at 32 bits.
  p = parse({S("1000000:00:00")}, QOR_TIME_FIXEDONLY);
  EXPECT_EQ(p.ms, 3.6e12);
  // No note value has 481 ticks, so formatting falls back to the float 0 and still adds the unit.
  EXPECT_EQ(format(0, 481, 0, "notevalues"), "0f notevalues");
}

// A number with each unit, under ticks-only, fixed-only and neither.
TEST_F(Units, NumberWithUnitByFlags) {
  // Each unit is tried under all three flag settings. Ticks-only converts fixed units: 4 Hz is a
  // period of 250 ms, thus 240 ticks, and 441 samples are 10 ms, thus 9.6 ticks. Zero Hz gives 0
  // instead of dividing by zero. A lone number with a clock, bar or note-value unit is taken as
  // ticks under ticks-only and gives 0 otherwise.
  struct Row {
    const char *unit;
    double v;
    t_qor_uint flags;
    double ticks, ms;
    const char *result;
  } rows[] = {
      {"ms", 100, QOR_TIME_TICKSONLY, 96, 0, "ticks"},
      {"ms", 100, QOR_TIME_FIXEDONLY, 0, 100, "ms"},
      {"ms", 100, 0, 0, 100, "ms"},
      {"hz", 4, QOR_TIME_TICKSONLY, 240, 0, "ticks"},
      {"hz", 4, QOR_TIME_FIXEDONLY, 0, 250, "hz"},
      {"hz", 4, 0, 0, 250, "hz"},
      {"hz", 0, 0, 0, 0, "hz"},
      {"ticks", 100, QOR_TIME_TICKSONLY, 100, 0, "ticks"},
      {"ticks", 96, QOR_TIME_FIXEDONLY, 0, 100, "ms"},
      {"ticks", 100, 0, 100, 0, "ticks"},
      {"samples", 441, QOR_TIME_TICKSONLY, 9.6, 0, "ticks"},
      {"samples", 441, QOR_TIME_FIXEDONLY, 0, 10, "samples"},
      {"samples", 441, 0, 0, 10, "samples"},
      {"hh:mm:ss", 100, QOR_TIME_TICKSONLY, 100, 0, "hh:mm:ss"},
      {"hh:mm:ss", 100, QOR_TIME_FIXEDONLY, 0, 0, "ms"},
      {"hh:mm:ss", 100, 0, 0, 0, "hh:mm:ss"},
      {"bbu", 100, QOR_TIME_TICKSONLY, 100, 0, "bbu"},
      {"bbu", 100, QOR_TIME_FIXEDONLY, 0, 0, "ms"},
      {"bbu", 100, 0, 0, 0, "bbu"},
      {"bars.beats.units", 100, QOR_TIME_TICKSONLY, 100, 0, "bars.beats.units"},
      {"bars.beats.units", 100, QOR_TIME_FIXEDONLY, 0, 0, "ms"},
      {"bars.beats.units", 100, 0, 0, 0, "bars.beats.units"},
      {"notevalues", 100, QOR_TIME_TICKSONLY, 100, 0, "notevalues"},
      {"notevalues", 100, QOR_TIME_FIXEDONLY, 0, 0, "ms"},
      {"notevalues", 100, 0, 0, 0, "notevalues"},
  };
  for (const Row &r : rows) {
    Parsed p = parse({F(r.v), S(r.unit)}, r.flags);
    SCOPED_TRACE(std::to_string(r.v) + " " + r.unit + " flags " + std::to_string(r.flags));
    EXPECT_EQ(p.err, 0);
    // The tolerance is for results such as 9.6, which a double cannot hold exactly.
    EXPECT_NEAR(p.ticks, r.ticks, 1e-9);
    EXPECT_NEAR(p.ms, r.ms, 1e-9);
    EXPECT_EQ(p.unit, r.result);
  }
}

// One symbol, with or without a unit after it; one number; lists; errors.
TEST_F(Units, SymbolsNumbersListsAndErrorsByFlags) {
  // Without POSITION, 1.2.3 is a length: 1920 + 2 * 480 + 3 = 2883 ticks. With it, the same
  // numbers count from one: 0 + 480 + 3 = 483. Read as clock time, lists fill up from the seconds:
  // 2 30 is 2 minutes 30 seconds, 150000 ms, and a fourth number adds milliseconds. Clock text
  // without flags sets both ticks and ms.
  struct Row {
    std::vector<t_atom> atoms;
    t_qor_uint flags;
    t_qor_err err;
    double ticks, ms;
    const char *unit;
    bool isbbu;
  } rows[] = {
      {{S("4n")}, QOR_TIME_TICKSONLY, 0, 480, 0, "notevalues", false},
      {{S("4n")}, QOR_TIME_FIXEDONLY, 0, 0, 500, "ms", false},
      {{S("8nt")}, 0, 0, 160, 0, "notevalues", false},
      {{S("0:00:01.250")}, QOR_TIME_TICKSONLY, 0, 1200, 0, "ticks", false},
      {{S("0:00:01.250")}, QOR_TIME_FIXEDONLY, 0, 0, 1250, "hh:mm:ss", false},
      {{S("0:00:01.250")}, 0, 0, 1200, 1250, "hh:mm:ss", false},
      {{S("1.2.3")}, 0, 0, 2883, 0, "bbu", true},
      {{S("2.1.0")}, QOR_TIME_POSITION | QOR_TIME_FIXEDONLY, 0, 0, 2000, "ms", true},
      {{S("4n"), S("ms")}, 0, 0, 0, 500, "ms", false},
      {{S("4n"), S("ticks")}, 0, 0, 480, 0, "ticks", false},
      {{S("0:00:01"), S("ticks")}, 0, 0, 960, 1000, "ticks", false},
      {{L(250)}, 0, 0, 0, 250, "ms", false},
      {{L(250)}, QOR_TIME_TICKSONLY, 0, 250, 0, "ticks", false},
      {{L(250)}, QOR_TIME_FIXEDONLY, 0, 0, 250, "ms", false},
      {{L(1), L(2), L(3)}, 0, 0, 2883, 0, "bars.beats.units", true},
      {{L(1), L(2), L(3)}, QOR_TIME_POSITION, 0, 483, 0, "bars.beats.units", true},
      {{L(1), L(2), L(3)}, QOR_TIME_FIXEDONLY, 0, 0, 3723000, "hh:mm:ss", false},
      {{L(2), L(30)}, QOR_TIME_FIXEDONLY, 0, 0, 150000, "hh:mm:ss", false},
      {{L(1), L(2), L(3), S("ms")}, 0, 0, 0, 3723000, "ms", false},
      {{L(0), L(0), L(1), L(500), S("ms")}, 0, 0, 0, 1500, "ms", false},
      {{L(2), L(30), S("hh:mm:ss")}, 0, 0, 0, 150000, "hh:mm:ss", false},
      {{L(1), L(2), L(3), S("ticks")}, 0, 0, 2883, 0, "ticks", true},
      {{L(1), L(2), L(3), S("ticks")}, QOR_TIME_TICKSONLY, 0, 2883, 0, "ticks", true},
      {{L(-100)}, QOR_TIME_CLAMP, 0, 0, 0, "ms", false},
      {{}, 0, -1, 0, 0, "", false},
      {{S("later")}, 0, -1, 0, 0, "", false},
      {{S("later")}, QOR_TIME_TICKSONLY, -1, 0, 0, "", false},
      {{S("later"), S("ms")}, 0, 0, 0, 0, "", false},  // cleared, but no error
  };
  int i = 0;
  for (const Row &r : rows) {
    // The rows have no name of their own, so a failure is traced by its index, counted from 0.
    SCOPED_TRACE("row " + std::to_string(i++));
    Parsed p = parse(r.atoms, r.flags);
    EXPECT_EQ(p.err, r.err);
    EXPECT_NEAR(p.ticks, r.ticks, 1e-9);
    EXPECT_NEAR(p.ms, r.ms, 1e-9);
    EXPECT_EQ(p.unit, r.unit);
    EXPECT_EQ(p.isbbu, r.isbbu);
  }
}

TEST_F(Units, FormatEveryUnitWithAndWithoutItsSymbol) {
  // The ms and ticks arguments are independent, and each unit reads the one it needs: 1250 ms are
  // 1000 / 1250 = 0.8 Hz or 55125 samples, while bars and note values come from the ticks.
  struct Row {
    const char *unit;
    double ms, ticks;
    const char *text;
  } rows[] = {
      {"ms", 1250, 1200, "1250f"},
      {"ticks", 1250, 1200, "1200f"},
      {"hz", 1250, 1200, "0.8f"},
      {"samples", 1250, 1200, "55125f"},
      {"hh:mm:ss", 3723250, 0, "1 2 3 250"},
      {"bbu", 0, 2405, "2 2 5"},
      {"bars.beats.units", 0, 2405, "2 2 5"},
      {"notevalues", 0, 480, "4n"},
      {"notevalues", 0, 481, "0f"},
  };
  for (const Row &r : rows) {
    EXPECT_EQ(format(r.ms, r.ticks, QOR_TIME_POSITION, r.unit), std::string(r.text) + " " + r.unit);
    EXPECT_EQ(format(r.ms, r.ticks, QOR_TIME_POSITION | QOR_TIME_NOUNIT, r.unit), r.text) << r.unit;
  }
  // The caller's array is used when it is large enough, replaced when not.
  t_atom mine[2];
  t_atom *av = mine;
  // The count is read as the room in the array and comes back as the number of atoms, so it must
  // be set to 2 again before the second call.
  t_qor_int n = 2;
  itm_format(t_, 10, 0, 0, gensym("ms"), &n, &av);
  EXPECT_EQ(av, mine);
  n = 2;
  // Clock time needs five atoms, four numbers and the unit, which do not fit in two.
  itm_format(t_, 10, 0, 0, gensym("hh:mm:ss"), &n, &av);
  EXPECT_NE(av, mine);
  EXPECT_EQ(text_of(n, av), "0 0 0 10 hh:mm:ss");
  // The replacement is allocated memory and belongs to the caller; the array on the stack must not
  // be freed.
  sysmem_freeptr(av);
}

// Ms and ticks convert with the resolution in use, as positions do.
TEST_F(Units, ConversionsFollowTheResolution) {
  // A beat now has 960 ticks but still lasts 500 ms, so 1 ms is 1.92 ticks.
  itm_setresolution(960.0);
  EXPECT_DOUBLE_EQ(itm_tickstoms(t_, 960), 500.0);
  EXPECT_DOUBLE_EQ(itm_mstoticks(t_, 500), 960.0);
  Parsed p = parse({S("4n")}, 0);
  EXPECT_EQ(p.ticks, 960.0);
  p = parse({L(500), S("ms")}, QOR_TIME_TICKSONLY);
  EXPECT_EQ(p.ticks, 960.0);
  EXPECT_EQ(format(0, 960, 0, "notevalues"), "4n notevalues");
  // The 480 ticks that were a quarter note are now an eighth.
  EXPECT_EQ(format(0, 480, 0, "notevalues"), "8n notevalues");
}

}  // namespace
