// The sample boxes of the data view in a headless patcher, asked as their
// data view asks them: fcb's grid texts and edits, jdatatest's cell answers
// and the rows its value column keeps.
#include <stdint.h>

#include <string>

#include "app/startup/patcher_api_init.h"
#include "core/console_capture.h"
#include "core/objects/dictionary_box.h"
#include "dataview_fixture.h"
#include "patcher/accessors.h"
#include "patcher/jpatcher.h"

namespace {

struct SampleBox {
  t_jpatcher *patcher = nullptr;
  t_object *x = nullptr;
  explicit SampleBox(const char *text) {
    jpatcher_api_init();
    patcher = jpatcher_new(gensym("jpatcher"), 0, nullptr);
    t_object *box = newobject_sprintf((t_object *)patcher, "%s", text);
    if (box) x = jbox_get_object(box);
  }
  ~SampleBox() {
    if (patcher) object_free(patcher);
  }
  std::string text(const char *col, intptr_t row) {
    char buffer[64] = "";
    object_method(x, gensym("getcelltext"), gensym(col), (void *)row, buffer, (void *)(intptr_t)sizeof buffer);
    return buffer;
  }
};

std::string cell(int c) { return "c " + std::to_string(c); }

}  // namespace

TEST(SampleBoxes, FcbAnswersTwentyPlusRowTimesColumn) {
  SampleBox b("@qorclass fcb @patching_rect 10 10 200 200");
  ASSERT_NE(b.x, nullptr);
  ASSERT_STREQ(object_classname(b.x)->s_name, "fcb");
  struct Case {
    int r, c;
    const char *text;
  } cases[] = {{0, 0, "20.00"}, {0, 9, "20.00"}, {3, 4, "32.00"}, {9, 9, "101.00"}, {7, 2, "34.00"}};
  for (const Case &k : cases) EXPECT_EQ(b.text(cell(k.c).c_str(), k.r + 1), k.text) << k.r << "," << k.c;
  EXPECT_EQ(b.text("c 10", 1), "") << "outside the grid";
  EXPECT_EQ(b.text("c 0", 11), "");

  t_atom av[3];
  atom_setlong(av, 2);
  atom_setlong(av + 1, 3);
  atom_setfloat(av + 2, 7.5);
  object_method_typed(b.x, gensym("setcell"), 3, av, nullptr);
  EXPECT_EQ(b.text("c 3", 3), "7.50");
  object_method(b.x, gensym("addcolumn"));
  object_method(b.x, gensym("addrow"));
  EXPECT_EQ(b.text("c 10", 1), "0.00") << "a new column starts at 0";
  EXPECT_EQ(b.text("c 9", 11), "0.00") << "a new row starts at 0";
  EXPECT_EQ(b.text("c 3", 3), "7.50") << "the grid keeps its values as it grows";
  EXPECT_EQ(b.text("c 9", 10), "101.00");
}

TEST(SampleBoxes, JdatatestAnswersItsCellsAndKeepsTheValuesOfRowsOneAndThree) {
  SampleBox b("@qorclass jdatatest @patching_rect 10 10 300 200");
  ASSERT_NE(b.x, nullptr);
  struct Case {
    const char *col;
    intptr_t row;
    const char *text;
  } cases[] = {{"one", 1, "1--1"}, {"two", 3, "6"}, {"three", 4, "3--4"}, {"four", 2, "0--2"}, {"one", 7, "1--0"}};
  for (const Case &k : cases) EXPECT_EQ(b.text(k.col, k.row), k.text) << k.col << " " << k.row;

  auto editable = [&](intptr_t row) {
    return (intptr_t)object_method(b.x, gensym("getcelleditable"), gensym("one"), (void *)row);
  };
  EXPECT_EQ(editable(1), 1);
  const intptr_t first = editable(2);
  EXPECT_NE(editable(2), first) << "row 2 alternates";

  for (intptr_t row = 1; row <= 4; row++) {
    t_qor_int kind = -1, options = -1;
    object_method(b.x, gensym("rowcomp5"), gensym("five"), (void *)row, &kind, &options);
    EXPECT_EQ(kind, row);
    EXPECT_EQ(options, 0);
  }

  console_capture::console_lines();
  t_atom v;
  atom_setlong(&v, 42);
  object_method(b.x, gensym("value5"), gensym("five"), (void *)1, (void *)1, &v);
  object_method(b.x, gensym("value5"), gensym("five"), (void *)2, (void *)1, &v);
  const std::vector<std::string> lines = console_capture::console_texts();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "row one value5");
  EXPECT_EQ(lines[1], "some other value row 2");
  t_atom out[16];
  t_qor_int count = 16;
  object_method(b.x, gensym("getcellvalue"), gensym("five"), (void *)1, &count, out);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(atom_getlong(out), 42);
  count = 16;
  object_method(b.x, gensym("getcellvalue"), gensym("two"), (void *)4, &count, out);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(atom_getlong(out), 8);
}
