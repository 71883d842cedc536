// Character data of text, comment and CDATA nodes, and entity conversion.
#include <string.h>

#include <string>

#include "core/files/xmltree_private.h"
#include "core/runtime/sysmem.h"

using namespace qor_xmltree;

namespace {

// Keeps the position between 0 and c_length, since insert, erase and substr of std::string throw
// on a position past the end. With a length of 5, -3 becomes 0 and 9 becomes 5.
size_t clamp_offset(const t_xmltree_charnode *x, t_qor_int offset) {
  if (offset < 0) return 0;
  return (size_t)offset > (size_t)x->c_length ? (size_t)x->c_length : (size_t)offset;
}

std::string text_of(const t_xmltree_charnode *x) {
  return x->c_text ? std::string(x->c_text, (size_t)x->c_length) : std::string();
}

// charnode_settext allocates before it frees, so a failed store leaves the node with its old text.
t_qor_err store(t_xmltree_charnode *x, const std::string &s) {
  return charnode_settext(x, s.data(), s.size()) ? QOR_ERR_NONE : QOR_ERR_OUT_OF_MEM;
}

// The block comes from sysmem and passes to the caller; the extra byte holds the closing zero.
char *new_text(const std::string &s) {
  char *block = (char *)sysmem_newptr(s.size() + 1);
  if (block) memcpy(block, s.c_str(), s.size() + 1);
  return block;
}

struct entity {
  char c;
  const char *name;
  size_t length;
};
// Each length must match its name without the zero, as unconverting steps on by it.
const entity k_entities[] = {{'"', "&quot;", 6}, {'&', "&amp;", 5}, {'<', "&lt;", 4}, {'>', "&gt;", 4}};

}  // namespace

const char *qor_xmltree::entity_of(char c) {
  for (const entity &k : k_entities)
    if (c == k.c) return k.name;
  return nullptr;
}

t_qor_err xmltree_charnode_appenddata(t_xmltree_charnode *x, const char *text) {
  if (!x) return QOR_ERR_INVALID_PTR;
  if (!text) return QOR_ERR_NONE;
  return charnode_append(x, text, strlen(text)) ? QOR_ERR_NONE : QOR_ERR_OUT_OF_MEM;
}

t_qor_err xmltree_charnode_insertdata(t_xmltree_charnode *x, t_qor_int offset, const char *text) {
  if (!x) return QOR_ERR_INVALID_PTR;
  if (!text || !*text) return QOR_ERR_NONE;
  std::string s = text_of(x);
  s.insert(clamp_offset(x, offset), text);
  return store(x, s);
}

t_qor_err xmltree_charnode_deletedata(t_xmltree_charnode *x, t_qor_int offset, t_qor_int count) {
  if (!x) return QOR_ERR_INVALID_PTR;
  if (count <= 0 || !x->c_text) return QOR_ERR_NONE;
  std::string s = text_of(x);
  // A count that runs past the end is cut there: offset 3 and count 100 on "abcde" leave "abc".
  s.erase(clamp_offset(x, offset), (size_t)count);
  return store(x, s);
}

t_qor_err xmltree_charnode_replacedata(t_xmltree_charnode *x, t_qor_int offset, t_qor_int count,
                                       const char *text) {
  // The insertion clamps the offset against the shortened text: replacing 3 at 2 in "abcdef" with
  // "X" gives "abf", then "abXf".
  t_qor_err err = xmltree_charnode_deletedata(x, offset, count);
  return err ? err : xmltree_charnode_insertdata(x, offset, text);
}

char *xmltree_charnode_substringdata(t_xmltree_charnode *x, t_qor_int offset, t_qor_int count) {
  if (!x || !x->c_text) return nullptr;
  if (count < 0) return new_text(std::string());
  std::string s = text_of(x);
  return new_text(s.substr(clamp_offset(x, offset), (size_t)count));
}

// Null means that nothing needed converting as well as failure, so callers go on using their own
// text then. "a<b" with length 3 gives "a&lt;b" and sets length to 6.
char *xmltree_convert_entities(const char *text, long *length) {
  if (!text || !length || *length <= 0) return nullptr;
  std::string out;
  bool changed = false;
  for (long i = 0; i < *length && text[i]; i++) {
    if (const char *name = entity_of(text[i])) {
      out += name;
      changed = true;
    } else {
      out.push_back(text[i]);
    }
  }
  if (!changed) return nullptr;
  char *result = new_text(out);
  if (result) *length = (long)out.size();
  return result;
}

char *xmltree_unconvert_entities(const char *text, long *length) {
  if (!text || !length || *length <= 0) return nullptr;
  std::string out;
  bool changed = false;
  for (long i = 0; i < *length && text[i];) {
    const entity *e = nullptr;
    if (text[i] == '&')
      for (const entity &k : k_entities)
        if ((size_t)(*length - i) >= k.length && strncmp(text + i, k.name, k.length) == 0) e = &k;
    if (e) {
      out.push_back(e->c);
      // Steps past the whole name, so the result is not decoded twice: "&amp;lt;" gives "&lt;",
      // not "<".
      i += (long)e->length;
      changed = true;
    } else {
      out.push_back(text[i++]);
    }
  }
  if (!changed) return nullptr;
  char *result = new_text(out);
  if (result) *length = (long)out.size();
  return result;
}
