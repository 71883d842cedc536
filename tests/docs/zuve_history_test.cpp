// The web view box's history: back and forward stack, visited list, and the
// XML history files read back by xmllint.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/console_capture.h"
#include "docs_fixture.h"
#include "zuve_standin.h"

namespace fs = std::filesystem;

namespace {

// Runs the command through a shell, reads its standard output until fread gives 0, and drops one
// trailing newline, so "0\n" compares equal to "0". The exit status from pclose is not passed on;
// a caller that needs it has the shell print it with echo $?.
std::string command_output(const std::string &command) {
  std::string out;
  FILE *p = popen(command.c_str(), "r");
  if (!p) return "popen failed";
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
  pclose(p);
  if (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// Joins the stack's URLs with spaces, starting at index 0. A new page goes in at index 0, so
// visits to a, b and c read back as "c b a".
std::string stack_of(t_zuve *x) {
  std::string out;
  for (t_qor_int i = 0; i < zuve_history_stacksize(x); i++) out += (i ? " " : "") + std::string(zuve_history_stackurl(x, i)->s_name);
  return out;
}

class ZuveHistory : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The process id in the name keeps two runs at the same time out of each other's folder. The
    // variable has to be set before a test writes, since the tests look for their files below
    // data_.
    data_ = fs::temp_directory_path() / ("qor_history_" + std::to_string(getpid()));
    setenv("XDG_DATA_HOME", data_.c_str(), 1);
  }
  static void TearDownTestSuite() { fs::remove_all(data_); }
  // The box loads a page from its stack with the push flag cleared.
  static void load(zuve_test::Box &b, t_symbol *url) {
    // A failed ASSERT returns from load alone, not from the calling test; here it keeps
    // url->s_name from being read through null.
    ASSERT_NE(url, nullptr);
    // With the flag cleared, the visit leaves the stack and position as back or forward set them.
    // Box::visit does not set the flag again, yet a later plain visit is expected to push, so the
    // flag has to be restored while the visit is recorded.
    b.x->pushflag = 0;
    b.visit(url->s_name);
  }
  static fs::path data_;
};

fs::path ZuveHistory::data_;

}  // namespace

TEST_F(ZuveHistory, BackThenANewPageDropsThePagesAhead) {
  zuve_test::Box b;
  // 9 is neither answer, so the check for 0 also shows that the call wrote its result.
  char can = 9;
  zuve_history_canback(b.x, &can);
  EXPECT_EQ(can, 0);
  for (const char *u : {"http://h/a", "http://h/b", "http://h/c"}) b.visit(u);
  EXPECT_EQ(stack_of(b.x), "http://h/c http://h/b http://h/a");
  // Position counts from the newest page: c is 0, b is 1 and a is 2, so two steps back end at 2.
  load(b, zuve_history_back(b.x));
  load(b, zuve_history_back(b.x));
  EXPECT_EQ(b.x->url, gensym("http://h/a"));
  EXPECT_EQ(b.x->position, 2);
  EXPECT_EQ(zuve_history_back(b.x), nullptr);  // the oldest page
  EXPECT_EQ(b.x->position, 2);
  zuve_history_canback(b.x, &can);
  EXPECT_EQ(can, 0);
  zuve_history_canforward(b.x, &can);
  EXPECT_EQ(can, 1);
  load(b, zuve_history_forward(b.x));
  EXPECT_EQ(b.x->url, gensym("http://h/b"));
  load(b, zuve_history_back(b.x));
  // The box stands at position 2, on a. The new page drops c and b, which lie ahead at 0 and 1,
  // and goes in before a, so d becomes position 0 and nothing is left to go forward to.
  b.visit("http://h/d");
  EXPECT_EQ(stack_of(b.x), "http://h/d http://h/a");
  EXPECT_EQ(b.x->position, 0);
  zuve_history_canforward(b.x, &can);
  EXPECT_EQ(can, 0);
}

TEST_F(ZuveHistory, VisitsCountAndMoveToTheHead) {
  zuve_test::Box b;
  zuve_history_get(b.x);
  EXPECT_TRUE(b.messages.empty());  // not even "done"
  t_zuve_history *a = b.visit("http://h/a", "A");
  // 5 is a marker far below any current time: it survives a visit that leaves the entry alone, and
  // a renewed time is greater.
  a->last_access = 5;
  EXPECT_EQ(b.visit("http://h/a", "A again"), a);  // the head: unchanged
  EXPECT_EQ(a->views, 1);
  EXPECT_EQ(a->last_access, 5u);
  EXPECT_EQ(a->title, gensym("A"));
  b.visit("http://h/b", "B");
  // Now b is the head, so this visit changes a's entry: the same record moves to index 0, its
  // views go from 1 to 2, and its time and title are renewed.
  EXPECT_EQ(b.visit("http://h/a", "A2"), a);
  EXPECT_EQ(a->views, 2);
  EXPECT_GT(a->last_access, 5u);
  EXPECT_EQ(zuve_history_entry(b.x, 0), a);
  EXPECT_EQ(zuve_history_count(b.x), 2);
  // A scheme and a host alone get a final "/", in the box's URL too.
  b.visit("http://example.com", "E");
  EXPECT_EQ(b.x->url, gensym("http://example.com/"));
  EXPECT_EQ(zuve_history_entry(b.x, 0)->url, gensym("http://example.com/"));
  b.messages.clear();
  zuve_history_get(b.x);
  // Three entries from the head down (example.com, a, b) and the closing "done" make four. An
  // entry's atoms are URL, title, views and time, in that order.
  ASSERT_EQ(b.messages.size(), 4u);
  EXPECT_EQ(atom_getsym(&b.messages[0].atoms[0]), gensym("http://example.com/"));
  EXPECT_EQ(atom_getsym(&b.messages[1].atoms[1]), gensym("A2"));
  EXPECT_EQ(atom_getlong(&b.messages[1].atoms[2]), 2);
  // The time of the visit is a current date, well past 2^31 seconds since
  // 1904: it leaves as a positive float close to the entry's time.
  t_zuve_history *head = zuve_history_entry(b.x, 0);
  ASSERT_GT(head->last_access, 1u << 31);
  EXPECT_EQ(atom_gettype(&b.messages[0].atoms[3]), A_FLOAT);
  // Between 2^31 and 2^32 a 32-bit float has steps of 256, so a margin of 512 allows for rounding
  // to single precision.
  EXPECT_NEAR(atom_getfloat(&b.messages[0].atoms[3]), (double)head->last_access, 512.0);
  EXPECT_EQ(b.messages[3].selector, "history");
  EXPECT_EQ(atom_getsym(&b.messages[3].atoms[0]), gensym("done"));
}

TEST_F(ZuveHistory, FilesAreXmlWithTheirAttributesInOrderAndReadBackOldestFirst) {
  zuve_test::Box b;
  b.visit("http://h/old", "Old & \"quoted\" <page>");
  b.visit("file:///docs/caf\xc3\xa9.html", "Caf\xc3\xa9");
  // 4000000000 fits an unsigned 32-bit integer but not a signed one, so a signed conversion on the
  // way out or back would show.
  zuve_history_entry(b.x, 1)->last_access = 4000000000u;  // past 2^31
  zuve_history_entry(b.x, 0)->last_access = 100;
  t_atom a;
  atom_setsym(&a, gensym("_documentation"));
  zuve_history_write(b.x, nullptr, 1, &a);
  fs::path file = data_ / "Qor" / "zuve_documentation_history.xml";
  ASSERT_TRUE(fs::exists(file));
  // xmllint prints nothing for a well-formed file, so the only output left is the "0" of echo. An
  // error message would be caught too, through 2>&1.
  EXPECT_EQ(command_output("xmllint --noout " + file.string() + " 2>&1; echo $?"), "0");
  EXPECT_EQ(command_output("xmllint --xpath 'name(/*)' " + file.string()), "zuve_history");
  std::string attrs;
  // XPath counts from 1. Entry 1 is the head of the list, the café page, and entry 2 is the older
  // visit.
  for (int i = 1; i <= 4; i++)
    attrs += command_output("xmllint --xpath 'name(//history_entry[1]/@*[" + std::to_string(i) + "])' " + file.string()) + " ";
  EXPECT_EQ(attrs, "url title views last_access ");
  EXPECT_EQ(command_output("xmllint --xpath 'string(//history_entry[2]/@title)' " + file.string()),
            "Old & \"quoted\" <page>");
  EXPECT_EQ(command_output("xmllint --xpath 'string(//history_entry[2]/@last_access)' " + file.string()), "4000000000");
  EXPECT_EQ(command_output("xmllint --xpath 'string(//history_entry[1]/@url)' " + file.string()),
            "file:///docs/caf\xc3\xa9.html");

  // Read into a box that has a visited list: the file's entries, oldest first.
  zuve_test::Box c;
  c.visit("http://h/own");
  zuve_history_entry(c.x, 0)->last_access = 50;
  zuve_history_read(c.x, nullptr, 1, &a);
  // The box's own entry and the two from the file end in rising order of time: 50, 100,
  // 4000000000.
  ASSERT_EQ(zuve_history_count(c.x), 3);
  EXPECT_EQ(zuve_history_entry(c.x, 0)->url, gensym("http://h/own"));
  EXPECT_EQ(zuve_history_entry(c.x, 1)->last_access, 100u);
  EXPECT_EQ(zuve_history_entry(c.x, 2)->title, gensym("Old & \"quoted\" <page>"));
  EXPECT_EQ(zuve_history_entry(c.x, 2)->last_access, 4000000000u);
}

TEST_F(ZuveHistory, WriteTakesPlainFileNamesOnly) {
  zuve_test::Box b;
  b.visit("http://h/a");
  // Reading the console texts also empties them, so each pass of the loop sees just the message of
  // its own write.
  console_capture::console_texts();
  for (const char *name : {"../escape.xml", "sub/x.xml", "/tmp/abs.xml", ".."}) {
    t_atom a;
    atom_setsym(&a, gensym(name));
    zuve_history_write(b.x, nullptr, 1, &a);
    EXPECT_EQ(console_capture::console_texts(),
              std::vector<std::string>{std::string("writehistory: plain file names only, not ") + name});
  }
  // Files go into the Qor folder below data_, so "../escape.xml" would have landed directly in
  // data_.
  EXPECT_FALSE(fs::exists(data_ / "escape.xml"));
  t_atom a;
  atom_setsym(&a, gensym("mine.xml"));
  zuve_history_write(b.x, nullptr, 1, &a);
  EXPECT_TRUE(fs::exists(data_ / "Qor" / "mine.xml"));
  atom_setsym(&a, gensym("_default"));
  zuve_history_write(b.x, nullptr, 1, &a);
  EXPECT_TRUE(fs::exists(data_ / "Qor" / "zuve_history.xml"));
}
