// Value updates on a manual clock: the update limit and deferred output
// from another thread.
#include <gtest/gtest.h>

#include <thread>

#include "../core/sched_fixture.h"
#include "core/runtime/tick.h"
#include "param_fixture.h"
#include "parameter/param_tester.h"
#include "parameter/param_valueof.h"
#include "parameter/parameter_interface.h"
#include "patcher/accessors.h"
#include "patcher/jbox.h"
#include "../patcher/patcher_read_fixture.h"

namespace {

class ParamUpdate : public SchedFixture {
 protected:
  t_jpatcher *p = nullptr;
  t_object *owner = nullptr;
  t_param_object *r = nullptr;

  // The base class sets up the manual clock before the patcher loads. The record is looked up only
  // after loadbang.
  void SetUp() override {
    SchedFixture::SetUp();
    std::string box = doc_test::box(
        "newobj", "obj-1", 10,
        "\"text\":\"param_tester\",\"saved_object_attributes\":{\"parameter_enable\":1},"
        "\"saved_attribute_attributes\":{\"valueof\":{\"parameter_longname\":\"f\",\"parameter_mmax\":1.0}}");
    p = doc_test::patcher_from_json(doc_test::document({box}, {}));
    ASSERT_NE(p, nullptr);
    object_method(p, gensym("loadbang"));
    owner = jbox_get_object(doc_test::box_by_id(p, "obj-1"));
    r = object_parameter_getrecord(owner);
    ASSERT_NE(r, nullptr);
  }
  // Also runs when an assertion in SetUp fails, so p may still be null. The patcher is freed
  // before the scheduler fixture is torn down.
  void TearDown() override {
    if (p) object_free(p);
    SchedFixture::TearDown();
  }
  // Gives -1 for an owner without atoms, which cannot be mistaken for the values between 0 and 1
  // used here.
  double owner_value() {
    auto *t = (t_param_tester *)owner;
    return t->count > 0 ? atom_getfloat(t->atoms) : -1;
  }
};

TEST_F(ParamUpdate, TheUpdateLimitHoldsASecondValueUntilTheForcedTick) {
  ASSERT_DOUBLE_EQ(r->speedlim, 1);
  r->automation_value = 0.25;
  param_object_tick(r, t0_ + 100, 1);
  EXPECT_FLOAT_EQ(owner_value(), 0.25f);
  r->automation_value = 0.5;
  param_object_tick(r, t0_ + 100.5, 1);
  EXPECT_FLOAT_EQ(owner_value(), 0.25f);
  param_object_tick(r, t0_ + 101, 1);
  EXPECT_FLOAT_EQ(owner_value(), 0.5f);
}

TEST_F(ParamUpdate, DeferredOutputFromAnotherThreadReachesTheOwnerOnTheMainThread) {
  t_atom on;
  atom_setlong(&on, 1);
  object_attr_setvalueof(r, gensym("parameter_defer"), 1, &on);
  ASSERT_EQ(r->deferred_output, 1);
  std::thread writer([this] {
    r->automation_value = 0.75;
    param_object_tick(r, t0_ + 10, 1);
  });
  // Joining first means that the record is never touched by two threads at once.
  writer.join();
  // The writer's tick must leave the owner alone; the main thread's tick below delivers the value.
  EXPECT_NE(owner_value(), 0.75);
  tick_at(t0_ + 20);
  EXPECT_FLOAT_EQ(owner_value(), 0.75f);
}

}  // namespace
