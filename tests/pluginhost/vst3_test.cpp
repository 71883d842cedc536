// jpluginwrapper hosting the VST3 test plug-in built with the tests: its gain
// through "perform", its notes back an octave up, its editor request.
#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

#include <string>
#include <vector>

#include "core/files/path.h"
#include "core/objects/atom.h"
#include "core/objects/attr_typed.h"
#include "core/objects/class.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "kernel_fixture.h"
#include "pluginhost/jpluginwrapper.h"

namespace {

// Counts the parameter reports of the plug-in.
struct t_reports {
  // The object header must stay the first member: the code casts freely between t_object * and
  // t_reports *, and that holds only while both share one address.
  t_object ob;
  // Held by pointer because object_alloc knows only a byte size and runs no C++ constructor; the
  // new method creates the vector and the free method deletes it.
  std::vector<double> *values;
};

// The static initializer registers the class on the first call only; later calls just make another
// object. Registration has to come before object_new, since both it and the new method find the
// class by name in "nobox".
t_object *reporting_owner() {
  static t_class *c = [] {
    auto m = [](auto fn) { return QOR_METHOD(fn); };
    t_class *k = class_new("plugtest_vst3owner", m(+[]() -> void * {
                             auto *o = (t_reports *)object_alloc(
                                 class_findbyname(gensym("nobox"), gensym("plugtest_vst3owner")));
                             o->values = new std::vector<double>();
                             return o;
                           }),
                           m(+[](t_reports *o) { delete o->values; }), sizeof(t_reports), nullptr, 0);
    // A_CANT passes the arguments through untyped, so the value arrives as a pointer to double.
    // The parameter index is ignored, and reports of different parameters would land in the same
    // list.
    class_addmethod(k, m(+[](t_reports *o, intptr_t, double *v) { o->values->push_back(*v); }), "parameterchanged",
                    A_CANT, 0);
    class_register(gensym("nobox"), k);
    return k;
  }();
  (void)c;
  return (t_object *)object_new(gensym("nobox"), gensym("plugtest_vst3owner"));
}

class Vst3WrapperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // JUCE expects plug-in and editor work on its message thread, so the test thread takes that
    // role before the wrapper class is set up.
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    jpluginwrapper_initclass();
    const std::string bundle = QOR_TEST_VST3;
    // Splits at the last slash: "/a/b/test.vst3" gives the folder "/a/b" and the file "test.vst3",
    // because the wrapper takes a path id and a file name separately.
    const std::string folder = bundle.substr(0, bundle.rfind('/'));
    file_ = bundle.substr(bundle.rfind('/') + 1);
    char name[512];
    ASSERT_EQ(path_frompathname(folder.c_str(), &path_, name, sizeof name), 0);
    owner_ = reporting_owner();
    x_ = (t_object *)object_new(gensym("nobox"), gensym("jpluginwrapper"), gensym("VST3"), file_.c_str(),
                                (intptr_t)path_, owner_, "", (intptr_t)0);
    ASSERT_NE(x_, nullptr);
    // Passed by address, since a double cannot travel in the pointer-sized arguments of
    // object_method; integers are cast to intptr_t for the same reason.
    double rate = 44100;
    object_method(x_, gensym("setsamplerateandvectorsize"), &rate, (intptr_t)64);
  }
  // The wrapper goes first because it was given owner_ at creation, and the owner must outlive it.
  void TearDown() override {
    if (x_) object_free(x_);
    object_free(owner_);
  }
  std::vector<double> &reports() { return *((t_reports *)owner_)->values; }
  // Starts at -1, outside the 0 to 1 range of a parameter, so a call that writes nothing cannot
  // pass for a real value.
  double get(long index) {
    double v = -1;
    object_method(x_, gensym("getparameter"), (intptr_t)index, &v);
    return v;
  }
  void set(long index, double value) { object_method(x_, gensym("setparameter"), (intptr_t)index, &value); }
  // One channel processed in place: mono holds the input before the call and the output after it,
  // and its size is the block length.
  void perform(std::vector<float> &mono, t_midieventbuf *in, t_midieventbuf *out) {
    float *channels[1] = {mono.data()};
    object_method(x_, gensym("perform"), channels, (intptr_t)1, (intptr_t)mono.size(), in, out);
  }

  std::string file_;
  short path_ = 0;
  t_object *x_ = nullptr;
  t_object *owner_ = nullptr;
};

TEST_F(Vst3WrapperTest, TheGainScalesTheBlockAndNotesComeBackAnOctaveUp) {
  EXPECT_EQ(object_attr_getlong(x_, gensym("producesmidi")), 1);
  EXPECT_EQ(object_attr_getlong(x_, gensym("haseditor")), 1);
  EXPECT_EQ(object_attr_getsym(x_, gensym("title")), gensym(file_.c_str()));
  set(0, 0.25);
  std::vector<float> block(64, 0.0f);
  perform(block, nullptr, nullptr);  // the value reaches the plug-in
  t_midieventbuf *in = midieventbuf_new(4), *out = midieventbuf_new(4);
  midieventbuf_append(in, 0x90, 60, 100, 0);
  for (int i = 0; i < 64; i++) block[(size_t)i] = (float)i / 64.0f;
  perform(block, in, out);
  // Sample 32 goes in as 0.5 and must come out as 0.125.
  for (int i = 0; i < 64; i++) ASSERT_NEAR(block[(size_t)i], 0.25f * (float)i / 64.0f, 1e-6) << i;
  ASSERT_EQ(out->count, 1);
  EXPECT_EQ(midieventbuf_nth(out, 0)->status, 0x90);
  // An octave is twelve semitones, so key 60 returns as 72.
  EXPECT_EQ(midieventbuf_nth(out, 0)->data1, 72);
  midieventbuf_free(in);
  midieventbuf_free(out);
}

TEST_F(Vst3WrapperTest, WritesAreLimitedAndReportedOnceAndTheStateGoesThroughAFile) {
  reports().clear();
  set(0, 1.7);
  set(0, 1.0);  // held
  set(0, -0.2);
  // 1.7 is limited to 1.0 and reported, the second 1.0 changes nothing and stays silent, and -0.2
  // is limited to 0.0.
  EXPECT_EQ(reports(), (std::vector<double>{1.0, 0.0}));
  EXPECT_EQ(get(0), 0.0);

  set(0, 0.75);
  // createTempFile only picks an unused name; the directory has to be made separately.
  const juce::File folder = juce::File::createTempFile("vst3state");
  ASSERT_TRUE(folder.createDirectory());
  short path = 0;
  char name[512];
  ASSERT_EQ(path_frompathname(folder.getFullPathName().toRawUTF8(), &path, name, sizeof name), 0);
  // The format keeps no program state apart from the whole: an empty state
  // writes no file.
  object_method(x_, gensym("savepresetfile"), "program.state", (intptr_t)path, (intptr_t)0);
  EXPECT_FALSE(folder.getChildFile("program.state").exists());
  object_method(x_, gensym("savepresetfile"), "gain.state", (intptr_t)path, (intptr_t)1);
  ASSERT_TRUE(folder.getChildFile("gain.state").existsAsFile());
  set(0, 0.1);
  // The gain was moved to 0.1 after saving, so reading 0.75 afterwards can only come from the
  // file.
  object_method(x_, gensym("loadpresetfile"), "gain.state", (intptr_t)path, (intptr_t)1);
  EXPECT_NEAR(get(0), 0.75, 1e-6);
  // Starts at -1 so that the 0 checked below must have been written by the call.
  short count = -1;
  t_qor_int types[2];
  t_symbol *suffixes[2];
  object_method(x_, gensym("presetfiletypes"), types, suffixes, &count);
  EXPECT_EQ(count, 0);
  folder.deleteRecursively();
}

}  // namespace
