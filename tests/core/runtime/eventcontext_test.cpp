/*
 * Exercises the stack of event contexts that each thread keeps for itself: begin pushes a context
 * linked to the one below, end pops it, get returns the top and set swaps the top without linking.
 * The tests on the main thread share one stack, so each must end what it began. The last test
 * checks only the names given to class and variant numbers.
 */
#include <gtest/gtest.h>

#include <barrier>
#include <thread>
#include <vector>

#include "core/runtime/eventcontext.h"

TEST(EventContext, NestedContextsRestoreTheOuterOne) {
  ASSERT_EQ(eventcontext_get(), nullptr);
  eventcontext_end();  // empty stack: nothing to pop
  EXPECT_EQ(eventcontext_get(), nullptr);
  // Only the address matters; it stands in for the object behind the event.
  int owner = 0;
  t_eventcontext *outer = eventcontext_begin(EVENTCONTEXT_CLASS_QUEUE, 0, 0, &owner);
  ASSERT_NE(outer, nullptr);
  t_eventcontext *inner =
      eventcontext_begin(EVENTCONTEXT_CLASS_UI, EVENTCONTEXT_VARIANT_MOUSE_DOWN, 3, nullptr);
  EXPECT_EQ(eventcontext_get(), inner);
  EXPECT_EQ(inner->ec_prev, outer);
  // Written as plain numbers on purpose of comparison, so a changed constant shows up here.
  EXPECT_EQ(inner->ec_class, 2);
  EXPECT_EQ(inner->ec_variant, 0x201);
  EXPECT_EQ(inner->ec_value, 3);
  eventcontext_end();
  ASSERT_EQ(eventcontext_get(), outer);
  EXPECT_EQ(outer->ec_class, 3);
  EXPECT_EQ(static_cast<void *>(outer->ec_object), &owner);
  eventcontext_end();
  EXPECT_EQ(eventcontext_get(), nullptr);
}

TEST(EventContext, SetReplacesTheTopWithoutLinking) {
  t_eventcontext *base = eventcontext_begin(EVENTCONTEXT_CLASS_STARTUP, 0, 0, nullptr);
  t_eventcontext *loose = eventcontext_new(EVENTCONTEXT_CLASS_SCHEDULER, 0, 9, nullptr);
  // set returns the context it replaced, which the caller needs in order to put it back.
  EXPECT_EQ(eventcontext_set(loose), base);
  EXPECT_EQ(eventcontext_get(), loose);
  EXPECT_EQ(loose->ec_prev, nullptr);
  // The base must be on top again before loose is freed, or the stack would point at freed memory
  // and end would pop the wrong context.
  EXPECT_EQ(eventcontext_set(base), loose);
  eventcontext_free(loose);
  eventcontext_end();
  EXPECT_EQ(eventcontext_get(), nullptr);
}

TEST(EventContext, EachThreadHasItsOwnStack) {
  constexpr int kThreads = 8;
  // The value -1 is used by no thread below, whose values are 0 to 7 and 100 to 107.
  eventcontext_begin(EVENTCONTEXT_CLASS_STARTUP, 0, -1, nullptr);
  std::barrier all_begun(kThreads);
  // Each thread writes only its own element, and the main thread reads them after joining, so no
  // lock is needed.
  std::vector<int> wrong(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      if (eventcontext_get() != nullptr) ++wrong[t];
      eventcontext_begin(EVENTCONTEXT_CLASS_SCHEDULER, 0, t, nullptr);
      eventcontext_begin(EVENTCONTEXT_CLASS_MIDI, 0, 100 + t, nullptr);
      // Waits until all eight threads have two contexts open, so a stack shared between them would
      // give wrong values below.
      all_begun.arrive_and_wait();
      t_eventcontext *c = eventcontext_get();
      if (!c || c->ec_value != 100 + t || !c->ec_prev || c->ec_prev->ec_value != t) ++wrong[t];
      eventcontext_end();
      eventcontext_end();
      if (eventcontext_get() != nullptr) ++wrong[t];
    });
  for (auto &th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(wrong[t], 0) << t;
  ASSERT_NE(eventcontext_get(), nullptr);
  EXPECT_EQ(eventcontext_get()->ec_value, -1);
  eventcontext_end();
}

TEST(EventContext, ReportNamesOfClassesAndVariants) {
  struct Case {
    // The same number goes to both functions, so 0x201 has a variant name but "class_other", and 3
    // has a class name but "variant_other". Only 0 has a name of its own in both.
    t_qor_int value;
    const char *cls;
    const char *variant;
  } cases[] = {
      {0, "class_unknown", "variant_none"},  {1, "class_startup", "variant_other"},
      {2, "class_ui", "variant_other"},      {3, "class_queue", "variant_other"},
      {4, "class_scheduler", "variant_other"}, {5, "class_sysqueue", "variant_other"},
      {6, "class_audio", "variant_other"},   {7, "class_midi", "variant_other"},
      {8, "class_other", "variant_other"},   {-1, "class_other", "variant_other"},
      {0x100, "class_other", "variant_command"}, {0x200, "class_other", "variant_mouse"},
      {0x201, "class_other", "variant_mouse_down"}, {0x202, "class_other", "variant_mouse_up"},
      {0x203, "class_other", "variant_mouse_drag"}, {0x300, "class_other", "variant_keyboard"},
      {0x301, "class_other", "variant_entertext"},
  };
  for (const Case &c : cases) {
    EXPECT_STREQ(eventcontext_classname(c.value), c.cls) << c.value;
    EXPECT_STREQ(eventcontext_variantname(c.value), c.variant) << c.value;
  }
}
