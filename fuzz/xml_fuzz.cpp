// Fuzz target of the XML reader and writer: parses the input into a document
// (a failure keeps what was built, freed with the document); a parsed tree,
// written plainly and in the reference-page layout, must parse again, and
// from the second round on writing is a fixed point. Searches and the
// printer run over every tree. A document of another encoding than UTF-8 is
// written whole in its own encoding. The parser's Latin-1 and UTF-16 decoders
// take name characters (U+00B5) that its UTF-8 decoder refuses, so a tree
// written as UTF-8 with such a name is left out of the round trip.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/startup/startup_hooks.h"
#include "core/files/xmltree.h"
#include "core/objects/atom.h"
#include "core/objects/linklist.h"
#include "core/objects/obex_init.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "tests/core/console_capture.h"
#include "fuzz_check.h"

namespace {

// The document's children written one after another into memory.
std::string write(t_xmltree_document *doc, bool refpage) {
  t_handle h = sysmem_newhandle(0);
  t_filehandle fh = nullptr;
  fuzz_check(sysfile_openhandle(h, SYSFILE_WRITABLE | SYSFILE_GROWABLE, &fh) == 0);
  for (t_xmltree_node *c = doc->d_node.n_firstchild; c; c = c->n_nextsibling)
    fuzz_check((refpage ? xmltree_node_write_refpage : xmltree_node_write)(c, fh, 0) == QOR_ERR_NONE);
  sysfile_close(fh);
  std::string text(*h ? *h : "", sysmem_handlesize(h));
  sysmem_freehandle(h);
  return text;
}

// The whole document, declaration first, in its own encoding through a file.
std::string write_whole(t_xmltree_document *doc, bool refpage) {
  static const std::string file = "/tmp/qor_xml_fuzz_" + std::to_string(getpid()) + ".xml";
  t_atom name;
  atom_setsym(&name, gensym(file.c_str()));
  fuzz_check((refpage ? xmltree_document_write_refpage : xmltree_document_write)(doc, nullptr, 1, &name) ==
             QOR_ERR_NONE);
  std::ifstream in(file, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  unlink(file.c_str());
  return text;
}

std::string written(t_xmltree_document *doc, bool refpage) {
  return doc->d_encoding == gensym("utf-8") ? write(doc, refpage) : write_whole(doc, refpage);
}

t_xmltree_document *parse(const std::string &text, t_qor_err *err) {
  t_xmltree_document *doc = xmltree_document_new();
  fuzz_check(doc != nullptr);
  // An exactly sized copy, so that a read past the end is caught.
  std::vector<char> bytes(text.begin(), text.end());
  *err = xmltree_document_read_frombuffer(doc, bytes.data(), (long)bytes.size());
  return doc;
}

bool utf8_takes_name(t_symbol *name, bool attribute) {
  const char *n = name ? name->s_name : "";
  bool ascii = true;
  for (const char *c = n; *c; c++) ascii = ascii && (unsigned char)*c < 0x80;
  if (ascii) return true;
  std::string probe = attribute ? std::string("<a ") + n + "=\"\"/>" : std::string("<") + n + "/>";
  t_qor_err err;
  t_xmltree_document *doc = parse(probe, &err);
  object_free(doc);
  return err == QOR_ERR_NONE;
}

bool utf8_takes_names(const t_xmltree_node *x) {
  for (; x; x = x->n_nextsibling) {
    if (!utf8_takes_name(x->n_name, false)) return false;
    for (t_llelem *e = x->n_attributes ? x->n_attributes->head : nullptr; e; e = e->next)
      if (!utf8_takes_name(static_cast<t_xmltree_node *>(e->thing)->n_name, true)) return false;
    if (!utf8_takes_names(x->n_firstchild)) return false;
  }
  return true;
}

// Every element found by a search is in the tree.
void search(t_xmltree_document *doc) {
  t_xmltree_node *first = doc->d_node.n_firstchild;
  if (!first) return;
  t_linklist *found = xmltree_document_getelementsbytagname(doc, first->n_name);
  fuzz_check(found != nullptr);
  for (t_qor_int i = 0; i < linklist_getsize(found); i++) {
    auto *n = static_cast<t_xmltree_node *>(linklist_getindex(found, i));
    fuzz_check(n->n_name == first->n_name && n->n_ownerdocument == &doc->d_node);
  }
  object_free(found);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  startup_fillhooks();
  obex_kernel_startup();
  xmltree_init();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  t_qor_err err;
  t_xmltree_document *doc = parse(std::string((const char *)data, size), &err);
  search(doc);
  if (err == QOR_ERR_NONE && doc->d_node.n_firstchild &&
      (doc->d_encoding != gensym("utf-8") || utf8_takes_names(doc->d_node.n_firstchild))) {
    xmltree_document_print(doc);
    for (bool refpage : {false, true}) {
      std::string once = written(doc, refpage);
      t_xmltree_document *again = parse(once, &err);
      fuzz_check(err == QOR_ERR_NONE);
      std::string twice = written(again, refpage);
      t_xmltree_document *third = parse(twice, &err);
      fuzz_check(err == QOR_ERR_NONE);
      fuzz_check(written(third, refpage) == twice);
      object_free(third);
      object_free(again);
    }
  }
  object_free(doc);
  console_capture::console_lines();
  return 0;
}
