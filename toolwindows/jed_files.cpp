// The text editor window's text in and out: files opened and saved,
// character sets converted, find and line selection.
#include <string.h>

#include <string>

#include "core/files/filedialogs.h"
#include "core/files/filetype.h"
#include "core/files/path.h"
#include "core/objects/attr_typed.h"
#include "core/objects/binbuf.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/charset.h"
#include "core/runtime/console.h"
#include "core/runtime/filehandle.h"
#include "core/runtime/ouch.h"
#include "core/runtime/sysmem.h"
#include "patcher/ui_services.h"
#include "toolwindows/jed.h"
#include "toolwindows/jed_find.h"
#include "toolwindows/jed_frame.h"
#include "toolwindows/jed_private.h"
#include "toolwindows/texteditor.h"

namespace {

// Moves text between the editor's document, disk files and binbufs, and runs the searches of the
// find bar. Text enters as bytes, is converted to UTF-8 and then set in the editor; it leaves as a
// UTF-8 handle that whoever asked for it must free. Opening builds an ownerless editor, names it,
// settles its syntax and then fills it. Saving offers the text to the owner first and writes a
// file itself when the owner does not take it.
t_symbol *sym(const char *s) { return gensym(s); }

// The text as UTF-8 from the named character set; false when it cannot be
// converted (the error in *err).
bool to_utf8(const char *text, t_symbol *charset, std::string &out, t_qor_err *err) {
  if (!text) text = "";
  // Text already in UTF-8 is copied as it is, without a validity check.
  if (!charset || charset == sym("utf-8")) {
    out = text;
    return true;
  }
  charset_init();
  char *converted = nullptr;
  long length = 0;
  *err = charset_convert(charset, text, (long)strlen(text), sym("utf-8"), &converted, &length);
  if (*err || !converted) {
    // A conversion that reports no error but yields no text still counts as a failure, so the
    // caller never sees false together with a zero error.
    if (!*err) *err = QOR_ERR_GENERIC;
    return false;
  }
  out.assign(converted, (size_t)length);
  sysmem_freeptr(converted);
  return true;
}

// Bytes that are not valid UTF-8 are taken as Mac Roman. Plain ASCII is valid UTF-8, so it stays
// "utf-8", as does a null text.
t_symbol *detected_charset(const char *text) {
  return sym(text && !charset_isvalidutf8(text, 0, nullptr) ? "macroman" : "utf-8");
}

// A new editor without owner showing the text (UTF-8).
t_object *open_text(const char *text) {
  t_object *ed = jed_new(nullptr, 0);
  if (ed) object_method(ed, sym("settext"), text, sym("utf-8"));
  return ed;
}

// Moves the insertion point past the hit, highlights it, focuses the editor.
void select_hit(t_jed *x, int at, int length) {
  JedCodeEditorComponent &e = x->j_editor->getEditor();
  juce::CodeDocument &doc = x->j_editor->getDocument();
  // The caret ends up after the hit, so the next forward search starts beyond it instead of
  // finding the same place again.
  e.selectRegion(juce::CodeDocument::Position(doc, at), juce::CodeDocument::Position(doc, at + length));
  if (e.isShowing()) e.grabKeyboardFocus();
}

// Gathers what both searches need. It fails without an editor or find bar, or when the search text
// is empty, and the searches then return 0 and leave the selection alone.
bool find_inputs(t_jed *x, juce::String &text, juce::String &needle, int &caret) {
  if (!x->j_editor || !x->j_frame || !x->j_frame->getFindBar()) return false;
  needle = x->j_frame->getFindBar()->getFindText();
  if (needle.isEmpty()) return false;
  text = x->j_editor->getDocument().getAllContent();
  caret = x->j_editor->getEditor().getCaretPos().getPosition();
  return true;
}

}  // namespace

// The handle has one byte more than the text for the terminator, which length leaves out: "aé" is
// 3 bytes in UTF-8, so length is 3 and the handle 4. A handle whose memory is null can come back
// too, with length unwritten, so callers should test both levels.
t_handle jed_texthandle(t_jed *x, t_qor_int *length) {
  if (!x->j_editor) return nullptr;
  const juce::String text = x->j_editor->getDocument().getAllContent();
  const size_t n = text.getNumBytesAsUTF8();
  t_handle h = sysmem_newhandle((t_qor_size)n + 1);
  if (!h || !*h) return h;
  memcpy(*h, text.toRawUTF8(), n + 1);
  if (length) *length = (t_qor_int)n;
  return h;
}

// Changes the name, folder and title but not the syntax; callers follow up with jed_updatesyntax
// when the suffix may have changed.
t_qor_err jed_filename(t_jed *x, const char *name, t_qor_int path) {
  if (!x->j_editor) return QOR_ERR_GENERIC;
  x->j_filename = sym(name ? name : "");
  x->j_path = (short)path;
  object_attr_setsym(x, sym("title"), x->j_filename);
  return QOR_ERR_NONE;
}

// A null charset is detected from the bytes here, whereas jed_inserttext takes null as UTF-8. If
// conversion fails, the existing text stays.
t_qor_err jed_settext(t_jed *x, const char *text, t_symbol *charset) {
  if (!x->j_editor) return QOR_ERR_GENERIC;
  if (!charset) charset = detected_charset(text);
  std::string utf8;
  t_qor_err err = QOR_ERR_NONE;
  if (!to_utf8(text, charset, utf8, &err)) return err;
  x->j_editor->setText(juce::String::fromUTF8(utf8.data(), (int)utf8.size()), false);
  return QOR_ERR_NONE;
}

t_qor_err jed_inserttext(t_jed *x, const char *text, t_symbol *charset) {
  if (!x->j_editor) return QOR_ERR_GENERIC;
  std::string utf8;
  t_qor_err err = QOR_ERR_NONE;
  if (!to_utf8(text, charset, utf8, &err)) return err;
  x->j_editor->getEditor().insertTextAtCaret(juce::String::fromUTF8(utf8.data(), (int)utf8.size()));
  return QOR_ERR_NONE;
}

t_qor_err jed_saveto(t_jed *x, const char *name, t_qor_int path) {
  if (!name) return QOR_ERR_GENERIC;
  t_qor_int length = 0;
  t_handle h = jed_texthandle(x, &length);
  if (!h || !*h) {
    object_error((t_object *)x, "%s: error allocating memory to write file", name);
    if (h) sysmem_freehandle(h);
    return QOR_ERR_OUT_OF_MEM;
  }
  t_qor_err err = QOR_ERR_NONE;
  // A nonzero reply from "edsave" means the owner has taken the text. No file is written, and the
  // rest goes on as after a successful save.
  if (!(x->j_owner && zgetfn(x->j_owner, sym("edsave")) &&
        object_method(x->j_owner, sym("edsave"), h, (void *)(intptr_t)length, name, (void *)(intptr_t)path))) {
    t_filehandle fh = nullptr;
    err = path_createsysfile(name, (short)path, (t_qor_int)FILETYPE_TEXT, &fh);
    if (err) {
      object_error((t_object *)x, "%s: error %d creating file", name, (int)err);
    } else {
      err = sysfile_writetextfile(fh, h, TEXT_LB_NATIVE);
      if (err) object_error((t_object *)x, "%s: error %d writing file", name, (int)err);
      // Closes the file after a failed write as well.
      sysfile_close(fh);
    }
  }
  sysmem_freehandle(h);
  // A failed save keeps the old name and "dirty": the text is not on disk.
  if (err) return err;
  jed_filename(x, name, path);
  x->j_editor->getDocument().setSavePoint();
  object_attr_setchar(x, sym("dirty"), 0);
  // The new name may carry another suffix: saving "a.txt" as "a.js" rebuilds the editor. It
  // follows the clearing of "dirty" because the rebuild restores the flag it finds.
  jed_updatesyntax(x);
  return QOR_ERR_NONE;
}

t_qor_int jed_findnext(t_jed *x) {
  juce::String text, needle;
  int caret = 0;
  if (!find_inputs(x, text, needle, caret)) return 0;
  int at = jed_findforward(text, needle, caret);
  // Wraps around: with the caret at 80 and the sole match at 10, the first search fails and this
  // one, from the start, finds it.
  if (at < 0) at = jed_findforward(text, needle, 0);
  if (at < 0) return 0;
  select_hit(x, at, needle.length());
  return 1;
}

t_qor_int jed_findprev(t_jed *x) {
  juce::String text, needle;
  int caret = 0;
  if (!find_inputs(x, text, needle, caret)) return 0;
  // The caret sits at the end of the hit last selected, so the search begins one position earlier.
  // At 0 or 1 there is nothing before it to search, and the search goes straight to the end of the
  // text.
  int at = caret > 1 ? jed_findbackward(text, needle, caret - 1) : -1;
  if (at < 0) at = jed_findbackward(text, needle, text.length());
  if (at < 0) return 0;
  select_hit(x, at, needle.length());
  return 1;
}

// Lines count from 1, so 5 selects index 4, and 1 or less selects the first line. JUCE limits a
// column to the line's length, so 1000 reaches the end of any line up to that long.
void jed_selectline(t_jed *x, t_qor_int n) {
  if (!x->j_editor) return;
  JedCodeEditorComponent &e = x->j_editor->getEditor();
  juce::CodeDocument &doc = x->j_editor->getDocument();
  const int line = n > 1 ? (int)n - 1 : 0;
  e.moveCaretTo(juce::CodeDocument::Position(doc, line, 0), false);
  e.moveCaretTo(juce::CodeDocument::Position(doc, line, 1000), true);
  e.scrollToKeepCaretOnScreen();
}

void jed_openfile(const char *name, short path) {
  if (!name) return;
  jed_initclass();
  t_qor_uint type = 0;
  path_getqorfiletype(name, path, &type);
  std::string text;
  // A binary patcher is converted to readable text through a binbuf; any other type is read as raw
  // bytes.
  if (type == FILETYPE_BINPATCHER) {
    t_binbuf *b = binbuf_new();
    if (!b) return;
    if (t_qor_err err = binbuf_read(b, name, path, 1)) {
      error("%s: read failed error %d", name, (int)err);
      binbuf_free(b);
      return;
    }
    t_handle h = sysmem_newhandle(0);
    t_qor_int size = 0;
    const bool converted = h && !binbuf_totext(b, h, &size);
    if (converted) text.assign(*h, (size_t)size);
    else {
      binbuf_clear(b);
      memouch();
    }
    if (h) sysmem_freehandle(h);
    binbuf_free(b);
    if (!converted) return;
  } else {
    t_handle h = nullptr;
    t_qor_int size = 0;
    if (t_qor_err err = readtohandle(name, path, &h, &size)) {
      error("%s: can't open, error %d", name, (int)err);
      if (h) sysmem_freehandle(h);
      return;
    }
    if (h && *h) text.assign(*h, (size_t)size);
    if (h) sysmem_freehandle(h);
  }
  t_object *ed = jed_new(nullptr, 0);
  if (!ed) return;
  char suffix[QOR_PATH_CHARS] = "";
  fileformat_suffix(name, suffix);
  // A binary patcher whose suffix does not fit text gets an untitled title in place of its file
  // name, so the converted text is not tied to the binary file.
  if (type != FILETYPE_BINPATCHER || !*suffix || fileformat_suffixcouldmap(name, FILETYPE_TEXT))
    object_method(ed, sym("filename"), name, (void *)(intptr_t)path);
  else
    object_attr_setsym(ed, sym("title"), jwind_nextuntitled());
  // Runs before the text is set, so any rebuild for the syntax handles an empty editor.
  jed_updatesyntax((t_jed *)ed);
  object_method(ed, sym("settext"), text.c_str(), detected_charset(text.c_str()));
}

void jed_open(void) {
  t_qor_uint types[32];
  short count = 0;
  typelist_make(types, 1, &count);
  dialog_setkey(0x6F747874u);  // 'otxt'
  char name[QOR_PATH_CHARS] = "";
  short path = 0;
  t_qor_uint type = 0;
  // Zero means a file was chosen; any other result opens nothing.
  if (open_dialog(name, &path, &type, types, count) == 0) jed_openfile(name, path);
}

// The binbuf stays with the caller and is not freed here, but a failed conversion clears its
// contents.
void jed_binbuf(struct binbuf *b) {
  if (!b) return;
  jed_initclass();
  t_handle h = sysmem_newhandle(0);
  t_qor_int size = 0;
  if (!h || binbuf_totext(b, h, &size)) {
    binbuf_clear(b);
    memouch();
    if (h) sysmem_freehandle(h);
    return;
  }
  const std::string text(*h ? *h : "", *h ? (size_t)size : 0);
  sysmem_freehandle(h);
  open_text(text.c_str());
}
