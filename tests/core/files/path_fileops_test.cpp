// File operations by name and path id on a temporary tree.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>

#include "core/files/filetype.h"
#include "tests/core/path_fixture.h"

using PathFileOps = PathTempTree;

// A four-character code, first character in the most significant byte.
constexpr t_qor_uint fourcc(const char (&c)[5]) {
  // Going through unsigned char keeps a character above 0x7F from sign-extending into its
  // neighbours' bytes, and widening before the shift keeps the arithmetic unsigned. The array of
  // five is four characters plus a terminator, which is left out. "TEXT" becomes 0x54 << 24 | 0x45
  // << 16 | 0x58 << 8 | 0x54, or 0x54455854.
  return (t_qor_uint)(unsigned char)c[0] << 24 | (t_qor_uint)(unsigned char)c[1] << 16 |
         (t_qor_uint)(unsigned char)c[2] << 8 | (unsigned char)c[3];
}

TEST_F(PathFileOps, IteratingAFolderWithAPackage) {
  put("a.txt", "aa");
  // Absent from the expected set of names below, so the walk has to pass over it with both flag
  // values.
  put(".DS_Store", "");
  dir("sub");
  dir("thing.qvo/Contents");
  for (short flags : {0, 1}) {
    t_pathfolder *f = path_openfolder(root_id_);
    ASSERT_NE(f, nullptr);
    std::set<std::string> names;
    // Starts at a value that is neither 0 nor the folder type, so if a.txt comes first its
    // expected 0 must have been written by the call.
    t_qor_uint type = 1;
    char name[QOR_FILENAME_CHARS];
    int folders = 0;
    while (path_foldernextfile(f, &type, name, flags)) {
      names.insert(name);
      if (type == QOR_PATH_TYPE_FOLDER) folders++;
      if (!strcmp(name, "a.txt")) EXPECT_EQ(type, 0u);  // no type registry yet
      // Compares two truth values: flag 0 must report the package as something other than a
      // folder, flag 1 as a folder.
      if (!strcmp(name, "thing.qvo")) EXPECT_EQ(type == QOR_PATH_TYPE_FOLDER, flags == 1);
    }
    EXPECT_EQ(path_foldernextfile(f, &type, name, flags), 0);  // stays at the end
    path_closefolder(f);
    EXPECT_EQ(names, (std::set<std::string>{"a.txt", "sub", "thing.qvo"}));
    // "sub" counts in both passes and "thing.qvo" only with flag 1, which gives 1 folder and then
    // 1 + 1 = 2.
    EXPECT_EQ(folders, flags ? 2 : 1);
  }
  EXPECT_EQ(path_openfolder(4), nullptr);  // no collectives yet
  EXPECT_EQ(path_openfolder(-30000), nullptr);
}

TEST_F(PathFileOps, InformationSizesAndDates) {
  put("a.txt", "hello");
  dir("sub");
  dir("thing.qvo");
  std::filesystem::create_symlink(at("a.txt"), at("alias"));
  struct Case {
    const char *name;
    t_qor_uint type;
    // A sum of bits, as the table shows: 1 for a link, 2 for a folder and 4 more for a package
    // folder, so "thing.qvo" has 2 + 4 = 6. The link has type 0 although its target is a text
    // file, so the record describes the link itself. The empty name stands for the folder of the
    // path id.
    t_qor_int flags;
  } cases[] = {{"a.txt", FILETYPE_TEXT, 0},
               {"sub", QOR_PATH_TYPE_FOLDER, 2},
               {"thing.qvo", QOR_PATH_TYPE_FOLDER, 6},
               {"alias", 0, 1},
               {"", QOR_PATH_TYPE_FOLDER, 2}};
  for (const Case &c : cases) {
    t_fileinfo info = {};
    ASSERT_EQ(path_fileinfo(c.name, root_id_, &info), 0) << c.name;
    EXPECT_EQ(info.type, c.type) << c.name;
    EXPECT_EQ(info.flags, c.flags) << c.name;
    EXPECT_EQ(info.creator, 0u);
  }
  t_fileinfo info;
  EXPECT_EQ(path_fileinfo("missing", root_id_, &info), -1);
  EXPECT_EQ(path_fileinfo("a.txt", 3, &info), -1);
  EXPECT_EQ(path_setfileinfo("a.txt", root_id_, &info), 0);  // accepted, not stored
  EXPECT_EQ(path_namesfolder(root_id_, "sub", 0), 1);
  // The last argument works the other way round from the flag of path_foldernextfile: here 1 makes
  // a package count as a non-folder, there 1 makes it a folder.
  EXPECT_EQ(path_namesfolder(root_id_, "thing.qvo", 1), 0);
  EXPECT_EQ(path_namesfolder(root_id_, "thing.qvo", 0), 1);
  EXPECT_EQ(path_namesfolder(root_id_, "a.txt", 0), 0);

  t_qor_size size = 77;
  ASSERT_EQ(path_getfilesize("a.txt", root_id_, &size), 0);
  EXPECT_EQ(size, 5u);
  // A marker value: a failed call must leave the caller's size as it was.
  size = 77;
  EXPECT_EQ(path_getfilesize("missing", root_id_, &size), -1);
  EXPECT_EQ(size, 77u);

  // 1904-based dates: set one, read it back.
  const t_qor_uint date = 3700000000u;
  ASSERT_EQ(path_setfilemoddate("a.txt", root_id_, date), 0);
  t_qor_uint got = 0;
  ASSERT_EQ(path_getfilemoddate("a.txt", root_id_, &got), 0);
  EXPECT_EQ(got, date);
  struct stat st;
  ASSERT_EQ(stat(at("a.txt").c_str(), &st), 0);
  // 2082844800 is the number of seconds from the start of 1904 to the start of 1970, so 3700000000
  // is stored as 1617155200. The date is above the signed 32-bit limit of 2147483647, hence the
  // unsigned type and the 64-bit subtraction.
  EXPECT_EQ((int64_t)st.st_mtime, (int64_t)date - 2082844800LL);
  got = 5;
  EXPECT_EQ(path_getfilemoddate("missing", root_id_, &got), -1);
  EXPECT_EQ(got, 5u);
  EXPECT_EQ(path_getmoddate(root_id_, &got), 0);
  EXPECT_EQ(path_getfilecreationdate("a.txt", root_id_, &got), 0);

  t_pathref ref;
  ASSERT_EQ(path_tofsref(root_id_, "a.txt", &ref), 0);
  EXPECT_EQ(std::string(ref.p_native), at("a.txt"));
  // A null name means the folder itself, and turning that reference back must yield the same path
  // id.
  ASSERT_EQ(path_tofsref(root_id_, nullptr, &ref), 0);
  EXPECT_EQ(path_fromfsref(&ref), root_id_);
  EXPECT_EQ(path_tofsref(root_id_, "missing", &ref), -1);
}

TEST_F(PathFileOps, AFileOf4GiBReportsTheLargestSize) {
  int fd = open(at("big").c_str(), O_CREAT | O_WRONLY, 0600);
  ASSERT_GE(fd, 0);
  // The length is one more than a 32-bit size can hold. The result is kept in rc so that the
  // descriptor is closed before the test may skip.
  int rc = ftruncate(fd, 0x100000000ll);  // sparse
  close(fd);
  if (rc) GTEST_SKIP() << "no 4 GiB sparse files here";
  t_qor_size size = 0;
  // This failure differs from that of a missing file, which leaves the size alone: here the call
  // returns -1 and still writes 0xFFFFFFFF, so a caller has to check the return value before using
  // the size.
  EXPECT_EQ(path_getfilesize("big", root_id_, &size), -1);
  EXPECT_EQ(size, 0xFFFFFFFFu);
}

TEST_F(PathFileOps, CreatingOpeningAndTheDefaultFolder) {
  dir("d");
  short d = id_of(at("d"));
  t_filehandle fh = nullptr;
  ASSERT_EQ(path_createsysfile("new.txt", d, fourcc("TEXT"), &fh), 0);
  t_qor_size n = 3;
  ASSERT_EQ(sysfile_write(fh, &n, "abc"), 0);
  // Closed before the content is read back, so the check does not depend on when written bytes
  // reach the file.
  sysfile_close(fh);
  EXPECT_EQ(get("d/new.txt"), "abc");
  char name[QOR_FILENAME_CHARS];
  short holder = 0;
  ASSERT_EQ(path_opensysfile("new.txt", d, &fh, QOR_PERM_READ), 0);
  // Goes the opposite way from opening: the handle alone gives back the file name and the id of
  // its folder.
  ASSERT_EQ(path_infoforopensysfile(fh, name, &holder), 0);
  EXPECT_STREQ(name, "new.txt");
  EXPECT_EQ(holder, d);
  sysfile_close(fh);

  // With path 0 a full name goes where it says, a plain name to the default folder.
  short before = path_getdefault();
  // The default folder outlives this test body, so the earlier one is kept in "before" and put
  // back once the path 0 cases are done.
  path_setdefault(root_id_, 0);
  ASSERT_EQ(path_createsysfile(at("d/full.txt").c_str(), 0, 0, &fh), 0);
  sysfile_close(fh);
  EXPECT_TRUE(exists("d/full.txt"));
  ASSERT_EQ(path_createsysfile(("Root:" + at("d/styled.txt")).c_str(), 0, 0, &fh), 0);
  sysfile_close(fh);
  EXPECT_TRUE(exists("d/styled.txt"));
  ASSERT_EQ(path_createsysfile("plain.txt", 0, 0, &fh), 0);
  sysfile_close(fh);
  EXPECT_TRUE(exists("plain.txt"));
  // Creation makes the file but not its parent folder.
  EXPECT_EQ(path_createsysfile(at("nofolder/x").c_str(), 0, 0, &fh), -1);
  if (before) path_setdefault(before, 0);

  // Names that leave the folder, over-long names and collectives fail.
  std::string longname(QOR_FILENAME_CHARS, 'n');
  // The long name has QOR_FILENAME_CHARS characters, one too many for a name buffer of that size
  // once the terminator is added.
  for (const char *bad : {"../x", "a/b", "..", ".", "", longname.c_str()}) {
    EXPECT_EQ(path_createsysfile(bad, d, 0, &fh), -1) << bad;
    // On the first pass fh still holds the handle closed above, so null here means that the
    // failing call cleared it.
    EXPECT_EQ(fh, nullptr);
  }
  EXPECT_EQ(path_createsysfile("x", 3, 0, &fh), -1);
  EXPECT_EQ(path_opensysfile("x", 3, &fh, QOR_PERM_READ), -1);
}

TEST_F(PathFileOps, ANewFileTakesTheDatesOfTheRememberedFile) {
  put("old.txt", "o");
  const t_qor_uint date = 3600000000u;
  ASSERT_EQ(path_setfilemoddate("old.txt", root_id_, date), 0);
  // Sets state that a later path_createsysfile reads, so it has to come before the creation that
  // should inherit the date.
  path_setexistingfile("old.txt", root_id_);
  t_filehandle fh = nullptr;
  ASSERT_EQ(path_createsysfile("saved.txt", root_id_, 0, &fh), 0);
  sysfile_close(fh);
  // A null name forgets the file. Without this step the second creation could inherit the date
  // too, and the last check could not tell the two cases apart.
  path_setexistingfile(nullptr, 0);
  ASSERT_EQ(path_createsysfile("other.txt", root_id_, 0, &fh), 0);
  sysfile_close(fh);
  t_qor_uint got = 0;
  ASSERT_EQ(path_getfilemoddate("saved.txt", root_id_, &got), 0);
  EXPECT_EQ(got, date);
  ASSERT_EQ(path_getfilemoddate("other.txt", root_id_, &got), 0);
  EXPECT_NE(got, date);
}

TEST_F(PathFileOps, OverwritingAFileFromAnother) {
  put("tmp.txt", "new text");
  put("doc.txt", "the old, longer text");
  // With source and target the same file the call succeeds and changes nothing; emptying the
  // target first would have destroyed the source.
  EXPECT_EQ(path_overwritefile("doc.txt", root_id_, "doc.txt", 0), 0);
  EXPECT_EQ(get("doc.txt"), "the old, longer text");
  // The new text has 8 characters and the old one 20, so an exact match also shows that no tail of
  // the old content is left.
  ASSERT_EQ(path_overwritefile("tmp.txt", root_id_, "doc.txt", fourcc("TEXT")), 0);
  EXPECT_EQ(get("doc.txt"), "new text");
  EXPECT_TRUE(exists("tmp.txt"));  // the caller deletes the source
  ASSERT_EQ(path_overwritefile("tmp.txt", root_id_, "fresh.txt", fourcc("TEXT")), 0);
  EXPECT_EQ(get("fresh.txt"), "new text");
  EXPECT_NE(path_overwritefile("missing", root_id_, "doc.txt", 0), 0);
}

TEST_F(PathFileOps, MovingCopyingRenamingAndDeletingFiles) {
  dir("from");
  dir("to");
  short from = id_of(at("from")), to = id_of(at("to"));
  put("from/a.txt", "A");
  ASSERT_EQ(path_copyfile(from, "a.txt", to, "b.txt"), 0);
  EXPECT_EQ(get("to/b.txt"), "A");
  EXPECT_EQ(get("from/a.txt"), "A");
  // One call changes both folder and name: a.txt in "from" becomes c.txt in "to".
  ASSERT_EQ(path_movefile(from, "a.txt", to, "c.txt"), 0);
  EXPECT_FALSE(exists("from/a.txt"));
  EXPECT_EQ(get("to/c.txt"), "A");
  ASSERT_EQ(path_renamefile("c.txt", to, "d.txt"), 0);
  EXPECT_EQ(get("to/d.txt"), "A");
  ASSERT_EQ(path_deletefile("d.txt", to), 0);
  EXPECT_FALSE(exists("to/d.txt"));
  EXPECT_EQ(path_deletefile("d.txt", to), -1);
  EXPECT_EQ(path_movefile(from, "missing", to, "x"), -1);
  // to/b.txt does exist at this point, so the failure comes from the name leading out of the
  // folder and not from a missing file.
  EXPECT_EQ(path_copyfile(from, "../to/b.txt", to, "x"), -1);
  // path_deletefile removes only empty folders.
  dir("to/full/inner");
  EXPECT_EQ(path_deletefile("full", to), -1);
  EXPECT_TRUE(exists("to/full/inner"));
  // Takes away just the inner folder, which leaves "full" empty and therefore deletable.
  std::filesystem::remove(at("to/full/inner"));
  EXPECT_EQ(path_deletefile("full", to), 0);
}

TEST_F(PathFileOps, DeletingAFolderRemovesLinksNotTheirTargets) {
  dir("keep");
  put("keep/precious.txt", "mine");
  dir("doomed/sub");
  put("doomed/sub/f.txt", "x");
  put("doomed/it's \"quoted\" $(x).txt", "x");  // no shell sees this name
  std::filesystem::create_directory_symlink(at("keep"), at("doomed/link-to-keep"));
  std::filesystem::create_symlink(at("keep/precious.txt"), at("doomed/sub/file-link"));
  ASSERT_EQ(path_deletefolder(root_id_, "doomed"), 0);
  EXPECT_FALSE(exists("doomed"));
  EXPECT_EQ(get("keep/precious.txt"), "mine");

  // A link given as the folder itself is removed, not followed.
  std::filesystem::create_directory_symlink(at("keep"), at("top-link"));
  // Being the argument itself, this link takes a different route from those met inside a folder,
  // so it is tested on its own.
  ASSERT_EQ(path_deletefolder(root_id_, "top-link"), 0);
  EXPECT_FALSE(exists("top-link"));
  EXPECT_EQ(get("keep/precious.txt"), "mine");

  EXPECT_EQ(path_deletefolder(root_id_, "missing"), -1);
  EXPECT_EQ(path_deletefolder(root_id_, "../x"), -1);
  EXPECT_EQ(path_deletefolder(-30000, nullptr), -1);
  dir("whole/x");
  // With a null name the folder to delete is the one the path id stands for.
  ASSERT_EQ(path_deletefolder(id_of(at("whole")), nullptr), 0);
  EXPECT_FALSE(exists("whole"));
}

TEST_F(PathFileOps, CreatingCopyingAndMergingFolders) {
  short made = 0, again = 0;
  ASSERT_EQ(path_createfolder(root_id_, "made", &made), 0);
  put("made/old.txt", "o");
  ASSERT_EQ(path_createfolder(root_id_, "made", &again), 0);
  EXPECT_EQ(again, made);
  EXPECT_TRUE(exists("made/old.txt"));
  // Unlike path_createfolder, which accepts an existing folder and keeps its content, this call
  // leaves an empty one under the same name.
  ASSERT_EQ(path_createnewfolder(root_id_, "made", &again), 0);
  EXPECT_EQ(again, made);  // the same folder name keeps its id
  EXPECT_FALSE(exists("made/old.txt"));

  dir("src/deep");
  put("src/a.txt", "a");
  put("src/deep/b.txt", "b");
  dir("dst/copy");
  put("dst/copy/other.txt", "other");
  short src = id_of(at("src")), dst = id_of(at("dst")), copy = 0;
  ASSERT_EQ(path_copyfolder(src, dst, "copy", 1, &copy), 0);
  EXPECT_EQ(copy, id_of(at("dst/copy")));
  EXPECT_EQ(get("dst/copy/a.txt"), "a");
  EXPECT_EQ(get("dst/copy/deep/b.txt"), "b");
  EXPECT_FALSE(exists("dst/copy/other.txt"));  // replaced

  // One extra file sits at the top level and one in a subfolder, because merging treats the two
  // levels differently.
  put("dst/copy/other.txt", "other");
  put("dst/copy/deep/extra.txt", "e");
  ASSERT_EQ(path_mergefolder(src, dst, "copy", 0, &copy), 0);
  EXPECT_EQ(get("dst/copy/other.txt"), "other");  // kept
  EXPECT_EQ(get("dst/copy/deep/b.txt"), "b");
  EXPECT_FALSE(exists("dst/copy/deep/extra.txt"));  // subfolders are replaced by copies
  EXPECT_EQ(path_copyfolder(-30000, dst, "x", 1, &copy), -1);
}

TEST_F(PathFileOps, GetFileTypeAsksTheRegistryByName) {
  put("a.txt", "hello");
  put("b.qorpat", "{}");
  put("plain", "no suffix");
  struct Case {
    const char *name;
    short result;
    t_qor_uint type;
  } cases[] = {{"a.txt", 0, FILETYPE_TEXT}, {"b.qorpat", 0, FILETYPE_JSON}, {"plain", -1, 0}};
  // "plain" holds text just as a.txt does and still gets -1, so the name decides and not the
  // content.
  for (const Case &c : cases) {
    t_qor_uint type = 0;
    EXPECT_EQ(getfiletype(c.name, root_id_, &type), c.result) << c.name;
    EXPECT_EQ(type, c.type) << c.name;
  }
}

TEST(PathTypes, TypeListsAndMembership) {
  t_qor_uint types[8];
  short n = 0;
  // Bit 1 alone yields 5 types, as checked below, and bits 2 and 4 together add 3, which exactly
  // fills the array of 8.
  typelist_make(types, 1 | 2 | 4, &n);
  ASSERT_EQ(n, 8);
  EXPECT_EQ(types[0], fourcc("iLaX"));
  EXPECT_EQ(types[2], fourcc("JSON"));
  EXPECT_EQ(types[5], fourcc("qPrj"));
  EXPECT_EQ(types[7], fourcc("qv@c"));
  typelist_make(types, 1, &n);
  EXPECT_EQ(n, 5);
  EXPECT_EQ(typelist_included(fourcc("TEXT"), types, n), 1);
  EXPECT_EQ(typelist_included(fourcc("fold"), types, n), 0);
  // A count of 0 means no restriction, so even a type that the list lacks is accepted.
  EXPECT_EQ(typelist_included(fourcc("fold"), types, 0), 1);
}
