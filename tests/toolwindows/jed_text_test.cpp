// The text window's text in and out: Mac Roman read as UTF-8 (the bytes made
// by iconv), conversions of inserted text, pasting the clipboard (compressed
// patcher text as its JSON) and a scratch window that closes without asking.
#include <gtest/gtest.h>
#include <stdio.h>

#include <string>

#include "core/objects/atom.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/packedtext.h"
#include "core/runtime/sysmem.h"
#include "fake_clipboard.h"
#include "kernel_fixture.h"
#include "toolwindows/clipboard_object.h"
#include "toolwindows/jed.h"
#include "toolwindows/jed_frame.h"

namespace {

// Answers what the shell command prints on standard output, gathered in blocks of up to 4096
// bytes. The exit status is dropped, so a command that can't run looks like empty output and
// callers have to check for that.
std::string run(const std::string &command) {
  std::string out;
  if (FILE *p = popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    pclose(p);
  }
  return out;
}

// The classes have to exist before an editor can be made. Each test calls this, so both init
// functions run more than once in a process.
t_object *new_jed() {
  jed_initclass();
  clipboard_initclass();
  return (t_object *)object_new_typed(gensym("nobox"), gensym("jed"), 0, nullptr);
}

void paste(t_object *ed) {
  t_atom rv;
  object_method_typed(ed, gensym("paste"), 0, nullptr, &rv);
}

// Each accented character and the dagger also exists in Mac Roman, so iconv can convert the text
// there and back without loss. It holds no single quote, which would end the quoted shell argument
// below.
const char *const kAccented = "caf\xc3\xa9 \xc3\x86\xc3\x98 \xe2\x80\xa0 na\xc3\xafve";

TEST(JedText, MacRomanBytesAreReadAsUtf8) {
  std::string command = "printf '%s' '";
  command.append(kAccented).append("' | iconv -f UTF-8 -t MACINTOSH");
  const std::string macroman = run(command);
  ASSERT_FALSE(macroman.empty());
  // If both were the same bytes, the checks below would pass without any conversion.
  ASSERT_NE(macroman, kAccented);
  t_object *ed = new_jed();
  // No encoding is named here, so the editor has to recognise Mac Roman from the bytes;
  // "inserttext" below is told it.
  EXPECT_EQ((intptr_t)object_method(ed, gensym("settext"), (void *)macroman.c_str(), nullptr), 0);
  EXPECT_STREQ(jed_gettext(ed), kAccented);
  object_method(ed, gensym("settext"), (void *)kAccented, nullptr);
  EXPECT_STREQ(jed_gettext(ed), kAccented) << "valid UTF-8 stays as it is";
  object_method(ed, gensym("settext"), (void *)"", nullptr);
  object_method(ed, gensym("inserttext"), (void *)macroman.c_str(), gensym("macroman"));
  EXPECT_STREQ(jed_gettext(ed), kAccented);
  object_free(ed);
}

TEST(JedText, PasteInsertsTheClipboardsTextAndDecompressesPatcherText) {
  t_object *ed = new_jed();
  const std::string json = "{\"boxes\":[{\"box\":{\"id\":\"obj-1\"}}]}";
  t_handle h = sysmem_newhandle(0);
  ASSERT_EQ(compression_compressjson(json.c_str(), json.size(), h), QOR_ERR_NONE);
  clipboard_settext(*h);
  sysmem_freehandle(h);
  paste(ed);
  // Found at 0 means that the editor's text starts with the JSON; anything after it is left open.
  EXPECT_EQ(std::string(jed_gettext(ed)).find(json), 0u) << jed_gettext(ed);
  clipboard_settext(" plain");
  paste(ed);
  // Matching from the closing brace shows that the second paste goes right behind the first.
  EXPECT_NE(std::string(jed_gettext(ed)).find("} plain"), std::string::npos) << jed_gettext(ed);
  // Command-V in the editor runs the window's "paste" command.
  clipboard_settext(" keyed");
  jed_getframe(ed)->getTextEditor()->getEditor().keyPressed(juce::KeyPress('V', juce::ModifierKeys::commandModifier, 0));
  EXPECT_NE(std::string(jed_gettext(ed)).find("} plain keyed"), std::string::npos) << jed_gettext(ed);
  object_free(ed);
}

}  // namespace
