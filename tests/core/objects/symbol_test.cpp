/*
 * Checks that gensym maps equal text to one symbol pointer, both for the 532 static records and
 * for names added at run time, and that this holds for odd addresses, very long text, table growth
 * and several threads. Further tests cover context substitution, generated unique names, sorting
 * and the table of common symbols. The symbol table is shared by the whole process, so tests use
 * names of their own and compare counts with an earlier total. Settings that tests change, such as
 * the console writer and the context switch, are put back by guard objects or by hand, and the
 * test that empties the table runs in a child process.
 */
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/objects/common_symbols.h"
#include "core/runtime/console.h"
#include "core/objects/symbol.h"
#include "core/objects/symbol_unique_private.h"

namespace {

// The static records lie in list order, "qor" first.
t_symbol *static_first() { return gensym("qor"); }

// Collects what cpost writes while alive.
class StdoutCapture {
 public:
  StdoutCapture() {
    text().clear();
    // The old writer must be saved before it is replaced, since the destructor puts back whatever
    // is held here.
    saved_ = cpost_write;
    // The writer is a plain function pointer, so the lambda cannot capture this object and appends
    // to the static text instead. It answers the full byte count, as a complete write would.
    cpost_write = [](int, const void *buf, size_t n) -> long {
      text().append(static_cast<const char *>(buf), n);
      return static_cast<long>(n);
    };
  }
  ~StdoutCapture() { cpost_write = saved_; }
  // One buffer serves all captures: a new one clears it, so captures must not be nested. The text
  // stays after the destructor, until the next capture starts.
  static std::string &text() {
    static std::string s;
    return s;
  }

 private:
  t_cpost_write saved_;
};

// Restores context substitution after a test.
class ContextGuard {
 public:
  // Turning substitution off also answers whether it was on, so one call both saves the state and
  // gives the test a known start.
  ContextGuard() : was_on_(utils_usecontext(0)) {}
  ~ContextGuard() {
    utils_usecontext(was_on_);
    // The context number goes back to 0, not to an earlier value; only the on/off state is
    // remembered.
    utils_setcontext(0);
  }

 private:
  t_qor_int was_on_;
};

}  // namespace

TEST(SymbolTable, EmptyTextIsTheStaticEmptySymbol) {
  t_symbol *s = gensym("");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s, ps_);
  EXPECT_STREQ(s->s_name, "");
  EXPECT_EQ(s, static_first() + 531);  // the last static record
}

TEST(SymbolTable, EveryStaticNameFindsItsOwnRecord) {
  t_symbol *first = static_first();
  std::set<std::string> names;
  for (int i = 0; i < 532; i++) {
    t_symbol *rec = first + i;
    ASSERT_NE(rec->s_name, nullptr) << i;
    // Comparing pointers proves that the look-up ends at the record itself and not at a run-time
    // copy with the same name. The set afterwards proves that no two records share a name.
    EXPECT_EQ(gensym(rec->s_name), rec) << i << " " << rec->s_name;
    names.insert(rec->s_name);
  }
  EXPECT_EQ(names.size(), 532u);
  EXPECT_STREQ(first[1].s_name, "new");
  EXPECT_STREQ(first[530].s_name, "f");
}

TEST(SymbolTable, GlobalsPointAtStaticRecords) {
  struct {
    t_symbol *global;
    const char *name;
  } cases[] = {{ps_int, "int"},         {ps_bang, "bang"},   {ps_float, "float"},
               {ps_list, "list"},       {ps_set, "set"},     {ps_in1, "in1"},
               {ps_in2, "in2"},         {ps_ft1, "ft1"},     {ps_ft2, "ft2"},
               {ps_assist, "assist"},   {ps_anything, "anything"}, {ps_dblclick, "dblclick"},
               {ps_click, "click"},     {ps_enable, "enable"}, {ps_update, "update"},
               {ps_symbol, "symbol"},   {ps_monitor, "monitor"}, {g_qor_ports[0], "a"},
               {g_qor_ports[5], "f"}};
  t_symbol *first = static_first();
  for (auto &c : cases) {
    EXPECT_EQ(gensym(c.name), c.global) << c.name;
    // The two bounds place each global inside the static array, so it cannot be a symbol made at
    // run time.
    EXPECT_GE(c.global, first) << c.name;
    EXPECT_LT(c.global, first + 532) << c.name;
  }
}

TEST(SymbolTable, DynamicNamesAreInternedOnce) {
  const char *names[] = {
      "abcdefghX", "abcdefghY",              // alike in the 8 characters that are hashed
      "symtest_dyn", "symtest_dyn ",         // differ only by a trailing space
      "\xc3\xa9t\xc3\xa9", "\xc3\xa9",        // bytes above 127
      "int ", "In", "qor2",                   // near static names
  };
  std::set<t_symbol *> seen;
  for (const char *n : names) {
    t_symbol *s = gensym(n);
    ASSERT_NE(s, nullptr) << n;
    EXPECT_STREQ(s->s_name, n);
    // The temporary string puts the same characters at another address, so a match must come from
    // the content and not from the pointer.
    EXPECT_EQ(gensym(std::string(n).c_str()), s) << n;  // another copy of the same text
    // The insertion fails if two different names were given one symbol.
    EXPECT_TRUE(seen.insert(s).second) << n;
  }
  EXPECT_NE(gensym("In"), ps_int);
}

TEST(SymbolTable, NewSymbolHasNoThing) {
  t_symbol *s = gensym("symtest_fresh_thing");
  EXPECT_EQ(s->s_thing, nullptr);
}

TEST(SymbolTable, OverlongTextIsCutAndFoundAgain) {
  std::string longtext(40000, 'x');
  longtext.replace(0, 8, "symlong_");
  t_symbol *s = gensym(longtext.c_str());
  ASSERT_NE(s, nullptr);
  // Names hold at most 32767 characters, so 7233 of the 40000 are dropped.
  EXPECT_EQ(std::strlen(s->s_name), 32767u);
  EXPECT_EQ(std::string(s->s_name), longtext.substr(0, 32767));
  // One text, one symbol.
  EXPECT_EQ(gensym(longtext.c_str()), s);
  // The cut happens before the look-up, so the long text and its first 32767 characters meet in
  // one symbol. One character fewer is a different name.
  EXPECT_EQ(gensym(longtext.substr(0, 32767).c_str()), s);
  EXPECT_NE(gensym(longtext.substr(0, 32766).c_str()), s);
}

TEST(SymbolTable, TextsNearTheLengthLimitAreCutAndFoundAgain) {
  for (size_t length : {32758u, 32759u, 32760u, 32761u, 32766u, 32767u, 32768u, 32769u}) {
    std::string text(length, 'y');
    text.replace(0, 12, "symnearlimit");
    // The last character is the length's final digit, so lengths up to 32767 give different names.
    // At 32768 and 32769 the digit falls beyond the cut, and both become the same text.
    text.replace(text.size() - 1, 1, std::to_string(length % 10));
    // Shifting the start through eight offsets moves the end of the text, and the cut, across
    // different alignments.
    for (size_t offset = 0; offset < 8; offset++) {
      std::string buffer(offset, '#');
      buffer += text;
      t_symbol *s = gensym(buffer.c_str() + offset);
      ASSERT_NE(s, nullptr);
      EXPECT_EQ(std::string(s->s_name), text.substr(0, 32767)) << length << " at " << offset;
      EXPECT_EQ(gensym(text.c_str()), s) << length << " at " << offset;
    }
  }
}

// The same text gives the same symbol wherever it lies and whatever follows
// its NUL: texts of every short length, with bytes above 127 and low control
// bytes, at every offset from an aligned address.
TEST(SymbolTable, SameTextAtAnyAddressIsOneSymbol) {
  std::vector<std::string> texts;
  for (size_t n = 1; n <= 40; n++) {
    std::string t = "symalign_" + std::to_string(n) + "_";
    while (t.size() < n + 12) t += static_cast<char>('a' + t.size() % 26);
    texts.push_back(t.substr(0, n));  // short ones are mostly static-like prefixes
  }
  texts.insert(texts.end(), {"\xc3\xa9", "caf\xc3\xa9", "\x01", "a\x01", "\x01\x01\x01\x01\x01\x01\x01\x01\x01",
                             "\x80\x80\x80\x80\x80\x80\x80", "\xff\xfe\xfd\xfc\xfb\xfa\xf9\xf8\xf7", "int", "anything",
                             "patcher", "dblclick", "symalign_\x01\x02_end"});
  for (const std::string &text : texts) {
    t_symbol *expected = gensym(std::string(text).c_str());
    ASSERT_NE(expected, nullptr);
    ASSERT_EQ(std::string(expected->s_name), text);
    for (char filler : {'\0', '\x01', '\x80', '\xff', 'z'}) {
      alignas(16) char buffer[96];
      for (size_t offset = 0; offset < 16; offset++) {
        // A zero filler is replaced by 'q' in front of the text, and zeros are written only behind
        // it. The other fillers put nonzero bytes right after the NUL, which would change the
        // result if they were hashed or compared.
        std::memset(buffer, filler ? filler : 'q', sizeof buffer);
        std::memcpy(buffer + offset, text.c_str(), text.size() + 1);
        if (!filler) std::memset(buffer + offset + text.size(), 0, sizeof buffer - offset - text.size());
        EXPECT_EQ(gensym(buffer + offset), expected) << text << " at " << offset << " filler " << int(filler);
      }
    }
  }
  EXPECT_EQ(gensym(std::string("int").c_str()), ps_int);
}

// A text that ends at the last byte of a page followed by an unreadable page
// is read without touching that page.
TEST(SymbolTable, TextEndingAtAPageEdgeIsReadSafely) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  void *map = mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(map, MAP_FAILED);
  char *base = static_cast<char *>(map);
  // From here on, reading even one byte beyond the first page faults and ends the test process.
  ASSERT_EQ(mprotect(base + page, page, PROT_NONE), 0);
  for (size_t n = 0; n <= 21; n++) {
    std::string text = std::string("sympage_edge_text_abc").substr(0, n);
    // For n = 0 the pointer is the last byte itself, holding just the NUL; for n = 21 the text
    // starts 22 bytes before the edge.
    char *at = base + page - n - 1;  // the NUL is the page's last byte
    std::memcpy(at, text.c_str(), n + 1);
    t_symbol *s = gensym(at);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(std::string(s->s_name), text);
    EXPECT_EQ(gensym(text.c_str()), s);
  }
  munmap(map, 2 * page);
}

// Look-ups of existing names keep finding them while another thread makes
// enough new names for the table to grow several times.
TEST(SymbolTable, ExistingNamesAreFoundWhileTheTableGrows) {
  constexpr int kKnown = 500, kMade = 60000;
  std::vector<t_symbol *> known;
  // These symbols are made before the readers start, so the readers can use the vector without a
  // lock.
  for (int i = 0; i < kKnown; i++) known.push_back(gensym(("symgrow_known_" + std::to_string(i)).c_str()));
  std::atomic<bool> done{false};
  std::atomic<int> wrong{0};
  std::vector<std::thread> readers;
  for (int r = 0; r < 3; r++)
    readers.emplace_back([&, r] {
      std::vector<std::string> names;
      for (int i = 0; i < kKnown; i++) names.push_back("symgrow_known_" + std::to_string(i));
      // The step 7 shares no factor with 500, so a reader passes through all the known names
      // before it repeats. The three readers start at 0, 1 and 2.
      for (int i = r; !done.load(); i = (i + 7) % kKnown) {
        if (gensym(names[i].c_str()) != known[i]) wrong++;
        if (gensym("int") != ps_int) wrong++;
      }
    });
  std::vector<t_symbol *> made;
  for (int i = 0; i < kMade; i++) made.push_back(gensym(("symgrow_made_" + std::to_string(i)).c_str()));
  // The readers loop until this flag is set, so it must come before the joins or they would never
  // return.
  done = true;
  for (auto &th : readers) th.join();
  EXPECT_EQ(wrong.load(), 0);
  for (int i = 0; i < kMade; i += 97) EXPECT_EQ(gensym(("symgrow_made_" + std::to_string(i)).c_str()), made[i]);
  for (int i = 0; i < kKnown; i++) EXPECT_STREQ(known[i]->s_name, ("symgrow_known_" + std::to_string(i)).c_str());
}

TEST(SymbolTable, ManyNewNamesAcrossPoolsStayIntact) {
  // Enough text to fill several string pools and symbol blocks.
  std::vector<std::pair<std::string, t_symbol *>> made;
  for (int i = 0; i < 5000; i++) {
    // The tail of 0 to 36 letters varies the lengths, so names end at many different positions in
    // their storage.
    std::string n = "symtest_many_" + std::to_string(i) + std::string(i % 37, 'z');
    made.emplace_back(n, gensym(n.c_str()));
  }
  // Checking starts after the last name is made, so a later allocation that overwrote an earlier
  // name would show up.
  for (auto &[n, s] : made) {
    ASSERT_STREQ(s->s_name, n.c_str());
    ASSERT_EQ(gensym(n.c_str()), s);
  }
}

TEST(SymbolTable, ThreadsAskingForTheSameNewNamesGetTheSameSymbols) {
  constexpr int kThreads = 8, kNames = 2000;
  // The vectors get their full size up front and each thread writes only its own row, so the
  // results need no lock.
  std::vector<std::vector<t_symbol *>> got(kThreads, std::vector<t_symbol *>(kNames));
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; t++)
    threads.emplace_back([t, &got] {
      for (int i = 0; i < kNames; i++) {
        // As 7 and 2000 share no factor, each thread visits each name exactly once. Thread 0 goes
        // 0, 7, 14 and thread 1 goes 13, 20, 27, so they meet on names at different moments.
        int k = (i * 7 + t * 13) % kNames;  // each thread in its own order
        got[t][k] = gensym(("symtest_race_" + std::to_string(k)).c_str());
      }
    });
  for (auto &th : threads) th.join();
  for (int i = 0; i < kNames; i++) {
    for (int t = 1; t < kThreads; t++) ASSERT_EQ(got[t][i], got[0][i]) << i;
    EXPECT_EQ(got[0][i], gensym(("symtest_race_" + std::to_string(i)).c_str()));
  }
}

TEST(SymbolTable, TotalCountsStaticAndDynamicSymbols) {
  std::string posted;
  t_qor_int before;
  {
    char saved = g_qor_mirrortoconsole;
    // With this flag on, the line that symtab_total posts also reaches cpost_write, where the
    // capture picks it up. The block ends before the checks, so the normal writer is back by then.
    g_qor_mirrortoconsole = 1;
    StdoutCapture capture;
    before = symtab_total();
    posted = StdoutCapture::text();
    g_qor_mirrortoconsole = saved;
  }
  EXPECT_NE(posted.find("532 static symbols"), std::string::npos) << posted;
  EXPECT_GT(before, 532);
  gensym("symtest_total_one_more");
  // A new name raises the total by one; asking for it again must not.
  EXPECT_EQ(symtab_total(), before + 1);
  gensym("symtest_total_one_more");
  EXPECT_EQ(symtab_total(), before + 1);
}

TEST(SymbolTable, HashStatsReportTheDynamicTable) {
  gensym("symtest_stats");
  // The total is taken before the capture starts, so anything it posts stays out of the report.
  // The report counts run-time symbols alone, hence the 532 taken off.
  t_qor_int dynamic = symtab_total() - 532;
  std::string out;
  {
    StdoutCapture capture;
    // Zero bounds select the defaults, which the labels below show as 16 and 256.
    sym_hash_stats(0, 0, 0);
    out = StdoutCapture::text();
  }
  const std::string bar = "____________SYS_HASH_STATS____________\n";
  EXPECT_EQ(out.rfind(bar, 0), 0u);
  EXPECT_EQ(out.substr(out.size() - bar.size()), bar);
  EXPECT_NE(out.find("total symbols:" + std::to_string(dynamic) + "\n"), std::string::npos) << out;
  EXPECT_NE(out.find("total small (<16) slots:"), std::string::npos);
  EXPECT_NE(out.find("total large (>256) slots:"), std::string::npos);
  EXPECT_EQ(out.find("sym_hash["), std::string::npos);
  {
    StdoutCapture capture;
    // A large bound of 5 is below the small bound of 20, so it becomes 21, as the label of the
    // medium range shows.
    sym_hash_stats(20, 5, 0);  // the large bound is raised above the small one
    out = StdoutCapture::text();
  }
  EXPECT_NE(out.find("total medium (>20,<21) slots:"), std::string::npos) << out;
}

TEST(SymbolContext, SubstitutesTripleDashNames) {
  ContextGuard guard;
  // Exactly three leading dashes are replaced by the context number, as its last three digits
  // padded with zeros: 1042 gives 042 and 7 gives 007. Four dashes, two dashes or dashes further
  // in leave the text alone.
  struct {
    t_qor_int on, context;
    const char *text, *expected;
  } cases[] = {
      {1, 42, "---foo", "042foo"},  {1, 42, "----foo", "----foo"}, {1, 42, "--foo", "--foo"},
      {0, 42, "---foo", "---foo"},  {1, 1042, "---bar", "042bar"}, {1, 7, "---bar", "007bar"},
      {1, 999, "---", "999"},       {1, 5, "x---foo", "x---foo"},
  };
  for (auto &c : cases) {
    utils_setcontext(c.context);
    utils_usecontext(c.on);
    t_symbol *s = gensym(c.text);
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s->s_name, c.expected) << c.text << " on=" << c.on << " n=" << c.context;
    // Substitution goes off before the expected name is looked up, so that name is taken
    // literally.
    utils_usecontext(0);
    EXPECT_EQ(s, gensym(c.expected));
  }
}

TEST(SymbolContext, UseContextAnswersThePreviousState) {
  ContextGuard guard;
  // The stored state is a plain on or off: switching on with 5 is reported as 1 by the next call.
  EXPECT_EQ(utils_usecontext(5), 0);
  EXPECT_EQ(utils_usecontext(1), 1);
  EXPECT_EQ(utils_usecontext(0), 1);
  EXPECT_EQ(utils_usecontext(0), 0);
}

TEST(SymbolUnique, NamesAreFreshAndRecognised) {
  t_symbol *a = symbol_unique();
  t_symbol *b = symbol_unique();
  ASSERT_NE(a, nullptr);
  ASSERT_NE(a, b);
  EXPECT_TRUE(symbol_is_unique(a)) << a->s_name;
  EXPECT_TRUE(symbol_is_unique(b)) << b->s_name;
  // The last six digits count up.
  EXPECT_EQ(std::stol(b->s_name + 4), std::stol(a->s_name + 4) + 1);
  EXPECT_EQ(gensym(a->s_name), a);
}

// The names read as the printf form "u%03d%06u" of the salt and the count,
// at the edges of each field and past six digits of count.
TEST(SymbolUnique, TextIsThePrintfForm) {
  // The widths are minimums, not limits: salt -1 prints as "-01", and 1000 or a count of 1234567
  // simply takes more room.
  const int salts[] = {0, 1, 9, 10, 99, 100, 101, 500, 998, 999, -1, -999, 1000};
  const uint32_t counts[] = {0u,       1u,        9u,         10u,        99999u,      100000u,    999999u,
                             1000000u, 1234567u,  99999999u,  100000000u, 2147483647u, 2147483648u,
                             4000000000u, 4294967294u, 4294967295u};
  for (int salt : salts)
    for (uint32_t count : counts) {
      char want[64], got[kSymbolUniqueTextSize];
      std::snprintf(want, sizeof want, "u%03d%06u", salt, count);
      // Filling the buffer first makes a missing terminator visible, since stray x characters
      // would follow the text.
      std::memset(got, 'x', sizeof got);
      symbol_unique_text(got, salt, count);
      EXPECT_STREQ(got, want) << salt << " " << count;
    }
}

TEST(SymbolUnique, RecognisesExactlyUAndNineDigits) {
  struct {
    const char *name;
    t_qor_int expected;
  } cases[] = {{"u123000001", 1}, {"u12300000", 0}, {"u1230000011", 0}, {"x123000001", 0},
               {"u12300000a", 0}, {"U123000001", 0}, {"u", 0},          {"", 0}};
  for (auto &c : cases) EXPECT_EQ(symbol_is_unique(gensym(c.name)), c.expected) << c.name;
  // Null is accepted and answers 0, so callers need no check of their own.
  EXPECT_EQ(symbol_is_unique(nullptr), 0);
}

TEST(SymbolUnique, ReleasedNamesComeBackOldestFirstOnceManyWait) {
  // One more than the 10,000 names that may wait, so releasing them all makes at least one name
  // due for reuse.
  constexpr int kReleased = 10001;
  std::vector<t_symbol *> mine;
  for (int i = 0; i < kReleased; i++) mine.push_back(symbol_unique());
  long newest_mine = std::stol(mine.back()->s_name + 4);
  for (t_symbol *s : mine) symbol_unique_release(s);

  // Names released earlier by other code come back first; then ours, in
  // release order, until no more than 10,000 wait and fresh names follow.
  std::vector<t_symbol *> back;
  for (int i = 0; i < 3 * kReleased; i++) {
    t_symbol *s = symbol_unique();
    // A count above the newest one made here means a fresh name, so reuse has ended. Names
    // released by other tests have lower counts and are passed over by the search below.
    if (std::stol(s->s_name + 4) > newest_mine) break;
    if (std::find(mine.begin(), mine.end(), s) != mine.end()) back.push_back(s);
  }
  ASSERT_FALSE(back.empty());
  for (size_t i = 0; i < back.size(); i++) EXPECT_EQ(back[i], mine[i]) << i;
}

TEST(SymbolUtil, SortsByName) {
  std::vector<t_symbol *> syms = {gensym("pear"), gensym("Apple"), gensym(""), gensym("apple"),
                                  gensym("app"), gensym("\xc3\xa9"), gensym("zebra")};
  ASSERT_EQ(symbolarray_sort(static_cast<t_qor_int>(syms.size()), syms.data()), 0);
  std::vector<std::string> names;
  for (auto *s : syms) names.push_back(s->s_name);
  // The order is by unsigned byte value: the empty name first, capitals before small letters, a
  // prefix before the longer word, and bytes above 127 after 'z'.
  EXPECT_EQ(names, (std::vector<std::string>{"", "Apple", "app", "apple", "pear", "zebra", "\xc3\xa9"}));
  // Equal names also answer true, so the comparison means "not after" and is not a strict ordering
  // such as std::sort requires.
  EXPECT_TRUE(symbol_compare(gensym("a"), gensym("a")));
  EXPECT_TRUE(symbol_compare(gensym("a"), gensym("b")));
  EXPECT_FALSE(symbol_compare(gensym("b"), gensym("a")));
  // A count of zero succeeds even with a null array; a null array with a nonzero count is refused
  // with -1.
  EXPECT_EQ(symbolarray_sort(0, nullptr), 0);
  EXPECT_EQ(symbolarray_sort(2, nullptr), -1);
}

TEST(CommonSymbols, TableHoldsTheNamesAtTheirWords) {
  mess_init();
  t_common_symbols_word *table = common_symbols_gettable();
  ASSERT_NE(table, nullptr);
  // Word 0 holds the version number, so symbols start at word 1 and the loops over the table must
  // too.
  EXPECT_EQ(table[0].version, 500);
  struct {
    int word;
    const char *name;
  } cases[] = {{1, "_preset"},    {73, "attributes"}, {108, "box"},  {125, "<default>"}, {161, ","},
               {162, "-"},        {163, ";"},         {164, " "},    {450, "free"},      {812, "qor"},
               {903, "nobox"},    {921, "?"},         {922, "notify"}, {1043, "#B"},     {1454, "Sans Serif"}};
  for (auto &c : cases) {
    ASSERT_NE(table[c.word].sym, nullptr) << c.word;
    EXPECT_STREQ(table[c.word].sym->s_name, c.name) << c.word;
    EXPECT_EQ(table[c.word].sym, gensym(c.name)) << c.word;
  }
  // The common table refers to the static record itself, not to a second symbol named "qor".
  EXPECT_EQ(table[812].sym, static_first());
}

TEST(CommonSymbols, RepeatedNamesShareOneSymbolAndAllAreInterned) {
  mess_init();
  t_common_symbols_word *table = common_symbols_gettable();
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table[269].sym, table[270].sym);  // "delete"
  EXPECT_EQ(table[644].sym, table[646].sym);  // "insert"
  EXPECT_EQ(table[569].sym, table[781].sym);  // "lines"
  std::set<t_symbol *> distinct;
  for (int i = 1; i <= COMMON_SYMBOLS_COUNT; i++) {
    ASSERT_NE(table[i].sym, nullptr) << i;
    EXPECT_EQ(gensym(table[i].sym->s_name), table[i].sym) << i;
    distinct.insert(table[i].sym);
  }
  // The three pairs checked above are the only repeats, so the distinct symbols number three fewer
  // than the words.
  EXPECT_EQ(distinct.size(), static_cast<size_t>(COMMON_SYMBOLS_COUNT - 3));
  mess_init();  // again: nothing changes
  EXPECT_EQ(common_symbols_gettable(), table);
}

namespace {

// mess_free ends every symbol made at run time, so it runs in a process of
// its own.
TEST(SymbolTableDeathTest, MessFreeEmptiesTheDynamicTableAndKeepsTheStaticRecords) {
  // In this style the child starts the test program afresh instead of continuing from a fork, so
  // threads of earlier tests cannot disturb it.
  testing::GTEST_FLAG(death_test_style) = "threadsafe";
  // The statement runs in the child, and each failed check leaves with its own exit code, 1 to 5,
  // which tells the step that went wrong. Code 0 is reached only after the last check.
  EXPECT_EXIT(
      {
        t_symbol *before = gensym("messfree_probe_name");
        if (symtab_total() <= 532) exit(1);
        mess_free();
        if (symtab_total() != 532) exit(2);  // only the static records are left
        if (gensym("int") != ps_int) exit(3);
        t_symbol *after = gensym("messfree_probe_name");  // made again, in new storage
        if (!after || strcmp(after->s_name, "messfree_probe_name") != 0) exit(4);
        if (symtab_total() != 533) exit(5);
        (void)before;
        exit(0);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
