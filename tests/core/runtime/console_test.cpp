/*
 * Posts lines through the console functions and checks what comes out at three places: the shared
 * console ring, standard output, and objects listening for errors. A test posts, then drain()
 * empties the ring into Line copies that the assertions read, while capture_write collects what
 * would have reached standard output. The ring, the echo and mirror switches, the write hook and
 * the error count are global, so the fixture saves the switches and hook, empties the ring around
 * each test and puts the settings back. Tests with named objects or listeners need the object
 * kernel started first, which their own fixture does once.
 */
#include <gtest/gtest.h>

#include <barrier>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/runtime/console.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "core/runtime/console_ring.h"

namespace {

// Owns copies of the name and text, so a Line stays valid after the ring's buffer is freed. The
// object pointer is only compared, not followed, and may outlive its object.
struct Line {
  void *object;
  std::string name;
  int kind;
  int flags;
  std::string text;
};

// A nonzero result from console_ring_dequeue means that nothing was waiting, and line is then left
// as it was. On success the text buffer belongs to the caller, so it is copied before
// sysmem_freeptr releases it. A null name or text becomes an empty string.
bool take(Line &line) {
  void *x;
  t_symbol *name;
  char kind, flags;
  char *text;
  if (console_ring_dequeue(console_ring_get(), &x, &name, &kind, &flags, &text)) return false;
  line = {x, name && name->s_name ? name->s_name : "", kind, flags, text ? text : ""};
  sysmem_freeptr(text);
  return true;
}

// Takes lines, oldest first, until the ring has none left. Tests also call it just to empty the
// ring, ignoring the result.
std::vector<Line> drain() {
  std::vector<Line> lines;
  Line line;
  while (take(line)) lines.push_back(line);
  return lines;
}

// Standard output as seen through cpost_write.
std::mutex s_out_mutex;
// Guarded by s_out_mutex, because whichever thread posts may end up in capture_write.
std::string s_out;
int s_writes = 0;

// Has the signature and result of write(). Returning the full count tells the caller that nothing
// is left to write; bytes for descriptors other than 1 are accepted but not kept.
long capture_write(int fd, const void *buf, size_t count) {
  std::lock_guard<std::mutex> lock(s_out_mutex);
  if (fd == 1) {
    s_out.append(static_cast<const char *>(buf), count);
    ++s_writes;
  }
  return static_cast<long>(count);
}

class Console : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_write_ = cpost_write;
    saved_echo_ = console_ring_getecho();
    saved_mirror_ = g_qor_mirrortoconsole;
    cpost_write = capture_write;
    // With both echo and mirror off, posts reach only the ring. A test that expects output has to
    // switch one of them on.
    console_ring_setecho(0);
    g_qor_mirrortoconsole = 0;
    drain();
    drain();  // a pending overflow report lands on the first drain
    // Taken only after the drains: capture_write locks the same mutex, which is not recursive, so
    // nothing that may write can be called while it is held.
    std::lock_guard<std::mutex> lock(s_out_mutex);
    s_out.clear();
    s_writes = 0;
  }
  void TearDown() override {
    // Empties the ring while the test's own hook and switches are still in place, so leftover
    // lines do not reach the next test.
    drain();
    cpost_write = saved_write_;
    console_ring_setecho(saved_echo_);
    g_qor_mirrortoconsole = saved_mirror_;
  }
  // Returns a copy made under the lock, so the comparison works on text that no other thread can
  // change.
  static std::string out() {
    std::lock_guard<std::mutex> lock(s_out_mutex);
    return s_out;
  }

 private:
  t_cpost_write saved_write_;
  t_qor_int saved_echo_;
  char saved_mirror_;
};

}  // namespace

TEST_F(Console, EachFunctionPostsOneLineOfItsKind) {
  struct Case {
    // The lambdas capture nothing, so they convert to a plain function pointer.
    void (*fn)();
    int kind;
    const char *text;
  } cases[] = {
      {[] { post("p %d", 1); }, POST_KIND_POST, "p 1"},
      {[] { error("e %s", "x"); }, POST_KIND_ERROR, "e x"},
      {[] { warn("w %.1f", 0.5); }, POST_KIND_WARNING, "w 0.5"},
      {[] { bug("b"); }, POST_KIND_BUG, "b"},
      {[] { object_post(nullptr, "op"); }, POST_KIND_POST, "op"},
      {[] { object_error(nullptr, "oe"); }, POST_KIND_ERROR, "oe"},
      {[] { object_warn(nullptr, "ow"); }, POST_KIND_WARNING, "ow"},
      {[] { object_bug(nullptr, "ob"); }, POST_KIND_BUG, "ob"},
      {[] { object_error_obtrusive(nullptr, "oo"); }, POST_KIND_ERROR, "oo"},
      {[] { poststring("ps"); }, POST_KIND_POST, "ps"},
      {[] { postlong(-5); }, POST_KIND_POST, "-5"},
      {[] { postfloat(0.5); }, POST_KIND_POST, "0.500000"},
      {[] { post_displayrecent(); }, POST_KIND_BUG, "post_displayrecent: needs to be updated"},
  };
  for (const Case &c : cases) {
    c.fn();
    auto lines = drain();
    // Stops the test on a wrong count, since the checks below index lines[0].
    ASSERT_EQ(lines.size(), 1u) << c.text;
    EXPECT_EQ(lines[0].kind, c.kind) << c.text;
    EXPECT_EQ(lines[0].flags, POST_FLAGS_LINE) << c.text;
    EXPECT_EQ(lines[0].text, c.text);
    EXPECT_EQ(lines[0].object, nullptr);
  }
}

TEST_F(Console, OverlongPostIsCutTo2047Characters) {
  std::string exact(2047, 'a'), longer(5000, 'b');
  // Index 2046 holds the last character that survives the cut, so the 'c' shows a cut that is one
  // character too short or too long.
  longer[2046] = 'c';
  post("%s", exact.c_str());
  post("%s", longer.c_str());
  // The 5000 characters in front already exceed the limit, so "tail" is lost whole and the length
  // is still 2047.
  error("%s%s", longer.c_str(), "tail");
  auto lines = drain();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].text, exact);
  EXPECT_EQ(lines[1].text, longer.substr(0, 2047));
  EXPECT_EQ(lines[2].text.size(), 2047u);
  // cpost cuts the same way.
  cpost("%s", longer.c_str());
  EXPECT_EQ(out(), longer.substr(0, 2047));
}

TEST_F(Console, OneTrailingNewlineIsRemoved) {
  post("a\n");
  post("b\n\n");
  xsetpost();
  post("%s", "");
  auto lines = drain();
  // One line per call: only the last newline goes, so "b\n\n" keeps one, and both xsetpost and an
  // empty text still queue an empty line.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].text, "a");
  EXPECT_EQ(lines[1].text, "b\n");
  EXPECT_EQ(lines[2].text, "");
  EXPECT_EQ(lines[3].text, "");
}

TEST_F(Console, PostatomsPostsOneLinePerAtomAndNothingForNone) {
  t_atom atoms[5];
  atoms[0].a_type = A_INT;
  atoms[0].a_w.w_long = 7;
  atoms[1].a_type = A_FLOAT;
  atoms[1].a_w.w_float = 1.5f;
  atoms[2].a_type = A_SYM;
  atoms[2].a_w.w_sym = gensym("word");
  atoms[3].a_type = A_DOLLAR;
  atoms[3].a_w.w_long = 2;
  // The value is left unset, as this atom is meant to produce no text from its type alone.
  atoms[4].a_type = A_NOTHING;
  postatoms(0, atoms);
  EXPECT_TRUE(drain().empty());
  // Passes four atoms, leaving out the A_NOTHING one, which is posted separately below.
  postatoms(4, atoms);
  auto lines = drain();
  ASSERT_EQ(lines.size(), 4u);
  // Each line is the atom's appended text, blank included.
  EXPECT_EQ(lines[0].text, "7 ");
  EXPECT_EQ(lines[1].text, "1.500000 ");
  EXPECT_EQ(lines[2].text, "word ");
  EXPECT_EQ(lines[3].text, "$2 ");
  postatom(&atoms[4]);  // empty text: nothing
  EXPECT_TRUE(drain().empty());
}

TEST_F(Console, ErrorsAreCountedOtherKindsAreNot) {
  errorcount_set(0);
  error("1");
  object_error(nullptr, "2");
  object_error_obtrusive(nullptr, "3");
  post("x");
  warn("x");
  bug("x");
  // The three error calls count, including the obtrusive one; post, warn and bug add nothing. The
  // count is kept apart from the ring, so it is right before any line is taken.
  EXPECT_EQ(errorcount_get(), 3);
  errorcount_set(10);
  EXPECT_EQ(errorcount_get(), 10);
}

TEST_F(Console, CpostWritesStandardOutputOnly) {
  cpost("startup call: %s\n", "x");
  // The newline comes from the format itself: cpost neither adds nor removes one, and queues
  // nothing in the ring.
  EXPECT_EQ(out(), "startup call: x\n");
  EXPECT_TRUE(drain().empty());
}

TEST_F(Console, MirroringWritesEachLinesTextThenANewline) {
  console_ring_setecho(1);  // the mirror replaces the named echo
  g_qor_mirrortoconsole = 1;
  struct Case {
    std::function<void()> post;
    // The mirror writes the text as it was posted and then its own newline, so "y\n" comes out as
    // "y\n\n" although the ring would drop one newline. Lines without the text bit, and empty
    // ones, are written too.
    const char *written;
  } cases[] = {
      {[] { post("x"); }, "x\n"},
      {[] { error("y\n"); }, "y\n\n"},
      {[] { warn("w"); }, "w\n"},
      {[] { object_poststring(nullptr, 0, POSTFLAG_ENDLINE, "no text bit"); }, "no text bit\n"},
      {[] { object_poststring(nullptr, 0, POSTFLAG_NEWLINE, ""); }, "\n"},
  };
  for (auto &c : cases) {
    {
      // The inner block releases the mutex before the post below, which reaches capture_write on
      // this same thread and would otherwise deadlock.
      std::lock_guard<std::mutex> lock(s_out_mutex);
      s_out.clear();
    }
    c.post();
    EXPECT_EQ(out(), c.written);
  }
  console_ring_setecho(0);
  g_qor_mirrortoconsole = 0;
  {
    std::lock_guard<std::mutex> lock(s_out_mutex);
    s_out.clear();
  }
  // With both switches off again, a post must leave the captured output empty.
  post("z");
  EXPECT_EQ(out(), "");
  drain();
}

TEST_F(Console, EchoWithoutDisplayWritesEveryLineButNotEmptyOnes) {
  console_ring_setecho(1);
  post("one");
  xsetpost();
  object_poststring(nullptr, 0, POSTFLAG_ENDLINE, "no text bit");
  bug("two");
  // The blank line from xsetpost and the line without the text bit are both left out of the echo,
  // whereas the mirror writes such lines.
  EXPECT_EQ(out(), "one\ntwo\n");
}

TEST_F(Console, LinesFromEightThreadsArriveWholeAndInOrder) {
  // 8 times 1200 is 9600 lines, below the 10000 named in the overflow report, so nothing is
  // dropped even if draining starts late.
  constexpr int kThreads = 8, kLines = 1200;  // fewer lines than the ring holds
  const std::string pad(300, '.');
  // The extra place is for the main thread, so draining and posting begin together.
  std::barrier start(kThreads + 1);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value because the loop goes on changing it; the rest is shared by reference
    // and outlives the threads, which are joined below.
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      for (int i = 0; i < kLines; ++i) post("t%d n%d %s end", t, i, pad.c_str());
    });
  }
  start.arrive_and_wait();
  // Drain while they post, as the main thread does.
  std::vector<int> next(kThreads, 0);
  int total = 0;
  bool ok = true;
  // Runs on the main thread only, so next, total and ok need no lock.
  auto check = [&](const Line &l) {
    int t = -1, n = -1;
    char tail[400] = {0};
    // The width 399 leaves room for the terminator in tail. The range check on t must come before
    // t is used to index next.
    if (sscanf(l.text.c_str(), "t%d n%d %399s", &t, &n, tail) != 3 || t < 0 || t >= kThreads) {
      ok = false;
      return;
    }
    // Rebuilds the whole line, because sscanf stops at the blank after the padding and would not
    // notice a damaged ending.
    std::string expect = "t" + std::to_string(t) + " n" + std::to_string(n) + " " + pad + " end";
    // Order is required only within one thread: its numbers must run 0, 1, 2 and so on, while
    // lines of different threads may mix freely.
    if (l.text != expect || n != next[t]) ok = false;
    next[t] = n + 1;
    ++total;
  };
  // True while some thread still has lines that have not been seen.
  auto running = [&] {
    for (int t = 0; t < kThreads; ++t)
      if (next[t] < kLines) return true;
    return false;
  };
  Line line;
  // Testing ok ends the loop after a bad line, since next might then never reach kLines for every
  // thread.
  while (ok && running()) {
    if (take(line))
      check(line);
    else
      std::this_thread::yield();
  }
  // Joining first means that no more lines can arrive during the last drain.
  for (auto &th : threads) th.join();
  while (take(line)) check(line);
  EXPECT_TRUE(ok);
  EXPECT_EQ(total, kThreads * kLines);
}

TEST_F(Console, FullRingDropsLinesUntilEmptiedThenReportsTheLoss) {
  errorcount_set(0);
  // Fills the ring exactly; the texts are the numbers 0 to capacity minus 1, so a position shows
  // which line survived.
  for (int i = 0; i < CONSOLE_RING_CAPACITY; ++i) post("%d", i);
  EXPECT_EQ(console_ring_count(console_ring_get()), CONSOLE_RING_CAPACITY);
  post("dropped");
  Line line;
  ASSERT_TRUE(take(line));
  EXPECT_EQ(line.text, "0");
  // A slot is free after the take, yet the post is refused: once a line has been dropped, the ring
  // takes no more until it is empty. The count therefore stays at capacity minus 1.
  post("also dropped: the ring has not been emptied yet");
  EXPECT_EQ(console_ring_count(console_ring_get()), CONSOLE_RING_CAPACITY - 1);
  auto lines = drain();
  // Capacity minus 1 waiting lines plus the loss report make up the capacity again.
  ASSERT_EQ(lines.size(), static_cast<size_t>(CONSOLE_RING_CAPACITY));
  // Line "0" was taken earlier, so every text sits one place lower, and the last real line is just
  // before the report.
  EXPECT_EQ(lines[CONSOLE_RING_CAPACITY - 2].text, std::to_string(CONSOLE_RING_CAPACITY - 1));
  const Line &report = lines.back();
  EXPECT_EQ(report.kind, POST_KIND_ERROR);
  EXPECT_EQ(report.text,
            "Too many lines (more than 10000) were posted to the Qor Window at once; output truncated.");
  // Two posts were lost, but the report is a single error.
  EXPECT_EQ(errorcount_get(), 1);
  post("kept");
  lines = drain();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].text, "kept");
}

// ---- Lines in the name of objects, and error listeners ----------------------

#include "core/objects/class.h"
#include "core/objects/obex_init.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/error_dispatch.h"

namespace {

// Goes through void (*)(void), the usual neutral type for function pointer casts. The result must
// be called with the function's real signature.
template <typename F>
method as_method(F f) {
  return reinterpret_cast<method>(reinterpret_cast<void (*)(void)>(f));
}

// The object header has to be the first member, so that a pointer to Named also serves as a
// pointer to its t_object.
struct Named {
  t_object ob;
  t_symbol *name;
};

// Hands the name back through slot instead of returning it. The name may be null or empty, and the
// console then shows the class name.
void named_postname(Named *x, t_symbol **slot) { *slot = x->name; }

// Holds a pointer to the vector because object_alloc knows only the class and its size and runs no
// C++ constructor. A test must set heard before any error reaches the listener.
struct Listener {
  t_object ob;
  std::vector<std::vector<std::string>> *heard;
};

// Turns the atoms back into words, marking numbers by type: an integer 3 becomes "L3" and a float
// 2.5 becomes "F2.500000", while symbols stay bare. A test can thus tell a parsed number from a
// word that looks like one.
void listener_error(Listener *x, t_symbol *s, long ac, t_atom *av) {
  std::vector<std::string> words;
  for (long i = 0; i < ac; ++i) {
    switch (av[i].a_type) {
      case A_INT: words.push_back("L" + std::to_string(av[i].a_w.w_long)); break;
      case A_FLOAT: words.push_back("F" + std::to_string(av[i].a_w.w_float)); break;
      case A_SYM: words.push_back(av[i].a_w.w_sym->s_name); break;
      default: words.push_back("?");
    }
  }
  x->heard->push_back(words);
  error("raised while listening");  // reaches the console but not the listeners again
}

// The size must cover the whole struct, header included, because instances are allocated from it.
t_class *make_class(const char *name, size_t size) {
  t_class *c = class_new(name, nullptr, nullptr, static_cast<t_qor_int>(size), nullptr, 0);
  return c;
}

class ConsoleObjects : public Console {
 protected:
  // Runs once before the first test of this suite, since classes and objects need the kernel.
  static void SetUpTestSuite() { ASSERT_EQ(obex_kernel_startup(), 0); }
  // The static local builds and registers the class on the first call and returns the same one
  // afterwards, so several tests can share it. The method is added before the class is registered.
  static t_class *named_class() {
    static t_class *c = [] {
      t_class *k = make_class("console_named", sizeof(Named));
      class_addmethod(k, as_method(named_postname), "postname", A_CANT, 0);
      class_register(gensym("nobox"), k);
      return k;
    }();
    return c;
  }
  static t_class *plain_class() {
    static t_class *c = [] {
      t_class *k = make_class("console_plain", sizeof(t_object));
      class_register(gensym("nobox"), k);
      return k;
    }();
    return c;
  }
  static t_class *listener_class() {
    static t_class *c = [] {
      t_class *k = make_class("console_listener", sizeof(Listener));
      // A_GIMME matches the listener's signature of a symbol, a count and an atom array.
      class_addmethod(k, as_method(listener_error), "error", A_GIMME, 0);
      class_register(gensym("nobox"), k);
      return k;
    }();
    return c;
  }
};

}  // namespace

TEST_F(ConsoleObjects, LinesCarryTheObjectAndItsConsoleName) {
  auto *named = static_cast<Named *>(object_alloc(named_class()));
  auto *plain = static_cast<t_object *>(object_alloc(plain_class()));
  ASSERT_TRUE(named && plain);
  struct Case {
    // An empty and a null postname both fall back to the class name; only a real name replaces it.
    t_symbol *postname;
    const char *shown;
  } cases[] = {{gensym("foo"), "foo"}, {gensym(""), "console_named"}, {nullptr, "console_named"}};
  for (const Case &c : cases) {
    named->name = c.postname;
    object_warn(named, "w");
    auto lines = drain();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].object, named);
    EXPECT_EQ(lines[0].name, c.shown);
    EXPECT_EQ(lines[0].kind, POST_KIND_WARNING);
  }
  object_post(plain, "p");
  auto lines = drain();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].name, "console_plain");
  // An object forgotten (going away) before its lines are taken is handed
  // out as null; the lines of others keep theirs, and so do its later lines.
  object_post(plain, "late");
  object_post(named, "other");
  object_post(plain, "later");
  console_ring_forget(console_ring_get(), plain);
  // Forgetting affects only the lines waiting at that moment, so this later line keeps its
  // pointer.
  object_post(plain, "after");
  console_ring_forget(console_ring_get(), named + 1);  // nothing waits for it
  lines = drain();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].object, nullptr);
  EXPECT_EQ(lines[0].name, "console_plain");  // worked out when posted
  EXPECT_EQ(lines[1].object, named);
  EXPECT_EQ(lines[2].object, nullptr);
  EXPECT_EQ(lines[3].object, plain);
  console_ring_forget(console_ring_get(), plain);  // no lines left: a no-op
  // A pointer that is not an object gets no name.
  t_object not_an_object{};  // header-sized, so that telling reads only its own bytes
  object_post(&not_an_object, "x");
  lines = drain();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].name, "");
  EXPECT_EQ(lines[0].object, nullptr);
  object_free(named);
  object_free(plain);
}

TEST_F(ConsoleObjects, EchoShowsTheNameBeforeTheText) {
  auto *named = static_cast<Named *>(object_alloc(named_class()));
  named->name = gensym("bus");
  console_ring_setecho(1);
  object_post(named, "hello");
  post("plain");
  // The echo puts the name, a colon and a blank before the text; a line without an object gets no
  // prefix.
  EXPECT_EQ(out(), "bus: hello\nplain\n");
  object_free(named);
}

TEST_F(ConsoleObjects, ErrorsReachEachListenerNewestFirst) {
  std::vector<std::vector<std::string>> heard_a, heard_b;
  auto *a = static_cast<Listener *>(object_alloc(listener_class()));
  auto *b = static_cast<Listener *>(object_alloc(listener_class()));
  a->heard = &heard_a;
  b->heard = &heard_b;
  auto *named = static_cast<Named *>(object_alloc(named_class()));
  named->name = gensym("src");

  // Posted before anyone subscribes, so it is queued but never heard.
  error("nobody listens");
  error_subscribe(&a->ob);
  error_subscribe(&b->ob);
  object_error(named, "bad 3 2.5 words");
  error("no object");
  warn("not an error");
  // Two each: the error of the named object and the one without an object. The warning is not
  // passed on.
  ASSERT_EQ(heard_a.size(), 2u);
  ASSERT_EQ(heard_b.size(), 2u);
  // The text is split into typed atoms with the object's name and a colon in front; without an
  // object that first word is missing, as the next check shows.
  std::vector<std::string> with_name = {"src:", "bad", "L3", "F2.500000", "words"};
  EXPECT_EQ(heard_a[0], with_name);
  EXPECT_EQ(heard_b[0], with_name);
  EXPECT_EQ(heard_a[1], (std::vector<std::string>{"no", "object"}));

  // Newest first: b hears before a. A second subscription of b is a second entry.
  std::vector<std::vector<std::string>> order;
  // Both listeners now write to one vector, so its size counts deliveries in total.
  a->heard = b->heard = &order;
  error_subscribe(&b->ob);
  error("x");
  // Two entries for b and one for a.
  EXPECT_EQ(order.size(), 3u);
  // Each call removes one entry, so two are needed to undo b's double subscription.
  error_unsubscribe(&b->ob);
  error_unsubscribe(&b->ob);
  error_unsubscribe(&b->ob);  // nothing left to remove
  order.clear();
  error("y");
  EXPECT_EQ(order.size(), 1u);
  // Done before the object is freed, so the list keeps no pointer to it.
  error_unsubscribe(&a->ob);
  order.clear();
  error("z");
  EXPECT_TRUE(order.empty());
  // Each error the listeners raised reached the console.
  int raised = 0;
  for (const Line &l : drain())
    if (l.text == "raised while listening") ++raised;
  // One line per delivery: two for the error of src, two for "no object", three for "x" and one
  // for "y".
  EXPECT_EQ(raised, 2 + 2 + 3 + 1);
  object_free(a);
  object_free(b);
  object_free(named);
}

TEST_F(ConsoleObjects, AnErrorOfManyWordsIsCutToTheAtomBuffer) {
  std::vector<std::vector<std::string>> heard;
  auto *a = static_cast<Listener *>(object_alloc(listener_class()));
  a->heard = &heard;
  auto *named = static_cast<Named *>(object_alloc(named_class()));
  named->name = gensym("n");
  error_subscribe(&a->ob);
  std::string text;
  // 800 characters, well below the 2047 cut for a line, so it is the limit on atoms that shortens
  // the list.
  for (int i = 0; i < 400; ++i) text += "w ";
  object_error(named, "%s", text.c_str());
  error_unsubscribe(&a->ob);
  ASSERT_EQ(heard.size(), 1u);
  // The name takes one of the places, so it counts towards the limit.
  EXPECT_EQ(heard[0].size(), static_cast<size_t>(ERROR_DISPATCH_MAXATOMS));
  EXPECT_EQ(heard[0][0], "n:");
  object_free(a);
  object_free(named);
}

TEST_F(ConsoleObjects, TheMirrorWritesTheTextWithoutTheName) {
  auto *named = static_cast<Named *>(object_alloc(named_class()));
  ASSERT_TRUE(named);
  named->name = gensym("foo");
  console_ring_setecho(1);
  object_post(named, "from foo");
  EXPECT_EQ(out(), "foo: from foo\n");  // the echo while no window takes the lines
  {
    std::lock_guard<std::mutex> lock(s_out_mutex);
    s_out.clear();
  }
  g_qor_mirrortoconsole = 1;
  object_post(named, "from foo");
  // The echo is still switched on, yet the line appears once and without its name: the mirror
  // takes the echo's place.
  EXPECT_EQ(out(), "from foo\n");
  g_qor_mirrortoconsole = 0;
  console_ring_setecho(0);
  // Both lines are still waiting with a pointer to named, so they are taken before it is freed.
  drain();
  object_free(named);
}
