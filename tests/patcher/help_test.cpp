// Help, reference and query by class name: the names they look up and the
// file browser query they ask the application for.
#include "core/objects/objectfile.h"
#include "jpatcher_fixture.h"
#include "patcher/help.h"
#include "patcher/refpage.h"

namespace patcher_test {
namespace {

class Help : public PatcherTest {};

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
