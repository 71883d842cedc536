// Help, reference and query by class name: the names they look up and the
// file browser query they ask the application for.
#include <vector>

#include "core/objects/class.h"
#include "core/objects/objectfile.h"
#include "jpatcher_fixture.h"
#include "patcher/help.h"
#include "patcher/refpage.h"

namespace patcher_test {
namespace {

class Help : public PatcherTest {};

// An application that keeps the atoms of the last "newfilebrowser".
struct browserapp {
  t_object ob;
  std::vector<t_atom> *atoms;
};

void browserapp_newfilebrowser(browserapp *x, t_symbol *, long argc, t_atom *argv) {
  x->atoms->assign(argv, argv + argc);
}

TEST_F(Help, AQueryTextHoldingQuotesStaysOneSymbol) {
  static t_class *c = nullptr;
  if (!c) {
    c = class_new("helptest_browserapp", nullptr, nullptr, sizeof(browserapp), nullptr, 0);
    class_addmethod(c, QOR_METHOD(browserapp_newfilebrowser), "newfilebrowser", A_GIMME, 0);
  }
  std::vector<t_atom> got;
  auto *app = (browserapp *)object_alloc(c);
  app->atoms = &got;
  t_object *saved = gensym("qor")->s_thing;
  gensym("qor")->s_thing = &app->ob;
  classname_openquery("a\" @x 1 \"b");
  gensym("qor")->s_thing = saved;
  object_free(app);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_STREQ(atom_getsym(&got[0])->s_name, "@default_query");
  EXPECT_STREQ(atom_getsym(&got[1])->s_name, "ezquery text contains a\" @x 1 \"b");
}

TEST_F(Help, AQueryAsksTheApplicationForAFileBrowserOnTheText) {
  static t_class *c = recview_class("helptest_app");
  auto *app = (recview *)object_alloc(c);
  snprintf(app->tag, sizeof app->tag, "qor");
  t_object *saved = gensym("qor")->s_thing;
  gensym("qor")->s_thing = &app->ob;
  log().clear();
  classname_openquery("metro");
  gensym("qor")->s_thing = saved;
  ASSERT_EQ(log().size(), 1u);
  EXPECT_EQ(log()[0], "qor newfilebrowser @default_query ezquery text contains metro");
  object_free(app);
  // Without the application nothing is sent and nothing breaks.
  gensym("qor")->s_thing = nullptr;
  classname_openquery("metro");
  gensym("qor")->s_thing = saved;
}

TEST_F(Help, ReferencePagesAreNamedByTheHelpNameTable) {
  nametab_add(gensym("helptest_osc"), gensym("helptest_osc"), gensym("helptest_oscillators"));
  struct Case {
    const char *classname, *page;
  } cases[] = {{"helptest_osc", "helptest_oscillators"}, {"jpatcher", "patcher"}, {"helptest_plain", "helptest_plain"}};
  for (const Case &k : cases) EXPECT_STREQ(object_refpage_objname2objname(gensym(k.classname))->s_name, k.page);
  // Nothing opens in this edition, for any name.
  classname_openhelp("helptest_osc");
  classname_openrefpage("jpatcher");
  classname_openhelp(nullptr);
}

}  // namespace
}  // namespace patcher_test
