// Fuzz target of the XML reader and writer: parses the input into a document
// (a failure keeps what was built, freed with the document); a parsed tree,
// written plainly and in the reference-page layout, must parse again, and
// from the second round on writing is a fixed point. Searches and the
// printer run over every tree.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/files/xmltree.h"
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

t_xmltree_document *parse(const std::string &text, t_qor_err *err) {
  t_xmltree_document *doc = xmltree_document_new();
  fuzz_check(doc != nullptr);
  // An exactly sized copy, so that a read past the end is caught.
  std::vector<char> bytes(text.begin(), text.end());
  *err = xmltree_document_read_frombuffer(doc, bytes.data(), (long)bytes.size());
  return doc;
}

// Every element found by a search is in the tree.
void search(t_xmltree_document *doc) {
  t_xmltree_node *first = doc->d_node.n_firstchild;
  if (!first) return;
  t_linklist *found = xmltree_document_getelementsbytagname(doc, first->n_name);
  fuzz_check(found != nullptr);
  for (t_atom_long i = 0; i < linklist_getsize(found); i++) {
    auto *n = static_cast<t_xmltree_node *>(linklist_getindex(found, i));
    fuzz_check(n->n_name == first->n_name && n->n_ownerdocument == &doc->d_node);
  }
  object_free(found);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  obex_kernel_startup();
  xmltree_init();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  t_qor_err err;
  t_xmltree_document *doc = parse(std::string((const char *)data, size), &err);
  search(doc);
  if (err == QOR_ERR_NONE && doc->d_node.n_firstchild) {
    xmltree_document_print(doc);
    for (bool refpage : {false, true}) {
      std::string once = write(doc, refpage);
      t_xmltree_document *again = parse(once, &err);
      fuzz_check(err == QOR_ERR_NONE);
      std::string twice = write(again, refpage);
      t_xmltree_document *third = parse(twice, &err);
      fuzz_check(err == QOR_ERR_NONE);
      fuzz_check(write(third, refpage) == twice);
      object_free(third);
      object_free(again);
    }
  }
  object_free(doc);
  console_capture::console_lines();
  return 0;
}
