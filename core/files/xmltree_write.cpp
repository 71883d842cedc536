// Writing XML trees as indented text, plainly or in the reference-page
// layout, and listing them on the console.
#include <ctype.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include "core/runtime/charset.h"
#include "core/runtime/charset_utf8.h"
#include "core/runtime/console.h"
#include "core/files/xmltree_private.h"
#include "core/runtime/filehandle.h"
#include "core/objects/linklist.h"
#include "core/objects/object.h"
#include "core/files/path.h"
#include "core/files/qor_startup_least.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"

using namespace qor_xmltree;

namespace {

// Turns an XML tree into indented text in memory, sends it to a file handle in one write, and can
// also list a tree on the console. The writer struct walks the nodes recursively: node picks the
// routine for the kind, element calls node again for its children, and the pieces gather in out,
// converted when a converter is set. Because the walk recurses, the entry routines check the
// nesting with deeper_than first. The flags choose the layout; in the reference-page one, separate
// decides which blanks, tabs and line ends go between siblings.
const t_qor_uint k_type_text = 0x54455854u;  // 'TEXT'

bool is_linespace(char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }
bool is_lineend(char c) { return c == '\n' || c == '\r' || c == 0; }

bool is_inline(const t_xmltree_node *x, long flags) {
  if (!x || !x->n_name) return false;
  const char *n = x->n_name->s_name;
  if (flags & XMLTREE_INLINE_TEXT)
    for (const char *name : {"b", "i", "u", "text"})
      if (strcmp(n, name) == 0) return true;
  if (flags & XMLTREE_INLINE_REF)
    for (const char *name : {"o", "m", "at", "ar", "link"})
      if (strcmp(n, name) == 0) return true;
  return false;
}

// Gives null for a null node too, so separate can pass a missing predecessor.
const t_xmltree_charnode *as_text(const t_xmltree_node *x) {
  return x && x->n_type == types().text ? reinterpret_cast<const t_xmltree_charnode *>(x) : nullptr;
}

// First and last characters of a text that are not white space (0 when none).
char first_char(const t_xmltree_charnode *t) {
  for (t_qor_int i = 0; t->c_text && i < t->c_length; i++)
    if (!is_linespace(t->c_text[i])) return t->c_text[i];
  return 0;
}

char last_char(const t_xmltree_charnode *t) {
  for (t_qor_int i = t->c_length; t->c_text && i > 0; i--)
    if (!is_linespace(t->c_text[i - 1])) return t->c_text[i - 1];
  return 0;
}

// True when the subtree below x goes deeper than limit levels.
bool deeper_than(const t_xmltree_node *x, long limit) {
  // Follows the child, sibling and parent links instead of recursing, so the check itself works at
  // any depth. A node with a child and a grandchild reaches depth 2, which exceeds a limit of 1.
  long depth = 0;
  const t_xmltree_node *n = x;
  while (n) {
    if (n->n_firstchild) {
      n = n->n_firstchild;
      if (++depth > limit) return true;
      continue;
    }
    // Climbs to the nearest node with a next sibling; stopping at x keeps the walk out of x's own
    // siblings.
    while (n != x && !n->n_nextsibling) {
      n = n->n_parent;
      depth--;
    }
    if (n == x) break;
    n = n->n_nextsibling;
  }
  return false;
}

struct writer {
  long flags;
  // Borrowed, so the writer does not free it; null means the bytes go out as they are.
  t_charset_converter *converter;
  unsigned max_code;  // the largest code point the encoding holds
  std::string out;

  bool refpage() const { return (flags & XMLTREE_INLINE_REF) != 0; }

  // A piece through the converter; its own bytes when it cannot be converted.
  bool put_converted(const char *s, size_t n) {
    if (!converter) {
      out.append(s, n);
      return true;
    }
    if (!n) return true;
    char *result = nullptr;
    long length = 0;
    if (charset_converter_convert(converter, s, (long)n, &result, &length) == QOR_ERR_NONE) {
      out.append(result, (size_t)length);
      sysmem_freeptr(result);
      return true;
    }
    return false;
  }

  void put(const char *s, size_t n) {
    if (!put_converted(s, n)) out.append(s, n);
  }
  void put(const char *s) { put(s, strlen(s)); }
  void put(const std::string &s) { put(s.data(), s.size()); }

  void tabs(long n) {
    if (n > 0) put(std::string((size_t)n, '\t'));
  }

  // Text or an attribute value with entities converted; a character the
  // encoding lacks becomes a character reference.
  void put_escaped(const char *s, size_t n, bool attribute) {
    // Escaping comes first, so the character references added further down are not escaped again.
    // Tabs and line ends in attributes become numeric references because an XML reader would
    // otherwise turn them into blanks.
    std::string e;
    e.reserve(n + n / 8);
    for (size_t i = 0; i < n; i++) {
      char c = s[i];
      if (const char *name = entity_of(c)) e += name;
      else if (attribute && (c == '\t' || c == '\n' || c == '\r')) e += "&#" + std::to_string((int)c) + ";";
      else e += c;
    }
    if (!converter) {
      out += e;
      return;
    }
    // The bytes from run up to i are still unwritten. With us-ascii, "aéb" goes out as "a",
    // "&#233;" and "b", since 233 is above 127.
    size_t run = 0;
    for (size_t i = 0; i < e.size();) {
      size_t len = (size_t)charset_utf8_seqlen((unsigned char)e[i]);
      // A sequence cut off by the end of the text is shortened to the bytes present, which keeps
      // code_point inside the string.
      if (i + len > e.size()) len = e.size() - i;
      unsigned c = code_point(e.data() + i, len);
      if (c > max_code) {
        put(e.data() + run, i - run);
        char ref[16];
        snprintf(ref, sizeof ref, "&#%u;", c);
        put(ref, strlen(ref));
        run = i + len;
      }
      i += len;
    }
    put(e.data() + run, e.size() - run);
  }

  // Masks the length bits off the first byte, then adds six bits for each following byte. For the
  // bytes C3 A9, the first gives 3, shifted to C0, and the second adds 29, making E9.
  static unsigned code_point(const char *s, size_t len) {
    unsigned c = (unsigned char)s[0];
    if (len == 1) return c;
    c &= 0xFF >> (len + 1);
    for (size_t i = 1; i < len; i++) c = c << 6 | ((unsigned char)s[i] & 0x3F);
    return c;
  }

  // Trims each line and drops blank ones. At depth 1, the lines "a" and "  b" each get one tab and
  // a line end in the plain layout; the reference-page layout joins them as "a b". A zero byte
  // ends the text early.
  void text(const t_xmltree_charnode *t, long d) {
    const char *p = t->c_text ? t->c_text : "";
    const char *end = p + t->c_length;
    while (p < end && is_linespace(*p)) p++;
    while (p < end && *p) {
      const char *stop = p;
      while (stop < end && !is_lineend(*stop)) stop++;
      const char *last = stop;
      while (last > p && isspace((unsigned char)last[-1])) last--;
      if (!refpage() && d) tabs(d);
      put_escaped(p, (size_t)(last - p), false);
      p = stop;
      while (p < end && is_linespace(*p)) p++;
      bool more = p < end && *p;
      if (!refpage()) put("\n", 1);
      else if (more) put(" ", 1);
    }
  }

  // CDATA holding "]]>" is split so that the section stays closed where it should.
  void cdata(const t_xmltree_charnode *t, long d) {
    tabs(d);
    put("<![CDATA[");
    std::string s = t->c_text ? std::string(t->c_text, (size_t)t->c_length) : std::string();
    // The replacement is 15 characters long and contains "]]>" itself, so the search resumes
    // behind it; resuming sooner would split it again without end. "a]]>b" is read back as "a]]"
    // followed by ">b".
    for (size_t at = s.find("]]>"); at != std::string::npos; at = s.find("]]>", at + 15))
      s.replace(at, 3, "]]]]><![CDATA[>");
    put(s);
    put("]]>\n");
  }

  // A comment may hold neither "--" nor end in "-": a blank goes between.
  void comment(const t_xmltree_charnode *t, long d) {
    tabs(d);
    put("<!--");
    std::string s;
    for (t_qor_int i = 0; t->c_text && i < t->c_length; i++) {
      // Comparing with the last character written, not the last one read, also handles longer
      // runs: "a--b" becomes "a- -b", and "a---b" becomes "a- - -b".
      if (t->c_text[i] == '-' && !s.empty() && s.back() == '-') s += ' ';
      s += t->c_text[i];
    }
    if (!s.empty() && s.back() == '-') s += ' ';
    put(s);
    put("-->\n");
  }

  // What goes before child c of an element at depth d in the reference-page
  // layout; false when c is skipped.
  bool separate(const t_xmltree_node *c, const t_xmltree_node *p, bool element_inline, long d) {
    const t_xmltree_charnode *ct = as_text(c);
    const t_xmltree_charnode *pt = as_text(p);
    if (ct) {
      char first = first_char(ct);
      if (p && is_inline(p, flags)) {
        // A word or an opening parenthesis after an inline node needs a blank; other punctuation,
        // such as a comma after a bold word, stays attached.
        if (!(first && ispunct((unsigned char)first) && first != '(')) put(" ", 1);
      } else if (p || !element_inline) {
        // White space alone is dropped here. On false, element keeps its p, so the skipped text
        // does not count as a predecessor.
        if (!first) return false;
        tabs(d + 1);
      }
      return true;
    }
    if (is_inline(c, flags)) {
      if (pt) {
        // Text ending in an apostrophe or an opening parenthesis stays against the inline element;
        // any other text, including a blank one, is followed by a blank.
        char last = first_char(pt) ? last_char(pt) : 0;
        if (!(last == '\'' || last == '(')) put(" ", 1);
      } else if (p && is_inline(p, flags)) {
      } else if (p || !element_inline) {
        tabs(d + 1);
      }
      return true;
    }
    if (!p || (pt && !first_char(pt))) return true;
    // Inline output leaves its line open, so it is closed before a block starts.
    if (is_inline(p, flags)) put("\n", 1);
    return true;
  }

  void element(const t_xmltree_node *x, long d) {
    bool inl = is_inline(x, flags);
    if (!inl) tabs(d);
    put("<");
    put(x->n_name->s_name);
    for (t_llelem *e = x->n_attributes ? x->n_attributes->head : nullptr; e; e = e->next) {
      auto *a = static_cast<t_xmltree_node *>(e->thing);
      put(" ");
      put(a->n_name->s_name);
      put("=\"");
      std::string value = value_text(a);
      put_escaped(value.data(), value.size(), true);
      put("\"");
    }
    if (!x->n_firstchild) {
      put(inl ? " />" : " />\n");
      return;
    }
    put(inl ? ">" : ">\n");
    const t_xmltree_node *p = nullptr;
    for (const t_xmltree_node *c = x->n_firstchild; c; c = c->n_nextsibling) {
      if (refpage() && !separate(c, p, inl, d)) continue;
      node(c, d + 1);
      p = c;
    }
    if (!inl) {
      if (p && is_inline(p, flags)) put("\n", 1);
      tabs(d);
    }
    put("</");
    put(x->n_name->s_name);
    put(inl ? ">" : ">\n");
  }

  void node(const t_xmltree_node *x, long d) {
    const type_symbols &t = types();
    // c is read only in the three character cases; a node of any other kind is written as an
    // element.
    const auto *c = reinterpret_cast<const t_xmltree_charnode *>(x);
    if (x->n_type == t.text) text(c, d);
    else if (x->n_type == t.cdata) cdata(c, d);
    else if (x->n_type == t.comment) comment(c, d);
    else element(x, d);
  }
};

// Any other encoding gets 0x10FFFF, the end of Unicode, so put_escaped adds no character
// references for it. gensym gives one symbol per name, so comparing pointers is enough.
unsigned max_code_of(t_symbol *encoding) {
  if (encoding == gensym("us-ascii")) return 0x7F;
  if (encoding == gensym("iso-8859-1")) return 0xFF;
  return 0x10FFFF;
}

// Tree text is converted from UTF-8, so that encoding, or none, needs no converter. Otherwise the
// caller owns the new object and must free it.
t_charset_converter *converter_for(t_symbol *encoding) {
  if (!encoding || encoding == types().utf8) return nullptr;
  charset_init();
  return (t_charset_converter *)object_new(gensym("nobox"), gensym("charset_converter"), types().utf8, encoding);
}

bool write_out(t_filehandle fh, const std::string &text) {
  t_qor_size count = text.size();
  // sysfile_write puts the number of bytes written back into count, so a short write is a failure
  // too.
  if (count && (sysfile_write(fh, &count, text.data()) || count != text.size())) return false;
  return true;
}

t_qor_err write_subtree(t_xmltree_node *x, t_filehandle fh, t_qor_int depth, long flags) {
  if (!x || !fh) return QOR_ERR_GENERIC;
  // The starting depth uses up part of the limit: at depth 3, x may have three levels fewer below
  // it. A negative depth does not raise the limit.
  if (deeper_than(x, XMLTREE_MAX_DEPTH - (depth > 0 ? depth : 0))) {
    error("xmltree_node_write: elements nested deeper than 10000 levels");
    return QOR_ERR_GENERIC;
  }
  auto *doc = reinterpret_cast<t_xmltree_document *>(owner_for_children(x));
  // Without an owner, doc is x itself and may be no document, so the kind is tested before the
  // document's fields are read.
  bool converting = is_document(&doc->d_node) && doc->d_converter;
  writer w{flags, converting ? (t_charset_converter *)doc->d_converter : nullptr,
           converting ? max_code_of(doc->d_encoding) : 0x10FFFF, {}};
  w.node(x, depth);
  return write_out(fh, w.out) ? QOR_ERR_NONE : QOR_ERR_GENERIC;
}

t_qor_err write_document(t_xmltree_document *x, t_qor_int ac, t_atom *av, long flags) {
  if (!x) return QOR_ERR_GENERIC;
  char name[QOR_PATH_CHARS] = "untitled.xml";
  short path = 0;
  t_qor_uint type = k_type_text;
  if (ac > 0 && av && av->a_type == A_SYM && av->a_w.w_sym) {
    // Leaves room for the terminator, which the strcpy below relies on.
    if (strlen(av->a_w.w_sym->s_name) >= sizeof name) return QOR_ERR_GENERIC;
    strcpy(name, av->a_w.w_sym->s_name);
  } else if (saveasdialog_extended(name, &path, &type, &type, 1)) {
    // A nonzero dialog result ends the call without an error, before the document or a file is
    // changed.
    return QOR_ERR_NONE;
  }
  // Checked before the file is created, so a tree that is too deep leaves the disk untouched.
  if (deeper_than(&x->d_node, XMLTREE_MAX_DEPTH)) {
    error("xmltree_document_write: elements nested deeper than 10000 levels");
    return QOR_ERR_GENERIC;
  }
  t_filehandle fh = nullptr;
  if (path_createsysfile(name, path, (t_qor_int)type, &fh) || !fh) {
    error("xmltree_document_write: could not open file %s", name);
    return QOR_ERR_GENERIC;
  }
  char file[QOR_FILENAME_CHARS];
  short folder = 0;
  // With path 0 the name may be a full path; when it resolves, file name and folder are stored
  // apart. Otherwise both are kept as given.
  if (!path && !path_frompathname(name, &folder, file, sizeof file)) {
    x->d_filename = gensym(file);
    x->d_path = folder;
  } else {
    x->d_filename = gensym(name);
    x->d_path = path;
  }
  // Held in the document during the walk, where write_subtree looks for it, and set back to null
  // once freed.
  x->d_converter = (t_object *)converter_for(x->d_encoding);
  writer w{flags, (t_charset_converter *)x->d_converter, max_code_of(x->d_encoding), {}};
  if (x->d_header) {
    std::string header = std::string("<?xml version=\"1.0\" encoding=\"") + x->d_encoding->s_name +
                         "\" standalone=\"yes\"?>\n\n";
    w.put(header);
  }
  if (x->d_pi) w.put(std::string("<?") + x->d_pitarget->s_name + " " + x->d_pidata->s_name + "?>\n\n");
  for (t_xmltree_node *c = x->d_node.n_firstchild; c; c = c->n_nextsibling) w.node(c, 0);
  // The writer still holds this pointer, so nothing may be put after the free; write_out needs
  // only the finished text.
  if (x->d_converter) object_free(x->d_converter);
  x->d_converter = nullptr;
  bool ok = write_out(fh, w.out);
  t_qor_size pos = 0;
  // Ends the file at the current position, which cuts off what a longer earlier content left
  // behind. This and the close also run after a failed write.
  if (!sysfile_getpos(fh, &pos)) sysfile_seteof(fh, pos);
  sysfile_close(fh);
  return ok ? QOR_ERR_NONE : QOR_ERR_GENERIC;
}

// Lists nodes by name and attributes; the characters of text, CDATA and comment nodes are not
// shown. It recurses, so the caller must have checked the depth.
void print_node(const t_xmltree_node *x, long depth) {
  std::string indent((size_t)depth * 4, ' ');
  std::string line = indent + "<" + x->n_name->s_name;
  for (t_llelem *e = x->n_attributes ? x->n_attributes->head : nullptr; e; e = e->next) {
    auto *a = static_cast<t_xmltree_node *>(e->thing);
    std::string value = value_text(a);
    if (value.size() > 1023) value.resize(1023);
    line += std::string(" ") + a->n_name->s_name + "=\"" + value + "\"";
  }
  if (!x->n_firstchild) {
    post("%s />", line.c_str());
    return;
  }
  post("%s>", line.c_str());
  for (const t_xmltree_node *c = x->n_firstchild; c; c = c->n_nextsibling) print_node(c, depth + 1);
  post("%s</%s>", indent.c_str(), x->n_name->s_name);
}

}  // namespace

// A symbol as first argument names the file; without one, the save dialog asks for it.
t_qor_err xmltree_document_write(t_xmltree_document *x, t_symbol *, t_qor_int ac, t_atom *av) {
  return write_document(x, ac, av, XMLTREE_WRITE_PLAIN);
}

t_qor_err xmltree_document_write_refpage(t_xmltree_document *x, t_symbol *, t_qor_int ac, t_atom *av) {
  return write_document(x, ac, av, XMLTREE_WRITE_REFPAGE);
}

// Leaves the handle open, so a caller can write several nodes in turn and must close it
// afterwards.
t_qor_err xmltree_node_write(t_xmltree_node *x, t_filehandle fh, t_qor_int depth) {
  return write_subtree(x, fh, depth, XMLTREE_WRITE_PLAIN);
}

t_qor_err xmltree_node_write_refpage(t_xmltree_node *x, t_filehandle fh, t_qor_int depth) {
  return write_subtree(x, fh, depth, XMLTREE_WRITE_REFPAGE);
}

void xmltree_document_print(t_xmltree_document *x) {
  if (!x) return;
  if (deeper_than(&x->d_node, XMLTREE_MAX_DEPTH)) {
    error("xmltree_document_print: elements nested deeper than 10000 levels");
    return;
  }
  // The document node itself is not listed; its children start at depth 0.
  for (const t_xmltree_node *c = x->d_node.n_firstchild; c; c = c->n_nextsibling) print_node(c, 0);
}
