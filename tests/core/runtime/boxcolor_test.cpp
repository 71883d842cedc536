// Box colours, their preference file and the legacy palette.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>

#include <fstream>
#include <string>
#include <vector>

#include "core/console_capture.h"
#include "core/files/preferences_path.h"
#include "core/files/textpreferences.h"
#include "core/qor_receiver_fixture.h"
#include "core/runtime/boxcolor.h"
#include "core/runtime/palette.h"
#include "core/temp_folder.h"

namespace {

using console_capture::console_texts;

// The object header comes first, so a pointer to the probe can be used as a t_object pointer.
struct list_probe {
  t_object ob;
};

// One entry for each list message received, shared by the probe method and the tests.
std::vector<std::string> &lists() {
  static std::vector<std::string> l;
  return l;
}

// Joins the numbers with blanks, so a colour reply reads "204 140 140".
void *list_probe_list(list_probe *, t_symbol *, t_qor_int ac, t_atom *av) {
  std::string s;
  for (t_qor_int i = 0; i < ac; ++i) s += (i ? " " : "") + std::to_string(atom_getlong(av + i));
  lists().push_back(s);
  return nullptr;
}

// Made and registered once, on the first call. It goes under "nobox", so it is no box class.
t_class *list_probe_class() {
  static t_class *c = [] {
    t_class *k = class_new("boxcolor_list_probe", nullptr, nullptr, sizeof(list_probe), nullptr, 0);
    class_addmethod(k, QOR_METHOD(list_probe_list), "list", A_GIMME, 0);
    class_register(gensym("nobox"), k);
    return k;
  }();
  return c;
}

// Collects what the command prints, up to its end. If it cannot be started, the text returned
// matches no expected output and the comparison names the cause.
std::string run(const std::string &command) {
  std::string out;
  FILE *p = popen(command.c_str(), "r");
  if (!p) return "python3 could not be run";
  char buffer[256];
  while (fgets(buffer, sizeof buffer, p)) out += buffer;
  pclose(p);
  return out;
}

class BoxColors : public QorReceiverFixture {
 protected:
  static std::string home;
  // Points the settings folder at a temporary one before the first test, so the user's own colour
  // file is neither read nor rewritten.
  static void SetUpTestSuite() {
    home = make_temp_folder("qor-boxcolor-");
    setenv("XDG_CONFIG_HOME", home.c_str(), 1);
  }
  static void TearDownTestSuite() { remove_folder(home); }
  void SetUp() override {
    QorReceiverFixture::SetUp();
    boxcolor_reset();
    remove((file()).c_str());
    probe_ = (t_object *)object_alloc(list_probe_class());
    // A reply goes to whatever is bound to the symbol, so this makes the probe the receiver of
    // "boxcolor_reply".
    gensym("boxcolor_reply")->s_thing = probe_;
    lists().clear();
    // Takes away what the setup posted, so a test sees its own lines alone.
    console_texts();
  }
  void TearDown() override {
    // Unbound before the probe is freed, or the symbol would be left pointing at a freed object.
    gensym("boxcolor_reply")->s_thing = nullptr;
    object_free(probe_);
    QorReceiverFixture::TearDown();
  }
  std::string file() {
    short path = 0;
    preferences_path("", 1, &path);
    return home + "/Qor/qorboxcolors.txt";
  }
  // The reply arrives while the message is being sent, so the list can be read right after. An
  // empty result means that no reply came.
  std::vector<std::string> get(int index) {
    lists().clear();
    send_text("getboxcolor " + std::to_string(index) + " boxcolor_reply");
    return lists();
  }
  t_object *probe_ = nullptr;
};
std::string BoxColors::home;

TEST_F(BoxColors, GetboxcolorRepliesAndPostsItsNote) {
  EXPECT_EQ(get(3), std::vector<std::string>{"204 140 140"});
  EXPECT_EQ(console_texts(), std::vector<std::string>{"box_getcolor: we need a simple way to do this."});
  EXPECT_EQ(get(0), std::vector<std::string>{"170 170 170"});
  EXPECT_TRUE(get(16).empty());
  EXPECT_TRUE(get(-1).empty());
}

TEST_F(BoxColors, IndexesOutsideTheTablesChangeAndReadNothing) {
  // Colour 0 can be read but not changed, so its 170 170 170 has to survive.
  send_text("boxcolor 0 1 2 3 0");
  send_text("boxcolor 16 1 2 3 0");
  send_text("boxcolor -3 1 2 3 0");
  EXPECT_EQ(get(0), std::vector<std::string>{"170 170 170"});
  // Known values that a refused call must leave as they are.
  t_legacy_rgb c = {1, 2, 3};
  for (t_qor_int index : {-1L, 16L, 1000L, -100000L}) {
    box_getcolor(nullptr, (t_qor_int)index, &c);
    // The palette has 48 entries where the box table has 16. Index 16 is valid here, so 48 takes
    // its place as the first one past the end.
    palette_getcolor(nullptr, (t_qor_int)(index == 16 ? 48 : index), &c);
    EXPECT_EQ(c.red, 1);
  }
  palette_getcolor(nullptr, 47, &c);
  EXPECT_EQ(c.red, 0x5EB3);
  // Components are clamped before the shift.
  send_text("boxcolor 4 300 -5 128 0");
  // 300 comes down to 255, -5 goes up to 0, and 128 is within range.
  EXPECT_EQ(get(4), std::vector<std::string>{"255 0 128"});
}

TEST_F(BoxColors, Rgb2index) {
  // A match needs the full 16 bits of each component: blue 0x6147 finds colour 1, 0x6148 finds
  // none and gives -1.
  struct row {
    t_legacy_rgb c;
    t_qor_int index;
  } rows[] = {{{0xCCCC, 0x9C28, 0x6147}, 1}, {{0xCCCC, 0x9C28, 0x6148}, -1}, {{0xAAAA, 0xAAAA, 0xAAAA}, 0},
              {{0xFFFF, 0x8A3C, 0xD709}, 15}};
  for (const row &r : rows) EXPECT_EQ(boxcolor_rgb2index(&r.c), r.index);
  send_text("boxcolor 1 0 0 255 0");
  // A component of 255 is kept as 255 << 8 = 0xFF00, so 0xFFFF would not match.
  t_legacy_rgb blue = {0, 0, 0xFF00};
  EXPECT_EQ(boxcolor_rgb2index(&blue), 1);
}

TEST_F(BoxColors, SavingRewritesTheFileAndAStartReadsItBack) {
  // The final 1 asks for the file to be written. The saved lines end in 0, so reading them back
  // does not save again.
  send_text("boxcolor 15 10 20 30 1");
  std::string out = run("python3 -c \"import sys; l=open(sys.argv[1]).read().splitlines(); "
                        "print(len(l)); print(l[15]); print(l[3])\" " +
                        file());
  EXPECT_EQ(out, "16\nqor boxcolor 15 10 20 30 0;\nqor boxcolor 3 204 140 140 0;\n");
  // Resets the colours in memory and leaves the file alone, so the 10 20 30 seen after
  // boxcolor_init can have come only from the file.
  boxcolor_reset();
  EXPECT_EQ(get(15), std::vector<std::string>{"255 138 215"});
  boxcolor_init();
  EXPECT_EQ(get(15), std::vector<std::string>{"10 20 30"});
}

TEST_F(BoxColors, OtherLinesOfTheFileAreNeverRun) {
  // The stream is a temporary and closes at the end of this statement, before the file is read.
  // Two of the lines are no colour lines, yet they give one note between them; the line for colour
  // 0 is one, but changes nothing.
  std::ofstream(file()) << "qor boxcolor 2 1 2 3 0;\nqor quit;\nqor boxcolor 0 9 9 9 0;\nqor setsleep 4;\n"
                           "qor boxcolor 5 7 8 9 0;\n";
  console_texts();
  boxcolor_init();
  EXPECT_EQ(console_texts(), std::vector<std::string>{
                                 "qorboxcolors.txt: only box colour lines are read; other lines are ignored"});
  EXPECT_EQ(qor_receiver()->quitting, 0);
  EXPECT_EQ(get(2), std::vector<std::string>{"1 2 3"});
  EXPECT_EQ(get(5), std::vector<std::string>{"7 8 9"});
  EXPECT_EQ(get(0), std::vector<std::string>{"170 170 170"});
}

TEST_F(BoxColors, TextPreferenceLinesReachOnlyWhatTheReceiverKnows) {
  const std::string path = home + "/Qor/qorprobe.txt";
  std::ofstream(path) << "qor list 1 2;\nqor quit;\nmenubar customabout;\nqor list 3;\n";
  console_texts();
  // The probe knows "list" and nothing else, so its two list lines arrive in order and the two
  // others share a single message.
  EXPECT_EQ(textpreferences_read("qorprobe.txt", probe_, 0), 0);
  EXPECT_EQ(lists(), (std::vector<std::string>{"1 2", "3"}));
  EXPECT_EQ(console_texts(),
            std::vector<std::string>{"qorprobe.txt: a line that is not a known qor message is ignored"});
  EXPECT_EQ(qor_receiver()->quitting, 0);
  EXPECT_NE(textpreferences_read("qormissing.txt", probe_, 0), 0);
  // Without a receiver the call fails, and like the missing file it posts nothing.
  EXPECT_NE(textpreferences_read("qorprobe.txt", nullptr, 0), 0);
  EXPECT_TRUE(console_texts().empty());
  remove(path.c_str());
}

}  // namespace
