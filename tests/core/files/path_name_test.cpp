// Path names: conversion between styles and kinds, parsing into path ids,
// splitting and joining.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "tests/core/path_fixture.h"

namespace {

// A slash-style absolute or role name ('Root:/a/b', 'Desktop:/f') in a style.
std::string in_style(int style, std::string slash) {
  // Style 2 separates with colons and has none doubled after the volume, so the slash behind the
  // first colon goes before the rest are replaced: "Root:/a/b" becomes "Root:a/b" and then
  // "Root:a:b".
  if (style == 2) {
    size_t colon = slash.find(":/");
    if (colon != std::string::npos) slash.erase(colon + 1, 1);
    for (char &c : slash)
      if (c == '/') c = ':';
  } else if (style == 4) {
    // Style 4 keeps the separator after the colon: "Root:/a/b" becomes "Root:\a\b". Other styles
    // return the name as it came.
    for (char &c : slash)
      if (c == '/') c = '\\';
  }
  return slash;
}

// A native name '/a/b' in a style's native form.
std::string native_in_style(int style, const std::string &native) {
  // A colon name has no leading slash to mark it as native, so "^:" does that: "/a/b" loses its
  // first slash and becomes "^:a:b".
  if (style == 2) return "^:" + in_style(2, native.substr(1));
  return in_style(style, native);
}

// Folds return code and output into one string, so a single comparison checks both. The buffer
// starts as "untouched"; a failing call has to empty it to yield "<fail>", otherwise "not cleared"
// comes back and the comparison with kFail breaks. A caller that needs the code itself passes rc.
std::string conform(const std::string &src, long style, long type, short *rc = nullptr) {
  char out[QOR_PATH_CHARS];
  strcpy(out, "untouched");
  short r = path_nameconform(src.c_str(), out, style, type);
  if (rc) *rc = r;
  return r ? (*out ? std::string("not cleared") : std::string("<fail>")) : std::string(out);
}

const char *kFail = "<fail>";

}  // namespace

// Home, desktop and temporary folders inside the temporary tree.
class PathName : public PathTempTree {
 protected:
  void SetUp() override {
    // The base has to run first, because at() and dir() work inside the tree it makes. The
    // variables are saved before they are overwritten.
    PathTempTree::SetUp();
    dir("home/Desktop");
    dir("tmp");
    save("HOME", home_);
    save("TMPDIR", tmpdir_);
    setenv("HOME", at("home").c_str(), 1);
    setenv("TMPDIR", at("tmp").c_str(), 1);
    char app[QOR_PATH_CHARS];
    ASSERT_EQ(path_topotentialname(path_getapppath(), nullptr, app, 0), 0);
    // Converts in place, with the same buffer as source and result.
    ASSERT_EQ(path_nameconform(app, app, QOR_PATH_STYLE_NATIVE, QOR_PATH_TYPE_PATH), 0);
    app_ = app;
  }
  void TearDown() override {
    // The environment is put back before the base tears down, so HOME and TMPDIR do not go on
    // naming folders of this tree.
    restore("HOME", home_);
    restore("TMPDIR", tmpdir_);
    PathTempTree::TearDown();
  }
  // The one-character mark "\x01" records that the variable was not set. An empty string could not
  // do so, since a variable may be set to an empty value; restore() turns the mark back into
  // unsetenv.
  static void save(const char *var, std::string &into) { into = getenv(var) ? getenv(var) : "\x01"; }
  static void restore(const char *var, const std::string &value) {
    if (value == "\x01") unsetenv(var);
    else setenv(var, value.c_str(), 1);
  }
  std::string home_, tmpdir_, app_;  // app_: the native application folder
};

TEST_F(PathName, EveryStyleAndKindOfAnAbsoluteName) {
  // One name inside the desktop, converted to each style (0 to 4) and each
  // kind (0 to 8): only the desktop and home kinds can express it.
  std::string h = at("home");
  std::string slash = "Root:" + h + "/Desktop/f";
  for (int style = 0; style <= 4; style++) {
    // Styles 0, 1 and 3 all give the slash form here, so they share the expectations of style 3.
    int s = style == 2 || style == 4 ? style : 3;
    std::string native = native_in_style(s, h + "/Desktop/f");
    // Indexed by kind, in the order of the inner loop. For style 2 the desktop entry is
    // "Desktop:f" and the home entry "~:Desktop:f"; for style 4 they are "Desktop:\f" and
    // "~:\Desktop\f".
    std::vector<std::string> want = {
        in_style(s, slash),           // 0 unchanged kind
        in_style(s, slash),           // 1 absolute
        kFail,                        // 2 not inside the application folder
        native,                       // 3 native
        kFail,                        // 4 not inside the support folder
        native,                       // 5 native
        in_style(s, "Desktop:/f"),    // 6 desktop
        in_style(s, "~:/Desktop/f"),  // 7 home
        kFail,                        // 8 not inside the temporary folder
    };
    for (int type = 0; type <= 8; type++)
      EXPECT_EQ(conform(slash, style, type), want[type]) << "style " << style << " type " << type;
  }
}

TEST_F(PathName, EveryKindOfInputToAbsoluteAndNative) {
  std::string h = at("home"), t = at("tmp");
  struct Case {
    // The spelling of the input matters as well as its place: "Desktop:/a" cannot become a home
    // name, while the same file written from "Root:" becomes "~:/Desktop/a". An unrecognised
    // prefix is taken as a volume, so "DESKTOP:/a" and "HD:/a" pass through unchanged.
    std::string src;
    long style, type;
    // Native forms spell out a volume other than Root: "Disk:/a" becomes "/Volumes/Disk/a", or
    // "^:Volumes:Disk:a" with colons, while "Root:/a" is simply "/a".
    std::string want;
  } cases[] = {
      // Each input kind to an absolute name.
      {"./x/y", 3, 1, "Root:" + app_ + "/x/y"},
      {"/a/b", 3, 1, "Root:/a/b"},
      {"K93:/x", 3, 1, "Root:" + app_ + "/x"},  // the support folder is the application folder here
      {"k93:/x", 3, 4, "k93:/x"},
      {"desktop:/a", 3, 1, "Root:" + h + "/Desktop/a"},
      {"DESKTOP:/a", 3, 1, "DESKTOP:/a"},  // only the first letter may change case
      {"~:/a", 2, 1, in_style(2, "Root:" + h + "/a")},
      {"Tempfolder:/a", 4, 1, in_style(4, "Root:" + t + "/a")},
      {"tempfolder:/a", 3, 3, t + "/a"},
      {"HD:/a", 3, 1, "HD:/a"},
      // Relative names.
      {"./x", 3, 2, "./x"},
      {"Root:" + app_ + "/sub/f", 3, 2, "./sub/f"},
      {app_ + "/sub/f", 2, 2, ":sub:f"},
      {"./x", 3, 4, kFail},
      {"./x", 3, 6, kFail},
      {"~:/a", 3, 2, kFail},
      // Role kinds to one another go through absolute names only where allowed.
      {"~:/a", 3, 6, kFail},
      {"Desktop:/a", 3, 7, kFail},
      {"Root:" + h + "/Desktop/a", 3, 7, "~:/Desktop/a"},
      {"Desktop:/a", 3, 4, kFail},  // not inside the support folder
      {t + "/a", 3, 8, "Tempfolder:/a"},
      {"Root:" + t + "/a", 4, 8, "Tempfolder:\\a"},
      {"Tempfolder:/a", 3, 8, "Tempfolder:/a"},
      // Edge cases of styles and volumes.
      {"HD:a:b", 3, 0, "HD:/a/b"},
      {"HD:/a/b", 2, 0, "HD:a:b"},
      {"HD:/a/b", 4, 0, "HD:\\a\\b"},
      {"HD:\\a\\b", 3, 0, "HD:/a/b"},
      {"./x", 3, 1, "Root:" + app_ + "/x"},
      {"../x", 3, 1, "Root:" + app_ + "/../x"},
      {"/Volumes/Disk/a", 3, 0, "Disk:/a"},
      {"Disk:/a", 1, 5, "/Volumes/Disk/a"},
      {"Disk:/a", 2, 3, "^:Volumes:Disk:a"},
      {"Root:/a", 1, 5, "/a"},
      {"Root:", 3, 3, "/"},
      {"/x", 1, 5, "/x"},
      {"//x", 3, 0, "/x"},
      {"Root:/a", 9, 0, "Root:/a"},  // an unknown kind changes nothing
      {"", 3, 1, ""},
  };
  for (const Case &c : cases) EXPECT_EQ(conform(c.src, c.style, c.type), c.want) << c.src << " " << c.style << "/" << c.type;
}

TEST_F(PathName, BadAndOverLongNamesFailWithAnEmptyResult) {
  char out[QOR_PATH_CHARS] = "keep";
  EXPECT_EQ(path_nameconform(nullptr, out, 3, 1), -1);
  // A null source is refused without touching the output, unlike the failures below, which empty
  // it.
  EXPECT_STREQ(out, "keep");
  EXPECT_EQ(path_nameconform("a", nullptr, 3, 1), -1);
  std::string longname = "/" + std::string(QOR_PATH_CHARS, 'a');
  short rc = 0;
  EXPECT_EQ(conform(longname, 3, 0, &rc), kFail);
  EXPECT_EQ(rc, -1);
  EXPECT_EQ(conform(longname, 1, 5), kFail);
  // A name that fits but whose absolute form does not.
  std::string deep = "./" + std::string(QOR_PATH_CHARS - 10, 'b');
  // The name has 2 + QOR_PATH_CHARS - 10 characters, 8 below the buffer size, so it fits. The
  // absolute form swaps "./" for "Root:", the application folder and a slash, which makes
  // QOR_PATH_CHARS - 4 plus the length of app_: too long once app_ has 4 characters.
  EXPECT_EQ(conform(deep, 3, 0), deep);
  EXPECT_EQ(conform(deep, 3, 1), kFail);
  // Outside the support folder, and relative, as support names.
  EXPECT_EQ(conform("Root:/elsewhere/a", 3, 4), kFail);
  EXPECT_EQ(conform("./a", 3, 4), kFail);
  // A missing desktop folder.
  std::filesystem::remove(at("home/Desktop"));
  // A role name resolves only while its folder exists, and the tree's desktop folder has just been
  // removed.
  EXPECT_EQ(conform("Desktop:/a", 3, 1), kFail);
}

TEST_F(PathName, NamesToPathIdsAndBack) {
  dir("a/b c");
  put("a/f.txt", "x");
  std::filesystem::create_symlink(at("a/f.txt"), at("link.txt"));
  short a = id_of(at("a")), path = 0;
  char file[QOR_FILENAME_CHARS], name[QOR_PATH_CHARS];

  struct Case {
    std::string name;
    short path;
    const char *file;
  } cases[] = {
      {at("a/f.txt"), a, "f.txt"},
      {"Root:" + at("a/f.txt"), a, "f.txt"},
      {in_style(2, "Root:" + at("a/f.txt")), a, "f.txt"},
      {at("a"), a, ""},
      {at("a/"), a, ""},
      {at("link.txt"), a, "f.txt"},  // a link is followed to its target
  };
  for (const Case &c : cases) {
    // The folder part goes to the path id and the last part to file. A name that is itself a
    // folder, with or without a final slash, gives its own id and an empty file.
    ASSERT_EQ(path_frompathname(c.name.c_str(), &path, file, sizeof file), 0) << c.name;
    EXPECT_EQ(path, c.path) << c.name;
    EXPECT_STREQ(file, c.file) << c.name;
  }
  t_pathobject folder;
  // With 1 as the last argument the link keeps its own name; path_frompathname above follows the
  // same link to f.txt.
  ASSERT_EQ(pathobject_parse(at("link.txt").c_str(), &folder, file, sizeof file, 1), 0);
  EXPECT_STREQ(file, "link.txt");
  EXPECT_EQ(path_frompathname(at("a/missing").c_str(), &path, file, sizeof file), -1);
  // "f.txt" has 5 characters and needs 6 bytes with its terminator, so a capacity of 5 fails
  // rather than cutting the name short.
  EXPECT_EQ(path_frompathname(at("a/f.txt").c_str(), &path, file, 5), -1);  // does not fit

  // The last part may be missing here, but the folder before it has to exist, as the failing case
  // below shows.
  ASSERT_EQ(path_frompotentialpathname(at("a/new.txt").c_str(), &path, file, sizeof file), 0);
  EXPECT_EQ(path, a);
  EXPECT_STREQ(file, "new.txt");
  EXPECT_EQ(path_frompotentialpathname(at("nofolder/new.txt").c_str(), &path, file, sizeof file), -1);

  // Full names are in the system's own style, from the volume on.
  ASSERT_EQ(path_topathname(a, "f.txt", name), 0);
  EXPECT_EQ(std::string(name), "Root:" + at("a/f.txt"));
  EXPECT_EQ(path_topathname(a, "missing", name), -1);
  // Builds the name without asking whether the file exists, where path_topathname has just refused
  // the same arguments.
  ASSERT_EQ(path_topotentialname(a, "missing", name, 0), 0);
  EXPECT_EQ(std::string(name), "Root:" + at("a/missing"));
  ASSERT_EQ(path_topotentialname(a, nullptr, name, 0), 0);
  EXPECT_EQ(std::string(name), "Root:" + at("a"));
  ASSERT_EQ(path_nameconform(name, name, QOR_PATH_STYLE_NATIVE, QOR_PATH_TYPE_PATH), 0);
  EXPECT_EQ(std::string(name), at("a"));
  // A volume root keeps its separator.
  short root = 0;
  char none[QOR_FILENAME_CHARS];
  ASSERT_EQ(path_frompathname("/", &root, none, sizeof none), 0);
  ASSERT_EQ(path_topotentialname(root, nullptr, name, 0), 0);
  // Other folders come back without a final separator, as "Root:" plus at("a") above; the root
  // keeps its slash.
  EXPECT_STREQ(name, "Root:/");
  EXPECT_EQ(path_topotentialname(-30000, "f.txt", name, 0), -1);

  // The system's own names of folders and files.
  ASSERT_EQ(pathobject_tostring(path_indexlookup(a), name), 0);
  EXPECT_EQ(std::string(name), "Root:" + at("a"));
  ASSERT_EQ(pathobject_tostring(path_indexlookup(id_of("/")), name), 0);
  EXPECT_STREQ(name, "Root:/");
  t_fileref ref;
  ASSERT_EQ(fileref_frompath(&ref, a, "f.txt"), 0);
  EXPECT_STREQ(ref.f_name->s_name, "f.txt");
  EXPECT_EQ(ref.f_flags & FILEREF_FOLDER, 0);
  ASSERT_EQ(fileref_tostring(&ref, name), 0);
  EXPECT_EQ(std::string(name), "Root:" + at("a/f.txt"));
  ASSERT_EQ(fileref_fromstring(&ref, ("Root:" + at("a/b c")).c_str()), 0);
  // A file reference keeps a folder's own last part as its name, whereas path_frompathname leaves
  // the file name empty for a folder.
  EXPECT_STREQ(ref.f_name->s_name, "b c");
  EXPECT_EQ(ref.f_type, QOR_PATH_TYPE_FOLDER);
  EXPECT_EQ(path_exists(a, "f.txt"), 1);
  EXPECT_EQ(path_exists(a, "nope"), 0);
  ASSERT_EQ(pathobject_fromstring(&folder, ("Root:" + at("a/b c")).c_str()), 0);
  EXPECT_EQ(folder.p_ref.p_native, at("a/b c"));
  // A path object stands for a folder, so the name of an existing file is refused.
  EXPECT_EQ(pathobject_fromstring(&folder, at("a/f.txt").c_str()), -1);
}

TEST(PathNameParts, SplittingAndJoiningNames) {
  struct Split {
    const char *name, *folder, *last;
  } splits[] = {{"HD:/a/b", "HD:/a", "b"}, {"HD:/a", "HD:", "a"}, {"HD:/a/b/", "HD:/a", "b"},
                {"abc", "abc", ""},         {"abc/", "abc", ""}, {"", "", ""}};
  char folder[QOR_PATH_CHARS], last[QOR_PATH_CHARS];
  for (const Split &s : splits) {
    // A final separator is dropped before splitting, so "HD:/a/b/" splits like "HD:/a/b". A name
    // without a separator goes whole into the folder part and leaves the last part empty.
    path_splitnames(s.name, folder, last);
    EXPECT_STREQ(folder, s.folder) << s.name;
    EXPECT_STREQ(last, s.last) << s.name;
  }
  struct Last {
    const char *name, *fromname, *lastname;
  } lasts[] = {{"HD:/a/b", "b", "b"}, {"HD:/a/b/", "", "b"}, {"abc", "abc", "abc"}, {"/abc", "/abc", "/abc"},
               {"a:b", "b", "b"}};
  for (const Last &l : lasts) {
    // The two functions part ways on a final separator: for "HD:/a/b/" this one gives an empty
    // name and path_lastname gives "b". Both take a colon as a separator, and both return "/abc"
    // with its slash.
    path_namefrompathname(l.name, last);
    EXPECT_STREQ(last, l.fromname) << l.name;
    path_lastname(l.name, last);
    EXPECT_STREQ(last, l.lastname) << l.name;
  }
  char out[QOR_PATH_CHARS];
  ASSERT_EQ(path_concat(out, "HD:/a", "b", '/'), 0);
  EXPECT_STREQ(out, "HD:/a/b");
  // The separator is added only where the first part lacks one, so this gives the same result as
  // the call before.
  ASSERT_EQ(path_concat(out, "HD:/a/", "b", '/'), 0);
  EXPECT_STREQ(out, "HD:/a/b");
  std::string big(QOR_PATH_CHARS - 2, 'x');
  // QOR_PATH_CHARS - 2 characters, a slash and "bb" make QOR_PATH_CHARS + 1, too many even before
  // the terminator.
  EXPECT_EQ(path_concat(out, big.c_str(), "bb", '/'), -1);

  struct Final {
    const char *name;
    long style;
    const char *want;
  } finals[] = {{"a", 2, "a:"}, {"a", 4, "a\\"}, {"a", 3, "a/"}, {"a/", 2, "a/"}, {"", 1, "/"}};
  for (const Final &f : finals) {
    strcpy(out, f.name);
    // A separator of another style counts as one, so "a/" stays as it is in style 2 while "a"
    // becomes "a:". An empty name turns into a bare "/".
    ASSERT_EQ(path_finalseparator(out, f.style), 0);
    EXPECT_STREQ(out, f.want) << f.name;
  }
  std::string full(QOR_PATH_CHARS - 1, 'y');
  strcpy(out, full.c_str());
  // The name and its terminator already fill the buffer, which leaves no room for one more
  // character.
  EXPECT_EQ(path_finalseparator(out, 3), -1);
}

TEST_F(PathName, AUrlOfAFileInTheDefaultFolder) {
  dir("x y");
  put("x y/page.html", "<p>");
  short before = path_getdefault();
  // The URL calls below give a plain file name, so it is looked up in the default folder; the
  // earlier default is put back at the end.
  path_setdefault(id_of(at("x y")), 0);
  char url[QOR_PATH_CHARS];
  ASSERT_EQ(path_tourl("page.html#top", url), 0);
  std::string native = at("x y/page.html");
  // The space in "x y" must come out as %20, while "#top" is not part of the file name and is
  // carried over unescaped. The replace call changes native itself and handles its first space.
  EXPECT_EQ(std::string(url), "file://" + native.replace(native.find(' '), 1, "%20") + "#top");
  ASSERT_EQ(path_tourl("page.html?q=1", url), 0);
  // The query "?q=1" has 4 characters, so the last 4 of the URL are compared.
  EXPECT_EQ(std::string(url).substr(std::string(url).size() - 4), "?q=1");
  EXPECT_EQ(path_tourl("missing.html", url), -1);
  if (before) path_setdefault(before, 0);
}
