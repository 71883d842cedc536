// The object name table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/objects/objectfile.h"
#include "core/objects/symbol.h"
#include "kernel_fixture.h"

namespace {

// Fills the object name table with nametab_add and reads it back both ways: from an object's name
// to its file and help name, and from a file name to its objects by count and index. Nothing here
// removes entries, so each test uses names of its own.
TEST(ObjectFile, NamesShareAFileAndItsHelpFile) {
  nametab_add(gensym("oftfoo"), gensym("oftfoolib"), gensym("?"));
  nametab_add(gensym("oftbar"), gensym("oftfoolib"), gensym("oftbarhelp"));
  char buffer[NAMETAB_NAME_CHARS];

  EXPECT_EQ(nametab_filename(buffer, gensym("oftfoo")), 1);
  EXPECT_STREQ(buffer, "oftfoolib");
  // A help name given as "?" makes the file's name serve as help name, so oftfoo answers
  // oftfoolib.
  EXPECT_EQ(nametab_helpname(buffer, gensym("oftfoo")), 1);
  EXPECT_STREQ(buffer, "oftfoolib");
  EXPECT_EQ(nametab_helpname(buffer, gensym("oftbar")), 1);
  EXPECT_STREQ(buffer, "oftbarhelp");

  // Without an entry: the name itself, an empty help name.
  EXPECT_EQ(nametab_filename(buffer, gensym("oftnone")), 0);
  EXPECT_STREQ(buffer, "oftnone");
  EXPECT_EQ(nametab_helpname(buffer, gensym("oftnone")), 0);
  EXPECT_STREQ(buffer, "");
  EXPECT_EQ(nametab_helpname(buffer, nullptr), 0);

  // File names are looked up without the extension of an external or a patcher.
  struct Case {
    const char *file;
    short found;
    const char *first;
    // The count takes in the file's own name: oftfoo, oftbar and oftfoolib make 3, and a file
    // without entries still counts 1.
    t_qor_int count;
  } cases[] = {
      {"oftfoolib.qvo", 1, "oftfoo", 3},
      {"oftfoolib", 1, "oftfoo", 3},
      {"oftfoolib.qvb", 1, "oftfoo", 3},
      {"oftother.qvo", 0, "oftother", 1},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.file);
    t_symbol *name = nullptr;
    EXPECT_EQ(nametab_objectname(k.file, &name), k.found);
    EXPECT_EQ(name, gensym(k.first));
    EXPECT_EQ(nametab_objectcount(k.file), k.count);
  }
}

TEST(ObjectFile, ObjectNamesByIndexInTheOrderAdded) {
  nametab_add(gensym("oftone"), gensym("ofttwolib"), gensym("?"));
  nametab_add(gensym("ofttwo"), gensym("ofttwolib"), gensym("?"));
  struct Case {
    t_qor_int index;
    short result;
    const char *name;
  } cases[] = {
      {0, 1, "oftone"}, {1, 1, "ofttwo"}, {2, 1, "ofttwolib"}, {3, 0, "ofttwolib"}, {-1, 0, "ofttwolib"},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.index);
    t_symbol *name = nullptr;
    // Index 2, just past the two added objects, is the file's own name and still returns 1; 3 and
    // -1 return 0 but set that name all the same.
    EXPECT_EQ(nametab_objectname_index("ofttwolib.qvo", k.index, &name), k.result);
    EXPECT_EQ(name, gensym(k.name));
  }
  t_symbol *name = nullptr;
  EXPECT_EQ(nametab_objectname_index("oftnofile", 0, &name), 0);  // no entries: index 0 is not the count's
  EXPECT_EQ(name, gensym("oftnofile"));
}

}  // namespace
