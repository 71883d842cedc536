// A bundle built apart from the kernel keeps a data view in a box of a
// headless patcher and reaches columns, rows, sorts and attributes through
// the kernel's exported names.
#include <string>

#include "app/startup/patcher_api_init.h"
#include "core/objects/dictionary_box.h"
#include "core/runtime/bundle.h"
#include "internals/builtin_table.h"
#include "dataview_fixture.h"
#include "patcher/accessors.h"
#include "patcher/jpatcher.h"

namespace {

const std::string kBundle = std::string(QOR_TEST_BUNDLE_DIR) + "/dvext.qvo";

}  // namespace

TEST(DataViewBundle, ABoxOfAnOutsideClassRunsTheDataViewCalls) {
  jpatcher_api_init();
  builtin_table_bind();  // the table that makes an object box's object
  t_qor_bundle *bundle = bundle_create(kBundle.c_str());
  ASSERT_NE(bundle, nullptr) << kBundle;
  char why[BUNDLE_ERROR_CHARS];
  ASSERT_EQ(bundle_loadexecutable(bundle, why, sizeof why), 0) << why;
  auto setup = (void (*)(void))bundle_getfunction(bundle, "dvext_setup");
  auto report = (const char *(*)(void))bundle_getfunction(bundle, "dvext_report");
  ASSERT_NE(setup, nullptr);
  ASSERT_NE(report, nullptr);
  setup();
  t_jpatcher *p = jpatcher_new(gensym("jpatcher"), 0, nullptr);
  ASSERT_NE(p, nullptr);
  t_object *box = newobject_sprintf((t_object *)p, "@qorclass newobj @text \"dvext\" @patching_rect 10 10 80 22");
  ASSERT_NE(box, nullptr);
  t_object *x = jbox_get_object(box);
  ASSERT_STREQ(object_classname(x)->s_name, "dvext");
  object_method(x, gensym("bang"));
  EXPECT_STREQ(report(),
               "columns=3 first=name nameindex=0 found=1 notevisible=0 rows=3 fig=2 byname=Apple,fig,pear "
               "byvalue=Apple,pear,fig selected=0 namevisible=0 font=Courier afterdelete=2 sized=1 "
               "width=290 cleared=0 columnsleft=2");
  object_free(p);
  bundle_release(bundle);
}
