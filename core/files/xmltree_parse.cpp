// Reading XML text into a document through expat. Expat keeps its defaults:
// no external entities are loaded and entity amplification is limited. Its
// callbacks deliver UTF-8 whatever the file's encoding (it decodes UTF-8,
// UTF-16, ISO-8859-1 and US-ASCII itself), so names and texts are stored as
// they come.
#include <expat.h>
#include <string.h>

#include <algorithm>
#include <string>

#include "core/runtime/console.h"
#include "core/files/xmltree_private.h"
#include "core/runtime/filehandle.h"
#include "core/objects/linklist.h"
#include "core/files/locatefile.h"
#include "core/objects/object.h"
#include "core/files/path.h"
#include "core/files/qor_startup_least.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"

using namespace qor_xmltree;

static_assert(sizeof(XML_Char) == 1, "the callbacks take the parser's texts as UTF-8 bytes");

namespace {

// The parse running on this thread: the parser to stop and the character
// data not yet stored (expat hands it over in pieces).
struct parse_state {
  t_xmltree_document *doc;
  XML_Parser parser;
  const char *failure;  // our own reason to stop, or null
  std::string pending;
};

thread_local parse_state *t_running = nullptr;

// The running parse of this document, or null when a callback is called
// outside one.
parse_state *running(void *doc) { return t_running && t_running->doc == doc ? t_running : nullptr; }

t_xmltree_document *document(void *data) { return static_cast<t_xmltree_document *>(data); }

void stop(t_xmltree_document *doc, const char *why) {
  parse_state *st = running(doc);
  if (!st) return;
  if (!st->failure) st->failure = why;
  XML_StopParser(st->parser, XML_FALSE);
}

// Adds a new node under the current one; false (parsing stopped) when it could not.
bool add(t_xmltree_document *doc, t_xmltree_node *node) {
  if (node && doc->d_current && append_fresh(doc->d_current, node)) return true;
  if (node) object_free(node);
  stop(doc, "out of memory");
  return false;
}

// Stores character data: into the current CDATA node, else the current
// node's last child when it is text, else a new text node.
void store_text(t_xmltree_document *doc, const char *text, size_t length) {
  t_xmltree_node *node = doc->d_current;
  if (!length || !node) return;
  const type_symbols &t = types();
  t_xmltree_node *into = nullptr;
  if (node->n_type == t.cdata) into = node;
  else if (node->n_lastchild && node->n_lastchild->n_type == t.text) into = node->n_lastchild;
  if (into) {
    if (!charnode_append(reinterpret_cast<t_xmltree_charnode *>(into), text, length)) stop(doc, "out of memory");
    return;
  }
  t_xmltree_text *made = xmltree_document_createtextnode(doc, nullptr);
  if (made && !charnode_settext(made, text, length)) {
    object_free(made);
    made = nullptr;
  }
  add(doc, made ? &made->c_node : nullptr);
}

// Stores the character data gathered since the last other callback.
void flush(t_xmltree_document *doc) {
  parse_state *st = running(doc);
  if (!st || st->pending.empty()) return;
  store_text(doc, st->pending.data(), st->pending.size());
  st->pending.clear();
}

// The end of an element or of a CDATA section.
void close_current(t_xmltree_document *doc) {
  flush(doc);
  if (doc->d_current && doc->d_current != &doc->d_node && doc->d_current->n_parent)
    doc->d_current = doc->d_current->n_parent;
  if (doc->d_depth > 0) doc->d_depth--;
}

// Points the document at itself when no parse has set its current node.
t_xmltree_document *ready(void *data) {
  t_xmltree_document *doc = document(data);
  if (doc && !doc->d_current) doc->d_current = &doc->d_node;
  return doc;
}

}  // namespace

void xmltree_document_xmlparse_characterdata(void *data, const char *text, int length) {
  t_xmltree_document *doc = ready(data);
  if (!doc || !text || length <= 0) return;
  if (parse_state *st = running(doc)) st->pending.append(text, (size_t)length);
  else store_text(doc, text, (size_t)length);
}

void xmltree_document_xmlparse_xmldecl(void *data, const char *, const char *encoding, int) {
  if (t_xmltree_document *doc = ready(data)) xmltree_document_createheader(doc, gensym(encoding ? encoding : "utf-8"));
}

void xmltree_document_xmlparse_element_start(void *data, const char *name, const char **atts) {
  t_xmltree_document *doc = ready(data);
  if (!doc) return;
  flush(doc);
  if (doc->d_depth >= XMLTREE_MAX_DEPTH) return stop(doc, "elements nested deeper than 10000 levels");
  t_xmltree_element *e = xmltree_document_createelement(doc, gensym(name ? name : ""));
  if (!add(doc, e ? &e->e_node : nullptr)) return;
  doc->d_current = &e->e_node;
  doc->d_depth++;
  for (int i = 0; atts && atts[i] && atts[i + 1]; i += 2) {
    t_xmltree_attribute *a = xmltree_document_createattribute(doc, gensym(atts[i]));
    if (!a) return stop(doc, "out of memory");
    xmltree_node_setnodevalasstring(&a->a_node, atts[i + 1]);
    a->a_specified = 1;
    // Expat refuses repeated attribute names, so each one is appended as it is.
    if (!e->e_node.n_attributes) e->e_node.n_attributes = linklist_new();
    if (!e->e_node.n_attributes || linklist_append(e->e_node.n_attributes, a) < 0) {
      object_free(a);
      return stop(doc, "out of memory");
    }
  }
}

void xmltree_document_xmlparse_element_end(void *data, const char *) {
  if (t_xmltree_document *doc = ready(data)) close_current(doc);
}

void xmltree_document_xmlparse_comment(void *data, const char *text) {
  t_xmltree_document *doc = ready(data);
  if (!doc) return;
  flush(doc);
  t_xmltree_comment *c = xmltree_document_createcomment(doc, text);
  add(doc, c ? &c->c_node : nullptr);
}

void xmltree_document_xmlparse_cdata_start(void *data) {
  t_xmltree_document *doc = ready(data);
  if (!doc) return;
  flush(doc);
  t_xmltree_cdata *c = xmltree_document_createcdatasection(doc, nullptr);
  if (!add(doc, c ? &c->c_node : nullptr)) return;
  doc->d_current = &c->c_node;
  doc->d_depth++;
}

void xmltree_document_xmlparse_cdata_end(void *data) {
  if (t_xmltree_document *doc = ready(data)) close_current(doc);
}

void xmltree_document_xmlparse_processinginstruction(void *data, const char *target, const char *text) {
  t_xmltree_document *doc = ready(data);
  if (!doc) return;
  flush(doc);
  xmltree_document_createprocessinginstruction(doc, gensym(target ? target : ""), gensym(text ? text : ""));
}

void xmltree_document_xmlparse_default(void *, const char *, int) {}
void xmltree_document_xmlparse_doctype_start(void *, const char *, const char *, const char *, int) {}
void xmltree_document_xmlparse_doctype_end(void *) {}

namespace {

// The two error lines of a failed parse.
void report(const char *text, long length, const char *pathname, long offset, const char *why) {
  if (pathname) error("xmltree_document: error reading file %s at byte offset %ld / %s", pathname, offset, why);
  else error("xmltree_document: error reading buffer at byte offset %ld / %s", offset, why);
  long at = std::clamp(offset, 0L, length);
  long line = 1 + (long)std::count(text, text + at, '\n');
  long end = at;
  while (end < length && end - at < 255 && text[end] != '\n' && text[end] != '\r' && text[end] != 0) end++;
  error("line (%ld): %s", line, std::string(text + at, (size_t)(end - at)).c_str());
}

}  // namespace

t_qor_err xmltree_document_parse(t_xmltree_document *x, const char *text, long length, const char *pathname) {
  if (!x || (!text && length > 0)) return QOR_ERR_GENERIC;
  if (length < 0) length = 0;
  if (length > XMLTREE_MAX_BYTES) {
    error("xmltree_document: %s is larger than 256 MiB", pathname ? pathname : "the buffer");
    return QOR_ERR_GENERIC;
  }
  xmltree_init();
  x->d_current = &x->d_node;
  x->d_depth = 0;
  XML_Parser parser = XML_ParserCreate(nullptr);
  if (!parser) {
    error("xmltree_document: could not allocate memory for parser");
    return QOR_ERR_OUT_OF_MEM;
  }
  parse_state st{x, parser, nullptr, {}};
  parse_state *outer = t_running;
  t_running = &st;
  XML_SetUserData(parser, x);
  XML_SetXmlDeclHandler(parser, xmltree_document_xmlparse_xmldecl);
  XML_SetElementHandler(parser, xmltree_document_xmlparse_element_start, xmltree_document_xmlparse_element_end);
  XML_SetCharacterDataHandler(parser, xmltree_document_xmlparse_characterdata);
  XML_SetCommentHandler(parser, xmltree_document_xmlparse_comment);
  XML_SetCdataSectionHandler(parser, xmltree_document_xmlparse_cdata_start, xmltree_document_xmlparse_cdata_end);
  XML_SetProcessingInstructionHandler(parser, xmltree_document_xmlparse_processinginstruction);
  // The expanding form, so that internal entities are still replaced.
  XML_SetDefaultHandlerExpand(parser, xmltree_document_xmlparse_default);
  XML_SetDoctypeDeclHandler(parser, xmltree_document_xmlparse_doctype_start, xmltree_document_xmlparse_doctype_end);

  t_qor_err result = QOR_ERR_NONE;
  XML_Status status = XML_Parse(parser, text ? text : "", (int)length, XML_TRUE);
  flush(x);
  t_running = outer;
  if (status == XML_STATUS_ERROR) {
    const char *why = st.failure ? st.failure : XML_ErrorString(XML_GetErrorCode(parser));
    report(text ? text : "", length, pathname, (long)XML_GetCurrentByteIndex(parser), why ? why : "");
    result = QOR_ERR_GENERIC;
  }
  XML_ParserFree(parser);
  x->d_current = &x->d_node;
  x->d_depth = 0;
  return result;
}

t_qor_err xmltree_document_read_frombuffer(t_xmltree_document *x, const char *text, long length) {
  return xmltree_document_parse(x, text, length, nullptr);
}

t_qor_err xmltree_document_read(t_xmltree_document *x, t_symbol *, t_qor_int ac, t_atom *av) {
  if (!x) return QOR_ERR_GENERIC;
  char name[QOR_PATH_CHARS] = "";
  short path = 0;
  t_qor_uint type = 0;
  if (ac > 0 && av && av->a_type == A_SYM && av->a_w.w_sym) {
    if (strlen(av->a_w.w_sym->s_name) >= sizeof name) return QOR_ERR_GENERIC;
    strcpy(name, av->a_w.w_sym->s_name);
    if (locatefile_extended(name, &path, &type, nullptr, 0)) return QOR_ERR_GENERIC;
  } else if (open_dialog(name, &path, &type, nullptr, 0)) {
    return QOR_ERR_GENERIC;
  }
  t_filehandle fh = nullptr;
  if (path_opensysfile(name, path, &fh, QOR_PERM_READ) || !fh) return QOR_ERR_GENERIC;
  x->d_filename = gensym(name);
  x->d_path = path;
  free_descendants(&x->d_node);

  char full[QOR_PATH_CHARS];
  if (path_topathname(path, name, full)) strcpy(full, name);
  t_qor_size size = 0;
  sysfile_geteof(fh, &size);
  if (size > (t_qor_size)XMLTREE_MAX_BYTES) {
    sysfile_close(fh);
    error("xmltree_document: %s is larger than 256 MiB", full);
    return QOR_ERR_GENERIC;
  }
  t_handle h = sysmem_newhandle(0);
  t_qor_err err = h ? sysfile_readtextfile(fh, h, 0, TEXT_LB_LF | TEXT_KEEP_BYTES) : QOR_ERR_OUT_OF_MEM;
  sysfile_close(fh);
  if (err) {
    sysmem_freehandle(h);
    return QOR_ERR_GENERIC;
  }
  t_qor_err result = xmltree_document_parse(x, *h, (long)sysmem_handlesize(h), full);
  sysmem_freehandle(h);
  return result;
}
