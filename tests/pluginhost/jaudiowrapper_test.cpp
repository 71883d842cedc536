// jaudiowrapper and jaw_typelist against a counting fake device type.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "fake_device_type.h"
#include "kernel_fixture.h"
#include "pluginhost/jaudiowrapper.h"

namespace {

// Drives the device wrapper through its messages and checks, in the fake device's log, what
// reached the device. One fake type is made on first use, after the wrapper class is registered,
// and handed to the wrapper's type list for the whole process. The fixture therefore resets that
// type's log, rates, refusal flag and scan count before each test. make() creates a wrapper on the
// fake type and the call() helpers send it messages by name, while blocks reach the owner only
// when a test pumps the device.
FakeDeviceType *fake_type() {
  static FakeDeviceType *type = [] {
    jaudiowrapper_initclass();
    auto made = std::make_unique<FakeDeviceType>("QorFake");
    // Taken before the move, which leaves made empty. The type list owns the object from then on
    // and this pointer only borrows it.
    FakeDeviceType *raw = made.get();
    jaudiowrapper_addtype(std::move(made));
    return raw;
  }();
  return type;
}

// Plain integers are enough: blocks are pumped on the test's own thread, and the one notification
// from another thread is read after that thread is joined.
struct Owner {
  int blocks = 0;
  int frames = 0;
  int inputs = 0, outputs = 0;
  int hardware = 0;
};

void *count_block(void *owner, const float *const *, int ni, float *const *out, int no, int frames) {
  auto *o = (Owner *)owner;
  o->blocks++;
  o->frames = frames;
  o->inputs = ni;
  o->outputs = no;
  // A mark in the first output sample, which the test looks for in its own buffer to see that the
  // owner writes straight into the device's output.
  if (no > 0) out[0][0] = 0.75f;
  return nullptr;
}

void *count_hardware(void *owner) {
  ((Owner *)owner)->hardware++;
  return nullptr;
}

class JAudioWrapperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    type_ = fake_type();
    // Reset before a wrapper exists, so the scan and the device request made by creation itself
    // are counted from zero.
    type_->log = {};
    type_->rates = {48000.0, 44100.0};
    type_->refuse = false;
    type_->scans = 0;
  }
  void TearDown() override {
    // A test that frees the wrapper itself must set x_ to null, or it would be freed twice here.
    if (x_) object_free(x_);
  }
  void make() {
    x_ = (t_object *)object_new(gensym("nobox"), gensym("jaudiowrapper"), &owner_, gensym("QorFake"));
    ASSERT_NE(x_, nullptr);
  }
  void call(const char *selector) { object_method(x_, gensym(selector)); }
  template <typename... A>
  void call(const char *selector, A... args) {
    // Arguments go on with exactly the types given, so call sites cast integers to intptr_t and
    // functions to the wrapper's own pointer types.
    object_method(x_, gensym(selector), args...);
  }
  // The rate travels by address, and the address is that of this parameter, which is gone once the
  // helper returns.
  void setrate(double rate) { object_method(x_, gensym("setsamplerate"), &rate); }

  FakeDeviceType *type_ = nullptr;
  Owner owner_;
  t_object *x_ = nullptr;
};

TEST_F(JAudioWrapperTest, TypeListNamesTheToolkitTypesAndUnknownNamesFail) {
  fake_type();
  t_object *list = (t_object *)object_new(gensym("nobox"), gensym("jaw_typelist"));
  ASSERT_NE(list, nullptr);
  t_symbol **names = nullptr;
  t_qor_int count = 0;
  object_method(list, gensym("gettypes"), &names, &count);
  std::vector<std::string> listed;
  for (t_qor_int i = 0; i < count; i++) listed.push_back(names[i]->s_name);
  EXPECT_NE(std::find(listed.begin(), listed.end(), "ALSA"), listed.end());
  EXPECT_NE(std::find(listed.begin(), listed.end(), "JACK"), listed.end());
  // The injected type comes after the toolkit's own types.
  EXPECT_EQ(listed.back(), "QorFake");
  object_free(list);

  // An unknown name makes no object at all; it does not fall back to the first type.
  EXPECT_EQ(object_new(gensym("nobox"), gensym("jaudiowrapper"), &owner_, gensym("NoSuchType")), nullptr);
}

// The machine's ALSA devices are listed here, never opened.
TEST_F(JAudioWrapperTest, TheEmptyTypeNameChoosesTheFirstType) {
  t_symbol **names = nullptr;
  t_qor_int count = 0;
  t_object *list = (t_object *)object_new(gensym("nobox"), gensym("jaw_typelist"));
  object_method(list, gensym("gettypes"), &names, &count);
  // The list object goes before names[0] is used below, so the returned array has to live
  // independently of it.
  object_free(list);
  ASSERT_GT(count, 0);
  auto output_names = [](t_object *w) {
    t_symbol **listed = nullptr;
    t_qor_int n = 0;
    object_method(w, gensym("getdevicenames"), (intptr_t)1, &listed, &n);
    std::vector<std::string> text;
    for (t_qor_int i = 0; i < n; i++) text.push_back(listed[i]->s_name);
    sysmem_freeptr(listed);
    return text;
  };
  t_object *first = (t_object *)object_new(gensym("nobox"), gensym("jaudiowrapper"), &owner_, gensym(""));
  t_object *named = (t_object *)object_new(gensym("nobox"), gensym("jaudiowrapper"), &owner_, names[0]);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(named, nullptr);
  EXPECT_EQ(output_names(first), output_names(named));
  object_free(first);
  object_free(named);
}

TEST_F(JAudioWrapperTest, CreationRescansAndMakesTheDefaultDevicesUnopened) {
  make();
  EXPECT_EQ(type_->scans, 1);
  // The fake's default indexes are 2 for output and 1 for input, which pick "spk C" and "mic B".
  EXPECT_EQ(type_->log.createdoutput, "spk C");
  EXPECT_EQ(type_->log.createdinput, "mic B");
  EXPECT_EQ(type_->log.opens, 0);
  // No index in the fake lists is 99, so an answer that was not written would show.
  t_qor_int index = 99;
  call("getcurrentinputdeviceindex", &index);
  EXPECT_EQ(index, 1);
  call("getcurrentoutputdeviceindex", &index);
  EXPECT_EQ(index, 2);
  // The flag is 0 for input and 1 for output, the same sense as in "getdevicenames" but the
  // reverse of the toolkit's forinput argument.
  call("getdefaultdeviceindex", (intptr_t)0, &index);
  EXPECT_EQ(index, 1);
  call("getdefaultdeviceindex", (intptr_t)1, &index);
  EXPECT_EQ(index, 2);
}

TEST_F(JAudioWrapperTest, ListsNamesRatesSizesAndChannels) {
  make();
  t_symbol **names = nullptr;
  t_qor_int count = 0;
  call("getdevicenames", (intptr_t)0, &names, &count);
  ASSERT_EQ(count, 2);
  EXPECT_STREQ(names[0]->s_name, "mic A");
  sysmem_freeptr(names);
  // One scan came from creation and one from the names request, so asking for names looks for
  // devices afresh.
  EXPECT_EQ(type_->scans, 2);
  call("getdevicenames", (intptr_t)1, &names, &count);
  ASSERT_EQ(count, 3);
  EXPECT_STREQ(names[2]->s_name, "spk C");
  sysmem_freeptr(names);

  double *rates = nullptr;
  call("getsamplerates", &rates, &count);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(rates[0], 48000.0);
  EXPECT_EQ(rates[1], 44100.0);
  sysmem_freeptr(rates);
  t_qor_int *sizes = nullptr;
  call("getvectorsizes", &sizes, &count);
  ASSERT_EQ(count, 3);
  EXPECT_EQ(sizes[2], 512);
  sysmem_freeptr(sizes);

  t_qor_int n = 0;
  call("getnuminputchannels", &n);
  EXPECT_EQ(n, 3);
  call("getnumoutputchannels", &n);
  EXPECT_EQ(n, 2);
  call("getoutputchannelnames", &names, &count);
  ASSERT_EQ(count, 2);
  EXPECT_STREQ(names[1]->s_name, "out 2");
  sysmem_freeptr(names);
  call("getdefaultvectorsize", &n);
  EXPECT_EQ(n, 128);
}

TEST_F(JAudioWrapperTest, DefaultRatePrefers44100ElseTheFirstElseLeavesTheOutput) {
  struct Case {
    juce::Array<double> rates;
    double expected;
  };
  // 44100 wins although it is listed second; without it the first entry, 48000, is taken. An empty
  // list writes nothing, so the -1.0 set by the test remains.
  const Case cases[] = {{{48000.0, 44100.0}, 44100.0}, {{48000.0, 96000.0}, 48000.0}, {{}, -1.0}};
  for (const Case &c : cases) {
    type_->rates = c.rates;
    // The fake device copies the rates when it is created, so each case needs a new wrapper, made
    // after the rates are set.
    make();
    double rate = -1.0;
    call("getdefaultsamplerate", &rate);
    EXPECT_EQ(rate, c.expected);
    object_free(x_);
    x_ = nullptr;
  }
}

TEST_F(JAudioWrapperTest, CreateDevicePassesTheOutputNameFirst) {
  make();
  // The message takes the input name first, while the toolkit's createDevice() takes the output
  // name first; the log shows that the wrapper swaps them.
  call("createdevice", gensym("mic A"), gensym("spk B"));
  EXPECT_EQ(type_->log.createdoutput, "spk B");
  EXPECT_EQ(type_->log.createdinput, "mic A");
  EXPECT_EQ(type_->log.opens, 0);
}

TEST_F(JAudioWrapperTest, EveryDeviceMessageIsSilentWithoutADevice) {
  // Must precede make(), because creation already asks for the default device. The wrapper is
  // still made, only without a device.
  type_->refuse = true;
  make();
  // The -5 values mark the outputs: any of them changed below would mean a message had answered
  // without a device.
  double rate = -5;
  t_qor_int n = -5, count = -5;
  double *rates = nullptr;
  t_qor_int *sizes = nullptr;
  t_symbol **names = nullptr;
  call("getsamplerates", &rates, &count);
  call("getvectorsizes", &sizes, &count);
  call("getnuminputchannels", &n);
  call("getnumoutputchannels", &n);
  call("getinputchannelnames", &names, &count);
  call("getoutputchannelnames", &names, &count);
  call("getdefaultvectorsize", &n);
  call("getdefaultsamplerate", &rate);
  EXPECT_EQ(rates, nullptr);
  EXPECT_EQ(sizes, nullptr);
  EXPECT_EQ(names, nullptr);
  EXPECT_EQ(n, -5);
  EXPECT_EQ(count, -5);
  EXPECT_EQ(rate, -5);
  // The type's index of no device is the toolkit's -1, for either direction.
  call("getcurrentinputdeviceindex", &n);
  EXPECT_EQ(n, -1);
  // Set back to the mark, since the -1 left by the input request would hide an output request that
  // wrote nothing.
  n = -5;
  call("getcurrentoutputdeviceindex", &n);
  EXPECT_EQ(n, -1);
  setrate(96000);
  call("setvectorsize", (intptr_t)256);
  call("start");
  call("stop");
  EXPECT_TRUE(type_->log.calls.empty());
}

TEST_F(JAudioWrapperTest, StartOpensEveryChannelWithTheStoredRateAndSizeAndBlocksReachTheOwner) {
  make();
  setrate(48000);
  call("setvectorsize", (intptr_t)64);
  EXPECT_EQ(type_->log.opens, 0);  // not open: nothing reopened
  call("setiocallback", (t_jaudiowrapper_iofn)count_block);
  call("start");
  // Start opens the device by itself, with the rate and size stored earlier.
  EXPECT_EQ(type_->log.calls, (std::vector<std::string>{"open", "start"}));
  EXPECT_EQ(type_->log.openrate, 48000.0);
  EXPECT_EQ(type_->log.opensize, 64);
  // The fake names three inputs and two outputs, so three and two set bits mean that every channel
  // was asked for.
  EXPECT_EQ(type_->log.openinputs.countNumberOfSetBits(), 3);
  EXPECT_EQ(type_->log.openoutputs.countNumberOfSetBits(), 2);

  float in0[64] = {}, out0[64] = {}, out1[64] = {};
  const float *ins[] = {in0};
  float *outs[] = {out0, out1};
  ASSERT_TRUE(type_->last->pump(ins, 1, outs, 2, 64));
  EXPECT_EQ(owner_.blocks, 1);
  EXPECT_EQ(owner_.frames, 64);
  EXPECT_EQ(owner_.outputs, 2);
  EXPECT_EQ(out0[0], 0.75f);

  call("setiocallback", (t_jaudiowrapper_iofn) nullptr);
  // The device keeps playing without an owner callback: pump() still returns true, but the owner's
  // count stays at 1.
  ASSERT_TRUE(type_->last->pump(ins, 1, outs, 2, 64));
  EXPECT_EQ(owner_.blocks, 1);

  call("stop");
  // Stop takes the callback away but leaves the device open, so a later start need not open it
  // again.
  EXPECT_FALSE(type_->last->pump(ins, 1, outs, 2, 64));
  EXPECT_TRUE(type_->last->isOpen());
}

TEST_F(JAudioWrapperTest, NewRateOrSizeReopensAnOpenDeviceTheSameDoesNothing) {
  make();
  call("start");
  // Drops the entries of the first start, so that the comparisons below see only what a change of
  // rate or size causes.
  type_->log.calls.clear();
  setrate(0);  // the stored rate
  call("setvectorsize", (intptr_t)0);
  EXPECT_TRUE(type_->log.calls.empty());
  setrate(96000);
  // A playing device is started again after the reopening. Compare the stopped device below, which
  // is closed and opened but stays silent.
  EXPECT_EQ(type_->log.calls, (std::vector<std::string>{"stop", "close", "open", "start"}));
  EXPECT_EQ(type_->log.openrate, 96000.0);
  call("stop");
  type_->log.calls.clear();
  call("setvectorsize", (intptr_t)512);
  EXPECT_EQ(type_->log.calls, (std::vector<std::string>{"close", "open"}));
  EXPECT_EQ(type_->log.opensize, 512);
  EXPECT_FALSE(type_->last->isPlaying());
}

TEST_F(JAudioWrapperTest, DeviceListChangesReachTheHardwareCallbackUntilFreed) {
  make();
  type_->listChanged();  // no callback yet
  call("sethardwarecallback", (t_jaudiowrapper_hardwarefn)count_hardware);
  std::thread other([this] { type_->listChanged(); });
  // The join orders the other thread's write before the read of the plain counter. The count is 1
  // and not 2, as the first change came before a callback was set.
  other.join();
  EXPECT_EQ(owner_.hardware, 1);
  object_free(x_);
  x_ = nullptr;
  // The type outlives the wrapper, so a wrapper that had not removed itself as a listener would be
  // called here after its memory was freed.
  type_->listChanged();
  EXPECT_EQ(owner_.hardware, 1);
}

}  // namespace
