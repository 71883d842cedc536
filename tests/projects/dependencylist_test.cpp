// Dependency lists of a patcher loaded from a fixture folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/files/fileusage.h"
#include "core/files/path.h"
#include "core/files/pathcache.h"
#include "core/files/pathlist.h"
#include "core/objects/class.h"
#include "core/objects/loader.h"
#include "core/objects/objectfile.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "patcher/accessors.h"
#include "patcher/dependencylist.h"
#include "settings_fixture.h"

using namespace settings_test;

namespace {

// Builds the JSON of a patcher with one "newobj" box per piece of texts between bars: "depa|depb"
// gives obj-1 with the text depa and obj-2 with depb. Pieces are pasted in unescaped, so they must
// hold no quotes or backslashes.
std::string patcher_with(const std::string &texts) {
  std::string boxes;
  int n = 0;
  size_t at = 0;
  // The test is "<=" so that an empty string still gives one box with empty text. After the last
  // piece end is texts.size(), which puts at one past it and ends the loop.
  while (at <= texts.size()) {
    size_t end = texts.find('|', at);
    if (end == std::string::npos) end = texts.size();
    if (!boxes.empty()) boxes += ",";
    boxes += R"({"box":{"qorclass":"newobj","id":"obj-)" + std::to_string(++n) + R"(","text":")" +
             texts.substr(at, end - at) + R"("}})";
    at = end + 1;
  }
  return R"({"patcher":{"fileversion":1,"boxes":[)" + boxes + "]}}";
}

TEST(DependencyList, AFileNeededTwiceIsListedOnceWithBothSources) {
  std::string root = make_temp_folder("qor-deps-");
  // A diamond: deptop holds depa and depb, and each of these holds depshared. The shared file is
  // thus met twice in one scan, by two different routes.
  write_file(root + "/deptop.qorpat", patcher_with("depa|depb"));
  write_file(root + "/depa.qorpat", patcher_with("depshared"));
  write_file(root + "/depb.qorpat", patcher_with("depshared"));
  write_file(root + "/depshared.qorpat", patcher_with("t 1"));
  const short folder = folder_id(root);
  // The folder goes on the search list before the load, because the boxes name depa and depb
  // without a folder or suffix.
  path_build(pathlist_search(), folder, 0);
  auto *top = (t_object *)primload("deptop.qorpat", folder);
  ASSERT_NE(top, nullptr);
  t_dependencylist *list = dependencylist_new(top);
  ASSERT_NE(list, nullptr);
  t_dependency *shared = dependencylist_getnamed(list, gensym("depshared"), nullptr, 0);
  // The entry is asked for by bare name first, with no types given, and then once more with the
  // JSON type, so either way of finding it will do.
  if (!shared) {
    const t_qor_uint json = 0x4A534F4Eu;
    shared = dependencylist_getnamed(list, gensym("depshared"), &json, 1);
  }
  ASSERT_NE(shared, nullptr);
  t_qor_int ac = 0;
  t_atom *av = nullptr;
  atomarray_getatoms(shared->sources, &ac, &av);
  ASSERT_EQ(ac, 2);
  // In the order met. Boxes are walked in the box list's order, backmost
  // first, and a file lists them frontmost first: depb's box is met first.
  t_object *backmost = jbox_get_object(jpatcher_get_firstobject(top));
  ASSERT_NE(backmost, nullptr);
  EXPECT_EQ(jpatcher_get_filename(backmost), gensym("depb.qorpat"));
  EXPECT_STREQ(atom_getsym(av)->s_name, "depb.qorpat");
  EXPECT_STREQ(atom_getsym(av + 1)->s_name, "depa.qorpat");
  // The entry came from scanning boxes and not from a direct request, so the explicit flag has to
  // stay clear.
  EXPECT_EQ(shared->flags & DEPENDENCY_FLAG_EXPLICIT, 0);
  const t_qor_int size = dependencylist_getsize(list);
  // Refreshing scans the patcher again. The size must not move: entries already there may be
  // neither doubled nor lost.
  dependencylist_refresh(list);
  EXPECT_EQ(dependencylist_getsize(list), size);
  // The list was made from the patcher, so it is freed while the patcher still exists.
  object_free(list);
  object_free(top);
  remove_folder(root);
}

// Bit 1 of the flags leaves out externals whose bundle says they are the
// maker's own ("k93factoryexternal" "yes"); folders found on disk never count.
TEST(DependencyList, TheFilteredSizeLeavesOutTheMakersExternals) {
  std::string root = make_temp_folder("qor-depsize-");
  // Both bundles carry the key, one with "yes" and one with "no", so the filter has to look at the
  // value and not just at whether the key is there.
  write_file(root + "/depmaker.qvo/Contents/Info.json", R"({"K93ObjectProperties":{"k93factoryexternal":"yes"}})");
  write_file(root + "/depother.qvo/Contents/Info.json", R"({"K93ObjectProperties":{"k93factoryexternal":"no"}})");
  for (const char *name : {"depmaker", "depother"})
    write_file(root + "/" + name + ".qvo/Contents/Linux/" + name + ".so", "");
  write_file(root + "/depfolder/a.txt", "a");
  const short folder = folder_id(root);
  path_build(pathlist_search(), folder, 0);
  path_buildcache();
  t_dependencylist *list = dependencylist_new(nullptr);
  ASSERT_NE(list, nullptr);
  for (const char *name : {"depmaker", "depother"}) dependencylist_addfile(list, 0, gensym(name), 0);
  // Entries keep the order in which they were added, so index 0 is depmaker.
  t_dependency *maker = dependencylist_getindex(list, 0);
  ASSERT_NE(maker, nullptr);
  ASSERT_EQ((t_qor_uint)maker->type, 0x694C6158u);  // iLaX
  // The folder is a third entry in the list, yet it adds nothing to either count: 2 is depmaker
  // and depother, and with flag 1 only depother is left.
  object_method(list, gensym("addfiletype"), (t_qor_int)0, gensym("depfolder"), (t_qor_int)folder,
                gensym("fold"));
  EXPECT_EQ(dependencylist_getfilteredsize(list, 0), 2);
  EXPECT_EQ(dependencylist_getfilteredsize(list, 1), 1);
  object_free(list);
  remove_folder(root);
}

// Slot 0 is the class depextnamed and slot 1 depextplain. The test fills both before it loads the
// patcher, since the constructor allocates from them.
t_class *s_depext_classes[2];

// One constructor serves both classes and picks the class by the name it was called with; whatever
// is not depextnamed gets slot 1.
void *depext_new(t_symbol *name, long, t_atom *) {
  return object_alloc(s_depext_classes[name == gensym("depextnamed") ? 0 : 1]);
}

// Copies the names in list order into strings of its own, so the result can be searched and
// printed with the standard library.
std::vector<std::string> entry_names(t_dependencylist *list) {
  std::vector<std::string> names;
  for (t_qor_int i = 0; i < dependencylist_getsize(list); i++) names.push_back(dependencylist_getindex(list, i)->name->s_name);
  return names;
}

// A class loaded from an external file is listed under the file name the
// object-name table records for it, else under its class name.
TEST(DependencyList, ExternalClassesAreListedUnderTheirFileNames) {
  std::string root = make_temp_folder("qor-depext-");
  const short folder = folder_id(root);
  const char *names[] = {"depextnamed", "depextplain"};
  for (int i = 0; i < 2; i++) {
    s_depext_classes[i] = class_new(names[i], (method)depext_new, nullptr, sizeof(t_object), nullptr, A_GIMME, 0);
    class_register(gensym("box"), s_depext_classes[i]);
    // Giving the class a folder is what makes it count as loaded from an external file. No such
    // file is written here, so the names in the list can only come from the class and the name
    // table.
    class_setpath(s_depext_classes[i], folder);
  }
  // Only depextnamed gets a record, pointing to depextlib. depextplain is left without one to
  // cover the fall back to the class name.
  nametab_add(gensym("depextnamed"), gensym("depextlib"), gensym("?"));
  write_file(root + "/depexttop.qorpat", patcher_with("depextnamed|depextplain"));
  path_build(pathlist_search(), folder, 0);
  auto *top = (t_object *)primload("depexttop.qorpat", folder);
  ASSERT_NE(top, nullptr);
  t_dependencylist *list = dependencylist_new(top);
  ASSERT_NE(list, nullptr);
  const std::vector<std::string> names_listed = entry_names(list);
  EXPECT_NE(std::find(names_listed.begin(), names_listed.end(), "depextlib"), names_listed.end());
  EXPECT_NE(std::find(names_listed.begin(), names_listed.end(), "depextplain"), names_listed.end());
  // The file name replaces the class name; the two must not both be listed.
  EXPECT_EQ(std::find(names_listed.begin(), names_listed.end(), "depextnamed"), names_listed.end());
  object_free(list);
  object_free(top);
  remove_folder(root);
}

// An object whose class declares the files it uses ("fileusage") and takes
// part in a collective build ("makecollective") is asked both while its
// patcher is scanned; one without them gives no entries.
t_class *s_usage_class = nullptr;
// Counts calls over all instances. It is a global because the method that raises it is a plain
// function that gets nothing but the object.
int s_collective_calls = 0;

void *usage_new(t_symbol *, long, t_atom *) { return object_alloc(s_usage_class); }
// The name has a blank in it, so the test also shows that it reaches the list as one name and is
// not cut in two.
void usage_fileusage(t_object *, void *list) { fileusage_addfilename(list, 0, "depusage notes.txt"); }
void usage_makecollective(t_object *) { s_collective_calls++; }

TEST(DependencyList, AnObjectsFileUsageIsAskedAndListed) {
  s_usage_class = class_new("depusage", (method)usage_new, nullptr, sizeof(t_object), nullptr, A_GIMME, 0);
  class_addmethod(s_usage_class, (method)usage_fileusage, "fileusage", A_CANT, 0);
  class_addmethod(s_usage_class, (method)usage_makecollective, "makecollective", A_CANT, 0);
  class_register(gensym("box"), s_usage_class);
  std::string root = make_temp_folder("qor-depusage-");
  const short folder = folder_id(root);
  // Two objects of the class with a "t 1" between them, so that asking each object can be told
  // from asking the class once.
  write_file(root + "/depusagetop.qorpat", patcher_with("depusage|t 1|depusage"));
  path_build(pathlist_search(), folder, 0);
  auto *top = (t_object *)primload("depusagetop.qorpat", folder);
  ASSERT_NE(top, nullptr);
  // Reset after the load and right before the scan, so that only calls made while the list is
  // built are counted.
  s_collective_calls = 0;
  t_dependencylist *list = dependencylist_new(top);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(s_collective_calls, 2);
  const std::vector<std::string> names_listed = entry_names(list);
  // Both objects name the same file, so there are two calls but one entry.
  EXPECT_EQ(std::count(names_listed.begin(), names_listed.end(), "depusage notes.txt"), 1)
      << ::testing::PrintToString(names_listed);
  object_free(list);
  object_free(top);
  remove_folder(root);
}

}  // namespace
