// jpluginwrapper hosting the VST3 test plug-in built with the tests: its gain
// through "perform", its notes back an octave up, its editor request.
#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

#include <string>
#include <vector>

#include "core/files/path.h"
#include "core/objects/atom.h"
#include "core/objects/attr_typed.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "kernel_fixture.h"
#include "pluginhost/jpluginwrapper.h"

namespace {

class Vst3WrapperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    jpluginwrapper_initclass();
    const std::string bundle = QOR_TEST_VST3;
    const std::string folder = bundle.substr(0, bundle.rfind('/'));
    file_ = bundle.substr(bundle.rfind('/') + 1);
    char name[512];
    ASSERT_EQ(path_frompathname(folder.c_str(), &path_, name, sizeof name), 0);
    x_ = (t_object *)object_new(gensym("nobox"), gensym("jpluginwrapper"), gensym("VST3"), file_.c_str(),
                                (intptr_t)path_, nullptr, "", (intptr_t)0);
    ASSERT_NE(x_, nullptr);
    double rate = 44100;
    object_method(x_, gensym("setsamplerateandvectorsize"), &rate, (intptr_t)64);
  }
  void TearDown() override {
    if (x_) object_free(x_);
  }
  void set(long index, double value) { object_method(x_, gensym("setparameter"), (intptr_t)index, &value); }
  void perform(std::vector<float> &mono, t_midieventbuf *in, t_midieventbuf *out) {
    float *channels[1] = {mono.data()};
    object_method(x_, gensym("perform"), channels, (intptr_t)1, (intptr_t)mono.size(), in, out);
  }

  std::string file_;
  short path_ = 0;
  t_object *x_ = nullptr;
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
  for (int i = 0; i < 64; i++) ASSERT_NEAR(block[(size_t)i], 0.25f * (float)i / 64.0f, 1e-6) << i;
  ASSERT_EQ(out->count, 1);
  EXPECT_EQ(midieventbuf_nth(out, 0)->status, 0x90);
  EXPECT_EQ(midieventbuf_nth(out, 0)->data1, 72);
  midieventbuf_free(in);
  midieventbuf_free(out);
}

}  // namespace
