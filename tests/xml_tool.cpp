// Reads an XML file into a document tree and writes it back, plainly or in
// the reference-page layout, or lists the tree as the console shows it. The
// other side of tests/xml_check.py.
//   xml_tool roundtrip IN OUT [refpage]
//   xml_tool print IN
#include <stdio.h>
#include <string.h>

#include "app/startup/startup_hooks.h"
#include "core/objects/atom.h"
#include "core/files/xmltree.h"
#include "core/objects/obex_init.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "tests/core/console_capture.h"

namespace {

t_qor_err with_name(t_qor_err (*fn)(t_xmltree_document *, t_symbol *, t_qor_int, t_atom *),
                    t_xmltree_document *doc, const char *name) {
  t_atom a;
  atom_setsym(&a, gensym(name));
  return fn(doc, nullptr, 1, &a);
}

}  // namespace

int main(int argc, char **argv) {
  bool roundtrip = argc >= 4 && argc <= 5 && strcmp(argv[1], "roundtrip") == 0;
  bool print = argc == 3 && strcmp(argv[1], "print") == 0;
  if (!roundtrip && !print) {
    fprintf(stderr, "usage: xml_tool roundtrip IN OUT [refpage] | xml_tool print IN\n");
    return 2;
  }
  startup_fillhooks();
  if (obex_kernel_startup() != QOR_ERR_NONE) return 3;
  xmltree_init();
  t_xmltree_document *doc = xmltree_document_new();
  int status = 0;
  if (with_name(xmltree_document_read, doc, argv[2]) != QOR_ERR_NONE) {
    status = 1;
  } else if (print) {
    xmltree_document_print(doc);
  } else {
    bool refpage = argc == 5 && strcmp(argv[4], "refpage") == 0;
    if (with_name(refpage ? xmltree_document_write_refpage : xmltree_document_write, doc, argv[3]) != QOR_ERR_NONE)
      status = 1;
  }
  // Lines are echoed on standard output as they are posted: the ring is only emptied.
  console_capture::console_lines();
  object_free(doc);
  return status;
}
