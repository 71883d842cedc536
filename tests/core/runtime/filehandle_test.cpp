/*
 * Exercises the kernel's file handles over three kinds of backing: memory handles, caller-owned
 * pointer blocks and disk files. Tests on disk files share one fixture, which makes a temporary
 * folder, turns it into a path id and removes it afterwards. Data goes in through a plain stream
 * or a sized handle, passes through the sysfile calls, and is compared byte for byte. The order of
 * calls matters, because the position carries over from one call to the next and a growable handle
 * gets its final size only when the file handle is closed. The text tests then cover encoding
 * detection, line break rewriting and length limits on top of these reads and writes.
 */
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/runtime/charset.h"
#include "core/objects/class.h"
#include "core/runtime/filehandle.h"
#include "core/objects/obex_init.h"
#include "core/objects/object.h"
#include "core/files/path.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "tests/core/charset_iconv_command.h"
#include "core/temp_folder.h"

namespace {

const t_qor_int kText = 0x54455854;

// The size comes from the string and not from a terminator, so NUL bytes are copied too. An empty
// string gives a zero-sized handle and skips the copy. The caller frees the result with
// sysmem_freehandle.
t_handle handle_of(const std::string &bytes) {
  t_handle h = sysmem_newhandle(bytes.size());
  if (!bytes.empty()) memcpy(*h, bytes.data(), bytes.size());
  return h;
}

// Takes the length from the handle, so a terminating NUL written by a text read shows up in the
// result and can be compared.
std::string handle_text(t_handle h) { return std::string(*h, sysmem_handlesize(h)); }

// A temporary folder with a path id, removed with its files afterwards.
class FileHandle : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(obex_kernel_startup(), 0); }

  // A path that names a folder yields a negative path id and an empty name; a file path would
  // yield its folder's id and the file's name. The assertions are fatal because without dir_ and
  // path_ no file test can mean anything.
  void SetUp() override {
    dir_ = make_temp_folder("qor_filehandle_");
    ASSERT_FALSE(dir_.empty());
    char name[QOR_FILENAME_CHARS];
    ASSERT_EQ(path_frompathname(dir_.c_str(), &path_, name, sizeof name), 0);
    EXPECT_LT(path_, 0);
    EXPECT_STREQ(name, "");
  }

  void TearDown() override { remove_folder(dir_); }

  void put(const char *name, const std::string &bytes) {
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // file is complete before a test opens it. Binary mode keeps CR and LF bytes as given on any
    // platform.
    std::ofstream(dir_ + "/" + name, std::ios::binary) << bytes;
  }

  // Reads what is on disk, so call it after sysfile_close. A file that can't be opened gives an
  // empty string, the same as an empty file.
  std::string get(const char *name) {
    std::ifstream in(dir_ + "/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  // Uses EXPECT because the fatal ASSERT macros can't be used in a function that returns a value.
  // Callers therefore get the handle back even after a failure has been recorded.
  t_filehandle open(const char *name, short perm = QOR_PERM_READ) {
    t_filehandle fh = nullptr;
    EXPECT_EQ(path_opensysfile(name, path_, &fh, perm), 0) << name;
    return fh;
  }

  // Reads a file as text with the flags (and a maximum).
  std::string read_text(const char *name, long flags, t_qor_size maxlen = 0, t_qor_err expected = 0) {
    // Each call opens the file anew, so the text is read from the first byte whatever an earlier
    // call consumed.
    t_filehandle fh = open(name);
    if (!fh) return "<not opened>";
    // Starts with an empty handle, which the text read resizes to fit its result; all that
    // handle_text returns comes from that read.
    t_handle h = sysmem_newhandle(0);
    EXPECT_EQ(sysfile_readtextfile(fh, h, maxlen, flags), expected);
    std::string text = handle_text(h);
    sysmem_freehandle(h);
    sysfile_close(fh);
    return text;
  }

  std::string dir_;
  short path_ = 0;
};

// ---- Memory -----------------------------------------------------------------

TEST_F(FileHandle, MemoryReadsStopAtTheEndWithoutError) {
  t_handle h = handle_of(std::string(100, 'm'));
  t_filehandle fh = nullptr;
  ASSERT_EQ(sysfile_openhandle(h, 0, &fh), 0);
  t_qor_size eof = 0;
  EXPECT_EQ(sysfile_geteof(fh, &eof), 0);
  EXPECT_EQ(eof, 100u);

  char buffer[16];
  ASSERT_EQ(sysfile_setpos(fh, FM_FROMSTART, 95), 0);
  // n carries the request in and the count out, so it is set again before each read. From position
  // 95 of 100 bytes, a request for 10 gives 5, and the next gives 0; both return no error, unlike
  // a plain disk file, which reports FM_ERR_EOF.
  t_qor_size n = 10;
  EXPECT_EQ(sysfile_read(fh, &n, buffer), 0);
  EXPECT_EQ(n, 5u);
  n = 10;
  EXPECT_EQ(sysfile_read(fh, &n, buffer), 0);
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(sysfile_close(fh), 0);
  EXPECT_EQ(sysmem_handlesize(h), 100u);  // the caller's handle stays
  sysmem_freehandle(h);
}

TEST_F(FileHandle, WindowPositionsAreClamped) {
  std::string bytes = "0123456789abcdefghij";
  t_filehandle fh = nullptr;
  ASSERT_EQ(sysfile_openptrsize(bytes.data(), bytes.size(), 0, &fh), 0);
  // The window covers bytes 5 to 14 of the 20, so window positions run from 0 to 10 and the raw
  // position is 5 higher.
  ASSERT_EQ(sysfile_subfile(fh, 5, 10), 0);
  // The steps form a chain, as FM_FROMMARK counts from where the previous step ended: -4 from the
  // end gives 6, then -2 gives 4, then 100 is clamped to 10. Reordering the rows changes the
  // expected positions.
  struct Step {
    int mode;
    t_qor_intptr offset;
    t_qor_size pos;  // relative to the window start
  } steps[] = {
      {FM_FROMSTART, 3, 3},   {FM_FROMEOF, 10, 10}, {FM_FROMSTART, -5, 0}, {FM_FROMEOF, -4, 6},
      {FM_FROMMARK, -2, 4},   {FM_FROMMARK, 100, 10}, {FM_FROMMARK, -3, 10},  // at the end: no move
      {FM_FROMEOF, -100, 0},  {FM_FROMSTART, 50, 10}, {9, 1, 10},            // unknown mode: nothing
  };
  for (const Step &s : steps) {
    EXPECT_EQ(sysfile_setpos(fh, s.mode, s.offset), 0);
    // Both start at 99, which no step expects, so a call that returned 0 without storing a
    // position would be noticed.
    t_qor_size pos = 99, raw = 99;
    EXPECT_EQ(sysfile_getpos(fh, &pos), 0);
    EXPECT_EQ(pos, s.pos) << s.mode << " " << s.offset;
    EXPECT_EQ(sysfile_getrawpos(fh, &raw), 0);
    EXPECT_EQ(raw, s.pos + 5);
  }
  // Window position 8 is raw position 13, the letter d. The window ends before raw position 15, so
  // a request for 8 bytes gives only two although the block goes on.
  sysfile_setpos(fh, FM_FROMSTART, 8);
  char buffer[8] = {};
  t_qor_size n = 8;
  EXPECT_EQ(sysfile_read(fh, &n, buffer), 0);
  EXPECT_EQ(std::string(buffer, n), "de");
  // 15 + 6 is 21, one more than the 20 bytes of the block.
  EXPECT_EQ(sysfile_subfile(fh, 15, 6), -1);  // past the block
  EXPECT_EQ(sysfile_close(fh), 0);
}

TEST_F(FileHandle, GrowableMemoryDoublesAndIsCutOnClose) {
  t_handle h = handle_of(std::string(100, 'g'));
  t_filehandle fh = nullptr;
  ASSERT_EQ(sysfile_openhandle(h, SYSFILE_WRITABLE | SYSFILE_GROWABLE, &fh), 0);
  ASSERT_EQ(sysfile_setpos(fh, FM_FROMEOF, 0), 0);
  // Ten bytes at the end of 100 need 110. The handle grows to twice that need, 220, while the
  // logical end is 110; closing cuts the handle to the logical end. Code that uses the handle's
  // size must therefore wait for the close.
  t_qor_size n = 10;
  EXPECT_EQ(sysfile_write(fh, &n, "0123456789"), 0);
  EXPECT_EQ(n, 10u);
  t_qor_size eof = 0;
  sysfile_geteof(fh, &eof);
  EXPECT_EQ(eof, 110u);
  EXPECT_EQ(sysmem_handlesize(h), 220u);
  EXPECT_EQ(sysfile_close(fh), 0);
  EXPECT_EQ(sysmem_handlesize(h), 110u);
  EXPECT_EQ(handle_text(h).substr(98), "gg0123456789");
  sysmem_freehandle(h);
}

TEST_F(FileHandle, MemoryWritesAreRefusedOrCut) {
  t_handle h = handle_of("abcdef");
  t_filehandle fh = nullptr;
  ASSERT_EQ(sysfile_openhandle(h, 0, &fh), 0);
  sysfile_setpos(fh, FM_FROMSTART, 2);
  t_qor_size n = 3;
  EXPECT_EQ(sysfile_write(fh, &n, "XYZ"), -1);  // not writable
  // A refused write sets the count to 0 and leaves the position at 2, so the caller can see that
  // nothing moved.
  EXPECT_EQ(n, 0u);
  t_qor_size pos = 0;
  sysfile_getpos(fh, &pos);
  EXPECT_EQ(pos, 2u);
  sysfile_close(fh);

  ASSERT_EQ(sysfile_openhandle(h, SYSFILE_WRITABLE, &fh), 0);
  sysfile_setpos(fh, FM_FROMSTART, 4);
  // Without SYSFILE_GROWABLE the handle stays at 6 bytes. From position 4 only 2 of the 5 bytes
  // fit, and the call still returns 0, so a caller must look at n to notice the cut.
  n = 5;
  EXPECT_EQ(sysfile_write(fh, &n, "12345"), 0);  // cut to what fits
  EXPECT_EQ(n, 2u);
  EXPECT_EQ(handle_text(h), "abcd12");
  EXPECT_EQ(sysfile_seteof(fh, 7), -1);  // beyond the handle
  // The write left the position at 6; an end of 3 lies before it, so the position moves to 3.
  EXPECT_EQ(sysfile_seteof(fh, 3), 0);
  sysfile_getpos(fh, &pos);
  EXPECT_EQ(pos, 3u);  // pulled back to the new end
  sysfile_close(fh);
  sysmem_freehandle(h);
}

TEST_F(FileHandle, PointerBlocksStayWithTheCaller) {
  char bytes[] = "pointer block";
  t_filehandle fh = nullptr;
  // Growing is refused for a pointer block, and the output handle stays null. The size leaves out
  // the literal's terminating NUL, giving 13 bytes.
  EXPECT_EQ(sysfile_openptrsize(bytes, sizeof bytes - 1, SYSFILE_GROWABLE, &fh), -1);
  EXPECT_EQ(fh, nullptr);
  // The block is not a kernel block: freeing it on close would fail loudly.
  ASSERT_EQ(sysfile_openptrsize(bytes, sizeof bytes - 1, SYSFILE_WRITABLE | SYSFILE_FREE_MEM, &fh), 0);
  t_qor_size n = 7;
  EXPECT_EQ(sysfile_write(fh, &n, "POINTER"), 0);
  char *copy = nullptr;
  // The write left the position at 7, so it goes back to the start before the whole block is read.
  sysfile_setpos(fh, FM_FROMSTART, 0);
  ASSERT_EQ(sysfile_readtoptr(fh, &copy), 0);
  // The copy's own size gives the length, so this also checks that exactly 13 bytes were
  // allocated. The caller owns the copy and frees it.
  EXPECT_EQ(std::string(copy, sysmem_ptrsize(copy)), "POINTER block");
  sysmem_freeptr(copy);
  EXPECT_EQ(sysfile_close(fh), 0);
  EXPECT_STREQ(bytes, "POINTER block");
}

// ---- Files ------------------------------------------------------------------

TEST_F(FileHandle, FilesOpenByNameAndPathId) {
  // The failing calls below separate error kinds: a missing file gives FM_ERR_NOTFOUND, a folder
  // gives FM_ERR_PARAM, and an unusable path id or a name that is empty, a dot or leads out of the
  // folder gives -1.
  put("data.bin", "0123456789");
  t_filehandle fh = nullptr;
  EXPECT_EQ(path_opensysfile("missing.bin", path_, &fh, QOR_PERM_READ), FM_ERR_NOTFOUND);
  EXPECT_EQ(fh, nullptr);
  EXPECT_EQ(path_opensysfile("data.bin", -30000, &fh, QOR_PERM_READ), -1);
  EXPECT_EQ(path_opensysfile("data.bin", 5, &fh, QOR_PERM_READ), -1);  // no collectives
  EXPECT_EQ(path_opensysfile("../data.bin", path_, &fh, QOR_PERM_READ), -1);
  EXPECT_EQ(path_opensysfile("", path_, &fh, QOR_PERM_READ), -1);
  EXPECT_EQ(path_opensysfile(".", path_, &fh, QOR_PERM_READ), -1);
  mkdir((dir_ + "/folder").c_str(), 0700);
  EXPECT_EQ(path_opensysfile("folder", path_, &fh, QOR_PERM_READ), FM_ERR_PARAM);  // not a file
  rmdir((dir_ + "/folder").c_str());
  std::string full = dir_ + "/data.bin";
  EXPECT_EQ(path_opensysfile(full.c_str(), path_, &fh, QOR_PERM_READ), -1);  // full paths need the default path
  ASSERT_EQ(path_opensysfile(full.c_str(), 0, &fh, QOR_PERM_READ), 0);
  sysfile_close(fh);

  // The same folder keeps its id; a file path gives its folder and name.
  short again = 0;
  char name[QOR_FILENAME_CHARS];
  ASSERT_EQ(path_frompathname(full.c_str(), &again, name, sizeof name), 0);
  EXPECT_EQ(again, path_);
  EXPECT_STREQ(name, "data.bin");
  // The name data.bin needs 9 bytes with its NUL. A buffer of 4 makes the call fail instead of
  // handing back a shortened name that could match another file.
  char small[4];
  EXPECT_EQ(path_frompathname(full.c_str(), &again, small, sizeof small), -1);
  EXPECT_EQ(path_frompathname("relative/x", &again, name, sizeof name), -1);
  // Only the last part of a path may be unknown; here the folder itself doesn't exist, so there is
  // no id to give.
  EXPECT_EQ(path_frompathname((dir_ + "/nofolder/x").c_str(), &again, name, sizeof name), -1);

  // After this call path id 0 stands for the temporary folder, so a bare file name opens with it.
  path_setdefault(path_, 0);
  EXPECT_EQ(path_getdefault(), path_);
  ASSERT_EQ(path_opensysfile("data.bin", 0, &fh, QOR_PERM_READ), 0);
  sysfile_close(fh);
}

TEST_F(FileHandle, FileReadsWritesAndWindows) {
  t_filehandle fh = nullptr;
  ASSERT_EQ(path_createsysfile("new.bin", path_, kText, &fh), 0);
  t_qor_size n = 10;
  ASSERT_EQ(sysfile_write(fh, &n, "0123456789"), 0);
  // The call reports an error and still moves: the position ends at 10, the file's length. From
  // there, 11 back would be -1, which gives FM_ERR_POSITION.
  EXPECT_EQ(sysfile_setpos(fh, FM_FROMSTART, 20), FM_ERR_EOF);  // past the end: at the end
  t_qor_size pos = 0;
  sysfile_getpos(fh, &pos);
  EXPECT_EQ(pos, 10u);
  EXPECT_EQ(sysfile_setpos(fh, FM_FROMMARK, -11), FM_ERR_POSITION);
  ASSERT_EQ(sysfile_setpos(fh, FM_FROMEOF, -4), 0);
  char buffer[16] = {};
  // Position 6 leaves 4 bytes, so a request for 10 returns data and FM_ERR_EOF together. A caller
  // must use n before treating the error as a failure.
  n = 10;
  EXPECT_EQ(sysfile_read(fh, &n, buffer), FM_ERR_EOF);  // a plain file reports the end
  EXPECT_EQ(std::string(buffer, n), "6789");

  // The window holds bytes 2 to 6 and reading starts at its first byte, though the position was at
  // the end of the file before.
  ASSERT_EQ(sysfile_subfile(fh, 2, 5), 0);
  t_qor_size eof = 0;
  sysfile_geteof(fh, &eof);
  EXPECT_EQ(eof, 5u);
  n = 3;
  EXPECT_EQ(sysfile_write(fh, &n, "abc"), -1);  // no writes into a window
  EXPECT_EQ(n, 0u);
  // Inside a window a short read that gets some bytes returns 0, and only the next one, which gets
  // none, returns FM_ERR_EOF. The whole file above reported the end already on the short read.
  n = 10;
  EXPECT_EQ(sysfile_read(fh, &n, buffer), 0);
  EXPECT_EQ(std::string(buffer, n), "23456");
  n = 10;
  EXPECT_EQ(sysfile_read(fh, &n, buffer), FM_ERR_EOF);
  EXPECT_EQ(n, 0u);
  // Window position 1 is file position 3, so the uncached read gives 34.
  sysfile_setpos(fh, FM_FROMSTART, 1);
  n = 2;
  EXPECT_EQ(sysfile_readnocache(fh, &n, buffer), 0);
  EXPECT_EQ(std::string(buffer, n), "34");
  EXPECT_EQ(sysfile_close(fh), 0);
  // The file is unchanged, so the refused write into the window put nothing on disk.
  EXPECT_EQ(get("new.bin"), "0123456789");

  // Creating again replaces the file.
  ASSERT_EQ(path_createsysfile("new.bin", path_, kText, &fh), 0);
  n = 2;
  EXPECT_EQ(sysfile_writenocache(fh, &n, "xy"), 0);
  sysfile_close(fh);
  EXPECT_EQ(get("new.bin"), "xy");
  EXPECT_EQ(path_createsysfile("../escape", path_, kText, &fh), -1);
  // A refused create leaves the output null, not a handle from an earlier call.
  EXPECT_EQ(fh, nullptr);
}

TEST_F(FileHandle, SpoolCopyAndWholeReads) {
  std::string bytes;
  // Multiplying by 7 steps through all 256 byte values before repeating, so the data holds NUL, CR
  // and LF, and a copy shifted by fewer than 256 bytes would not match.
  for (int i = 0; i < 3000; i++) bytes.push_back((char)(i * 7));
  put("source.bin", bytes);
  t_filehandle src = open("source.bin");
  t_handle h = sysmem_newhandle(0);
  t_filehandle dst = nullptr;
  ASSERT_EQ(sysfile_openhandle(h, SYSFILE_WRITABLE | SYSFILE_GROWABLE, &dst), 0);
  // A count of 0 copies up to the end of the source. The destination is closed before the
  // comparison because the close trims the growable handle.
  EXPECT_EQ(sysfile_spoolcopy(src, dst, 0), 0);
  sysfile_close(dst);
  EXPECT_EQ(handle_text(h), bytes);
  sysmem_freehandle(h);

  // A count and a shorter old destination content.
  put("dest.bin", std::string(5000, 'z'));
  sysfile_setpos(src, FM_FROMSTART, 100);
  dst = open("dest.bin", QOR_PERM_READWRITE);
  // Copies bytes 100 to 1599. The destination held 5000 bytes and ends with exactly 1500, so the
  // copy also cuts off old content behind it.
  EXPECT_EQ(sysfile_spoolcopy(src, dst, 1500), 0);
  sysfile_close(dst);
  EXPECT_EQ(get("dest.bin"), bytes.substr(100, 1500));

  // Whole reads begin at the current position, so this gives the last 2000 of the 3000 bytes.
  sysfile_setpos(src, FM_FROMSTART, 1000);
  t_handle whole = nullptr;
  ASSERT_EQ(sysfile_readtohandle(src, &whole), 0);
  EXPECT_EQ(handle_text(whole), bytes.substr(1000));
  sysmem_freehandle(whole);
  sysfile_close(src);

  // A full destination is a failure, not a silent cut.
  char small[10];
  src = open("source.bin");
  ASSERT_EQ(sysfile_openptrsize(small, sizeof small, SYSFILE_WRITABLE, &dst), 0);
  EXPECT_EQ(sysfile_spoolcopy(src, dst, 0), -1);
  sysfile_close(dst);
  sysfile_close(src);

  put("empty.bin", "");
  src = open("empty.bin");
  char *p = nullptr;
  // An empty file still gives a real pointer to a NUL byte, so the caller can use it as an empty C
  // string and must free it.
  ASSERT_EQ(sysfile_readtoptr(src, &p), 0);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p[0], 0);
  sysmem_freeptr(p);
  sysfile_close(src);
}

// Counts the calls to owner_fclose; the test sets it to 0 just before the close it measures.
int s_fclose_calls;
void *owner_fclose(t_object *x) {
  s_fclose_calls++;
  return nullptr;
}

TEST_F(FileHandle, CloseTellsTheAttachedObject) {
  // The static initializer builds and registers the class once per process, so running the test
  // again doesn't register it twice.
  static t_class *c = [] {
    t_class *k = class_new("filehandle_test_owner", nullptr, nullptr, sizeof(t_object), nullptr, 0);
    class_addmethod(k, QOR_METHOD(owner_fclose), "fclose", A_CANT, 0);
    class_register(gensym("nobox"), k);
    return k;
  }();
  t_object *owner = (t_object *)object_alloc(c);
  ASSERT_NE(owner, nullptr);
  t_handle h = handle_of("x");
  t_filehandle fh = nullptr;
  ASSERT_EQ(sysfile_openhandle(h, 0, &fh), 0);
  // The owner must stay alive until the close, because the close calls its fclose method. The
  // close doesn't free it; the test does that afterwards.
  sysfile_setobject(fh, owner);
  s_fclose_calls = 0;
  sysfile_close(fh);
  EXPECT_EQ(s_fclose_calls, 1);
  object_free(owner);
  sysmem_freehandle(h);
}

// ---- Text -------------------------------------------------------------------

TEST_F(FileHandle, LineBreaksOfEveryKind) {
  // Holds CR LF, a lone CR, a lone LF and, at the end, LF followed by CR. That last pair is two
  // breaks and not one, which is why the rewritten texts end in two breaks.
  put("breaks.txt", "one\r\ntwo\rthree\nfour\n\r");
  struct Case {
    long flags;
    const char *expected;
  } cases[] = {
      {0, "one\r\ntwo\rthree\nfour\n\r"},
      {TEXT_LB_NATIVE, "one\ntwo\nthree\nfour\n\n"},
      {TEXT_LB_CR, "one\rtwo\rthree\rfour\r\r"},
      {TEXT_LB_CRLF, "one\r\ntwo\r\nthree\r\nfour\r\n\r\n"},
      {TEXT_LB_LF, "one\ntwo\nthree\nfour\n\n"},
      {TEXT_LB_CR | TEXT_LB_CRLF, "one\rtwo\rthree\rfour\r\r"},  // the first flag wins
  };
  for (const Case &c : cases) EXPECT_EQ(read_text("breaks.txt", c.flags), c.expected) << c.flags;
}

TEST_F(FileHandle, ByteOrderMarkAndNul) {
  // The literal is split because a hex escape takes in every hex digit after it, and a, b and c
  // are hex digits.
  put("bom.txt", "\xEF\xBB\xBF" "abc");
  EXPECT_EQ(read_text("bom.txt", 0), "abc");
  // The NUL counts in the handle's size, 4 bytes for abc. The expected strings pass a length
  // because a plain C string would stop before the NUL.
  EXPECT_EQ(read_text("bom.txt", TEXT_NULL_TERMINATE), std::string("abc\0", 4));
  EXPECT_EQ(read_text("bom.txt", TEXT_KEEP_BYTES), "\xEF\xBB\xBF" "abc");
  EXPECT_EQ(read_text("bom.txt", TEXT_KEEP_BYTES | TEXT_NULL_TERMINATE), std::string("\xEF\xBB\xBF" "abc\0", 7));
  put("empty.txt", "");
  EXPECT_EQ(read_text("empty.txt", TEXT_NULL_TERMINATE | TEXT_LB_NATIVE), std::string("\0", 1));
}

TEST_F(FileHandle, MacRomanBecomesUtf8LikeTheIconvCommand) {
  // 0x8E can't begin a UTF-8 character, so text without a byte order mark is taken as Mac Roman
  // here, where the byte is e acute.
  put("one.txt", "\x8E");
  EXPECT_EQ(read_text("one.txt", 0), "\xC3\xA9");

  std::string macroman = "Caf\x8E cr\x8Fme\r\xA5 50\xA2 \xD2quoted\xD3\r\x80\x81\x82\xC7\xC8\r";
  put("roman.txt", macroman);
  std::string expected;
  // The iconv command gives an expected text that doesn't come from the code under test. It keeps
  // each CR, so the loop below turns them into LF to get the expectation for TEXT_LB_NATIVE.
  ASSERT_TRUE(run_iconv_command("MACINTOSH", "UTF-8", macroman, expected));
  EXPECT_EQ(read_text("roman.txt", 0), expected);
  std::string lf = expected;
  for (char &c : lf)
    if (c == '\r') c = '\n';
  EXPECT_EQ(read_text("roman.txt", TEXT_LB_NATIVE), lf);
  EXPECT_EQ(read_text("roman.txt", TEXT_KEEP_BYTES), macroman);
}

// UTF-16 text whose characters hold the bytes 0x0A and 0x0D: U+0D0A and U+010D.
std::string utf16(const std::u16string &text, bool bigendian) {
  // Writes two bytes per unit and adds no byte order mark; a caller that wants one puts U+FEFF
  // first in its text.
  std::string bytes;
  for (char16_t u : text) {
    char hi = (char)(u >> 8), lo = (char)(u & 0xFF);
    bytes += bigendian ? std::string{hi, lo} : std::string{lo, hi};
  }
  return bytes;
}

TEST_F(FileHandle, Utf16LineBreaksAreFoundInCharacters) {
  // In big-endian order U+0D0A is the bytes 0D 0A, which a search by bytes would take for CR LF.
  // U+010D likewise holds a 0D byte. Both must survive while the real breaks beside them are
  // rewritten.
  const std::u16string text = u"\uFEFF\u0D0A\r\n\u010D\rz\n";
  const std::string utf8 = "\xE0\xB4\x8A\n\xC4\x8D\nz\n";
  for (bool bigendian : {false, true}) {
    put("u16.txt", utf16(text, bigendian));
    EXPECT_EQ(read_text("u16.txt", TEXT_LB_NATIVE), utf8) << bigendian;
    EXPECT_EQ(read_text("u16.txt", 0), "\xE0\xB4\x8A\r\n\xC4\x8D\rz\n") << bigendian;
    // Kept bytes get their breaks rewritten in 16-bit units.
    EXPECT_EQ(read_text("u16.txt", TEXT_KEEP_BYTES | TEXT_LB_CR), utf16(u"\uFEFF\u0D0A\r\u010D\rz\r", bigendian));
  }
  std::string expected;
  // The encoding name gives no byte order, so iconv takes it from the mark at the start of the
  // text.
  ASSERT_TRUE(run_iconv_command("UTF-16", "UTF-8", utf16(text, true), expected));
  put("u16.txt", utf16(text, true));
  EXPECT_EQ(read_text("u16.txt", 0), expected);
}

TEST_F(FileHandle, InvalidTextFailsAndLeavesTheHandle) {
  put("bad16.txt", utf16(u"\uFEFFa", false) + std::string("\x00\xDC", 2));  // lone low surrogate
  t_filehandle fh = open("bad16.txt");
  t_handle h = handle_of("before");
  // The bytes 00 DC are U+DC00 in little-endian order, half of a pair without its first half. The
  // valid letter before it isn't delivered either: the handle keeps its old content.
  EXPECT_EQ(sysfile_readtextfile(fh, h, 0, TEXT_LB_NATIVE), -1);
  EXPECT_EQ(handle_text(h), "before");
  sysfile_close(fh);
  sysmem_freehandle(h);
  EXPECT_EQ(sysfile_readtextfile(nullptr, h, 0, 0), 0);
  EXPECT_EQ(sysfile_writetextfile(nullptr, h, 0), 0);
}

TEST_F(FileHandle, MaximumLengthKeepsWholeCharacters) {
  put("utf8.txt", "a\xC3\xA9\xE2\x82\xAC" "b\xF0\x9D\x84\x9E");
  t_filehandle fh = open("utf8.txt");
  t_handle h = sysmem_newhandle(0);
  std::vector<std::string> pieces;
  // The limit counts bytes in the file, and each read goes on where the last one stopped. From a,
  // a limit of 2 would split the two-byte character, so only a is taken. The three-byte and
  // four-byte characters exceed their limits and come whole; otherwise the reads would never
  // advance. The last read is at the end and gives an empty text.
  for (t_qor_size max : {2, 2, 2, 2, 1, 1}) {
    ASSERT_EQ(sysfile_readtextfile(fh, h, max, 0), 0);
    pieces.push_back(handle_text(h));
  }
  // A limit inside the first character takes that character whole.
  EXPECT_EQ(pieces, (std::vector<std::string>{"a", "\xC3\xA9", "\xE2\x82\xAC", "b", "\xF0\x9D\x84\x9E", ""}));
  sysfile_close(fh);

  // A limit inside a surrogate pair leaves the pair to the next read; the
  // break found before it is still rewritten.
  put("pair.txt", utf16(u"\uFEFFa\r\n\U0001D11Ex", false));
  fh = open("pair.txt");
  // The mark, a, CR and LF take 8 bytes, so a limit of 10 ends after the first half of the pair,
  // and the read stops at 8. The next read starts there, without a mark in front of it, and must
  // still decode little-endian UTF-16.
  ASSERT_EQ(sysfile_readtextfile(fh, h, 10, TEXT_LB_NATIVE), 0);
  EXPECT_EQ(handle_text(h), "a\n");
  ASSERT_EQ(sysfile_readtextfile(fh, h, 0, 0), 0);
  EXPECT_EQ(handle_text(h), "\xF0\x9D\x84\x9Ex");
  sysfile_close(fh);

  // The limit holds with break flags too, and Mac Roman is cut anywhere.
  put("lines.txt", "ab\r\ncd\r\n");
  // The limit applies before breaks are rewritten: 4 bytes are ab, CR and LF, which become 3. Two
  // Mac Roman bytes likewise grow to 4 bytes of UTF-8.
  EXPECT_EQ(read_text("lines.txt", TEXT_LB_NATIVE, 4), "ab\n");
  put("roman.txt", "\x8E\x8E\x8E");
  EXPECT_EQ(read_text("roman.txt", 0, 2), "\xC3\xA9\xC3\xA9");
  sysmem_freehandle(h);
}

TEST_F(FileHandle, WritingTextRewritesBreaksAndCutsTheFile) {
  put("out.txt", "a much longer old content");
  t_filehandle fh = open("out.txt", QOR_PERM_READWRITE);
  // The text ends with a NUL that isn't written to the file. The result has 4 bytes where 25
  // stood, so the write also cuts the old content.
  t_handle h = handle_of(std::string("x\ny\0", 4));
  EXPECT_EQ(sysfile_writetextfile(fh, h, TEXT_LB_CRLF), 0);
  sysfile_close(fh);
  EXPECT_EQ(get("out.txt"), "x\r\ny");
  sysmem_freehandle(h);

  // Breaks across the writer's 1,024-byte pieces, and a CR LF pair split by them.
  std::string text = std::string(1023, 'a') + "\r\n" + std::string(1022, 'b') + "\r\r\n\n" + "c";
  std::string expected = std::string(1023, 'a') + "\n" + std::string(1022, 'b') + "\n\n\n" + "c";
  h = handle_of(text);
  ASSERT_EQ(path_createsysfile("long.txt", path_, kText, &fh), 0);
  EXPECT_EQ(sysfile_writetextfile(fh, h, TEXT_LB_NATIVE), 0);
  sysfile_close(fh);
  EXPECT_EQ(get("long.txt"), expected);
  ASSERT_EQ(path_createsysfile("raw.txt", path_, kText, &fh), 0);
  // Without flags the text is written unchanged. It comes from the handle already used for
  // long.txt, so this also shows that the earlier write didn't alter the caller's text.
  EXPECT_EQ(sysfile_writetextfile(fh, h, 0), 0);
  sysfile_close(fh);
  EXPECT_EQ(get("raw.txt"), text);
  EXPECT_EQ(read_text("raw.txt", TEXT_LB_CR), std::string(1023, 'a') + "\r" + std::string(1022, 'b') + "\r\r\r" + "c");

  // Memory that cannot take the text is a failure.
  char small[8];
  ASSERT_EQ(sysfile_openptrsize(small, sizeof small, SYSFILE_WRITABLE, &fh), 0);
  EXPECT_EQ(sysfile_writetextfile(fh, h, TEXT_LB_NATIVE), -1);
  sysfile_close(fh);
  sysmem_freehandle(h);
}

TEST_F(FileHandle, TextFromMemory) {
  t_handle src = handle_of("\xEF\xBB\xBFline\r\n");
  t_filehandle fh = nullptr;
  ASSERT_EQ(sysfile_openhandle(src, 0, &fh), 0);
  t_handle h = sysmem_newhandle(0);
  // Text reads work the same on memory as on disk: the mark goes, CR LF becomes LF and the NUL is
  // counted, giving 6 bytes.
  ASSERT_EQ(sysfile_readtextfile(fh, h, 0, TEXT_LB_NATIVE | TEXT_NULL_TERMINATE), 0);
  EXPECT_EQ(handle_text(h), std::string("line\n\0", 6));
  sysfile_close(fh);
  sysmem_freehandle(h);
  sysmem_freehandle(src);
}

}  // namespace
