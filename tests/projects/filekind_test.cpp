// File kinds: the built-in kinds, sub-kinds by folder, "definekind",
// "dumpkinds", the types and icon of a kind; and the preference-editor menu.
#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/objects/atom.h"
#include "core/objects/attr_typed.h"
#include "core/files/filetype.h"
#include "core/objects/hashtab.h"
#include "core/objects/object.h"
#include "core/runtime/sysmem.h"
#include "patcher/jpatcher.h"
#include "projects/filekind.h"
#include "projects/prefeditors.h"
#include "settings/preferences.h"
#include "settings_fixture.h"
#include "ui/menu_enumerate.h"

namespace settings_test {
namespace {

using console_capture::console_texts;

// "definekind" as a patcher sends it to the qor receiver.
void definekind(const std::vector<std::string> &words) {
  // Words that begin with a digit are sent as integers and all others as symbols, so the "1" after
  // "@showextension" arrives as a number. A word such as "-1" would go as a symbol, since only the
  // first character is looked at.
  std::vector<t_atom> av(words.size());
  for (size_t i = 0; i < words.size(); i++) {
    const std::string &w = words[i];
    // The cast matters because isdigit is undefined for negative values, which a plain char can
    // have for bytes outside ASCII. The check for an empty word keeps w[0] from being looked at
    // when there is no character.
    if (!w.empty() && isdigit((unsigned char)w[0]))
      atom_setlong(&av[i], std::stol(w));
    else
      atom_setsym(&av[i], gensym(w.c_str()));
  }
  typedmess(qor(), gensym("definekind"), (t_qor_int)av.size(), av.data());
}

// The return code and the kind are kept side by side because a lookup can answer -1 and still name
// a kind, as it does for unknown suffixes and for folders.
struct kind_of_result {
  short result;
  std::string kind;
};

kind_of_result kind_of(const std::string &folder, const std::string &name) {
  // Starts as null, so a lookup that sets nothing shows as "<null>" in a failed check instead of
  // crashing it.
  t_symbol *kind = nullptr;
  short r = filekind_getname(name.c_str(), folder_id(folder), &kind);
  return {r, kind ? kind->s_name : "<null>"};
}

class FileKinds : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = make_temp_folder("qor-filekind-");
    ASSERT_FALSE(root_.empty());
  }
  void TearDown() override { remove_folder(root_); }
  std::string root_;
};

// Writes a 2 by 2 cleared image. What it shows does not matter, only that it can be read as a PNG.
void write_png(const std::string &path) {
  juce::Image image(juce::Image::ARGB, 2, 2, true);
  juce::File file(juce::String::fromUTF8(path.c_str()));
  // A JUCE file stream opened on an existing file goes on at its end, so an older file is deleted
  // first; otherwise the new image would land behind the old one.
  file.deleteFile();
  juce::FileOutputStream out(file);
  juce::PNGImageFormat().writeImageToStream(image, out);
}

}  // namespace

TEST_F(FileKinds, KindsOfFilesFromTheBuiltInTypes) {
  write_file(root_ + "/a.qorpat", "{\"patcher\":{}}");
  write_file(root_ + "/b.txt", "words");
  write_file(root_ + "/c.zzzq", "words");
  // A folder with the same unknown suffix as the file c.zzzq, so the two rows can differ only by
  // what is on disk.
  std::filesystem::create_directories(root_ + "/d.zzzq");
  struct {
    const char *name;
    short result;
    const char *kind;
  } const rows[] = {{"a.qorpat", 0, "patcher"}, {"b.txt", 0, "textfile"}, {"c.zzzq", -1, "file"},
                    {"d.zzzq", -1, "folder"}};
  for (const auto &r : rows) {
    kind_of_result k = kind_of(root_, r.name);
    EXPECT_EQ(k.result, r.result) << r.name;
    EXPECT_EQ(k.kind, r.kind) << r.name;
  }
  // A pair registered for a second kind keeps its first.
  filekind_add(gensym("otherkind"), gensym(".pat"), gensym("TEXT"), nullptr);
  // Used for both lookups below. The second has to overwrite the "patcher" left by the first with
  // the empty symbol, so an unknown pair is told by its value and not by an untouched variable.
  t_symbol *kind = nullptr;
  filekind_suffixtokindname(gensym(".pat"), gensym("TEXT"), &kind);
  EXPECT_EQ(kind, gensym("patcher"));
  filekind_suffixtokindname(gensym(".nope"), gensym("TEXT"), &kind);
  EXPECT_EQ(kind, gensym(""));
  // The types of a kind, once per pair, in registration order.
  short n = 0;
  t_qor_uint *types = nullptr;
  char allocated = 0;
  ASSERT_EQ(filekind_getfiletypes(gensym("patcher"), &n, &types, &allocated), 0);
  // There is one type per registered suffix and type pair, which is why "qorb" comes twice: the
  // list is not reduced to distinct types.
  ASSERT_EQ(n, 4);
  std::vector<std::string> names;
  for (short i = 0; i < n; i++) {
    // Four characters and the closing zero.
    char text[5];
    fileformat_typetostring(types[i], text);
    names.push_back(text);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"qorb", "qorb", "TEXT", "JSON"}));
  EXPECT_EQ(allocated, 1);
  // The array was allocated for the caller, as allocated says, and is given back here. For the
  // unknown kind below, n must drop from 4 to 0, so that a loop over the result does nothing.
  sysmem_freeptr(types);
  EXPECT_EQ(filekind_getfiletypes(gensym("nosuchkind"), &n, &types, &allocated), -1);
  EXPECT_EQ(n, 0);
}

TEST_F(FileKinds, SubKindsByFolderWithinTheFourNearestFolders) {
  definekind({"testdevice", "@parent", "patcher", "@folder", "mydevices", "@showextension", "1"});
  t_filekind *k = filekind_findbyname(gensym("testdevice"));
  ASSERT_NE(k, nullptr);
  EXPECT_EQ(k->showextension, 1);
  EXPECT_EQ(object_attr_getsym(k, gensym("parent")), gensym("patcher"));
  EXPECT_EQ(object_attr_getsym(k, gensym("definedfoldername")), gensym("mydevices"));
  // The kind applies if the named folder is among the four nearest. For mydevices/a/b/c these are
  // c, b, a and mydevices; one level deeper they are d, c, b and a, and the file falls back to the
  // parent kind.
  struct {
    const char *folder;
    const char *kind;
  } const rows[] = {{"mydevices", "testdevice"},
                    {"mydevices/a/b/c", "testdevice"},   // the fourth nearest folder
                    {"mydevices/a/b/c/d", "patcher"},    // too far up
                    {"elsewhere", "patcher"}};
  for (const auto &r : rows) {
    std::string folder = root_ + "/" + r.folder;
    write_file(folder + "/x.qorpat", "{\"patcher\":{}}");
    EXPECT_EQ(kind_of(folder, "x.qorpat").kind, r.kind) << r.folder;
  }
  // Defined again with another parent: only in the second parent's children.
  definekind({"testsecond"});
  // testsecond was defined just before, because a parent has to be registered by the time a child
  // names it.
  definekind({"testchild", "@parent", "patcher"});
  definekind({"testchild", "@parent", "testsecond"});
  t_filekind *patcher = filekind_findbyname(gensym("patcher"));
  t_filekind *second = filekind_findbyname(gensym("testsecond"));
  t_filekind *child = filekind_findbyname(gensym("testchild"));
  // -1 means not in the list. The second definition has to move the same child object: out of the
  // old parent's list, into the new one's, with the parent pointer changed to match.
  EXPECT_EQ(linklist_objptr2index(patcher->children, child), -1);
  EXPECT_EQ(linklist_objptr2index(second->children, child), 0);
  EXPECT_EQ(child->parent, second);
  // A parent that is not registered is ignored; no name does nothing.
  definekind({"testorphan", "@parent", "nosuchparent"});
  EXPECT_EQ(filekind_findbyname(gensym("testorphan"))->parent, nullptr);
  // A number where the name belongs. There is nothing to check afterwards; the message only has to
  // be taken without harm.
  t_atom number;
  atom_setlong(&number, 3);
  typedmess(qor(), gensym("definekind"), 1, &number);
}

TEST_F(FileKinds, DumpKindsPostsEveryMapping) {
  // Called for its effect of taking away what was posted earlier, since the heading is expected as
  // the very first line below.
  console_texts();
  typedmess(qor(), gensym("dumpkinds"), 0, nullptr);
  std::vector<std::string> lines = console_texts();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), "current kind mappings:");
  for (const char *line : {" suff_.txt/type_TEXT -> textfile", " suff_.qorpat/type_JSON -> patcher",
                           " suff_.qvf/type_qv@c -> collective", " suff_.qorhelp/type_JSON -> helpfile"})
    EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
}

TEST_F(FileKinds, IconsComeFromTheFileIconsFolder) {
  search_support_folder();
  definekind({"testiconkind"});
  // The failed lookup must not be remembered, because the same kind is asked again once its file
  // has been written.
  EXPECT_EQ(filekind_nametoicon(gensym("testiconkind")), nullptr);  // no such file yet
  write_png(support("interfaces/fileicons/testiconkind_icon.png"));
  t_jsurface *icon = filekind_nametoicon(gensym("testiconkind"));
  ASSERT_NE(icon, nullptr);
  // The same pointer as before: the surface is kept with the kind and not read anew for each call.
  EXPECT_EQ(filekind_nametoicon(gensym("testiconkind")), icon);
  // A name that is no kind: its icon file, not kept.
  write_png(support("interfaces/fileicons/testloose_icon.png"));
  EXPECT_NE(filekind_nametoicon(gensym("testloose")), nullptr);
  // Asking for the icon of a loose name must not register a kind by that name.
  EXPECT_EQ(filekind_findbyname(gensym("testloose")), nullptr);
  EXPECT_EQ(filekind_nametoicon(gensym("testnofile")), nullptr);
  // The icon file of a kind can be named.
  definekind({"testrenamed"});
  // No testrenamed_icon.png is ever written here, so an icon can only come from the file named in
  // this call, which was written above.
  filekind_iconfileforname(gensym("testrenamed"), "testloose_icon.png");
  EXPECT_NE(filekind_nametoicon(gensym("testrenamed")), nullptr);
}

TEST(PreferenceEditors, TheMenuListsPatchersWithoutTheirSuffixAndSkipsAudioStatus) {
  search_support_folder();
  const std::string patcher = "{\"patcher\":{\"boxes\":[],\"lines\":[]}}";
  // Four files but two menu items: Audio Status is skipped by name and .hidden because of its
  // leading dot.
  for (const char *name : {"Audio Settings.qorpat", "Audio Status.qorpat", ".hidden.qorpat", "Other Editor.qorpat"})
    write_file(support("preference-editors/") + name, patcher);
  prefeditors_enumerate(nullptr, nullptr);
  t_hashtab *items = prefeditors_items();
  ASSERT_NE(items, nullptr);
  std::vector<std::string> texts;
  t_qor_int n = 0;
  t_symbol **keys = nullptr;
  hashtab_getkeys(items, &n, &keys);
  // The table's keys are command numbers stored in symbol pointers and must not be read as
  // symbols. The number of Audio Settings is kept to choose that item below.
  t_qor_int settings_id = 0;
  for (t_qor_int i = 0; i < n; i++) {
    t_object *e = nullptr;
    hashtab_lookup(items, keys[i], &e);
    texts.push_back(((t_jenum *)e)->text->s_name);
    if (texts.back() == "Audio Settings...") settings_id = (t_qor_int)(intptr_t)keys[i];
  }
  sysmem_freeptr(keys);
  // The keys come in no promised order, so the texts are sorted before they are compared.
  std::sort(texts.begin(), texts.end());
  EXPECT_EQ(texts, (std::vector<std::string>{"Audio Settings...", "Other Editor..."}));
  // Choosing it says so and opens the patcher once.
  console_texts();
  const t_qor_int before = jpatcher_instancecount();
  t_atom id;
  atom_setlong(&id, settings_id);
  typedmess(qor(), gensym("editor"), 1, &id);
  char expected[64];
  // The message shows the command number in hexadecimal, so the expected line is made from the
  // number found above.
  snprintf(expected, sizeof expected, "prefeditors_fromcmd cmd %lx", (unsigned long)settings_id);
  std::vector<std::string> lines = console_texts();
  EXPECT_NE(std::find(lines.begin(), lines.end(), expected), lines.end());
  EXPECT_EQ(jpatcher_instancecount(), before + 1);
}

}  // namespace settings_test
