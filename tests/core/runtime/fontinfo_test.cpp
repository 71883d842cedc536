// Legacy font numbers and names, sizes and the conversion of legacy text.
#include <gtest/gtest.h>

#include <string.h>

#include "core/console_capture.h"
#include "core/runtime/fontinfo.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "kernel_fixture.h"

using console_capture::console_texts;

TEST(FontInfo, BuiltInRowsAnswerNamesAndNumbers) {
  // Numbers and names don't map one to one: 4 gives Courier New, but Courier New gives 141. A
  // number without a row, such as -17 or 4000, falls back to Arial, while an unknown name gives 0.
  // Names match without regard to case.
  fontinfo_init();
  struct {
    short number;
    const char *name;
  } const names[] = {{3, "Geneva"},         {4, "Courier New"},       {12077, "Arial Black"},
                     {142, "@Arial Unicode MS"}, {315, "WST_Span"}, {-17, "Arial"}, {4000, "Arial"}};
  for (const auto &r : names) EXPECT_STREQ(fontinfo_getname(r.number)->s_name, r.name) << r.number;
  struct {
    const char *name;
    short number;
  } const numbers[] = {{"ARIAL", 139}, {"arial black", 12077}, {"Geneva", 3}, {"Courier New", 141},
                       {"No Such Font", 0}};
  for (const auto &r : numbers) EXPECT_EQ(fontinfo_getnumber(gensym(r.name)), r.number) << r.name;
  EXPECT_DOUBLE_EQ(fontinfo_getsize(12), 12.0);
  EXPECT_EQ(fontinfo_getencoding(3), QOR_FONTENCODING_ROMAN);
}

TEST(FontInfo, AddedRowsReplaceAndOutOfRangeNumbersAreRefused) {
  EXPECT_EQ(fontinfo_add(nullptr, 500, gensym("Foo")), QOR_ERR_NONE);
  EXPECT_EQ(fontinfo_getname(500), gensym("Foo"));
  // Symbols are compared by address and foo and Foo are different symbols, so finding the row
  // depends on folding the case.
  EXPECT_EQ(fontinfo_getnumber(gensym("foo")), 500);
  // 500 + 65536 would become 500 again if cut to 16 bits and would overwrite the row just added.
  // The later check that 500 is still Foo guards against that.
  EXPECT_EQ(fontinfo_add(nullptr, 500 + 65536, gensym("Bar")), QOR_ERR_GENERIC);
  EXPECT_EQ(fontinfo_add(nullptr, -40000, gensym("Bar")), QOR_ERR_GENERIC);
  EXPECT_EQ(fontinfo_getname(500), gensym("Foo"));
  EXPECT_EQ(fontinfo_lowersym(gensym("MiXeD Case")), gensym("mixed case"));
  t_fontinfo *r = fontinfo_new();
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->f_number, -1);
  EXPECT_EQ(r->f_name, gensym(""));
  fontinfo_free(r);
}

TEST(FontInfo, LegacyTextIsConvertedToUtf8) {
  char *out = nullptr;
  const char roman[] = "caf\x8e \xa5";  // e acute and a bullet in Mac Roman
  ASSERT_EQ(fontinfo_convert(nullptr, roman, (long)strlen(roman), QOR_FONTENCODING_ROMAN, &out), QOR_ERR_NONE);
  EXPECT_STREQ(out, "caf\xc3\xa9 \xe2\x80\xa2");
  sysmem_freeptr(out);

  // UTF-8 that was read as Mac Roman: turned back, then converted.
  char *misread = nullptr;
  // Traced through: 8E becomes C3 A9, is turned back into 8E, and is converted to C3 A9 again. A
  // correct round trip therefore ends with the bytes it started from.
  ASSERT_EQ(fontinfo_convert(nullptr, "\x8e", 1, QOR_FONTENCODING_ROMAN, &misread), QOR_ERR_NONE);
  char *back = nullptr;
  ASSERT_EQ(fontinfo_reconvert(nullptr, misread, (long)strlen(misread), QOR_FONTENCODING_ROMAN, &back), QOR_ERR_NONE);
  EXPECT_STREQ(back, "\xc3\xa9");
  sysmem_freeptr(back);
  // One byte more than the text leaves room for the NUL. The conversion changes the handle in
  // place, so the text is read through h afterwards.
  char **h = sysmem_newhandle((t_qor_size)strlen(misread) + 1);
  memcpy(*h, misread, strlen(misread) + 1);
  ASSERT_EQ(fontinfo_reconverthandle(nullptr, h, QOR_FONTENCODING_ROMAN), QOR_ERR_NONE);
  EXPECT_STREQ(*h, "\xc3\xa9");
  sysmem_freehandle(h);
  sysmem_freeptr(misread);

  // Empties the captured console first, so that the comparison below sees only the message of the
  // failing conversion.
  console_texts();
  EXPECT_EQ(fontinfo_convert(nullptr, "abc", 3, 0x7777, &out), QOR_ERR_GENERIC);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(console_texts(), std::vector<std::string>{"error -1 converting text"});
}
