// jpluginwrapper hosting the LV2 example plug-ins of the system: the
// amplifier against lv2apply on the same file, the fifths, parameters,
// state, failures and freeing while another thread processes.
#include <gtest/gtest.h>

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "../core/console_capture.h"
#include "core/files/path.h"
#include "core/objects/atom.h"
#include "core/objects/attr_access.h"
#include "core/objects/attr_typed.h"
#include "core/objects/class.h"
#include "core/objects/hashtab.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "kernel_fixture.h"
#include "pluginhost/block_guard.h"
#include "pluginhost/jpluginwrapper.h"
#include "sound_shell.h"

namespace {

// Hosts real LV2 example plug-ins through the wrapper's messages and checks them against plain
// arithmetic, the lv2apply tool and the texts posted to the console. A small owner class
// registered here plays the outside object: the wrapper reports parameter changes to it and asks
// it for the host's time record. The fixture makes the current thread the message thread,
// registers both classes and creates the owner. Plug-in objects made through make() are collected
// and freed before the owner they were given. Tests that process audio set the rate and block size
// before the first block.
const char *const kLv2Folder = "/usr/lib/lv2";
const char *const kAmpUri = "http://lv2plug.in/plugins/eg-amp";
const char *const kFifthsUri = "http://lv2plug.in/plugins/eg-fifths";

// The outside object: keeps the parameter reports and answers "timeupdate".
struct t_testowner {
  // The object header comes first, so a pointer to the owner is also a pointer to its t_object.
  t_object ob;
  // Held by pointer, as is timeasks: object_alloc() runs no C++ constructors, so the class's own
  // new and free functions create and delete them.
  std::vector<std::pair<long, double>> *reports;
  void *record;
  // Atomic because "timeupdate" arrives on whichever thread is processing a block, which in the
  // freeing test is not the test's thread.
  std::atomic<int> *timeasks;
  void (*ontime)(void *);  // called on the thread that asks, when set
  void *ontimearg;
};

t_class *owner_class() {
  // The static holds the class, so it is registered once per process however many tests call this.
  static t_class *c = [] {
    // The unary plus at each use turns a captureless lambda into a plain function pointer, which
    // QOR_METHOD can then take.
    auto m = [](auto fn) { return QOR_METHOD(fn); };
    t_class *k = class_new("plugtest_owner", m(+[]() -> void * {
                             // Looked up by name, since a lambda without captures cannot reach k.
                             auto *o = (t_testowner *)object_alloc(class_findbyname(gensym("nobox"), gensym("plugtest_owner")));
                             o->reports = new std::vector<std::pair<long, double>>();
                             o->record = nullptr;
                             o->timeasks = new std::atomic<int>(0);
                             o->ontime = nullptr;
                             return o;
                           }),
                           m(+[](t_testowner *o) {
                             delete o->reports;
                             delete o->timeasks;
                           }), sizeof(t_testowner), nullptr, 0);
    class_addmethod(k, m(+[](t_testowner *o, intptr_t index, double *value) {
                      // The value arrives by address and is copied at once, so the report does not
                      // depend on the sender's variable.
                      o->reports->push_back({(long)index, *value});
                    }),
                    "parameterchanged", A_CANT, 0);
    class_addmethod(k, m(+[](t_testowner *o, void **record) {
                      // Counted before ontime runs, because ontime may hold this thread for a
                      // while. No test sets record, so the answer is a null record.
                      ++*o->timeasks;
                      if (o->ontime) o->ontime(o->ontimearg);
                      *record = o->record;
                    }),
                    "timeupdate", A_CANT, 0);
    class_register(gensym("nobox"), k);
    return k;
  }();
  return c;
}

short lv2_path() {
  short path = 0;
  char name[512];
  // EXPECT and not ASSERT, since ASSERT returns without a value and cannot be used in a function
  // that returns one.
  EXPECT_EQ(path_frompathname(kLv2Folder, &path, name, sizeof name), 0);
  return path;
}

class PluginWrapperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Instances are made on the message thread, as the application does.
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    jpluginwrapper_initclass();
    owner_class();
    owner_ = (t_testowner *)object_new(gensym("nobox"), gensym("plugtest_owner"));
    console_capture::console_lines();
  }
  void TearDown() override {
    for (t_object *x : made_) object_free(x);
    object_free(owner_);
  }

  // Path ids may be negative: kNoPath stands for the system's LV2 folder.
  static constexpr int kNoPath = 1 << 20;
  // kNoPath is 1048576, more than a short can hold, so it cannot clash with a real path id. A
  // failed creation returns null and is not recorded, so TearDown frees only objects that exist.
  t_object *make(const char *format, const char *file, const char *name, long uid = 0, int path = kNoPath) {
    auto *x = (t_object *)object_new(gensym("nobox"), gensym("jpluginwrapper"), gensym(format), file,
                                     (intptr_t)(path == kNoPath ? lv2_path() : (short)path), owner_, name, (intptr_t)uid);
    if (x) made_.push_back(x);
    return x;
  }
  t_object *amp() { return make("LV2", "eg-amp.lv2", kAmpUri); }

  static void prepare(t_object *x, double rate, long frames) {
    object_method(x, gensym("setsamplerateandvectorsize"), &rate, (intptr_t)frames);
  }
  static void set(t_object *x, long index, double value) {
    object_method(x, gensym("setparameter"), (intptr_t)index, &value);
  }
  static double get(t_object *x, long index) {
    // Parameter values run from 0 to 1, so -1 coming back means that the message wrote nothing.
    double v = -1;
    object_method(x, gensym("getparameter"), (intptr_t)index, &v);
    return v;
  }
  static void perform(t_object *x, std::vector<float> &mono, t_midieventbuf *in, t_midieventbuf *out) {
    // Processing is in place: the one channel serves as input and output, and mono holds the
    // result afterwards. Either MIDI buffer may be null.
    float *channels[1] = {mono.data()};
    object_method(x, gensym("perform"), channels, (intptr_t)1, (intptr_t)mono.size(), in, out);
  }
  static t_qor_int attr_long(t_object *x, const char *name) { return object_attr_getlong(x, gensym(name)); }

  t_testowner *owner_ = nullptr;
  std::vector<t_object *> made_;
};

std::vector<float> read_wav(const std::string &path) {
  juce::WavAudioFormat wav;
  // The reader takes over the stream; the true argument has the stream deleted when no reader can
  // be made for it.
  std::unique_ptr<juce::AudioFormatReader> reader(
      wav.createReaderFor(new juce::FileInputStream(juce::File(path)), true));
  // A missing or unreadable file gives an empty vector, so the caller has to rule out empty input
  // before comparing, or its loops would check nothing.
  if (!reader) return {};
  juce::AudioBuffer<float> buffer(1, (int)reader->lengthInSamples);
  // Only the left channel is read, which is all there is in the mono files used here.
  reader->read(&buffer, 0, (int)reader->lengthInSamples, 0, true, false);
  return std::vector<float>(buffer.getReadPointer(0), buffer.getReadPointer(0) + buffer.getNumSamples());
}

TEST_F(PluginWrapperTest, AmplifierTimesTheGainEqualsLv2applyOnTheSameFile) {
  t_object *x = amp();
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(attr_long(x, "parametercount"), 1);
  EXPECT_EQ(attr_long(x, "numinputs"), 1);
  EXPECT_EQ(attr_long(x, "numoutputs"), 1);
  EXPECT_EQ(attr_long(x, "producesmidi"), 0);
  EXPECT_EQ(attr_long(x, "issynth"), 0);
  const char *name = nullptr;
  object_method(x, gensym("getparametername"), (intptr_t)0, &name);
  ASSERT_NE(name, nullptr);
  EXPECT_STREQ(name, "Gain");

  // The gain runs from -90 to 24 dB; 6 dB sits at 96/114.
  const double db = 6.0;
  prepare(x, 44100, 512);
  set(x, 0, (db + 90.0) / 114.0);

  SoundScratch scratch;
  const std::string in = scratch.path("sine.wav"), out = scratch.path("lv2apply.wav");
  // 0.05 s at 44100 Hz makes 2205 samples. The peak is at -12 dB, so 6 dB of gain leaves it at -6
  // dB, below full scale, and 32-bit float keeps rounding far under the tolerance.
  ASSERT_EQ(std::system(("sox -n -r 44100 -c 1 -b 32 -e floating-point " + in + " synth 0.05 sine 440 gain -12")
                            .c_str()),
            0)
      << "sox";
  ASSERT_EQ(std::system(("lv2apply -i " + in + " -o " + out + " -c gain 6 " + kAmpUri + " >/dev/null 2>&1").c_str()),
            0)
      << "lv2apply";
  const std::vector<float> input = read_wav(in), reference = read_wav(out);
  ASSERT_FALSE(input.empty());
  ASSERT_EQ(reference.size(), input.size());

  std::vector<float> processed;
  t_midieventbuf *midiout = midieventbuf_new(8);
  midieventbuf_append(midiout, 0x90, 1, 1, 0);  // what came before goes
  // 2205 samples make four blocks of 512 and a last one of 157, so a block shorter than the
  // prepared size is covered too.
  for (size_t at = 0; at < input.size(); at += 512) {
    std::vector<float> block(input.begin() + (long)at, input.begin() + (long)std::min(at + 512, input.size()));
    perform(x, block, nullptr, midiout);
    processed.insert(processed.end(), block.begin(), block.end());
  }
  EXPECT_EQ(midiout->count, 0);  // the amplifier sends no MIDI
  midieventbuf_free(midiout);
  // 6 dB is a factor of about 1.995, so a sample of 0.1 should come out near 0.1995.
  const double factor = std::pow(10.0, db / 20.0);
  for (size_t i = 0; i < input.size(); i++) {
    ASSERT_NEAR(processed[i], input[i] * factor, 1e-5) << i;
    // The second comparison does not rest on the dB formula above: it holds the wrapper's output
    // against another host running the same plug-in.
    ASSERT_NEAR(processed[i], reference[i], 1e-5) << i;
  }
}

TEST_F(PluginWrapperTest, ParameterWritesAreLimitedSkippedWhenHeldAndReportedOnce) {
  t_object *x = amp();
  ASSERT_NE(x, nullptr);
  owner_->reports->clear();
  struct Case {
    double written;
    double held;
    std::vector<std::pair<long, double>> reports;
  };
  // The order matters, as each case starts from the value held by the one before. Writing -0.2 is
  // limited to 0.0, so the 0.0 after it changes nothing and reports nothing. A report carries the
  // limited value: 1.7 arrives as 1.0.
  const Case cases[] = {
      {1.7, 1.0, {{0, 1.0}}},
      {-0.2, 0.0, {{0, 0.0}}},
      {0.0, 0.0, {}},  // already held
      {0.25, 0.25, {{0, 0.25}}},
  };
  for (const Case &c : cases) {
    owner_->reports->clear();
    set(x, 0, c.written);
    EXPECT_NEAR(get(x, 0), c.held, 1e-6) << c.written;
    // Exact comparison works because 0, 0.25 and 1 are held exactly in a float.
    EXPECT_EQ(*owner_->reports, c.reports) << c.written;
  }
  owner_->reports->clear();
  set(x, 1, 0.5);  // no such parameter
  set(x, -1, 0.5);
  EXPECT_TRUE(owner_->reports->empty());
  // A missing parameter reads as 0.0. The helper starts from -1, so the wrapper does answer the
  // message.
  EXPECT_EQ(get(x, 7), 0.0);
}

TEST_F(PluginWrapperTest, FifthsComeBackWithTheNotesAndTheInputIsLeftAlone) {
  t_object *x = make("lv2", "eg-fifths.lv2", kFifthsUri);  // any letter case finds the format
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(attr_long(x, "producesmidi"), 1);
  EXPECT_EQ(attr_long(x, "acceptsmidi"), 1);
  prepare(x, 44100, 64);
  t_midieventbuf *in = midieventbuf_new(4), *out = midieventbuf_new(8);
  midieventbuf_append(in, 0x90, 60, 100, 0);
  std::vector<float> silence(64, 0.0f);
  perform(x, silence, in, out);
  std::vector<std::vector<int>> notes;
  for (int i = 0; i < out->count; i++) {
    const t_midievent *e = midieventbuf_nth(out, i);
    notes.push_back({e->status, e->data1, e->data2, e->fourth});
  }
  // The note is passed through and a second one is added seven semitones above: 60 + 7 = 67, with
  // the same status and velocity.
  EXPECT_EQ(notes, (std::vector<std::vector<int>>{{0x90, 60, 100, 0}, {0x90, 67, 100, 0}}));
  // The input event is still there after the block, so emptying the input buffer between blocks is
  // up to the caller.
  EXPECT_EQ(in->count, 1);
  // A block without input gives an empty MIDI-out, not the last block's events.
  midieventbuf_clear(in);
  perform(x, silence, in, out);
  EXPECT_EQ(out->count, 0);
  midieventbuf_free(in);
  midieventbuf_free(out);
}

TEST_F(PluginWrapperTest, EachFailurePostsItsTextAndMakesNoObject) {
  struct Case {
    const char *format, *file, *name;
    std::string text;
  };
  // The cases follow how far creation gets: the format name, then the file, then a type of the
  // given name inside the file. The first two name an existing bundle, so their message can only
  // come from the format.
  const Case cases[] = {
      {"AudioUnit", "eg-amp.lv2", kAmpUri, "AudioUnit: not a valid plug-in format"},
      {"VST", "eg-amp.lv2", kAmpUri, "VST: not a valid plug-in format"},
      {"LV2", "no-such.lv2", kAmpUri, "no-such.lv2: plugin file not found"},
      {"LV2", "eg-amp.lv2", "http://example.invalid/none", "eg-amp.lv2: no format LV2 exists"},
      {"LV2", "eg-amp.lv2", "", "eg-amp.lv2: no format LV2 exists"},
  };
  for (const Case &c : cases) {
    console_capture::console_lines();
    EXPECT_EQ(make(c.format, c.file, c.name), nullptr) << c.text;
    std::vector<std::string> texts = console_capture::console_texts();
    ASSERT_FALSE(texts.empty()) << c.text;
    // Only the last text posted is searched, and only for the expected part.
    EXPECT_NE(texts.back().find(c.text), std::string::npos) << texts.back();
  }
}

// A copy of the amplifier's bundle under its own URI and binary name.
void copy_bundle(const std::string &folder, const char *bundle, const char *uri, const char *binary) {
  const juce::File source("/usr/lib/lv2/eg-amp.lv2"), target(juce::String(folder + "/" + bundle));
  ASSERT_TRUE(target.createDirectory());
  // The plug-in's URI and the binary's name are rewritten in both text files, so the copy does not
  // pass for the installed amplifier.
  for (const char *ttl : {"manifest.ttl", "amp.ttl"})
    ASSERT_TRUE(target.getChildFile(ttl).replaceWithText(source.getChildFile(ttl)
                                                              .loadFileAsString()
                                                              .replace("http://lv2plug.in/plugins/eg-amp", uri)
                                                              .replace("<amp.so>", juce::String("<") + binary + ">")));
  // The library keeps its old name whatever binary says. With "missing.so" in the text, the bundle
  // can be found and described, but its library cannot be loaded.
  source.getChildFile("amp.so").copyFileTo(target.getChildFile("amp.so"));
}

TEST_F(PluginWrapperTest, ABundleOutsideTheSearchFoldersWithoutItsBinaryIsFoundButFailsToInstantiate) {
  SoundScratch scratch;
  const std::string folder = scratch.path("lv2");
  ASSERT_TRUE(juce::File(juce::String(folder)).createDirectory());
  copy_bundle(folder, "broken.lv2", "urn:qor:test:broken", "missing.so");
  short path = 0;
  char name[512];
  ASSERT_EQ(path_frompathname(folder.c_str(), &path, name, sizeof name), 0);
  console_capture::console_lines();
  // The folder's path id goes in explicitly, because the scratch folder is not one that is
  // searched for LV2 bundles by default.
  EXPECT_EQ(make("LV2", "broken.lv2", "urn:qor:test:broken", 0, path), nullptr);
  const std::vector<std::string> texts = console_capture::console_texts();
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts.back(), "broken.lv2 (format LV2): failed to instantiate, error: This plug-in failed to load correctly");
}

TEST_F(PluginWrapperTest, ABundleAddedToAnAlreadySearchedFolderIsFound) {
  SoundScratch scratch;
  const std::string folder = scratch.path("lv2");
  ASSERT_TRUE(juce::File(juce::String(folder)).createDirectory());
  short path = 0;
  char name[512];
  ASSERT_EQ(path_frompathname(folder.c_str(), &path, name, sizeof name), 0);
  const char *const instantiate = "(format LV2): failed to instantiate";
  // The second bundle is written after the first make() has already searched the folder, so it is
  // found only if the folder is searched again.
  for (const char *bundle : {"first.lv2", "second.lv2"}) {
    // Separate URIs keep the second bundle from being answered by what was found for the first.
    const std::string uri = std::string("urn:qor:test:later:") + bundle;
    copy_bundle(folder, bundle, uri.c_str(), "missing.so");
    console_capture::console_lines();
    EXPECT_EQ(make("LV2", bundle, uri.c_str(), 0, path), nullptr);
    const std::vector<std::string> texts = console_capture::console_texts();
    ASSERT_FALSE(texts.empty());
    EXPECT_NE(texts.back().find(instantiate), std::string::npos) << texts.back();  // found, not "no format"
  }
}

TEST_F(PluginWrapperTest, AnUnknownUniqueIdPicksTheFirstTypeAndTheAttributeReportsIt) {
  t_object *first = amp();
  ASSERT_NE(first, nullptr);
  const t_qor_int id = attr_long(first, "uniqueid");
  EXPECT_NE(id, 0);
  t_object *unknown = make("LV2", "eg-amp.lv2", kAmpUri, 12345);
  ASSERT_NE(unknown, nullptr);
  // 12345 matches no type in the bundle, yet the object is made and reports the id of the type
  // really loaded, not the one requested.
  EXPECT_EQ(attr_long(unknown, "uniqueid"), id);
  // Starts as a non-null dummy, so the null checked below must have been written by the wrapper.
  t_hashtab *ids = (t_hashtab *)1;
  object_method(unknown, gensym("getidtab"), &ids);
  EXPECT_EQ(ids, nullptr);  // one type in the bundle
  // Read-only attributes stay as they are.
  for (const char *name : {"uniqueid", "parametercount", "numinputs", "initialdelay"}) {
    const t_qor_int before = attr_long(unknown, name);
    // The value written differs from the present one by 9, so a write that slipped through would
    // show in the next check, whatever error was returned.
    EXPECT_NE(object_attr_setlong(unknown, gensym(name), before + 9), QOR_ERR_NONE) << name;
    EXPECT_EQ(attr_long(unknown, name), before) << name;
  }
}

TEST_F(PluginWrapperTest, TitleFlagsPresetTypesAndTheRectangleWithoutAnEditor) {
  t_object *x = amp();
  ASSERT_NE(x, nullptr);
  // The title is the name given at creation, here the plug-in's URI.
  EXPECT_EQ(object_attr_getsym(x, gensym("title")), gensym(kAmpUri));
  EXPECT_EQ(attr_long(x, "dirty"), 0);
  EXPECT_EQ(attr_long(x, "listwindow"), 1);
  EXPECT_EQ(attr_long(x, "savesuserpresets"), 0);
  EXPECT_EQ(attr_long(x, "presetcount"), 0);
  EXPECT_EQ((intptr_t)object_method(x, gensym("canclose")), 1);
  t_qor_int types[2] = {-1, -1};
  t_symbol *suffixes[2] = {nullptr, nullptr};
  // Starts at -1, so the 0 checked below is an answer and not a leftover.
  short count = -1;
  object_method(x, gensym("presetfiletypes"), types, suffixes, &count);
  EXPECT_EQ(count, 0);

  // With no count and no array given, the getter allocates the atoms, and the test has to free
  // them.
  t_qor_int ac = 0;
  t_atom *av = nullptr;
  ASSERT_EQ(object_attr_getvalueof(x, gensym("windowrect"), &ac, &av), QOR_ERR_NONE);
  ASSERT_EQ(ac, 4);
  EXPECT_EQ((std::vector<double>{atom_getfloat(av), atom_getfloat(av + 1), atom_getfloat(av + 2),
                                 atom_getfloat(av + 3)}),
            (std::vector<double>{0, 0, 500, 200}));
  sysmem_freeptr(av);
  t_atom three[3];
  for (t_atom &a : three) atom_setfloat(&a, 1);
  // A rectangle takes four numbers; three are refused with an error.
  EXPECT_EQ(object_attr_setvalueof(x, gensym("windowrect"), 3, three), QOR_ERR_GENERIC);
}

TEST_F(PluginWrapperTest, StateIsSavedChangedAndLoadedBackThroughAFile) {
  t_object *x = amp();
  ASSERT_NE(x, nullptr);
  SoundScratch scratch;
  short folder = 0;
  char name[512];
  ASSERT_EQ(path_frompathname(scratch.path("").c_str(), &folder, name, sizeof name), 0);
  prepare(x, 44100, 64);
  std::vector<float> block(64, 0.0f);
  set(x, 0, 0.75);
  perform(x, block, nullptr, nullptr);  // the plug-in takes the value in its next block
  object_method(x, gensym("savepresetfile"), "amp.state", (intptr_t)folder, (intptr_t)1);
  const juce::File saved(juce::String(scratch.path("amp.state")));
  ASSERT_TRUE(saved.existsAsFile());
  EXPECT_GT(saved.getSize(), 0);
  set(x, 0, 0.1);
  // Confirms that the value really moved away from 0.75, so finding 0.75 after the load can only
  // be the file's doing.
  EXPECT_NEAR(get(x, 0), 0.1, 1e-6);
  object_method(x, gensym("loadpresetfile"), "amp.state", (intptr_t)folder, (intptr_t)1);
  // In the plug-in's own range 0.75 is 0.75 * 114 - 90 = -4.5 dB. The value has gone through that
  // range and a file, and the check allows 1e-4 where a direct write is held to 1e-6.
  EXPECT_NEAR(get(x, 0), 0.75, 1e-4);
  // Saving again replaces the file; no temporary file stays beside it.
  object_method(x, gensym("savepresetfile"), "amp.state", (intptr_t)folder, (intptr_t)0);
  // Has to come before big.state is written, since the count covers the whole scratch folder.
  EXPECT_EQ(juce::File(juce::String(scratch.path(""))).getNumberOfChildFiles(juce::File::findFiles), 1);
  // A file too large to be a state is not read.
  set(x, 0, 0.2);
  const juce::File big(juce::String(scratch.path("big.state")));
  {
    // The inner scope closes the stream, so the file is complete before it is loaded.
    juce::FileOutputStream stream(big);
    ASSERT_TRUE(stream.openedOk());
    stream.write(saved.loadFileAsString().toRawUTF8(), 1);
    // Seeking past the end makes the file large without writing its content. With the byte that
    // follows, its size is 64 * 1048576 + 2 = 67108866 bytes, just over 64 MiB.
    stream.setPosition(64 * 1048576 + 1);
    stream.writeByte(0);
  }
  object_method(x, gensym("loadpresetfile"), "big.state", (intptr_t)folder, (intptr_t)1);
  // The refused load leaves the parameter at the 0.2 set before it.
  EXPECT_NEAR(get(x, 0), 0.2, 1e-6);
}

// The metronome asks for the position in every block: the owner's answer
// holds the audio thread inside the block while the object is freed. Run
// with the process-wide fence the system offers and with the fallback of
// sequentially consistent stores on the audio side.
struct FreeRace {
  // Set by the test thread just before object_free(); it releases the held block and ends the
  // audio loop.
  std::atomic<bool> freeing{false};
  // Set by the audio thread from within a block, so the test frees the object only once processing
  // is under way.
  std::atomic<bool> inside{false};
};

TEST_F(PluginWrapperTest, FreeingWhileAnotherThreadPerformsWaitsForTheBlock) {
  std::atomic<bool> &fence = block_guard_detail::g_shared_fence;
  // The flag is shared by the whole process, so its value is kept here and put back after the
  // rounds.
  const bool offered = fence.load();
  for (int round = 0; round < 6; round++) {
    // Rounds 0 to 2 use what the system offers, rounds 3 to 5 the fallback. The audio thread of
    // the round before is already joined.
    fence.store(round < 3 ? offered : false);  // no block runs while it changes
    t_object *x = make("LV2", "eg-metro.lv2", "http://lv2plug.in/plugins/eg-metro");
    ASSERT_NE(x, nullptr);
    // Taken off the fixture's list, which would otherwise free the object a second time in
    // TearDown.
    made_.pop_back();  // freed here
    prepare(x, 44100, 64);
    FreeRace race;
    // The owner's fields are set before the audio thread starts; they are plain pointers, and
    // starting the thread makes them visible to it.
    owner_->ontimearg = &race;
    owner_->ontime = [](void *arg) {
      auto *r = (FreeRace *)arg;
      r->inside.store(true);
      while (!r->freeing.load()) std::this_thread::yield();
      // Keeps the block open for 30 ms after freeing is set, long enough for object_free() to run
      // into it. A free that did not wait would destroy the plug-in under the running block.
      std::this_thread::sleep_for(std::chrono::milliseconds(30));  // the free is waiting now
    };
    std::atomic<bool> done{false};
    std::thread audio([&] {
      std::vector<float> block(64, 0.0f);
      float *channels[1] = {block.data()};
      // The first block is held until the free has begun; none follows it.
      while (!race.freeing.load())
        object_method(x, gensym("perform"), channels, (intptr_t)1, (intptr_t)64, nullptr, nullptr);
      done.store(true);
    });
    while (!race.inside.load()) std::this_thread::yield();
    race.freeing.store(true);
    object_free(x);
    // Joined before ontime is cleared and before race, a local of this round, goes out of scope,
    // as the audio thread uses both.
    audio.join();
    EXPECT_TRUE(done.load()) << round;
    owner_->ontime = nullptr;
  }
  fence.store(offered);
}

TEST_F(PluginWrapperTest, ThePositionComesFromTheOwnersRecordDuringTheBlock) {
  t_object *x = make("LV2", "eg-metro.lv2", "http://lv2plug.in/plugins/eg-metro");
  ASSERT_NE(x, nullptr);
  prepare(x, 44100, 64);
  std::vector<float> block(64, 0.0f);
  // Requests made during creation or preparation are dropped, so the count covers this one block.
  owner_->timeasks->store(0);
  perform(x, block, nullptr, nullptr);
  // At least one is enough: the plug-in may ask for the position more than once in a block.
  EXPECT_GE(owner_->timeasks->load(), 1);
}

}  // namespace

TEST_F(PluginWrapperTest, ABlockWithFewerChannelsThanThePlugInUsesIsLeftAlone) {
  t_object *x = amp();
  ASSERT_NE(x, nullptr);
  prepare(x, 44100, 64);
  set(x, 0, 0.0);
  std::vector<float> block(64, 0.5f);
  float *channels[1] = {block.data()};
  struct Case {
    float **channels;
    intptr_t count, frames;
  };
  // No channels at all, an array with a count of 0, a null array that claims one channel, and a
  // negative frame count. Each has to return without touching the samples.
  const Case cases[] = {{nullptr, 0, 64}, {channels, 0, 64}, {nullptr, 1, 64}, {channels, 1, -1}};
  for (const Case &c : cases) {
    object_method(x, gensym("perform"), c.channels, c.count, c.frames, nullptr, nullptr);
    EXPECT_EQ(block, std::vector<float>(64, 0.5f)) << c.count << " " << c.frames;
  }
  perform(x, block, nullptr, nullptr);  // a whole block is still processed
  // The gain is at the bottom of its range, -90 dB, so a processed 0.5 drops to almost nothing.
  // Looking at the last sample shows that the whole block was run after the refused ones.
  EXPECT_NE(block[63], 0.5f);
}
