// The clipboard class on the desktop's clipboard, with xclip as the other
// program: non-ASCII and large texts both ways, JSON that Python reads, a PNG
// offered as "image/png" read as a picture, and other bytes offered so that
// are no picture (and, offered alone, no text either).
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/objects/attr_typed.h"
#include "core/objects/dictionary.h"
#include "core/objects/legacy_install.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "graphics/jgraphics_surface.h"
#include "app/startup/patcher_api_init.h"
#include "gui_fixture.h"
#include "internals/builtin_table.h"
#include "patcher/accessors.h"
#include "patcher/ui_services.h"
#include "patcher/jpatcher.h"
#include "patcher_entry_json.h"
#include "patcherview/patcherview.h"
#include "window_view_fixture.h"
#include "kernel_fixture.h"
#include "clipboard_object_fixture.h"
#include "toolwindows/clipboard_object.h"
#include "toolwindows/jed.h"
#include "ui/jwind.h"

namespace {

using gui_test::run_until;

bool have_xclip() { return system("command -v xclip >/dev/null 2>&1") == 0; }

// Runs a command on another thread while this one answers the toolkit's
// messages (the clipboard's owner may be this process); its output.
std::string run_answering(const std::string &command) {
  std::string out;
  std::atomic<bool> done{false};
  // Bounded: a reader left waiting for an answer ends, and the test fails, not hangs.
  std::string quoted;
  for (char c : command) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  const std::string bounded = "timeout 25 sh -c '" + quoted + "'";
  std::thread worker([&] {
    if (FILE *p = popen(bounded.c_str(), "r")) {
      char buffer[65536];
      size_t n;
      while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
      pclose(p);
    }
    done = true;
  });
  run_until([&] { return done.load(); }, 30000);
  worker.join();
  return out;
}

std::string temp_file(const char *name, const std::string &bytes) {
  // Named by the process: GUI programs running side by side keep apart.
  const std::string path = ::testing::TempDir() + "/" + std::to_string(getpid()) + "_" + name;
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

// Another program takes the clipboard with the file's bytes as that type.
void offer(const std::string &path, const char *type) {
  run_answering(std::string("xclip -selection clipboard -t ") + type + " -i " + path + " >/dev/null 2>&1");
  // xclip serves from a process of its own: wait until it holds the clipboard.
  const juce::uint32 end = juce::Time::getMillisecondCounter() + 10000;
  while (run_answering("xclip -selection clipboard -t TARGETS -o 2>/dev/null").find(type) == std::string::npos &&
         juce::Time::getMillisecondCounter() < end)
    run_until([] { return false; }, 50);
  evnum_incr();
}

// The tests' source folder: this file's, relative to the build folder (which
// holds the test program's folder) when the compiler named it so.
std::string tests_source_dir() {
  const juce::File build =
      juce::File::getSpecialLocation(juce::File::currentExecutableFile).getParentDirectory().getParentDirectory();
  const juce::String here(__FILE__);
  const juce::File source = juce::File::isAbsolutePath(here) ? juce::File(here) : build.getChildFile(here);
  return source.getParentDirectory().getParentDirectory().getFullPathName().toStdString();
}

struct Clip : ClipboardObject {
  std::string text() {
    t_handle h = sysmem_newhandle(0);
    std::string t = call("getdata", h, (void *)1) == 0 ? std::string(*h) : std::string("<none>");
    sysmem_freehandle(h);
    return t;
  }
};

std::string big_text() {
  std::string t;
  while (t.size() < 1024 * 1024) t += "line of text \xc3\xa9\xe2\x82\xac " + std::to_string(t.size()) + "\n";
  return t;
}

std::string png_bytes(int w, int h) {
  juce::Image image(juce::Image::ARGB, w, h, true);
  image.setPixelAt(3, 4, juce::Colours::red);
  juce::MemoryOutputStream png;
  EXPECT_TRUE(juce::PNGImageFormat().writeImageToStream(image, png));
  return std::string((const char *)png.getData(), png.getDataSize());
}

class ClipboardDesktop : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!have_xclip()) GTEST_SKIP() << "xclip is not installed (scripts/install-deps.sh)";
  }
};

TEST_F(ClipboardDesktop, TextsComeInFromAnotherProgram) {
  for (const std::string &text : {std::string("caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb5"), big_text()}) {
    offer(temp_file("clip_in.txt", text), "UTF8_STRING");
    Clip clip;
    EXPECT_TRUE(clip.call("hasdatatype", (void *)1));
    EXPECT_EQ(clip.call("getdatasize", (void *)1), (intptr_t)text.size());
    const std::string got = clip.text();
    EXPECT_TRUE(got == text) << "got " << got.size() << " bytes of " << text.size() << ": " << got.substr(0, 40);
  }
}

void expect_read_by_another_program(const std::string &text) {
  Clip clip;
  ASSERT_EQ(clip.call("setdata", (void *)(intptr_t)text.size(), (void *)1, (void *)text.c_str()), 0);
  run_until([] { return false; }, 300);  // the toolkit's ownership reaches the server
  const std::string got = run_answering("xclip -selection clipboard -t UTF8_STRING -o");
  EXPECT_TRUE(got == text) << "got " << got.size() << " bytes of " << text.size() << ": " << got.substr(0, 40);
}

TEST_F(ClipboardDesktop, TextsGoOutToAnotherProgram) { expect_read_by_another_program("na\xc3\xafve \xe2\x82\xac"); }

// A megabyte goes out in INCR chunks; a short text written after it goes out
// through the toolkit again, and this process reads back what it wrote.
TEST_F(ClipboardDesktop, LargeTextsGoOutToAnotherProgram) {
  const std::string big = big_text();
  expect_read_by_another_program(big);
  evnum_incr();  // a new event reads the clipboard again
  Clip clip;
  EXPECT_TRUE(clip.text() == big) << "read back " << clip.text().size() << " bytes";
  expect_read_by_another_program("short after long");
  evnum_incr();
  EXPECT_EQ(Clip().text(), "short after long");
}

// Another program's plain text, made a new document: an untitled editor
// showing it.
TEST_F(ClipboardDesktop, NewFromAnotherProgramsTextOpensAnUntitledEditor) {
  const std::string text = "from xclip \xc3\xa9\nsecond line";
  offer(temp_file("clip_newfrom.txt", text), "UTF8_STRING");
  evnum_incr();
  jed_initclass();
  std::vector<t_object *> before;
  for (t_qor_int i = 0; i < jwind_getcount(); i++) before.push_back(jwind_getat(i));
  Clip().call("newfrom");
  t_object *editor = nullptr;
  for (t_qor_int i = 0; i < jwind_getcount(); i++) {
    t_object *w = jwind_getat(i);
    if (std::find(before.begin(), before.end(), w) == before.end()) editor = (t_object *)object_attr_getobj(w, gensym("assoc"));
  }
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(object_classname(editor), gensym("jed"));
  EXPECT_EQ(std::string(jed_gettext(editor)), text);
  EXPECT_EQ(std::string(object_attr_getsym(editor, gensym("title"))->s_name).rfind("Untitled", 0), 0u);
  object_free(editor);
}

TEST_F(ClipboardDesktop, DictionaryJsonIsReadByPython) {
  t_dictionary *d = dictionary_new();
  dictionary_appendlong(d, gensym("answer"), 42);
  dictionary_appendsym(d, gensym("name"), gensym("caf\xc3\xa9"));
  Clip clip;
  ASSERT_EQ(clip.call("fromdictionary", d), 0);
  object_free(d);
  run_until([] { return false; }, 300);
  const std::string script = temp_file(
      "clip_json.py",
      "import json, sys\nd = json.load(sys.stdin)\nassert d['answer'] == 42, d\nassert d['name'] == 'caf\\u00e9', d\n"
      "print('ok')\n");
  EXPECT_EQ(run_answering("xclip -selection clipboard -t UTF8_STRING -o | python3 -m json.tool >/dev/null && "
                          "xclip -selection clipboard -t UTF8_STRING -o | python3 " + script),
            "ok\n");
}

TEST_F(ClipboardDesktop, CompressedTextIsDecodedInPython) {
  t_dictionary *d = dictionary_new();
  dictionary_appendsym(d, gensym("boxes"), gensym("none"));
  dictionary_appendlong(d, gensym("answer"), 7);
  Clip clip;
  ASSERT_EQ(clip.call("fromdictionary_compress", d, (void *)1), 0);
  object_free(d);
  run_until([] { return false; }, 300);
  const std::string script = temp_file(
      "clip_compressed.py",
      "import json, sys, zlib\nsys.path.insert(0, '" + tests_source_dir() + "')\n"
      "from packedtext_crosscheck import decode, parse_full_form\n"
      "text = sys.stdin.buffer.read().decode()\n"
      "d = json.loads(zlib.decompress(decode(parse_full_form(text))).decode().rstrip('\\0'))\n"
      "assert d['answer'] == 7 and d['boxes'] == 'none', d\nprint('ok')\n");
  EXPECT_EQ(run_answering("xclip -selection clipboard -t UTF8_STRING -o | python3 " + script), "ok\n");
}

TEST_F(ClipboardDesktop, APngOfferedAsImagePngIsAPictureOfItsSize) {
  offer(temp_file("clip.png", png_bytes(37, 23)), "image/png");
  Clip clip;
  EXPECT_TRUE(clip.call("hasdatatype", (void *)8));
  t_jsurface *s = nullptr;
  ASSERT_EQ(clip.call("getimage", &s), 0);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(jgraphics_image_surface_get_width(s), 37);
  EXPECT_EQ(jgraphics_image_surface_get_height(s), 23);
  jgraphics_surface_destroy(s);

  const std::string text = "words";
  ASSERT_EQ(clip.call("setdata", (void *)(intptr_t)text.size(), (void *)1, (void *)text.c_str()), 0);
  run_until([] { return false; }, 300);  // the toolkit's ownership reaches the server
  evnum_incr();
  EXPECT_FALSE(clip.call("hasdatatype", (void *)8)) << "this process's own text is no picture";
}

// Bytes offered as a picture that are not a whole PNG: no picture (the
// presence test reads the signature, the read decodes), and, offered alone,
// no text; the copy text asked for stays as the caller had it.
TEST_F(ClipboardDesktop, NotAPngOfferedAsImagePngIsNoPictureAndNoText) {
  const struct {
    const char *name;
    std::string bytes;
    bool listed;
  } cases[] = {
      {"text", "this is a text file, not a picture\n", false},
      {"signature only", std::string("\x89PNG\r\n\x1a\n", 8) + std::string(64, 'x'), false},
      {"damaged after the header", png_bytes(20, 20).substr(0, 40) + std::string(40, '\x5a'), true},
  };
  for (const auto &c : cases) {
    offer(temp_file("clip_notpng.png", c.bytes), "image/png");
    Clip clip;
    EXPECT_EQ(clip.call("hasdatatype", (void *)8) != 0, c.listed) << c.name;
    t_jsurface *s = nullptr;
    EXPECT_NE(clip.call("getimage", &s), 0) << c.name;
    EXPECT_EQ(s, nullptr) << c.name;
    EXPECT_FALSE(clip.call("hasdatatype", (void *)1)) << c.name << ": a picture alone is no text";
    t_handle h = sysmem_newhandle(5);
    strcpy(*h, "kept");
    EXPECT_NE(clip.call("getcopytext", h), 0) << c.name;
    EXPECT_STREQ(*h, "kept") << c.name;
    sysmem_freehandle(h);
  }
}

// Paste Picture in an unlocked patcher window: a text offered as a picture
// pastes nothing, a PNG pastes one picture box.
TEST_F(ClipboardDesktop, PastePictureTakesOnlyAPng) {
  jpatcher_api_init();
  jwind_initclass();
  builtin_table_bind();
  t_jpatcher *p = jpatcher_new(gensym("jpatcher"), 0, nullptr);
  ASSERT_TRUE(p);
  t_object *box = test_json::objectbox(p, "+ 1", "60,60,60,22", "a");
  p->p_locked = 0;
  t_patcherview *v = gui_test::shown_window_view(p, box);
  ASSERT_TRUE(v);
  v->v_locked = 0;
  qor_view::PatcherComponent *surface = patcherview_getsurface((t_object *)v);
  offer(temp_file("clip_paste_notpng.png", "not a picture at all\n"), "image/png");
  surface->menu_pastepic();
  EXPECT_EQ(jpatcher_get_count((t_object *)p), 1);
  offer(temp_file("clip_paste.png", png_bytes(30, 20)), "image/png");
  surface->menu_pastepic();
  EXPECT_EQ(jpatcher_get_count((t_object *)p), 2);
  object_free(v);
  object_free(p);
}

}  // namespace
