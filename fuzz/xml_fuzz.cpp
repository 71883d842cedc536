// Fuzz target of the XML reader and writer: parses the input into a document
// (a failure keeps what was built, freed with the document); a parsed tree,
// written plainly and in the reference-page layout, must parse again, and
// from the second round on writing is a fixed point. Searches and the
// printer run over every tree, and so do the readers of node values and
// attributes a document's user calls, and the reference-page readers: each
// element's text in both forms, the words of the document, copies of its
// elements and the document merged as edits into a second reading of itself
// and into a generated page. A document of another encoding than UTF-8 is
// written whole in its own encoding. The parser's Latin-1 and UTF-16 decoders
// take name characters (U+00B5) that its UTF-8 decoder refuses, so a tree
// written as UTF-8 with such a name is left out of the round trip.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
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
#include "docs/refmerge.h"
#include "docs/refpage.h"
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

// A text with its entities written and read back is the same text (up to
// its first zero byte).
void check_entities(const char *text, long length) {
  const std::string plain(text, strnlen(text, (size_t)length));
  long n = length;
  char *converted = xmltree_convert_entities(text, &n);
  if (!converted) return;
  long m = n;
  char *back = xmltree_unconvert_entities(converted, &m);
  fuzz_check(back != nullptr && std::string(back, (size_t)m) == plain);
  sysmem_freeptr(back);
  sysmem_freeptr(converted);
}

// A node's value read in every form: as text (whole and into a short
// buffer, which keeps its start), as atoms, and typed (each typed read
// parses the value again, so one type a node, chosen by its text's length).
void read_value(t_xmltree_node *x) {
  long size = 0;
  char *text = nullptr;
  fuzz_check(xmltree_node_getnodevalasstring(x, &size, &text) == QOR_ERR_NONE && text);
  char start[8];
  char *into = start;
  long room = sizeof start;
  fuzz_check(xmltree_node_getnodevalasstring(x, &room, &into) == QOR_ERR_NONE);
  fuzz_check(std::string(text).compare(0, (size_t)room - 1, start) == 0);
  check_entities(text, size - 1);
  sysmem_freeptr(text);
  t_qor_int ac = 0;
  t_atom *av = nullptr;
  if (xmltree_node_getnodevalue(x, &ac, &av) == QOR_ERR_NONE && av) {
    char line[256];
    xmltree_atoms_totext(ac, av, line, sizeof line);
    fuzz_check(strlen(line) < sizeof line);
    sysmem_freeptr(av);
  }
  t_qor_int longs[4];
  float floats[4];
  t_symbol *syms[4];
  switch (size % 3) {
    case 0: fuzz_check(xmltree_node_getnodevalue_long_array(x, 4, longs) >= 0); break;
    case 1: fuzz_check(xmltree_node_getnodevalue_float_array(x, 4, floats) >= 0); break;
    default: fuzz_check(xmltree_node_getnodevalue_sym_array(x, 4, syms) >= 0);
  }
}

// An element's attribute through the element's readers, one type (as above).
void read_attribute(t_xmltree_element *element, t_symbol *name, size_t choice) {
  fuzz_check(xmltree_element_getattributenode(element, name) != nullptr);
  t_qor_int longs[4];
  float floats[4];
  t_symbol *syms[4];
  switch (choice % 6) {
    case 0: xmltree_element_getattribute_long_array(element, name, 4, longs); break;
    case 1: xmltree_element_getattribute_float_array(element, name, 4, floats); break;
    case 2: xmltree_element_getattribute_sym_array(element, name, 4, syms); break;
    case 3: xmltree_element_getattribute_long(element, name); break;
    case 4: xmltree_element_getattribute_float(element, name); break;
    default: xmltree_element_getattribute_sym(element, name);
  }
}

// Every node's value, every attribute of every element through the
// element's readers, the children by the first child's name and part of
// every character node's text.
void read_values(t_xmltree_node *x) {
  for (; x; x = x->n_nextsibling) {
    read_value(x);
    auto *element = reinterpret_cast<t_xmltree_element *>(x);
    for (t_llelem *e = x->n_attributes ? x->n_attributes->head : nullptr; e; e = e->next) {
      auto *attribute = static_cast<t_xmltree_node *>(e->thing);
      read_value(attribute);
      read_attribute(element, attribute->n_name, strlen(attribute->n_name->s_name));
    }
    if (x->n_firstchild && x->n_firstchild->n_name) {
      t_linklist *children = xmltree_element_getchildrenbytagname(element, x->n_firstchild->n_name);
      fuzz_check(children != nullptr);
      object_free(children);
    }
    if (x->n_type == gensym("text") || x->n_type == gensym("comment") || x->n_type == gensym("cdata")) {
      auto *chars = reinterpret_cast<t_xmltree_charnode *>(x);
      char *part = xmltree_charnode_substringdata(chars, chars->c_length / 3, chars->c_length / 2);
      fuzz_check(part == nullptr || strlen(part) <= (size_t)chars->c_length);
      sysmem_freeptr(part);
    }
    read_values(x->n_firstchild);
  }
}

// Each element's plain and markup text, which keep within the bound their
// length functions give, and a copy of it made in the other document.
void read_texts(t_xmltree_node *x, t_xmltree_document *other) {
  for (; x; x = x->n_nextsibling) {
    if (x->n_type != gensym("element")) continue;
    auto *element = reinterpret_cast<t_xmltree_element *>(x);
    for (t_qor_int mode : {QOR_REFPAGE_TEXT_PLAIN, QOR_REFPAGE_TEXT_MARKUP}) {
      long length = 0;
      char *text = object_refpage_xmltree_text_fromelement(element, &length, mode);
      const long bound = mode == QOR_REFPAGE_TEXT_MARKUP ? object_refpage_xmltree_rawtext_length(x)
                                                         : object_refpage_xmltree_text_length(x);
      fuzz_check(text == nullptr || (length == (long)strlen(text) + 1 && length <= bound + 1));
      sysmem_freeptr(text);
    }
    if (t_xmltree_node *copy = object_refpage_xmltree_clone(other, x)) object_free(copy);
    read_texts(x->n_firstchild, other);
  }
}

// A generated page of every section, for the input to be merged into.
const char kGenerated[] =
    "<k93object name=\"rpfuzz\" module=\"\" category=\"\"><digest>TEXT_HERE</digest>"
    "<description>TEXT_HERE</description><metadatalist><metadata name=\"tag\">Math</metadata></metadatalist>"
    "<inletlist><inlet id=\"0\" type=\"int\"><digest>Left</digest></inlet></inletlist>"
    "<outletlist><outlet id=\"0\" type=\"int\"><digest>TEXT_HERE</digest></outlet></outletlist>"
    "<objarglist><objarg id=\"0\" name=\"OBJARG_NAME\" type=\"OBJARG_TYPE\" optional=\"0\"/></objarglist>"
    "<methodlist><method name=\"int\"><arglist><arg name=\"ARG_NAME_0\" type=\"int\" optional=\"0\"/></arglist>"
    "<digest>TEXT_HERE</digest></method></methodlist>"
    "<attributelist><attribute name=\"size\" get=\"1\" set=\"1\" type=\"int\" size=\"1\">"
    "<digest>TEXT_HERE</digest></attribute></attributelist>"
    "<examplelist><example caption=\"\" img=\"\"/></examplelist>"
    "<seealsolist><seealso name=\"bogus\">TEXT_HERE</seealso></seealsolist></k93object>";

void read_as_refpage(t_xmltree_document *doc, const std::string &input) {
  char *words = nullptr;
  char *title = nullptr;
  const long end = object_refpage_text_from_node(&doc->d_node, &words, 0, &title, 1);
  fuzz_check(end == 0 || (words && (long)strlen(words) == end));
  sysmem_freeptr(words);
  sysmem_freeptr(title);
  t_qor_err err;
  t_xmltree_document *generated = parse(input, &err);
  read_texts(doc->d_node.n_firstchild, generated);
  object_refpage_merge(generated, doc);
  object_free(generated);
  generated = parse(kGenerated, &err);
  fuzz_check(err == QOR_ERR_NONE);
  object_refpage_merge(generated, doc);
  object_free(generated);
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
  read_values(doc->d_node.n_firstchild);
  if (err == QOR_ERR_NONE && doc->d_node.n_firstchild &&
      (doc->d_encoding != gensym("utf-8") || utf8_takes_names(doc->d_node.n_firstchild))) {
    xmltree_document_print(doc);
    read_as_refpage(doc, std::string((const char *)data, size));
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
