// A bundle built apart from the kernel reaches transports, tick clocks and
// time attributes through the kernel's exported names.
#include <string>

#include "core/objects/atom.h"
#include "core/objects/attr_access.h"
#include "core/runtime/bundle.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "itm_fixture.h"
#include "itmlib/timeobj.h"

namespace {

const std::string kBundle = std::string(QOR_TEST_BUNDLE_DIR) + "/itmext.qvo";

class ItmBundle : public ::testing::Test {
 protected:
  void SetUp() override {
    bundle_ = bundle_create(kBundle.c_str());
    ASSERT_NE(bundle_, nullptr) << kBundle;
    char why[BUNDLE_ERROR_CHARS];
    ASSERT_EQ(bundle_loadexecutable(bundle_, why, sizeof why), 0) << why;
  }
  void TearDown() override {
    if (bundle_) bundle_release(bundle_);
  }
  template <typename F>
  F fn(const char *name) {
    return (F)bundle_getfunction(bundle_, name);
  }
  t_qor_bundle *bundle_ = nullptr;
};

TEST_F(ItmBundle, ConvertsParsesFormatsAndSetsTickClocks) {
  auto check = fn<int (*)(char *, int)>("itmext_check");
  ASSERT_NE(check, nullptr);
  char report[256] = {};
  ASSERT_EQ(check(report, sizeof report), 0);
  // "8nd" is 360 ticks; 1920 ticks is bar 2 beat 1; a clock 240 ticks ahead
  // of a stopped transport at 0; a beat lasts 500 ms; the global transport.
  EXPECT_STREQ(report, "0 notevalues 360 bbu 2.1.0 240 500 internal");
}

TEST_F(ItmBundle, ClassWithATimeAttributeRunsItsClock) {
  auto setup = fn<void (*)(void)>("itmext_setup");
  ASSERT_NE(setup, nullptr);
  setup();
  t_object *x = (t_object *)object_new(gensym("nobox"), gensym("itmext"));
  ASSERT_NE(x, nullptr);
  t_atom value[2];
  atom_setlong(&value[0], 30);
  atom_setsym(&value[1], gensym("ms"));
  object_attr_setvalueof(x, gensym("delaytime"), 2, value);
  t_timeobject *delay = time_getnamed(x, gensym("delaytime"));
  ASSERT_NE(delay, nullptr);
  EXPECT_EQ(time_getms(delay), 30.0);

  static double base = 5.0e9;
  scheduler_settime(nullptr, base);
  typedmess(x, gensym("bang"), 0, nullptr);
  scheduler_run_flags(scheduler_getglobal(0), base + 29, SCHEDULER_RUN_MAINTHREAD);
  EXPECT_EQ((intptr_t)object_method(x, gensym("getfired")), 0);
  scheduler_run_flags(scheduler_getglobal(0), base + 30, SCHEDULER_RUN_MAINTHREAD);
  EXPECT_EQ((intptr_t)object_method(x, gensym("getfired")), 1);
  object_free(x);
}

}  // namespace
