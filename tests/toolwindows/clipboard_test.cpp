// The "clipboard" class over a clipboard of the test's own: what each kind of
// text counts as, the caches of one event, JSON and old text in and out,
// object counts, copy text, pictures, and "newfrom".
#include <gtest/gtest.h>

#include <string>

#include "core/objects/attr_typed.h"
#include "core/objects/binbuf.h"
#include "core/objects/class.h"
#include "core/objects/dictionary.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/packedtext.h"
#include "core/runtime/sysmem.h"
#include "fake_clipboard.h"
#include "graphics/jgraphics_surface.h"
#include "heap_in_use.h"
#include "kernel_fixture.h"
#include "clipboard_object_fixture.h"
#include "toolwindows/clipboard_object.h"
#include "toolwindows/jed.h"

namespace {

// Drives the "clipboard" object through its messages over a fake clipboard: a test sets a text or
// picture, sends a message and compares the answer, the data handed back or the text left behind.
// Answers are cached for one event. Writes through clipboard_settext or "setdata" show at once,
// but after changing the fake's picture directly a test must call evnum_incr. In the type numbers
// 1 is text, 2 old patcher text, 4 JSON with boxes, 8 a picture and 16 JSON with attributes only.
struct Clip : ClipboardObject {
  bool has(t_qor_int type) { return call("hasdatatype", (void *)(intptr_t)type) != 0; }
};

std::string compressed(const std::string &json) {
  t_handle h = sysmem_newhandle(0);
  EXPECT_EQ(compression_compressjson(json.c_str(), json.size(), h), QOR_ERR_NONE);
  // Copied before the handle is freed, and only up to the first null byte.
  std::string out = *h;
  sysmem_freehandle(h);
  return out;
}

const std::string kBoxes = "{\"boxes\":[{\"box\":{\"id\":\"obj-1\"}},{\"box\":{\"id\":\"obj-2\"}}],\"lines\":[]}";
const std::string kOneBox = "{\"boxes\":[{\"box\":{\"id\":\"obj-1\"}}],\"lines\":[]}";

struct TypeCase {
  const char *name;
  std::string text;
  // Expected answers for types 1, 2, 4 and 16, in that order.
  bool text1, old2, patcher4, attrs16;
  // The single type given for the whole text: 2, 4 or 16 where one applies, else 256, even for
  // plain words that count as type 1.
  t_qor_int forhandle;
};

class ClipboardTypes : public ::testing::TestWithParam<TypeCase> {};

TEST_P(ClipboardTypes, TextCountsAsItsKinds) {
  TypeCase c = GetParam();
  if (c.text == "<compressed>") c.text = compressed(kBoxes);  // made once the kernel runs
  clipboard_settext(c.text.c_str());
  Clip clip;
  EXPECT_EQ(clip.has(1), c.text1);
  EXPECT_EQ(clip.has(2), c.old2);
  EXPECT_EQ(clip.has(4), c.patcher4);
  EXPECT_EQ(clip.has(16), c.attrs16);
  EXPECT_FALSE(clip.has(8));
  EXPECT_FALSE(clip.has(32));
  EXPECT_EQ(clipboard_getdatatypeforhandle(c.text.c_str(), c.text.size()), c.forhandle);
  evnum_incr();  // the same answers when worked out afresh in another order
  EXPECT_EQ(clip.has(16), c.attrs16);
  EXPECT_EQ(clip.has(4), c.patcher4);
  EXPECT_EQ(clip.has(2), c.old2);
}

// With both keys present boxes win, so the text is type 4 and not 16. The key has to belong to an
// object, so an array holding the word "boxes" is plain text. Leading blanks are passed over, but
// a header after other words does not make old text.
INSTANTIATE_TEST_SUITE_P(
    Texts, ClipboardTypes,
    ::testing::Values(
        TypeCase{"empty", "", false, false, false, false, 256},
        TypeCase{"plain", "just words", true, false, false, false, 256},
        TypeCase{"blanksThenBoxes", "  \n\t{\"boxes\":[]}", true, false, true, false, 4},
        TypeCase{"attributesOnly", "{\"attributes\":{}}", true, false, false, true, 16},
        TypeCase{"bothKeys", "{\"attributes\":{},\"boxes\":[]}", true, false, true, false, 4},
        TypeCase{"neitherKey", "{\"other\":1}", true, false, false, false, 256},
        TypeCase{"boxesNotAnObject", "[\"boxes\"]", true, false, false, false, 256},
        TypeCase{"compressed", "<compressed>", true, false, true, false, 4},
        TypeCase{"poundN", "  #N vpatcher 1 2 3 4;", true, true, false, false, 2},
        TypeCase{"poundP", "#P newex 1 2 3 4 x;", true, true, false, false, 2},
        TypeCase{"header", "qor v2;\r#P pop;", true, true, false, false, 2},
        TypeCase{"headerLater", "x qor v2;", true, false, false, false, 256},
        TypeCase{"nonAscii", "\xc3\xa9t\xc3\xa9 \xe2\x82\xac", true, false, false, false, 256}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ClipboardCache, ASecondAskInOneEventReadsNothingAgain) {
  clipboard_settext(kBoxes.c_str());
  Clip clip;
  // The counts are compared with each other and not with a fixed number, since one ask may read
  // the clipboard more than once.
  const int before = fake_clipboard().textReads;
  EXPECT_TRUE(clip.has(4));
  const int afterFirst = fake_clipboard().textReads;
  EXPECT_GT(afterFirst, before);
  EXPECT_TRUE(clip.has(4));
  EXPECT_FALSE(clip.has(16));
  EXPECT_FALSE(clip.has(2));  // decided now, from the text cached this event
  EXPECT_FALSE(clip.has(2));
  EXPECT_TRUE(clip.has(1));
  // Types 16, 2 and 1 were all answered from the text that the first ask for type 4 had read.
  EXPECT_EQ(fake_clipboard().textReads, afterFirst);
  evnum_incr();
  EXPECT_TRUE(clip.has(4));
  EXPECT_GT(fake_clipboard().textReads, afterFirst) << "a new event reads the clipboard again";
}

TEST(ClipboardCache, AWriteRenewsBothCachesAtOnce) {
  clipboard_settext("#P newex 1 2 3 4 x;");
  Clip clip;
  EXPECT_TRUE(clip.has(2));
  const std::string json = "{\"attributes\":{\"a\":1}}";
  // The arguments are size, type and bytes. No evnum_incr follows, so the right answers below show
  // that the write itself renewed what was cached for the old text.
  EXPECT_EQ(clip.call("setdata", (void *)(intptr_t)json.size(), (void *)1, (void *)json.c_str()), 0);
  EXPECT_FALSE(clip.has(2));
  EXPECT_TRUE(clip.has(16));
  t_handle h = sysmem_newhandle(0);
  EXPECT_EQ(clip.call("getdata", h, (void *)1), 0);
  EXPECT_STREQ(*h, json.c_str());
  sysmem_freehandle(h);
  EXPECT_EQ(clipboard_gettext(), json);
}

TEST(ClipboardText, SizesDataAndTheAnswersOfNothing) {
  clipboard_settext("\xc3\xa9t\xc3\xa9");
  Clip clip;
  // Sizes are bytes, not characters: the two accented letters take two each and the t one, which
  // makes 5.
  EXPECT_EQ(clip.call("getdatasize", (void *)1), 5);
  EXPECT_EQ(clip.call("getdatasize", (void *)8), 0);
  EXPECT_EQ(clip.call("clear"), 0) << "clear does nothing and succeeds";
  EXPECT_EQ(clipboard_gettext(), "\xc3\xa9t\xc3\xa9");
  // A picture cannot be set from bytes: the call fails and the text stays as it was.
  EXPECT_NE(clip.call("setdata", (void *)3, (void *)8, (void *)"abc"), 0);
  EXPECT_EQ(clipboard_gettext(), "\xc3\xa9t\xc3\xa9");
  clipboard_settext("");
  EXPECT_EQ(clip.call("getdatasize", (void *)1), 0);
  t_handle h = sysmem_newhandle(0);
  EXPECT_NE(clip.call("getdata", h, (void *)1), 0);
  // Starts as a non-null marker, so the null below shows that a failed read clears the pointer.
  // The wrap flag further down is the opposite: it must keep its 7.
  t_dictionary *d = (t_dictionary *)1;
  EXPECT_NE(clip.call("todictionary", &d), 0);
  EXPECT_EQ(d, nullptr);
  t_binbuf *b = binbuf_new();
  short wrap = 7;
  EXPECT_NE(clip.call("tobinbuf", b, &wrap), 0);
  EXPECT_EQ(wrap, 7);
  EXPECT_EQ(clip.call("objectcount"), 0);
  object_free(b);
  sysmem_freehandle(h);
}

TEST(ClipboardJson, DictionariesInAndOutPlainOrCompressed) {
  Clip clip;
  // The flag changes only how the text is stored; reading recognises either form without being
  // told.
  for (t_qor_int compress : {0, 1}) {
    t_dictionary *d = dictionary_new();
    dictionary_appendlong(d, gensym("answer"), 42);
    // The "boxes" key is what makes the result count as type 4 below.
    dictionary_appendsym(d, gensym("boxes"), gensym("x"));
    EXPECT_EQ(clip.call("fromdictionary_compress", d, (void *)(intptr_t)compress), 0);
    // Writing does not take the dictionary over, so the caller still frees it; the one read back
    // is the caller's as well.
    object_free(d);
    const std::string text = clipboard_gettext();
    EXPECT_EQ(compression_istextcompressedjson(text.c_str(), text.size()) != 0, compress != 0);
    EXPECT_TRUE(clip.has(4));
    t_dictionary *back = nullptr;
    ASSERT_EQ(clip.call("todictionary", &back), 0);
    ASSERT_NE(back, nullptr);
    t_qor_int answer = 0;
    EXPECT_EQ(dictionary_getlong(back, gensym("answer"), &answer), QOR_ERR_NONE);
    EXPECT_EQ(answer, 42);
    object_free(back);
  }
  // The first text is cut short; the second is valid JSON, but its top is an array and not an
  // object.
  for (const char *bad : {"{\"boxes\": [", "[1, 2]"}) {
    clipboard_settext(bad);
    t_dictionary *d = (t_dictionary *)1;
    EXPECT_NE(clip.call("todictionary", &d), 0) << bad;
    EXPECT_EQ(d, nullptr) << bad;
  }
  EXPECT_NE(clip.call("todictionary", nullptr), 0);
}

// Reading JSON gives back its reader: the heaps hold as much afterwards as
// before, once the dictionary read is freed. (Texts that fail to parse post
// to the console, which keeps the lines.)
TEST(ClipboardJson, ReadingLeavesNothingBehind) {
  Clip clip;
  for (const std::string &text : {kBoxes, compressed(kOneBox), std::string("[1, 2]")}) {
    clipboard_settext(text.c_str());
    t_dictionary *d = nullptr;
    // One read before measuring, so that anything set up once and then kept is not mistaken for a
    // leak in the rounds that follow.
    clip.call("todictionary", &d);
    if (d) object_free(d);
    const int64_t held = heap_in_use();
    for (int i = 0; i < 3; i++) {
      d = nullptr;
      clip.call("todictionary", &d);
      if (d) object_free(d);
    }
    EXPECT_EQ(heap_in_use(), held) << text;
  }
}

TEST(ClipboardOldText, ToBinbufWrapsOnlyWithoutTheHeader) {
  // wrapIn 1 asks for a frame of header, #N line and closing pop around the text. Adding it turns
  // the flag to 0. Text that has the header anywhere, even at its end, gets no frame and leaves
  // the flag at 1; wrapIn 0 adds nothing.
  const struct {
    const char *text;
    short wrapIn, wrapOut;
    const char *wantStart;
  } cases[] = {
      {"#P newex 1 2 3 4 x;", 1, 0, "qor v2;\r#N vpatcher 100 100 700 500;\r#P newex 1 2 3 4 x;\r#P pop;"},
      {"#P newex 1 2 3 4 x;", 0, 0, "#P newex 1 2 3 4 x;"},
      {"qor v2;\r#P newex 1 2 3 4 x;", 1, 1, "qor v2;\r#P newex 1 2 3 4 x;"},
      {"#P newex 1 2 3 4 x; qor v2;", 1, 1, "#P newex 1 2 3 4 x;\rqor v2;"},
  };
  Clip clip;
  for (const auto &c : cases) {
    clipboard_settext(c.text);
    t_binbuf *b = binbuf_new();
    short wrap = c.wrapIn;
    ASSERT_EQ(clip.call("tobinbuf", b, &wrap), 0) << c.text;
    EXPECT_EQ(wrap, c.wrapOut) << c.text;
    t_handle h = sysmem_newhandle(0);
    t_qor_int size = 0;
    binbuf_totext(b, h, &size);
    const std::string text(*h, (size_t)size);
    // Searching backwards from position 0 can match only at the start, so whatever follows the
    // expected beginning is ignored.
    EXPECT_EQ(text.rfind(c.wantStart, 0), 0u) << c.text << " gave " << text;
    sysmem_freehandle(h);
    object_free(b);
  }
}

TEST(ClipboardOldText, FromBinbufWritesTheText) {
  t_binbuf *b = binbuf_new();
  t_handle h = sysmem_newhandle(0);
  const std::string src = "#P newex 1 2 3 4 x;";
  // Sized to the bytes alone, with no ending null, so the length has to be passed along with the
  // handle.
  sysmem_resizehandle(h, src.size());
  memcpy(*h, src.data(), src.size());
  binbuf_text(b, h, (t_qor_int)src.size());
  Clip clip;
  EXPECT_EQ(clip.call("frombinbuf", b), 0);
  EXPECT_TRUE(clip.has(2));
  EXPECT_NE(clipboard_gettext().find("newex"), std::string::npos);
  sysmem_freehandle(h);
  object_free(b);
}

TEST(ClipboardCount, ObjectsOfEachForm) {
  // The answer stops at 2, which stands for more than one: a copycount of 5 and three newex lines
  // both give 2. Lines such as connect, fasten, window or pop add nothing, and in JSON a "box"
  // outside "boxes" is not counted.
  const struct {
    std::string text;
    t_qor_int count;
  } cases[] = {
      {"#P window clipboard copycount 5;", 2},
      {"#P window clipboard copycount 1;", 1},
      {"#P window clipboard copycount 2;", 2},
      {"#P newex 1 2 3 4 x;\r#P connect 0 0 1 0;", 1},
      {"#P newex 1 2 3 4 x;\r#P newex 5 6 7 8 y;\r#P newex 9 9 9 9 z;", 2},
      {"#P window setfont Arial 12;\r#P pop;\r#P fasten 0 0 1 0;\r#P objectname a;\r#P window linecount 1;", 0},
      {"#N vpatcher 1 2 3 4;\r#P", 0},
      {kBoxes, 2},
      {kOneBox, 1},
      {"{\"boxes\":[], \"lines\":[]}", 0},
      {"{\"boxes\":[\"box\"]}", 1},  // no "{" after the key
      {compressed(kBoxes), 2},
      {compressed(kOneBox), 1},
      {"{\"attributes\":{\"box\":{}}}", 0},
      {"plain text", 0},
  };
  Clip clip;
  for (const auto &c : cases) {
    clipboard_settext(c.text.c_str());
    EXPECT_EQ(clip.call("objectcount"), c.count) << c.text;
  }
}

TEST(ClipboardCopyText, BetweenTheMarkerAndTheEndLine) {
  // Text counts only between the marker and the #E, with surrounding quotes removed. Nothing
  // between them still succeeds and empties the handle; a missing marker or end fails, and so does
  // JSON even when it contains both. On failure the handle must still read "kept".
  const struct {
    const char *text;
    bool changed;
    const char *want;
  } cases[] = {
      {"#P window clipboard copytext \"hello world\";\r#E", true, "hello world"},
      {"#P window clipboard copytext plain;\r#E", true, "plain"},
      {"#P window clipboard copytext #E", true, ""},
      {"#P window clipboard copytext \"#E", true, ""},
      {"#P window clipboard copytext \"no end\";", false, "kept"},
      {"#P newex 1 2 3 4 x;\r#E", false, "kept"},
      {"{\"boxes\":[]} window clipboard copytext a;\r#E", false, "kept"},
      {"", false, "kept"},
  };
  Clip clip;
  for (const auto &c : cases) {
    clipboard_settext(c.text);
    // Five bytes: the four letters of "kept" and the ending null.
    t_handle h = sysmem_newhandle(5);
    strcpy(*h, "kept");
    const intptr_t err = clip.call("getcopytext", h);
    EXPECT_EQ(err == 0, c.changed) << c.text;
    EXPECT_STREQ(*h, c.want) << c.text;
    sysmem_freehandle(h);
  }
}

TEST(ClipboardPicture, AnImageGivesTypeEightAndASurfaceOfItsSize) {
  Clip clip;
  fake_clipboard().hasImage = false;
  // The fake was changed directly, so the event number has to move before the object looks at it
  // again.
  evnum_incr();
  t_jsurface *s = nullptr;
  EXPECT_FALSE(clip.has(8));
  EXPECT_NE(clip.call("getimage", &s), 0);
  EXPECT_EQ(s, nullptr);
  fake_clipboard().image = juce::Image(juce::Image::ARGB, 31, 17, true);
  fake_clipboard().hasImage = true;
  EXPECT_FALSE(clip.has(8)) << "asked once per event";
  evnum_incr();
  EXPECT_TRUE(clip.has(8));
  ASSERT_EQ(clip.call("getimage", &s), 0);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(jgraphics_image_surface_get_width(s), 31);
  EXPECT_EQ(jgraphics_image_surface_get_height(s), 17);
  // The surface handed out belongs to the caller, who has to destroy it.
  jgraphics_surface_destroy(s);
  t_jsurface *viaData = nullptr;
  // For type 8 the first argument is the address of a surface pointer, not a handle as it is for
  // text.
  ASSERT_EQ(clip.call("getdata", &viaData, (void *)8), 0);
  ASSERT_NE(viaData, nullptr);
  jgraphics_surface_destroy(viaData);
  // The fake outlives the test, so the picture is taken away and the event moved on; otherwise a
  // later test could find it or a cached yes.
  fake_clipboard().hasImage = false;
  fake_clipboard().image = juce::Image();
  evnum_incr();
}

// A receiver that counts what reaches it.
struct Probe {
  // Kept first so that a pointer to the probe is also a pointer to its object.
  t_object ob;
  long heard;
};

t_class *probe_class() {
  // The static makes and registers the class on the first call only. Its constructor can return
  // null because the test allocates the probe directly.
  static t_class *c = [] {
    t_class *k = class_new("clipboard_test_probe", (method)+[]() -> void * { return nullptr; }, nullptr,
                           sizeof(Probe), nullptr, 0);
    class_addmethod(k, (method)+[](Probe *p) { ++p->heard; }, "bang", 0);
    // Catches messages other than bang, so heard rises whichever form a delivery takes.
    class_addmethod(k, (method)+[](Probe *p, t_symbol *, long, t_atom *) { ++p->heard; }, "anything", A_GIMME, 0);
    class_register(gensym("nobox"), k);
    return k;
  }();
  return c;
}

TEST(ClipboardNewFrom, OldTextReachesNoReceiverOfItsOwn) {
  auto *probe = (Probe *)object_alloc(probe_class());
  ASSERT_NE(probe, nullptr);
  t_symbol *name = gensym("clipboard_test_receiver");
  // Binds the probe to the name, so that a message sent to that name would reach it and raise
  // heard.
  name->s_thing = &probe->ob;
  // Each text mixes patcher lines with lines addressed to the probe's name; loading it must not
  // send them.
  const char *texts[] = {
      "#P newex 20 20 60 196617 print;\r; clipboard_test_receiver bang;\rclipboard_test_receiver 1 2;",
      "#N vpatcher 10 10 400 400;\rclipboard_test_receiver bang;\r#P pop;",
  };
  for (const char *text : texts) {
    clipboard_settext(text);
    Clip clip;
    clip.call("newfrom");
    EXPECT_EQ(probe->heard, 0) << text;
  }
  // Unbound before the probe is freed, so that the symbol never points at freed memory.
  name->s_thing = nullptr;
  object_free(probe);
}

// Another program's bytes: well-formed UTF-8 is read as such; anything else
// (stray bytes, overlong forms, surrogates, a cut sequence) as Latin-1, one
// character a byte, never reading past them.
TEST(ClipboardBytes, OtherProgramsBytesAreUtf8OrLatin1) {
  struct {
    std::string bytes;
    bool utf8;
    // Length counts characters: three valid bytes can make one, as in the third case, while the
    // cut sequence at the end becomes two, one for each byte.
    int length;
  } cases[] = {{"plain", true, 5},          {"caf\xc3\xa9", true, 4},  {"\xe2\x82\xac", true, 1},
               {"\xf0\x9f\x8e\xb5", true, 1}, {"\xff\xfe", false, 2},    {"\xe0\x9c\x93", false, 3},
               {"\xc0\xaf", false, 2},       {"\xed\xa0\x80", false, 3}, {"\xe2\x82", false, 2}};
  for (const auto &c : cases) {
    EXPECT_EQ(systemclip_isutf8(c.bytes.data(), c.bytes.size()), c.utf8) << c.bytes;
    const juce::String text = systemclip_text_frombytes(c.bytes.data(), c.bytes.size());
    EXPECT_EQ(text.length(), c.length) << c.bytes;
    // Latin-1 gives each byte the character of the same number. The unsigned cast keeps bytes from
    // 0x80 up from turning negative.
    if (!c.utf8) EXPECT_EQ((int)text[0], (int)(unsigned char)c.bytes[0]) << c.bytes;
  }
}

}  // namespace
