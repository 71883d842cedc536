// File operations kept for older code: resource files (none on this system),
// bundle files, the older file record, dates, the resource copiers, and
// resolving names through links.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/console_capture.h"
#include "core/files/path_legacy.h"
#include "core/files/locatefile.h"
#include "core/files/path.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "core/path_fixture.h"

namespace {

using console_capture::console_texts;

using PathLegacy = PathTempTree;

TEST_F(PathLegacy, ResourceFilesFailWithoutHandingOutAFile) {
  put("old.rsrc", "x");
  // A non-null start value, so that null afterwards proves the failing call cleared the handle.
  // The int variants below report -1 in the same role.
  t_filehandle fh = (t_filehandle)1;
  EXPECT_EQ(path_openressysfile("old.rsrc", root_id_, &fh, QOR_PERM_READ), -1);
  EXPECT_EQ(fh, nullptr);
  fh = (t_filehandle)1;
  EXPECT_EQ(path_createressysfile("new.rsrc", root_id_, 0x54455854, &fh), -1);
  EXPECT_EQ(fh, nullptr);
  short ref = 5;
  EXPECT_EQ(path_openresfile("old.rsrc", root_id_, &ref, QOR_PERM_READ), -1);
  EXPECT_EQ(ref, -1);
  ref = 5;
  EXPECT_EQ(path_createresfile("new.rsrc", root_id_, 0x54455854, &ref), -1);
  EXPECT_EQ(path_opendataforkresfile("old.rsrc", root_id_, &ref, QOR_PERM_READ), -1);
  // The result pointer may be null here; the call still just returns -1.
  EXPECT_EQ(path_createdataforkresfile("new.rsrc", root_id_, 0x54455854, nullptr), -1);
  // The failed create calls above must not leave an empty file behind.
  EXPECT_FALSE(exists("new.rsrc"));
}

TEST_F(PathLegacy, BundleFilesAreFoundInTheirFolders) {
  dir("kit.qvo/Contents/Linux");
  dir("kit.qvo/Contents/Resources/images");
  put("kit.qvo/Contents/Info.json", "{}");
  put("kit.qvo/Contents/Linux/kit.so", "elf");
  put("kit.qvo/Contents/Resources/kit.rsrc", "r");
  put("kit.qvo/Contents/Resources/help.txt", "h");
  char name[QOR_FILENAME_CHARS] = "";
  short where = 0;
  ASSERT_EQ(path_getbundleplist("kit.qvo", root_id_, name, &where), 0);
  EXPECT_STREQ(name, "Info.json");
  EXPECT_EQ(where, id_of(at("kit.qvo/Contents")));
  // The expected file carries the bundle's name without its suffix: kit.qvo leads to kit.so in
  // Contents/Linux, and the resource file kit.rsrc follows the same pattern in Contents/Resources.
  ASSERT_EQ(path_getbundleexecutable("kit.qvo", root_id_, name, &where), 0);
  EXPECT_STREQ(name, "kit.so");
  EXPECT_EQ(where, id_of(at("kit.qvo/Contents/Linux")));
  ASSERT_EQ(path_getbundleresfile("kit.qvo", root_id_, name, &where), 0);
  EXPECT_STREQ(name, "kit.rsrc");
  t_symbol **names = nullptr;
  long count = -1;
  ASSERT_EQ(path_getbundlenamedresfiles("kit.qvo", root_id_, &names, &count, &where), 0);
  EXPECT_EQ(where, id_of(at("kit.qvo/Contents/Resources")));
  std::vector<std::string> got;
  for (long i = 0; i < count; i++) got.push_back(names[i]->s_name);
  // Sorted first, because the order of entries in a folder is not fixed.
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<std::string>{"help.txt", "kit.rsrc"}));  // not the folder
  // The array belongs to the caller and is freed here; its elements are symbols and are not freed
  // with it.
  sysmem_freeptr(names);

  dir("bare.qvo/Contents/Resources");
  EXPECT_EQ(path_getbundleplist("bare.qvo", root_id_, name, &where), -1);
  EXPECT_EQ(path_getbundleexecutable("bare.qvo", root_id_, name, &where), -1);
  // An empty Resources folder counts as success with count 0 and a null array, so there is nothing
  // to free. The plist and executable lookups fail instead when their file is absent.
  EXPECT_EQ(path_getbundlenamedresfiles("bare.qvo", root_id_, &names, &count, &where), 0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(names, nullptr);
  EXPECT_EQ(path_getbundleplist("absent.qvo", root_id_, name, &where), -1);
}

TEST_F(PathLegacy, TheOlderRecordNamesFilesAndFolders) {
  put("a.txt", "a");
  dir("sub");
  ASSERT_EQ(symlink(at("a.txt").c_str(), at("link.txt").c_str()), 0);
  t_path_spec_obsolete spec;
  EXPECT_EQ(path_tospec_obsolete(root_id_, "absent.txt", &spec), -1);
  char name[QOR_FILENAME_CHARS];
  short path = 0;
  ASSERT_EQ(path_tospec_obsolete(root_id_, "link.txt", &spec), 0);
  ASSERT_EQ(path_translate_obsolete(&spec, name, &path, 0), 0);
  EXPECT_STREQ(name, "link.txt");
  // The last argument chooses between the link's own name (0) and that of its target (1). The
  // record was made from the link and serves for both.
  ASSERT_EQ(path_translate_obsolete(&spec, name, &path, 1), 0);  // followed
  EXPECT_STREQ(name, "a.txt");
  EXPECT_EQ(path, root_id_);
  ASSERT_EQ(path_tospec_obsolete(root_id_, "sub", &spec), 0);
  // A folder comes back as its own path id with an empty name, not as its parent plus a name.
  ASSERT_EQ(path_translate_obsolete(&spec, name, &path, 0), 0);
  EXPECT_STREQ(name, "");
  EXPECT_EQ(path, id_of(at("sub")));
}

TEST_F(PathLegacy, DatesWidenWithAZeroUpperWord) {
  // The top bit is set on purpose: sign extension would give 0xFFFFFFFFF0000001. Narrowing drops
  // the upper word, here 0x12345678, so a 64-bit date survives the round trip only if that word is
  // zero.
  EXPECT_EQ(Date32ToDate64(0xF0000001u), 0x00000000F0000001ull);
  EXPECT_EQ(Date64ToDate32(0x12345678F0000001ull), 0xF0000001u);
}

TEST_F(PathLegacy, ResourceCopiersReportOnlyWhatTheyNoLongerDo) {
  // The result is dropped: the call takes away what was captured earlier, so that the checks below
  // see the lines of this test alone.
  console_texts();
  EXPECT_EQ(rescopy(0x53545223, 1000), 0);  // 'STR#': no resource file is open
  EXPECT_EQ(residcopy(0x53545223, 1, 2), 0);
  EXPECT_TRUE(console_texts().empty());
  EXPECT_EQ(rescopy(0x50494354, 128), 0);  // 'PICT'
  // The code ends in 0x20, a space, which is why the expected message has two spaces between SND
  // and beep.
  EXPECT_EQ(resnamecopy(0x534E4420, "beep"), 0);
  EXPECT_EQ(console_texts(), (std::vector<std::string>{"rescopy is no longer supported (called with PICT 128)",
                                                      "resnamecopy is no longer supported (called with SND  beep)"}));
}

TEST_F(PathLegacy, ResolvingFollowsLinksToTheFolderAndName) {
  dir("real");
  put("real/tune.txt", "t");
  ASSERT_EQ(symlink(at("real/tune.txt").c_str(), at("alias.txt").c_str()), 0);
  // Both input and output: resolving overwrites it with the final name, while the folder goes to
  // the path id.
  char name[QOR_PATH_CHARS] = "alias.txt";
  short path = 0;
  ASSERT_EQ(path_resolvefile(name, root_id_, &path), 0);
  EXPECT_STREQ(name, "tune.txt");
  EXPECT_EQ(path, id_of(at("real")));
  strcpy(name, "real");  // a plain folder: itself and an empty name
  ASSERT_EQ(path_resolvefile(name, root_id_, &path), 0);
  EXPECT_STREQ(name, "");
  EXPECT_EQ(path, id_of(at("real")));
  strcpy(name, "missing.txt");
  EXPECT_NE(path_resolvefile(name, root_id_, &path), 0);
  // On failure the caller's name must still be the one passed in.
  EXPECT_STREQ(name, "missing.txt");

  // The file search resolves a path name the same way.
  std::string full = "Root:" + at("alias.txt");
  char search[QOR_PATH_CHARS];
  snprintf(search, sizeof search, "%s", full.c_str());
  t_qor_uint type = 0;
  // The buffer is rewritten in place, from the full name of the link to the bare name of its
  // target. A null type list with count 0 lets the text file through.
  ASSERT_EQ(locatefile_extended(search, &path, &type, nullptr, 0), 0);
  EXPECT_STREQ(search, "tune.txt");
  EXPECT_EQ(path, id_of(at("real")));
}

}  // namespace
