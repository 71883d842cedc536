// The prototype catalogue gathered from a temporary "object-prototypes" tree.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/console_capture.h"
#include "core/files/filetype.h"
#include "core/files/locatefile.h"
#include "core/files/prototype.h"
#include "core/objects/atom.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/path_fixture.h"
#include "core/runtime/sysmem.h"
#include "ui/jmenu.h"
#include "ui/menu_enumerate.h"

namespace {

using console_capture::console_texts;

// Builds a small object-prototypes tree in a temporary folder, gathers it into the prototype
// catalogue and checks what the catalogue answers by class and by name. The fixture writes the
// files first, swaps the temporary root into the path lists next and gathers last, so a test
// starts from a filled catalogue. Tests ask through names() or call the prototype functions
// directly, and the last one adds files and asks for an update. Catalogue and path lists outlive a
// test, so tear-down resets the one and restores the other before the base fixture's own
// tear-down.
class Prototypes : public PathTempTree {
 protected:
  void SetUp() override {
    PathTempTree::SetUp();
    fileformat_init();
    // number: big (both forms), small (message file only); number/tiny is a
    // class of its own; empty holds no prototype file; a stray file at the top.
    dir("object-prototypes/number/tiny");
    dir("object-prototypes/empty");
    put("object-prototypes/number/big.qorproto", "{\"box\":{\"fontsize\":24}}");
    put("object-prototypes/number/big.txt", "#P fontsize 10;");
    put("object-prototypes/number/small.txt", "#P fontsize 8;");
    put("object-prototypes/number/tiny/dot.qorproto", "{\"box\":{\"fontsize\":6}}");
    put("object-prototypes/empty/notes.unknownsuffix", "x");
    put("object-prototypes/stray.txt", "x");
    lists_.swap_in(root_id_, root_id_);
    prototype_init5();
  }
  void TearDown() override {
    prototype_reset();
    lists_.restore();
    PathTempTree::TearDown();
  }
  // The class's names, and its folder checked against `folder`.
  std::vector<std::string> names(const char *cls, const std::string &folder) {
    t_qor_int n = 0;
    t_atom *atoms = nullptr;
    short path = 0;
    std::vector<std::string> out;
    // A non-zero result gives an empty list and skips the folder check, so a class that cannot be
    // listed shows up as a mismatch in the caller's comparison.
    if (prototype_getlist(gensym(cls), &path, &n, &atoms)) return out;
    for (t_qor_int i = 0; i < n; ++i) out.push_back(atom_getsym(atoms + i)->s_name);
    // The atom array is the caller's to free, which is done after the names have been copied into
    // strings.
    sysmem_freeptr(atoms);
    EXPECT_EQ(path, id_of(at("object-prototypes/" + folder)));
    return out;
  }
  SwappedPathLists lists_;
};

TEST_F(Prototypes, GatheringKeepsOnePrototypePerNameAndEveryClassWithFiles) {
  std::vector<std::string> number = names("number", "number");
  // Sorted because the test does not rely on the order of gathering; big has two files but must
  // appear once.
  std::sort(number.begin(), number.end());
  EXPECT_EQ(number, (std::vector<std::string>{"big", "small"}));
  EXPECT_EQ(names("tiny", "number/tiny"), std::vector<std::string>{"dot"});  // a subfolder is a class of its own
  EXPECT_EQ(prototype_count(gensym("empty")), 0);
  EXPECT_EQ(prototype_getpath(gensym("empty"), 0), 0) << "a class without prototype files is not listed";
  EXPECT_EQ(prototype_contains(gensym("number"), gensym("big")), 1);
  EXPECT_EQ(prototype_contains(gensym("number"), gensym("dot")), 0);
  char file[QOR_FILENAME_CHARS];
  short path = 0;
  ASSERT_EQ(prototype_pathlookup(gensym("number"), gensym("big"), file, &path), 0);
  // Both big.qorproto and big.txt exist, and the lookup must settle on the dictionary form.
  EXPECT_STREQ(file, "big.qorproto");
  EXPECT_EQ(path, id_of(at("object-prototypes/number")));
}

TEST_F(Prototypes, DictionariesComeFromQorprotoFilesAndMessageFilesAsBuffers) {
  struct {
    const char *cls, *name;
    bool dictionary;
    t_qor_int fontsize;
  } cases[] = {{"number", "big", true, 24}, {nullptr, "dot", true, 6}, {"number", "small", false, 0},
               {"number", "missing", false, 0}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // Starts as a non-null dummy, so the null check below proves that a failed call overwrites the
    // pointer.
    t_dictionary *d = (t_dictionary *)1;
    const t_qor_err err = prototype_getdictionary(c.cls ? gensym(c.cls) : nullptr, gensym(c.name), &d);
    if (!c.dictionary) {
      EXPECT_EQ(err, -1);
      EXPECT_EQ(d, nullptr);
      continue;
    }
    ASSERT_EQ(err, 0);
    ASSERT_NE(d, nullptr);
    t_dictionary *box = nullptr;
    t_qor_int size = 0;
    ASSERT_EQ(dictionary_getdictionary(d, gensym("box"), (t_object **)&box), 0);
    EXPECT_EQ(dictionary_getlong(box, gensym("fontsize"), &size), 0);
    // For big, 24 comes from big.qorproto; a 10 would mean that big.txt had been read.
    EXPECT_EQ(size, c.fontsize);
    object_free(d);
  }
  t_binbuf *b = nullptr;
  ASSERT_EQ(prototype_getbinbuf(gensym("number"), gensym("small"), &b), 0);
  ASSERT_NE(b, nullptr);
  t_handle h = sysmem_newhandle(0);
  t_qor_int size = 0;
  ASSERT_EQ(binbuf_totext(b, h, &size), 0);
  EXPECT_NE(std::string(*h, size).find("fontsize 8"), std::string::npos);
  sysmem_freehandle(h);
  object_free(b);
  // Here b still holds the address freed above, so the null check after it shows that failure
  // clears the pointer.
  EXPECT_EQ(prototype_getbinbuf(gensym("nosuchclass"), gensym("small"), &b), -1);
  EXPECT_EQ(b, nullptr);
}

TEST_F(Prototypes, FilesOfThePrototypesFolderAreOffTheSearchList) {
  t_qor_uint type = 0;
  short path = 0;
  for (const char *name : {"small.txt", "stray.txt", "dot.qorproto"}) {
    char file[QOR_PATH_CHARS];
    snprintf(file, sizeof file, "%s", name);
    EXPECT_NE(locatefile_extended(file, &path, &type, nullptr, 0), 0) << name;
  }
  // The control case: a file directly under the root is still found, so the failures above are due
  // to the prototypes folder.
  put("outside.txt", "x");
  char file[QOR_PATH_CHARS] = "outside.txt";
  EXPECT_EQ(locatefile_extended(file, &path, &type, nullptr, 0), 0) << "the rest of the search list stays";
}

TEST_F(Prototypes, AMenuListsTheClassesPrototypesAfresh) {
  t_jm *menu = jm_new("Prototypes");
  jm_appenditem(menu, "Kept");
  // An enumerated entry left from before must vanish on the next listing, while the plainly
  // appended "Kept" stays.
  jmenu_addenum((t_object *)menu, nullptr, "stale");
  ASSERT_EQ(prototype_enumerate(gensym("tiny"), (t_object *)menu, nullptr), 0);
  ASSERT_EQ(jm_itemcount(menu), 2);
  EXPECT_STREQ(jm_gettext(menu, 1), "Kept");
  EXPECT_STREQ(jm_gettext(menu, 2), "dot");
  EXPECT_EQ(prototype_enumerate(gensym("empty"), (t_object *)menu, nullptr), -1);
  jm_delete(menu);
}

TEST_F(Prototypes, TheSinkSwallowsMessagesToXXX) {
  t_object *sink = gensym("#XXX")->s_thing;
  ASSERT_NE(sink, nullptr);
  // Drops text captured so far, so that the final check sees the sink's output alone.
  console_texts();
  t_atom a;
  atom_setlong(&a, 3);
  typedmess(sink, gensym("anything at all"), 1, &a);
  typedmess(sink, gensym("set"), 0, nullptr);
  EXPECT_TRUE(console_texts().empty());
}

TEST_F(Prototypes, UpdatingAClassMakesItsFolderAndGathersNewFiles) {
  EXPECT_EQ(prototype_count(gensym("toggle")), 0);
  const short made = prototype_getpath(gensym("toggle"), 1);
  ASSERT_NE(made, 0);
  EXPECT_TRUE(exists("object-prototypes/toggle"));
  put("object-prototypes/toggle/on.qorproto", "{}");
  put("object-prototypes/number/new.txt", "x");
  prototype_updatelist(gensym("toggle"));
  prototype_updatelist(gensym("number"));
  EXPECT_EQ(names("toggle", "toggle"), std::vector<std::string>{"on"});
  // The three are big, small and the new file.
  EXPECT_EQ(prototype_count(gensym("number")), 3);
}

}  // namespace
