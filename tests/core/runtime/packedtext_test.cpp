// The 6-bit text encoding, compressed patcher text and packed binary data.
#include <gtest/gtest.h>
#include <string.h>

#include <juce_core/juce_core.h>

#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/objects/atom.h"
#include "core/objects/atomarray.h"
#include "core/objects/dictionary.h"
#include "core/runtime/jsonreader.h"
#include "core/runtime/jsonwriter.h"
#include "core/objects/object.h"
#include "core/runtime/packedtext.h"
#include "core/runtime/packedtext_private.h"
#include "core/objects/string_object.h"
#include "core/objects/symbol.h"
#include "kernel_fixture.h"

namespace {

// Both marker lines are 38 characters long, 39 with the carriage return that ends them. The
// offsets and sizes further down build on these two numbers.
const std::string kBegin = "----------begin_qor5_patcher----------";
const std::string kEnd = "-----------end_qor5_patcher-----------";

// The seed fixes the bytes, so a failing size fails again on the next run. Each byte is the low
// eight bits of one generator output.
std::string random_bytes(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (auto &c : s) c = (char)(rng() & 0xFF);
  return s;
}

// Patcher-like JSON text of roughly n bytes.
std::string json_text(size_t n) {
  std::string s = "{\n\t\"patcher\" : {\n\t\t\"boxes\" : [ ";
  // Whole boxes are added while the text is shorter than n, so the result can run past n. The
  // opening is already 31 characters, so an n up to 31 gives a frame without boxes.
  for (int i = 0; s.size() < n; i++)
    s += "{ \"box\" : { \"id\" : \"obj-" + std::to_string(i) + "\", \"text\" : \"metro " + std::to_string(i * 7) +
         "\", \"patching_rect\" : [ " + std::to_string(i % 500) + ".0, 20.0, 58.0, 22.0 ] } }, ";
  return s + "{ } ]\n\t}\n}\n";
}

// Owns one memory handle for the length of a scope, so a failed assertion that leaves a test early
// still frees it. text() ends at the first NUL and never reads past the handle's size; bytes()
// takes the whole handle, NULs included.
struct Handle {
  t_handle h = sysmem_newhandle(0);
  ~Handle() { sysmem_freehandle(h); }
  size_t size() const { return sysmem_handlesize(h); }
  std::string text() const { return std::string(*h, strnlen(*h, size())); }
  std::string bytes() const { return std::string(*h, size()); }
};

// Goes through text(), so the NUL and whatever follows it in the handle are not part of the
// result.
std::string compress(const std::string &text) {
  Handle out;
  EXPECT_EQ(compression_compressjson(text.data(), text.size(), out.h), 0);
  return out.text();
}

// 0 and the text, or the error and "<failed>".
std::string decompress(const std::string &text, t_qor_err *err = nullptr) {
  Handle out;
  t_qor_err e = compression_decompressjson(text.data(), text.size(), out.h);
  if (err) *err = e;
  if (e) return "<failed>";
  EXPECT_GT(out.size(), 0u);
  EXPECT_EQ((*out.h)[out.size() - 1], 0) << "NUL-terminated";
  // The final NUL is cut off by length and not searched for, so text with NULs inside comes back
  // whole.
  return std::string(*out.h, out.size() - 1);
}

// The encoded data lines of a full form.
std::vector<std::string> data_lines(const std::string &full) {
  std::vector<std::string> lines;
  // Matches the begin line only with a carriage return behind it, the form the compressor writes.
  // A text without both markers gives an empty list.
  size_t p = full.find(kBegin + "\r");
  size_t e = full.find(kEnd);
  if (p == std::string::npos || e == std::string::npos) return lines;
  std::string data = full.substr(p + kBegin.size() + 1, e - p - kBegin.size() - 1);
  for (size_t i = 0; i < data.size();) {
    // Each data line, the last included, must end in a carriage return: the search result is used
    // for the next start without a test for "not found".
    size_t cr = data.find('\r', i);
    lines.push_back(data.substr(i, cr - i));
    i = cr + 1;
  }
  return lines;
}

// ---- The encoding --------------------------------------------------------------

TEST(PackedTextEncoding, KnownTexts) {
  struct Case {
    std::string bytes, chars;
  } cases[] = {{"", ""}, {"a", "gA"}, {"abc", "gI1X"}, {std::string(3, '\0'), "...."}, {"\xff\xff\xff", "++++"}};
  // Bits are taken lowest first, six at a time. For "a" (0x61) the low six bits are 33, which is
  // "g", and the two bits left over are 1, which is "A". The three bytes of "abc" make 24 bits and
  // so exactly four characters, 33, 9, 54 and 24.
  for (const auto &c : cases) {
    EXPECT_EQ(packedtext::encode_counted(reinterpret_cast<const unsigned char *>(c.bytes.data()), c.bytes.size()),
              std::to_string(c.bytes.size()) + "." + c.chars);
    // The filler is not a value from the cases, so a byte that decode leaves unwritten shows up in
    // the comparison.
    std::string back(c.bytes.size(), 'x');
    EXPECT_TRUE(packedtext::decode(c.chars.data(), c.chars.size(), reinterpret_cast<unsigned char *>(back.data()),
                                   back.size()));
    EXPECT_EQ(back, c.bytes);
  }
}

// The toolkit's own 6-bit encoding of memory blocks is the same, both ways.
TEST(PackedTextEncoding, SameAsToolkitMemoryBlockEncoding) {
  // Going up one by one covers each remainder of n divided by 3, and so each way the last
  // character can be partly filled.
  for (size_t n = 0; n < 70; n++) {
    std::string bytes = random_bytes(n, (unsigned)n);
    juce::MemoryBlock block(bytes.data(), n);
    std::string ours = packedtext::encode_counted(reinterpret_cast<const unsigned char *>(bytes.data()), n);
    EXPECT_EQ(ours, block.toBase64Encoding().toStdString()) << n;
    // Digits of the count, the dot, then 8n bits rounded up to whole characters. Four bytes are 32
    // bits and need (32 + 5) / 6 = 6 characters, 8 in all with "4.".
    EXPECT_EQ(ours.size(), std::to_string(n).size() + 1 + (8 * n + 5) / 6);
    juce::MemoryBlock back;
    // Here the toolkit reads our text, so agreement is checked for reading as well as for writing.
    ASSERT_TRUE(back.fromBase64Encoding(ours));
    EXPECT_EQ(std::string(static_cast<const char *>(back.getData()), back.getSize()), bytes) << n;
  }
}

TEST(PackedTextEncoding, DecodingTableCoversExactlyTheAlphabet) {
  const unsigned char *table = atomarray_initdecodingtable();
  // A second call must answer the same pointer, so callers may hold on to the table.
  ASSERT_EQ(table, atomarray_initdecodingtable());
  const std::string alphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";
  int inside = 0;
  for (int c = 0; c < 256; c++) {
    size_t at = c ? alphabet.find((char)c) : std::string::npos;
    // An entry is the character's position in the alphabet, and 255 marks a character outside it.
    // The dot has position 0, which moves the letters up by one: "A" is 1, "Z" 26, "a" 27, "0" 53.
    EXPECT_EQ(table[c], at == std::string::npos ? 255 : (int)at) << c;
    inside += table[c] != 255;
  }
  EXPECT_EQ(inside, 64);
  EXPECT_EQ(table[(unsigned char)'.'], 0);
  EXPECT_EQ(table[(unsigned char)'Z'], 26);
  EXPECT_EQ(table[(unsigned char)'a'], 27);
  EXPECT_EQ(table[(unsigned char)'9'], 62);
  EXPECT_EQ(table[(unsigned char)'+'], 63);
}

TEST(PackedTextEncoding, DecodeStopsAtCharacterOutsideAlphabetAndDropsBitsPastTheBlock) {
  // The nines are there to be overwritten: the zeros expected below must come from decode itself.
  unsigned char out[4] = {9, 9, 9, 9};
  EXPECT_FALSE(packedtext::decode("gI=X", 4, out, sizeof out));
  // Twelve bits for four bytes: the rest is 0.
  ASSERT_TRUE(packedtext::decode("gA", 2, out, sizeof out));
  EXPECT_EQ(std::string((char *)out, 4), std::string("a\0\0\0", 4));
  // Four characters into one byte: only the first byte is written.
  unsigned char one[2] = {0, 0x55};
  ASSERT_TRUE(packedtext::decode("gI1X", 4, one, 1));
  EXPECT_EQ(one[0], 'a');
  EXPECT_EQ(one[1], 0x55);
}

// Bit ranges against a bit-by-bit reading of the same bit order.
TEST(PackedTextEncoding, BitRangesMatchBitByBitOrder) {
  std::string bytes = random_bytes(9, 7);
  const unsigned char *b = reinterpret_cast<const unsigned char *>(bytes.data());
  // The reference order: bit k is bit k % 8 of byte k / 8, lowest first. Bits past the end of the
  // block read as 0.
  auto bit = [&](size_t k) { return k / 8 < bytes.size() ? (b[k / 8] >> (k % 8)) & 1u : 0u; };
  // The nine bytes hold 72 bits, so ranges starting at 72, 75 and 78 lie wholly outside, and
  // others run over the end. A count of 32 from an unaligned start touches five bytes.
  for (size_t first = 0; first < 80; first += 3) {
    for (int count : {1, 6, 8, 13, 31, 32}) {
      t_qor_uint want = 0;
      for (int i = 0; i < count; i++) want |= (t_qor_uint)bit(first + i) << i;
      EXPECT_EQ(getBitRange(b, bytes.size(), first, count), want) << first << " " << count;
    }
  }
  EXPECT_EQ(getBitRange(b, 0, 0, 8), 0u);

  for (size_t first = 0; first < 80; first += 5) {
    for (int count : {1, 6, 11, 32}) {
      // A fresh copy for each range, so that bits set by one range cannot hide an error in the
      // next.
      std::string copy = bytes;
      unsigned char *w = reinterpret_cast<unsigned char *>(copy.data());
      t_qor_uint value = 0xA5C3F00Fu;
      setBitRange(w, copy.size(), first, count, value);
      for (size_t k = 0; k < 8 * copy.size(); k++) {
        unsigned got = (w[k / 8] >> (k % 8)) & 1u;
        // Bits outside the range must keep their old value. With first at 75 the range starts past
        // bit 71, so the whole block has to stay as it was.
        unsigned want = (k >= first && k < first + count) ? (value >> (k - first)) & 1u : bit(k);
        ASSERT_EQ(got, want) << first << " " << count << " bit " << k;
      }
    }
  }
}

// ---- Compressed patcher text ------------------------------------------------------

TEST(CompressedText, EmptyTextIsTheEightByteStreamOnOneLine) {
  Handle out;
  ASSERT_EQ(compression_compressjson("", 0, out.h), 0);
  const std::string data = "8.3o8......D.";  // 78 DA 03 00 00 00 00 01
  ASSERT_EQ(data.size(), 2u + 11u);
  EXPECT_EQ(out.text(), "<pre><code>\r" + kBegin + "\r" + data + "\r" + kEnd + "\r</code></pre>\r");
  // The handle is larger than the text in it. The text has 12 + 39 + 13 + 1 + 39 + 14 = 118
  // characters, while the size is 13 + 25 / 60 + 115 = 128.
  EXPECT_EQ(out.size(), data.size() + (data.size() + 12) / 60 + 115);
  EXPECT_EQ(decompress(out.text()), "");
}

TEST(CompressedText, DataIsZlibFormatAtLevelNine) {
  std::string full = compress("abc");
  auto lines = data_lines(full);
  ASSERT_EQ(lines.size(), 1u);
  // The first dot ends the count. Later dots are data, since the dot is also the character for six
  // zero bits.
  size_t dot = lines[0].find('.');
  size_t count = std::stoul(lines[0].substr(0, dot));
  std::string z(count, '\0');
  ASSERT_TRUE(packedtext::decode(lines[0].data() + dot + 1, lines[0].size() - dot - 1,
                                 reinterpret_cast<unsigned char *>(z.data()), count));
  EXPECT_EQ((unsigned char)z[0], 0x78);  // deflate, 32 KiB window
  EXPECT_EQ((unsigned char)z[1], 0xDA);  // level 9
  // The checksum is stored high byte first. Its low half is 1 + 97 + 98 + 99 = 295 = 0x0127, and
  // its high half is the sum of the running values 98 + 196 + 295 = 589 = 0x024D.
  EXPECT_EQ(z.substr(z.size() - 4), std::string("\x02\x4d\x01\x27", 4));  // Adler-32 of "abc"
  EXPECT_EQ(decompress(full), "abc");
}

TEST(CompressedText, LinesOfSixtyCharactersEveryLineEndedByCarriageReturn) {
  // These flags prove that the two boundary lengths really came up in the loop. Otherwise the line
  // checks could pass without having met them.
  bool saw61 = false, saw180 = false;
  for (size_t n = 20; n < 140; n++) {
    std::string text = random_bytes(n, 100 + (unsigned)n);  // stored, so the data grows with n
    Handle out;
    ASSERT_EQ(compression_compressjson(text.data(), n, out.h), 0);
    std::string full = out.text();
    EXPECT_EQ(full.find('\n'), std::string::npos);
    ASSERT_EQ(full.back(), '\r');
    auto lines = data_lines(full);
    size_t L = 0;
    for (size_t i = 0; i < lines.size(); i++) {
      // L counts the data characters without their line ends, but with the count and its dot.
      L += lines[i].size();
      if (i + 1 < lines.size()) EXPECT_EQ(lines[i].size(), 60u);
      else EXPECT_GE(lines[i].size(), 1u);
      EXPECT_LE(lines[i].size(), 60u);
    }
    // Rounded up, so a length that is a multiple of 60 gets no empty line at the end.
    EXPECT_EQ(lines.size(), (L + 59) / 60);
    EXPECT_EQ(out.size(), L + (L + 12) / 60 + 115);
    EXPECT_EQ(full.size(), 12 + 39 + L + lines.size() + 39 + 14);
    // 43 compressed bytes give "43." and 58 characters, 61 in all, so one character is left for a
    // second line. 132 bytes give "132." and 176 characters, 180 in all, which fills three lines
    // exactly.
    saw61 |= L == 61 && lines.size() == 2 && lines[1].size() == 1;
    saw180 |= L == 180 && lines.size() == 3;
    EXPECT_EQ(decompress(full), text);
  }
  EXPECT_TRUE(saw61);
  EXPECT_TRUE(saw180);
}

TEST(CompressedText, RoundTripsTextsOfManySizes) {
  for (size_t n : {1, 2, 59, 60, 61, 1000, 32767, 32768, 70000, 300000}) {
    std::string text = json_text(n);
    EXPECT_EQ(decompress(compress(text)), text) << n;
  }
  // Random bytes hardly compress and can hold NULs and line ends, so this shows that neither is
  // treated as the end of the text.
  std::string binary = random_bytes(100000, 3);
  EXPECT_EQ(decompress(compress(binary)), binary);
}

TEST(CompressedText, ReaderFindsTheBlockAnywhereAndSkipsOtherCharacters) {
  const std::string json = json_text(2000);
  const std::string full = compress(json);
  auto replace_all = [](std::string s, const std::string &from, const std::string &to) {
    // The search goes on behind the replacement. Otherwise turning a carriage return into carriage
    // return and line feed would find its own output again and never finish.
    for (size_t p = 0; (p = s.find(from, p)) != std::string::npos; p += to.size()) s.replace(p, from.size(), to);
    return s;
  };
  // What is put between the lines here (line ends, blanks, ">") is outside the 6-bit alphabet, so
  // the reader can tell it from data. Words and markup stand only before the begin line or after
  // the end line.
  struct Case {
    const char *what;
    std::string text;
  } cases[] = {
      {"as written", full},
      {"after other text", "Here is my patch, paste it:\r\n\r\n" + full + "\r\nbye"},
      {"line feeds", replace_all(full, "\r", "\n")},
      {"carriage return and line feed", replace_all(full, "\r", "\r\n")},
      {"blanks", replace_all(full, "\r", " ")},
      {"quoted in a mail", "> " + replace_all(full, "\r", "\n> ")},
      {"wrapped in markup", "<html><body><div class=\"code\">" + replace_all(full, "\r", "\n") +
                                "</div></body></html>"},
      {"without the pre lines", kBegin + "\n" + data_lines(full)[0] + "\n" +
                                    full.substr(full.find(data_lines(full)[1]))},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(compression_istextcompressedjson(c.text.data(), c.text.size()), 1) << c.what;
    EXPECT_EQ(decompress(c.text), json) << c.what;
  }
}

TEST(CompressedText, RecognitionNeedsTheBeginLineBeforeTheLastThirtyEightBytes) {
  // The begin line is found only if it starts before length - 38, so at least one more byte must
  // follow it. At start 0 a length of 38 fails and 39 succeeds; at start 10 the same happens with
  // 48 and 49.
  struct Case {
    std::string text;
    size_t length;
    t_qor_int want;
  } cases[] = {
      {kBegin, 38, 0},
      {kBegin + "x", 39, 1},
      {"some text " + kBegin, 48, 0},
      {"some text " + kBegin + "\r", 49, 1},
      {kBegin + "x", 38, 0},  // the length given, not the text, bounds the search
      {std::string("ab\0", 3) + kBegin + "\r", 42, 0},  // the search stops at a NUL
      {"----------begin_qor5_patcher---------x and more", 47, 0},
      {"", 0, 0},
  };
  for (const auto &c : cases)
    EXPECT_EQ(compression_istextcompressedjson(c.text.data(), c.length), c.want) << c.text;
  // A null text answers 0 whatever length comes with it.
  EXPECT_EQ(compression_istextcompressedjson(nullptr, 100), 0);
}

TEST(CompressedText, ErrorsAndDamage) {
  t_qor_err err = 0;
  // Text without a begin line is an error, unlike a block that is present but damaged.
  EXPECT_EQ(decompress("{ \"plain\" : \"json\" }", &err), "<failed>");
  EXPECT_EQ(err, -1);
  Handle out;
  EXPECT_EQ(compression_decompressjson(nullptr, 10, out.h), -1);
  EXPECT_EQ(compression_decompressjson(kBegin.c_str(), kBegin.size(), nullptr), -1);
  EXPECT_EQ(compression_compressjson("abc", 3, nullptr), -1);
  EXPECT_EQ(compression_compressjson(nullptr, 3, out.h), -1);

  // Damaged data still answers 0, with what could be inflated.
  const std::string json = json_text(5000);
  std::string full = compress(json);
  // The first half of the block with a valid end line behind it, so the compressed stream breaks
  // off in the middle.
  std::string cut = full.substr(0, full.size() / 2) + "\r" + kEnd + "\r";
  std::string got = decompress(cut, &err);
  EXPECT_EQ(err, 0);
  EXPECT_LT(got.size(), json.size());
  EXPECT_EQ(json.compare(0, got.size(), got), 0) << "a prefix of the text";
  std::string flipped = full;
  // 39 skips the begin line and its carriage return, and 30 more reaches into the first data line.
  // What comes out of the changed stream is left open; only the answer 0 is checked.
  flipped[full.find(kBegin) + 39 + 30] ^= 0x01;
  decompress(flipped, &err);
  EXPECT_EQ(err, 0);
  // No "." in the data: nothing.
  EXPECT_EQ(decompress(kBegin + "\rABC\r" + kEnd + "\r", &err), "");
  EXPECT_EQ(err, 0);
}

TEST(CompressedText, DataRunsToTheTextEndWhenTheEndLineIsMissing) {
  const std::string json = json_text(3000);
  std::string full = compress(json);
  // Cut just before the end marker, so the text still holds all the data and its last carriage
  // return.
  std::string open = full.substr(0, full.find(kEnd));
  EXPECT_EQ(decompress(open), json);
}

// A short text cannot claim more memory than its characters carry, nor
// inflate past the limit.
TEST(CompressedText, DecompressionIsBounded) {
  // The count does not fit in 64 bits. substr(3) removes the real "11.": the stream for "abc" has
  // 2 header bytes, 5 of data and 4 of checksum. The decoded size therefore has to follow the
  // characters present, not the number claimed.
  std::string huge_count = kBegin + "\r99999999999999999999999999." + data_lines(compress("abc"))[0].substr(3) + "\r" +
                           kEnd + "\r";
  t_qor_err err = -1;
  EXPECT_EQ(decompress(huge_count, &err), "abc");
  EXPECT_EQ(err, 0);

  std::string zeros(1 << 20, '\0');
  std::string bomb = compress(zeros);
  EXPECT_LT(bomb.size(), 2000u);
  Handle out;
  // On reaching the limit the output is cut back to an empty text, one byte holding the NUL, so no
  // partly inflated data is left for the caller.
  EXPECT_EQ(packedtext::decompress(bomb.data(), bomb.size(), out.h, false, 65536), -1);
  EXPECT_EQ(out.size(), 1u);
  EXPECT_EQ((*out.h)[0], 0);
  // The limit is inclusive and does not count the closing NUL: 1048576 bytes pass with a limit of
  // 1048576, and the handle ends up one byte larger.
  ASSERT_EQ(packedtext::decompress(bomb.data(), bomb.size(), out.h, false, zeros.size()), 0);
  EXPECT_EQ(out.size(), zeros.size() + 1);
  EXPECT_EQ(std::string(*out.h, zeros.size()), zeros);
}

TEST(CompressedText, HeadlessFormIsTheDataOnOneLine) {
  const std::string json = json_text(4000);
  Handle out;
  ASSERT_EQ(compression_compressjson_headless(json.data(), json.size(), out.h), 0);
  std::string data = out.text();
  EXPECT_EQ(out.size(), data.size() + data.size() / 60 + 11);
  std::string lines;
  // Joining the lines of the full form must give the headless text, so the two forms differ only
  // in framing and line breaks.
  for (const auto &l : data_lines(compress(json))) lines += l;
  EXPECT_EQ(data, lines);
  // Only the count, its dot and characters of the alphabet may appear, none of which belongs to
  // markup or a marker line.
  EXPECT_EQ(data.find_first_of("\r\n -<"), std::string::npos);

  Handle back;
  ASSERT_EQ(compression_decompressjson_headless(data.data(), data.size(), back.h), 0);
  EXPECT_EQ(back.text(), json);
  // Broken into lines, it still reads.
  std::string broken = data.substr(0, 50) + "\r\n" + data.substr(50);
  ASSERT_EQ(compression_decompressjson_headless(broken.data(), broken.size(), back.h), 0);
  EXPECT_EQ(back.text(), json);
  EXPECT_EQ(compression_decompressjson_headless(nullptr, 0, back.h), -1);
}

TEST(CompressedText, ThreadsCompressAndDecompressAtOnce) {
  std::vector<std::thread> threads;
  // Sized before the threads start and never resized. Each thread writes only its own element, so
  // no lock is needed.
  std::vector<int> ok(6, 0);
  for (int t = 0; t < 6; t++) {
    threads.emplace_back([t, &ok] {
      std::string json = json_text(2000 + 500 * t);
      int good = 0;
      for (int i = 0; i < 8; i++) {
        Handle a, b;
        if (compression_compressjson(json.data(), json.size(), a.h) != 0) continue;
        // The handle's full size is passed, including the bytes behind the text, so the reader has
        // to stop at the end line by itself. Comparing through text() is enough because the JSON
        // holds no NUL.
        if (compression_decompressjson(*a.h, a.size(), b.h) == 0 && b.text() == json) good++;
      }
      ok[t] = good;
    });
  }
  for (auto &th : threads) th.join();
  for (int t = 0; t < 6; t++) EXPECT_EQ(ok[t], 8) << t;
}

// ---- Packed binary data ---------------------------------------------------------------

class PackedBinaryData : public ::testing::Test {
 protected:
  void SetUp() override { d = dictionary_new(); }
  void TearDown() override { object_free(d); }

  // The array is flagged to free its children, so freeing it also frees the object passed as
  // third. Callers must not free that object themselves.
  t_atomarray *array_of(t_qor_int count, t_symbol *type, t_object *third) {
    t_atom av[3];
    atom_setlong(av, count);
    atom_setsym(av + 1, type);
    atom_setobj(av + 2, third);
    t_atomarray *a = atomarray_new(3, av);
    atomarray_flags(a, ATOMARRAY_FLAG_FREECHILDREN);
    return a;
  }

  // A new array of the atoms stored under key, read without turning strings
  // into symbols; it does not own them.
  t_atomarray *stored_atoms(t_symbol *key) {
    t_qor_int ac = 0;
    t_atom *av = nullptr;
    EXPECT_EQ(dictionary_getatoms_ext(d, key, 0, &ac, &av), 0);
    return atomarray_new(ac, av);
  }

  t_dictionary *d = nullptr;
};

TEST_F(PackedBinaryData, StoresCountTypeAndCharacters) {
  ASSERT_EQ(binarydata_appendtodictionary("abc", 3, gensym("k"), gensym("t"), d), 0);
  t_qor_int ac = 0;
  t_atom *av = nullptr;
  ASSERT_EQ(dictionary_getatoms_ext(d, gensym("k"), 0, &ac, &av), 0);  // as stored, unconverted
  ASSERT_EQ(ac, 3);
  EXPECT_EQ(atom_gettype(av), A_INT);
  EXPECT_EQ(atom_getlong(av), 3);
  EXPECT_EQ(atom_getsym(av + 1), gensym("t"));
  ASSERT_EQ(atom_gettype(av + 2), A_OBJ);
  t_object *s = (t_object *)atom_getobj(av + 2);
  ASSERT_EQ(object_class(s), string_class());
  // The characters stand without count and dot, because the count has its own atom in front.
  EXPECT_STREQ(string_getptr((t_string *)s), "gI1X");

  // Fetching the array through the dictionary may turn the string into a
  // symbol; it unpacks all the same.
  t_object *o = nullptr;
  ASSERT_EQ(dictionary_getatomarray(d, gensym("k"), &o), 0);
  char *data = nullptr;
  t_qor_size length = 0;
  t_symbol *type = nullptr;
  ASSERT_EQ(atomarray_decodebinarydata((t_atomarray *)o, &data, &length, &type), 0);
  EXPECT_EQ(std::string(data, length), "abc");
  EXPECT_EQ(type, gensym("t"));
  // The block is exactly as long as the data, with no NUL added, so it must be read by length. The
  // caller frees it.
  EXPECT_EQ(sysmem_ptrsize(data), 3u);
  sysmem_freeptr(data);
}

// Through a JSON file and back, where the type and the text return as strings.
TEST_F(PackedBinaryData, SurvivesJsonText) {
  std::string bytes = random_bytes(777, 5);
  ASSERT_EQ(binarydata_appendtodictionary(bytes.data(), bytes.size(), gensym("preview_image"), gensym("png"), d), 0);
  t_jsonwriter *w = jsonwriter_new();
  ASSERT_EQ(jsonwriter_writedictionary(w, d), 0);
  t_handle json = nullptr;
  jsonwriter_getoutput(w, &json);
  t_jsonreader *r = jsonreader_new();
  t_atom result;
  ASSERT_EQ(jsonreader_parse(r, *json, &result), 0);
  object_free(r);
  object_free(w);
  t_dictionary *back = (t_dictionary *)atom_getobj(&result);
  t_qor_int ac = 0;
  t_atom *av = nullptr;
  ASSERT_EQ(dictionary_getatoms_ext(back, gensym("preview_image"), 0, &ac, &av), 0);
  ASSERT_EQ(ac, 3);
  t_atomarray *a = atomarray_new(3, av);  // the atoms as the reader made them
  char *data = nullptr;
  t_qor_size length = 0;
  t_symbol *type = nullptr;
  ASSERT_EQ(atomarray_decodebinarydata(a, &data, &length, &type), 0);
  EXPECT_EQ(std::string(data, length), bytes);
  EXPECT_EQ(type, gensym("png"));
  sysmem_freeptr(data);
  // The array borrows the atoms of the dictionary that was read, so it goes first and the
  // dictionary after it.
  object_free(a);
  object_free(back);
}

TEST_F(PackedBinaryData, RoundTripsBlocksOfManySizes) {
  for (size_t n : {1, 2, 3, 4, 5, 63, 64, 65, 1000, 40000}) {
    std::string bytes = random_bytes(n, (unsigned)n);
    // One key for each size, so the blocks lie side by side in the dictionary and none replaces
    // another.
    t_symbol *key = gensym(("b" + std::to_string(n)).c_str());
    ASSERT_EQ(binarydata_appendtodictionary(bytes.data(), n, key, gensym("png"), d), 0);
    t_atomarray *a = stored_atoms(key);
    char *data = nullptr;
    t_qor_size length = 0;
    t_symbol *type = nullptr;
    ASSERT_EQ(atomarray_decodebinarydata(a, &data, &length, &type), 0) << n;
    EXPECT_EQ(std::string(data, length), bytes) << n;
    EXPECT_EQ(type, gensym("png"));
    sysmem_freeptr(data);
    object_free(a);
  }
}

TEST_F(PackedBinaryData, ShortTextFillsTheRestWithZeros) {
  // The count asks for four bytes, but "gA" carries only 12 bits: eight make the "a", and the
  // other four are 0.
  t_atomarray *a = array_of(4, gensym("t"), (t_object *)string_new("gA"));
  char *data = nullptr;
  t_qor_size length = 0;
  t_symbol *type = nullptr;
  ASSERT_EQ(atomarray_decodebinarydata(a, &data, &length, &type), 0);
  ASSERT_EQ(length, 4u);
  EXPECT_EQ(std::string(data, 4), std::string("a\0\0\0", 4));
  sysmem_freeptr(data);
  object_free(a);
}

TEST_F(PackedBinaryData, WrongShapesFailWithClearedOutputs) {
  struct Case {
    const char *what;
    t_atomarray *array;
  } cases[] = {
      {"character outside the alphabet", array_of(3, gensym("t"), (t_object *)string_new("gI=X"))},
      {"count 0", array_of(0, gensym("t"), (t_object *)string_new("gI1X"))},
      {"negative count", array_of(-3, gensym("t"), (t_object *)string_new("gI1X"))},
      {"count past the limit", array_of((t_qor_int)COMPRESSION_MAX_BYTES + 1, gensym("t"),
                                        (t_object *)string_new("gI1X"))},
      {"third atom not a string", array_of(3, gensym("t"), (t_object *)dictionary_new())},
      {"two atoms", atomarray_new(0, nullptr)},
  };
  t_atom two[2];
  atom_setlong(two, 3);
  atom_setsym(two + 1, gensym("t"));
  // Fills the last case, which was made empty above. The index 5 is its place in the list, so a
  // case added before it moves the index.
  atomarray_setatoms(cases[5].array, 2, two);
  for (const auto &c : cases) {
    // The outputs start with values that are neither null nor 0, so the checks below can only pass
    // if the failing call clears them.
    char *data = (char *)1;
    t_qor_size length = 9;
    t_symbol *type = gensym("x");
    EXPECT_EQ(atomarray_decodebinarydata(c.array, &data, &length, &type), -1) << c.what;
    EXPECT_EQ(data, nullptr) << c.what;
    EXPECT_EQ(length, 0u) << c.what;
    EXPECT_EQ(type, nullptr) << c.what;
    object_free(c.array);
  }
  char *data = nullptr;
  t_qor_size length = 0;
  t_symbol *type = nullptr;
  EXPECT_EQ(atomarray_decodebinarydata(nullptr, &data, &length, &type), -1);
  EXPECT_EQ(binarydata_appendtodictionary("abc", 3, gensym("k"), gensym("t"), nullptr), -1);
  EXPECT_EQ(binarydata_appendtodictionary(nullptr, 3, gensym("k"), gensym("t"), d), -1);
  // Neither of the refused calls may leave an entry behind, not even an empty one under the key.
  EXPECT_EQ(dictionary_getentrycount(d), 0);
}

}  // namespace
