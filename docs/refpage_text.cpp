// The plain, markup and word text of reference documents.
#include <cstring>
#include <string>

#include "core/objects/linklist.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "docs/refpage.h"
#include "docs/refpage_nodes.h"

using refpage::char_text;
using refpage::is_element;
using refpage::is_kind;
using refpage::is_text;

namespace {

// The inline element names of plain text, interned once.
struct InlineNames {
  t_symbol *br = gensym("br");
  t_symbol *p = gensym("p");
};
const InlineNames &names() {
  static const InlineNames n;
  return n;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
// Looks at the shared buffer, so whitespace written for an earlier node counts too.
bool ends_in_space(const char *buffer, long position) { return position > 0 && is_space(buffer[position - 1]); }

// Collapses whitespace and pulls a comma back over the blank before it: "a ,  b" becomes "a, b".
// Each step writes at most as many characters as it reads, which
// object_refpage_xmltree_text_length relies on.
long copy_plain(const char *text, char *buffer, long position) {
  for (size_t i = 0; text[i];) {
    char c = text[i];
    if (c == ',') {
      if (ends_in_space(buffer, position)) buffer[position - 1] = ',';
      else buffer[position++] = ',';
      i++;
    } else if (c == ' ' || c == '\t') {
      if (position > 0 && !ends_in_space(buffer, position)) buffer[position++] = ' ';
      i++;
    } else if (c == '\n' || c == '\r') {
      while (text[i] && is_space(text[i])) i++;
      // A run that starts with a line break and reaches the end of the text is dropped, so "a"
      // followed by a newline leaves no trailing blank, while "a" followed by a space keeps one.
      if (!text[i]) break;
      if (position > 0 && !ends_in_space(buffer, position)) buffer[position++] = ' ';
    } else {
      buffer[position++] = c;
      i++;
    }
  }
  return position;
}

long attribute_count(t_xmltree_node *e) { return e->n_attributes ? linklist_getsize(e->n_attributes) : 0; }

t_xmltree_node *attribute_at(t_xmltree_node *e, long i) {
  return (t_xmltree_node *)linklist_getindex(e->n_attributes, (t_qor_int)i);
}

// Serves both the measuring and the writing of markup, so the two agree on the length of a value,
// even one too long for the buffer.
std::string attribute_value(t_xmltree_node *a) {
  char buf[2049];
  char *p = buf;
  long size = sizeof buf;
  if (xmltree_node_getnodevalasstring(a, &size, &p)) return "";
  return buf;
}

// The text with leading whitespace dropped and inner runs as one blank.
long copy_markup(const char *text, char *buffer, long position) {
  // Leading whitespace is judged from this node's own start, unlike copy_plain, which looks at the
  // whole buffer. "  a  b " becomes "a b " with one blank kept at the end.
  const long start = position;
  bool pending = false;
  for (size_t i = 0; text[i]; i++) {
    if (is_space(text[i])) {
      pending = position > start;
      continue;
    }
    if (pending) buffer[position++] = ' ';
    pending = false;
    buffer[position++] = text[i];
  }
  if (pending) buffer[position++] = ' ';
  if (position - start == 1 && buffer[start] == ' ') position = start;
  return position;
}

// Writes no terminator and checks no size; the caller must have measured the room beforehand.
long append_text(char *buffer, long position, const char *text) {
  size_t n = std::strlen(text);
  std::memcpy(buffer + position, text, n);
  return position + (long)n;
}

bool skipped_list(t_symbol *name) {
  return name == gensym("inletlist") || name == gensym("outletlist") || name == gensym("metadatalist") ||
         name == gensym("examplelist");
}

bool titled_root(t_symbol *name) {
  return name == gensym("k93object") || name == gensym("vignette") || name == gensym("tutorial");
}

// The extra byte holds the terminator. The block is the caller's to free with sysmem_freeptr, and
// is null if allocation fails.
char *new_block(const std::string &s) {
  char *p = (char *)sysmem_newptr((t_qor_size)s.size() + 1);
  if (p) std::memcpy(p, s.c_str(), s.size() + 1);
  return p;
}

}  // namespace

// Gives an upper bound for what object_refpage_xmltree_text_fromnode writes, so the two must
// change together. A br counts one, a p two for its line breaks, and other elements one for a
// possible blank. A p holding "ab" followed by a b holding "c" measures 4 + 2 = 6, while 5 are
// written because the line break makes the blank needless.
long object_refpage_xmltree_text_length(t_xmltree_node *node) {
  long n = 0;
  for (t_xmltree_node *c = node ? node->n_firstchild : nullptr; c; c = c->n_nextsibling) {
    if (is_text(c)) n += (long)((t_xmltree_charnode *)c)->c_length;
    else if (!is_element(c)) continue;
    else if (c->n_name == names().br) n += 1;
    else if (c->n_name == names().p) n += object_refpage_xmltree_text_length(c) + 2;
    else n += object_refpage_xmltree_text_length(c) + 1;
  }
  return n;
}

long object_refpage_xmltree_text_fromnode(t_xmltree_node *node, char *buffer, long position) {
  if (!node || !buffer) return position;
  for (t_xmltree_node *c = node->n_firstchild; c; c = c->n_nextsibling) {
    if (is_text(c)) {
      position = copy_plain(char_text(c), buffer, position);
    } else if (!is_element(c)) {
      continue;
    } else if (c->n_name == names().br) {
      buffer[position++] = '\n';
    } else if (c->n_name == names().p) {
      position = object_refpage_xmltree_text_fromnode(c, buffer, position);
      buffer[position++] = '\n';
      buffer[position++] = '\n';
    } else {
      // Keeps an inline element's words apart from the text before it: "see" followed by an
      // element holding "x" gives "see x".
      if (position > 0 && !ends_in_space(buffer, position)) buffer[position++] = ' ';
      position = object_refpage_xmltree_text_fromnode(c, buffer, position);
    }
  }
  return position;
}

// An upper bound for object_refpage_xmltree_rawtext_fromnode, with at least one spare byte per
// node. An empty element "a" measures 2 + 4 + 1 = 7 and is written as 6 characters, the closing
// blank included. Any new output there needs its room added here.
long object_refpage_xmltree_rawtext_length(t_xmltree_node *node) {
  if (!node) return 0;
  if (is_kind(node, "text")) return (long)std::strlen(char_text(node)) + 1;
  if (!is_element(node)) return 1;
  long n = (long)std::strlen(node->n_name->s_name) + 1;
  for (long i = 0; i < attribute_count(node); i++) {
    t_xmltree_node *a = attribute_at(node, i);
    // A blank, an equals sign and two quotes take four of the five; the fifth is spare.
    n += (long)std::strlen(a->n_name->s_name) + (long)attribute_value(a).size() + 5;
  }
  if (!node->n_firstchild) return n + 4 + 1;
  n += 1 + (long)std::strlen(node->n_name->s_name) + 5;
  for (t_xmltree_node *c = node->n_firstchild; c; c = c->n_nextsibling) n += object_refpage_xmltree_rawtext_length(c);
  return n + 1;
}

long object_refpage_xmltree_rawtext_fromnode(t_xmltree_node *node, char *buffer, long position) {
  if (!node || !buffer) return position;
  if (is_kind(node, "text")) return copy_markup(char_text(node), buffer, position);
  if (!is_element(node)) return position;
  // A description with neither attributes nor children leaves no trace, though the length still
  // counts it, which only makes the bound larger.
  if (node->n_name == gensym("description") && !attribute_count(node) && !node->n_firstchild) return position;
  buffer[position++] = '<';
  position = append_text(buffer, position, node->n_name->s_name);
  for (long i = 0; i < attribute_count(node); i++) {
    t_xmltree_node *a = attribute_at(node, i);
    buffer[position++] = ' ';
    position = append_text(buffer, position, a->n_name->s_name);
    position = append_text(buffer, position, "=\"");
    position = append_text(buffer, position, attribute_value(a).c_str());
    buffer[position++] = '"';
  }
  if (!node->n_firstchild) return append_text(buffer, position, " /> ");
  buffer[position++] = '>';
  for (t_xmltree_node *c = node->n_firstchild; c; c = c->n_nextsibling)
    position = object_refpage_xmltree_rawtext_fromnode(c, buffer, position);
  position = append_text(buffer, position, "</");
  position = append_text(buffer, position, node->n_name->s_name);
  return append_text(buffer, position, "> ");
}

// Measures, allocates, writes and then trims. The reported length includes the terminator, so
// "abc" gives 4. The caller frees the block. On null the length is 0.
char *object_refpage_xmltree_text_fromelement(t_xmltree_element *element, long *length, t_qor_int mode) {
  if (length) *length = 0;
  if (!element) return nullptr;
  t_xmltree_node *node = &element->e_node;
  const bool markup = mode == QOR_REFPAGE_TEXT_MARKUP;
  long bound = markup ? object_refpage_xmltree_rawtext_length(node) : object_refpage_xmltree_text_length(node);
  char *block = (char *)sysmem_newptr((t_qor_size)bound + 1);
  if (!block) return nullptr;
  long used = markup ? object_refpage_xmltree_rawtext_fromnode(node, block, 0)
                     : object_refpage_xmltree_text_fromnode(node, block, 0);
  block[used] = 0;
  // One placeholder anywhere below the element discards the whole text, not just the part it
  // stands in.
  if (!used || std::strstr(block, QOR_REFPAGE_PLACEHOLDER)) {
    sysmem_freeptr(block);
    return nullptr;
  }
  if (used < bound) {
    // If trimming fails, the larger block is still valid and is returned as it is.
    if (char *exact = (char *)sysmem_resizeptr(block, (t_qor_size)used + 1)) block = exact;
  }
  if (length) *length = used + 1;
  return block;
}

// Appends words to a growing block, with one blank between calls and each inner whitespace run
// reduced to one blank. If memory runs out, the text is dropped and the buffer and position stay
// as they were. An existing buffer must come from sysmem, because its size is read from the block.
void object_refpage_text_from_node_append(char **buffer, long *position, const char *text) {
  if (!buffer || !position || !text || !text[0]) return;
  if (!*buffer) {
    *buffer = (char *)sysmem_newptr(1024);
    if (!*buffer) return;
    *position = 0;
    (*buffer)[0] = 0;
  }
  long size = (long)sysmem_ptrsize(*buffer);
  // The two extra bytes are for the separating blank and the terminator.
  const long needed = *position + (long)std::strlen(text) + 2;
  if (needed > size) {
    // Doubles when that is enough, and otherwise takes twice the need. From 1024 bytes, a need of
    // 1102 grows to 2048 and a need of 3002 to 6008.
    long grown = size * 2 >= needed ? size * 2 : needed * 2 + 4;
    char *p = (char *)sysmem_resizeptr(*buffer, (t_qor_size)grown);
    if (!p) return;
    *buffer = p;
  }
  char *b = *buffer;
  long pos = *position;
  if (pos > 0 && b[pos - 1] != ' ') b[pos++] = ' ';
  for (size_t i = 0; text[i]; i++) {
    if (is_space(text[i])) {
      if (pos > 0 && b[pos - 1] != ' ') b[pos++] = ' ';
    } else {
      b[pos++] = text[i];
    }
  }
  b[pos] = 0;
  *position = pos;
}

// Walks the tree depth first, adding each element's name attribute before the text of its
// children. The buffer goes by address because it may move as it grows, while the position is
// handed back as the result.
long object_refpage_text_from_node(t_xmltree_node *node, char **buffer, long position, char **title,
                                   t_qor_int capture) {
  if (!node || !buffer) return position;
  if (is_element(node)) {
    // Leaves out the whole subtree, not only the list element's own name.
    if (skipped_list(node->n_name)) return position;
    auto *e = (t_xmltree_element *)node;
    if (capture && title && titled_root(node->n_name)) {
      std::string t = refpage::attribute_text(e, gensym("title"));
      if (t.empty()) t = refpage::attribute_text(e, gensym("name"));
      // A titled root met later replaces an earlier title, so on entry the title must be null or a
      // sysmem block.
      if (*title) sysmem_freeptr(*title);
      *title = new_block(t);
    }
    std::string name = refpage::attribute_text(e, gensym("name"));
    object_refpage_text_from_node_append(buffer, &position, name.c_str());
  } else if (is_kind(node, "text")) {
    object_refpage_text_from_node_append(buffer, &position, char_text(node));
  }
  for (t_xmltree_node *c = node->n_firstchild; c; c = c->n_nextsibling)
    position = object_refpage_text_from_node(c, buffer, position, title, capture);
  return position;
}
