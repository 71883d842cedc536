// File usage declarations: the messages to "#CX" that each operation appends.
#include <gtest/gtest.h>

#include <string>

#include "core/files/filetype.h"
#include "core/files/fileusage.h"
#include "core/files/locatefile.h"
#include "core/files/path.h"
#include "core/objects/atom.h"
#include "core/objects/binbuf.h"
#include "core/objects/object.h"
#include "core/path_fixture.h"

namespace {

// The atoms of a message list as "type:value" words ("s:", "l:"; ";" ends a
// message).
std::string words(t_binbuf *b) {
  std::string out;
  t_qor_int typepos = 0, valuepos = 0;
  t_atom a;
  while (!binbuf_getatom(b, &typepos, &valuepos, &a)) {
    if (!out.empty()) out += " ";
    switch (a.a_type) {
      case A_SYM: out += std::string("s:") + a.a_w.w_sym->s_name; break;
      case A_INT: out += "l:" + std::to_string((long)a.a_w.w_long); break;
      case A_SEMI: out += ";"; break;
      default: out += "?"; break;
    }
  }
  return out;
}

class FileUsage : public PathTempTree {
 protected:
  void SetUp() override {
    PathTempTree::SetUp();
    dir("home");
    dir("lib");
    put("home/found.txt", "here");
    put("lib/sample.aif", "x");
    home_ = id_of(at("home"));
    lib_ = id_of(at("lib"));
    lists_.swap_in(home_, lib_);
    list_ = binbuf_new();
  }
  void TearDown() override {
    object_free(list_);
    lists_.restore();
    PathTempTree::TearDown();
  }
  std::string declared() {
    std::string w = words(list_);
    object_free(list_);
    list_ = binbuf_new();
    return w;
  }
  std::string id(short path) { return "l:" + std::to_string(path); }

  short home_ = 0, lib_ = 0;
  SwappedPathLists lists_;
  t_binbuf *list_ = nullptr;
};

TEST_F(FileUsage, EachOperationAppendsItsDeclaration) {
  // A full name with its folder's path id declares only the last name.
  fileusage_addfile(list_, 0, at("lib/sample.aif").c_str(), lib_);
  EXPECT_EQ(declared(), "s:#CX s:addfile l:0 s:sample.aif " + id(lib_) + " ;");
  // Path id 0: the search finds the folder (here the default one).
  fileusage_addfile(list_, 2, "found.txt", 0);
  EXPECT_EQ(declared(), "s:#CX s:addfile l:2 s:found.txt " + id(home_) + " ;");
  // Not found: the name as given and path id 0.
  fileusage_addfile(list_, 0, "nowhere.txt", 0);
  EXPECT_EQ(declared(), "s:#CX s:addfile l:0 s:nowhere.txt l:0 ;");
  fileusage_addfilename(list_, 1, "plain name.txt");
  EXPECT_EQ(declared(), "s:#CX s:addfilename l:1 s:plain name.txt ;");
  fileusage_addpathname(list_, 0, "/some/where/file.txt");
  EXPECT_EQ(declared(), "s:#CX s:addpathname l:0 s:/some/where/file.txt ;");
  fileusage_copyfolder(list_, "media", 7);
  EXPECT_EQ(declared(), "s:#CX s:copyfolder s:media l:7 ;");
  fileusage_makefolder(list_, "empty");
  EXPECT_EQ(declared(), "s:#CX s:makefolder s:empty ;");
}

TEST_F(FileUsage, DeclaredTypesAreSymbolsWithoutTrailingBlanks) {
  // A type from its four characters, first character in the high byte.
  auto code = [](const char (&c)[5]) {
    return (t_qor_uint)(unsigned char)c[0] << 24 | (t_qor_uint)(unsigned char)c[1] << 16 |
           (t_qor_uint)(unsigned char)c[2] << 8 | (t_qor_uint)(unsigned char)c[3];
  };
  struct row {
    t_qor_uint type;
    const char *text;
  } rows[] = {{code("TEXT"), "TEXT"}, {code("JSON"), "JSON"}, {code("ab  "), "ab"}, {code("fold"), "fold"}};
  for (const row &r : rows) {
    SCOPED_TRACE(r.text);
    fileusage_addfiletype(list_, 0, at("lib/sample.aif").c_str(), lib_, r.type);
    EXPECT_EQ(declared(), "s:#CX s:addfiletype l:0 s:sample.aif " + id(lib_) + " s:" + r.text + " ;");
  }
}

TEST_F(FileUsage, DeclarationsAddUpInOneList) {
  fileusage_addfilename(list_, 0, "a.txt");
  fileusage_makefolder(list_, "b");
  EXPECT_EQ(declared(), "s:#CX s:addfilename l:0 s:a.txt ; s:#CX s:makefolder s:b ;");
  // No list or no name: nothing happens.
  fileusage_addfile(nullptr, 0, "a.txt", 0);
  fileusage_addfile(list_, 0, nullptr, 0);
  fileusage_addfilename(list_, 0, nullptr);
  EXPECT_EQ(declared(), "");
}

}  // namespace
