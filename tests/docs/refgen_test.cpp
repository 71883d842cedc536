// The reference generator: a probe class's page in memory, the built-in
// names written into a temporary folder and checked with xmllint, templates
// against merged pages.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "refpage_fixture.h"
#include "core/objects/attr.h"
#include "core/objects/class.h"
#include "core/objects/inlet.h"
#include "core/objects/linklist.h"
#include "core/objects/object.h"
#include "core/objects/outlet.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "core/temp_folder.h"
#include "docs/refgen.h"
#include "docs/refpage.h"
#include "docs_fixture.h"
#include "internals/builtin_table.h"
#include "internals/internals_init.h"
#include "settings/preferences.h"

namespace {

using refpage_test::run;
using refpage_test::plain;
using refpage_test::attr;

// The header must come first for the object system. size is the storage behind the "size"
// attribute, which finds it by its offset.
struct Osc {
  t_object ob;
  t_qor_int size;
};

// Allocates from "refgen_osc" by name whichever class lists it as constructor, so that class must
// be registered first. The other two probe classes list it too, but their pages are made without
// an instance.
void *osc_new() {
  auto *x = (Osc *)object_alloc(class_findbyname(gensym("nobox"), gensym("refgen_osc")));
  if (!x) return nullptr;
  // Two inlets are added to the leftmost one each object has, which gives the three inlets the
  // page must list.
  intin(x, 1);
  intin(x, 2);
  // A null type leaves the outlet unspecified, and the page then shows the placeholder
  // OUTLET_TYPE.
  outlet_new(x, nullptr);
  return x;
}
// One handler is enough for the messages here, because the page is made from their names and
// argument types and the tests don't send them.
void osc_nothing(Osc *) {}
// Describes the inlets when side is 1 and the outlet otherwise. A type in parentheses is split
// off: "(float) Gain" becomes type "float" and digest "Gain", while "Phase" names none and is
// listed as "int". The text buffer must hold 1024 bytes.
void osc_assist(Osc *, void *, t_qor_int side, t_qor_int n, char *text) {
  static const char *const kInlets[] = {"(int) Frequency", "Phase", "(float) Gain"};
  std::snprintf(text, 1024, "%s", side == 1 ? kInlets[n % 3] : "Output");
}

// The flag also picks the name, so the variants with and without attributes exist side by side.
// Each is registered once and found again by name in later calls.
t_class *osc_class(bool with_attributes) {
  const char *name = with_attributes ? "refgen_osc" : "refgen_plain";
  if (t_class *c = class_findbyname(gensym("nobox"), gensym(name))) return c;
  t_class *c = class_new(name, QOR_METHOD(osc_new), nullptr, sizeof(Osc), nullptr, 0);
  class_addmethod(c, QOR_METHOD(osc_nothing), "int", A_INT, 0);
  class_addmethod(c, QOR_METHOD(osc_nothing), "in1", A_INT, 0);
  class_addmethod(c, QOR_METHOD(osc_nothing), "in2", A_INT, 0);
  class_addmethod(c, QOR_METHOD(osc_nothing), "bang", 0);
  class_addmethod(c, QOR_METHOD(osc_nothing), "set", A_SYM, A_FLOAT, 0);
  class_addmethod(c, QOR_METHOD(osc_nothing), "anything", A_GIMME, 0);
  class_addmethod(c, QOR_METHOD(osc_assist), "assist", A_CANT, 0);
  if (with_attributes) {
    // The attribute has to exist before the two calls below can attach a label and a default to
    // it.
    class_addattr(c, attr_offset_new("size", gensym("long"), 0, nullptr, nullptr, (t_qor_int)offsetof(Osc, size)));
    // The inner quotes keep both words in one symbol. This label becomes the attribute's digest on
    // the page.
    class_attr_addattr_parse(c, "size", "label", gensym("symbol"), 0, "\"Box size\"");
    class_attr_addattr_parse(c, "size", "default", gensym("long"), 0, "4");
  }
  class_register(gensym("nobox"), c);
  return c;
}

// An XPath expression's whitespace-normalised string value in a file.
std::string xpath(const std::string &file, const std::string &expr) {
  // The expression is placed between single quotes for the shell, so callers must use double
  // quotes inside it. Error output is merged in, so a failed query comes back as a text that won't
  // match instead of as an empty one.
  std::string out = run("xmllint --xpath 'normalize-space(" + expr + ")' '" + file + "' 2>&1");
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// Asks for the exit status only, with the output discarded.
bool have_xmllint() { return std::system("xmllint --version >/dev/null 2>&1") == 0; }

t_xmltree_element *first(t_xmltree_document *doc, const char *tag) {
  t_linklist *l = xmltree_document_getelementsbytagname(doc, gensym(tag));
  t_xmltree_element *e = l && linklist_getsize(l) ? (t_xmltree_element *)linklist_getindex(l, 0) : nullptr;
  // Chucking releases the list but not the elements in it, which belong to the document. The
  // returned pointer is therefore valid until the document is freed.
  if (l) linklist_chuck(l);
  return e;
}

// Copies the pointers out before the list is released. A tag that isn't found gives an empty
// vector, whether the list was null or empty.
std::vector<t_xmltree_element *> all(t_xmltree_document *doc, const char *tag) {
  std::vector<t_xmltree_element *> out;
  t_linklist *l = xmltree_document_getelementsbytagname(doc, gensym(tag));
  for (t_qor_int i = 0, n = l ? linklist_getsize(l) : 0; i < n; i++) out.push_back((t_xmltree_element *)linklist_getindex(l, i));
  if (l) linklist_chuck(l);
  return out;
}

// Looks at direct children only, unlike the searches by tag name over the whole document. A null
// element gives null, so lookups can be chained.
t_xmltree_element *child(t_xmltree_element *e, const char *tag) {
  for (t_xmltree_node *n = e ? e->e_node.n_firstchild : nullptr; n; n = n->n_nextsibling)
    if (n->n_type == gensym("element") && n->n_name == gensym(tag)) return (t_xmltree_element *)n;
  return nullptr;
}

class RefGen : public docs_test::DocsTest {};

TEST_F(RefGen, ProbePageFromTheClassItself) {
  t_class *c = osc_class(true);
  t_object *x = (t_object *)object_new(gensym("nobox"), gensym("refgen_osc"));
  ASSERT_TRUE(x);
  t_xmltree_document *doc = xmltree_document_new();
  // The instance is passed along with the class, as inlets and outlets are known only from a
  // living object. The class alone gives the messages and attributes.
  ASSERT_EQ(object_refpage_generate(c, x, x, gensym("refgen_osc"), doc, 0), 0);

  const struct {
    const char *id;
    const char *type;
    const char *digest;
  } inlets[] = {{"0", "int", "Frequency"}, {"1", "int", "Phase"}, {"2", "float", "Gain"}};
  std::vector<t_xmltree_element *> found = all(doc, "inlet");
  ASSERT_EQ(found.size(), 3u);
  for (size_t i = 0; i < 3; i++) {
    EXPECT_EQ(attr(found[i], "id"), inlets[i].id);
    EXPECT_EQ(attr(found[i], "type"), inlets[i].type);
    EXPECT_EQ(plain(child(found[i], "digest")), inlets[i].digest);
  }
  ASSERT_EQ(all(doc, "outlet").size(), 1u);
  EXPECT_EQ(attr(all(doc, "outlet")[0], "type"), "OUTLET_TYPE");

  std::vector<std::string> methods;
  for (t_xmltree_element *m : all(doc, "method")) methods.push_back(attr(m, "name"));
  // "bang", "int" and "anything" come first in a fixed order, and the remaining names follow
  // alphabetically. This puts "set" at index 5, which the next line uses.
  EXPECT_EQ(methods, (std::vector<std::string>{"bang", "int", "anything", "in1", "in2", "set"}));
  t_xmltree_element *set = all(doc, "method")[5];
  std::vector<std::string> args;
  // A class records only the types of a message's arguments, so the names are numbered
  // placeholders: A_SYM and A_FLOAT become ARG_NAME_0 as symbol and ARG_NAME_1 as float.
  for (t_xmltree_node *a = child(set, "arglist")->e_node.n_firstchild; a; a = a->n_nextsibling)
    args.push_back(attr((t_xmltree_element *)a, "name") + ":" + attr((t_xmltree_element *)a, "type"));
  EXPECT_EQ(args, (std::vector<std::string>{"ARG_NAME_0:symbol", "ARG_NAME_1:float"}));

  t_xmltree_element *size = first(doc, "attribute");
  ASSERT_TRUE(size);
  EXPECT_EQ(attr(size, "name"), "size");
  // The attribute was declared as "long", but the page uses the name "int" for it.
  EXPECT_EQ(attr(size, "type"), "int");
  EXPECT_EQ(plain(child(size, "digest")), "Box size");
  // Nothing in a class tells its typed-in arguments or related objects, so the page gets one
  // placeholder of each to be filled in.
  EXPECT_EQ(attr(first(doc, "objarg"), "name"), "OBJARG_NAME");
  EXPECT_EQ(attr(first(doc, "seealso"), "name"), "bogus");
  object_free(doc);
  object_free(x);

  // Without attributes there is no attribute list.
  doc = xmltree_document_new();
  // No instance is given here, so the inlet list is missing as well as the attribute list.
  ASSERT_EQ(object_refpage_generate(osc_class(false), nullptr, nullptr, gensym("refgen_plain"), doc, 0), 0);
  EXPECT_FALSE(first(doc, "attributelist"));
  EXPECT_FALSE(first(doc, "inletlist"));
  object_free(doc);
  // Without a class and a document the call reports -1.
  EXPECT_EQ(object_refpage_generate(nullptr, nullptr, nullptr, gensym("x"), nullptr, 0), -1);
}

// A pointer held by an attribute's attribute (as the preference options keep
// theirs) is written as the word "pointer", even when the memory it points at
// begins like an object: the page never reads it nor frees it.
TEST_F(RefGen, PointerValuesOfAnAttributeAreWrittenAsText) {
  // Static because the class stays registered after the test and keeps this pointer. The magic
  // number makes the memory look like a live object to code that tests for one.
  static t_object lookalike = {};
  lookalike.o_magic = QOR_OBJECT_MAGIC;
  t_class *c = class_findbyname(gensym("nobox"), gensym("refgen_pointer"));
  if (!c) {
    c = class_new("refgen_pointer", QOR_METHOD(osc_new), nullptr, sizeof(Osc), nullptr, 0);
    class_addattr(c, attr_offset_new("size", gensym("long"), 0, nullptr, nullptr, (t_qor_int)offsetof(Osc, size)));
    ASSERT_EQ(class_attr_addattr_pointer(c, "size", "notifier", &lookalike), QOR_ERR_NONE);
    class_register(gensym("nobox"), c);
  }
  t_xmltree_document *doc = xmltree_document_new();
  ASSERT_EQ(object_refpage_generate(c, nullptr, nullptr, gensym("refgen_pointer"), doc, 0), 0);
  t_xmltree_element *notifier = nullptr;
  // The attribute attached to "size" is written as an "attribute" element too, so it turns up in
  // the same search and has to be picked out by name.
  for (t_xmltree_element *a : all(doc, "attribute"))
    if (attr(a, "name") == "notifier") notifier = a;
  ASSERT_TRUE(notifier);
  EXPECT_EQ(attr(notifier, "value"), "pointer");
  EXPECT_EQ(attr(notifier, "type"), "pointer");
  object_free(doc);
  EXPECT_EQ(lookalike.o_magic, (t_qor_uint)QOR_OBJECT_MAGIC) << "the page freed what the pointer points at";
}

// The sort moves pointers to entries that live on the stack, so the list is chucked at the end and
// not freed with its items. Names with a fixed rank come first, "bang" to "anything", then "apple"
// and "zap" alphabetically.
TEST(RefGenTables, MessageOrderNamesAndTypes) {
  t_messlist entries[6] = {};
  const char *names[] = {"zap", "list", "anything", "apple", "bang", "float"};
  t_linklist *list = linklist_new();
  for (int i = 0; i < 6; i++) {
    entries[i].m_sym = gensym(names[i]);
    linklist_append(list, &entries[i]);
  }
  object_refpage_messlist_sort(list);
  std::vector<std::string> order;
  for (t_qor_int i = 0; i < linklist_getsize(list); i++) order.push_back(((t_messlist *)linklist_getindex(list, i))->m_sym->s_name);
  EXPECT_EQ(order, (std::vector<std::string>{"bang", "float", "list", "anything", "apple", "zap"}));
  linklist_chuck(list);

  // Selectors for input from devices and drags share a few names in parentheses. Such a name takes
  // no arguments on the page, while an ordinary one like "int" keeps its own name and may have
  // some.
  const struct {
    const char *selector;
    const char *name;
    t_qor_int args;
  } selectors[] = {{"input1", "(MIDI)", 0}, {"input", "(MIDI)", 0},          {"dblclick", "(mouse)", 0},
                   {"mouseup", "(mouse)", 0}, {"acceptsdrag_locked", "(drag)", 0}, {"int", "int", 1}};
  for (const auto &s : selectors) {
    EXPECT_EQ(object_refpage_mess2sym(gensym(s.selector)), gensym(s.name));
    EXPECT_EQ(object_refpage_mess_can_have_args(object_refpage_mess2sym(gensym(s.selector))), s.args);
  }
  // Type numbers four apart share a name, as 1 and 5 do for "int". Numbers without a name, 4 and 9
  // here, give the empty symbol and not null.
  const struct {
    t_qor_int type;
    const char *name;
  } types[] = {{1, "int"}, {5, "int"}, {2, "float"}, {6, "float"}, {3, "symbol"}, {7, "symbol"}, {8, "list"}, {4, ""}, {9, ""}};
  for (const auto &t : types) EXPECT_EQ(object_refpage_argtype2sym(t.type), gensym(t.name)) << t.type;
  const struct {
    const char *from, *to;
  } attrtypes[] = {{"char", "int"}, {"long", "int"}, {"float32", "float"}, {"float64", "float"}, {"symbol", "symbol"}, {"atom", "atom"}};
  for (const auto &t : attrtypes) EXPECT_EQ(object_refpage_attr2maxtype(gensym(t.from)), gensym(t.to));
}

TEST_F(RefGen, BuiltinNamesWellFormedInATemporaryFolder) {
  // A static initialiser runs once per process, so a repeated run doesn't register the classes
  // twice. The comma operator keeps the order: the classes first, then the table bound to them.
  static const bool builtins = (internals_initclass(), builtin_table_bind(), true);
  (void)builtins;
  const std::string out = make_temp_folder("qor-refgen-");
  ASSERT_FALSE(out.empty());
  object_refpage_fromfolder(nullptr, 1, 0, nullptr, out.c_str());
  std::vector<std::string> files;
  for (const auto &e : std::filesystem::directory_iterator(out)) files.push_back(e.path().filename().string());
  std::string listed;
  for (const std::string &f : files) listed += f + " ";
  // Guards the loop over the files below, which would pass without checking anything if the folder
  // were empty. The names found are printed on failure.
  EXPECT_GT(files.size(), 3u) << listed;
  for (const char *name : {"jbox_ref.xml", "print_ref.xml", "loadbang_ref.xml", "bpatcher_ref.xml"})
    EXPECT_TRUE(std::filesystem::exists(out + "/" + name)) << name << " among " << listed;
  // Stops here if the tool is missing, since the shell's error text would otherwise make each page
  // look malformed.
  ASSERT_TRUE(have_xmllint()) << "missing tool: xmllint";
  // With --noout the tool prints nothing for a well-formed file, so any text at all is a failure
  // and becomes the message.
  for (const std::string &f : files)
    EXPECT_EQ(run("xmllint --noout '" + out + "/" + f + "' 2>&1"), "") << f;
  const std::string page = out + "/print_ref.xml";
  EXPECT_EQ(xpath(page, "/processing-instruction(\"xml-stylesheet\")"), "href=\"./_k93_ref.xsl\" type=\"text/xsl\"");
  EXPECT_EQ(xpath(page, "/comment()"), QOR_REFGEN_TEMPLATE_NOTICE);
  EXPECT_EQ(xpath(page, "/k93object/comment()[1]"), "\"METADATA\"");
  EXPECT_EQ(xpath(page, "/k93object/metadatalist/metadata[@name=\"author\"]"), "Karvo '93");
  EXPECT_EQ(xpath(page, "/k93object/@name"), "print");
  // The leftmost inlet counts even when it is the only one.
  const struct {
    const char *file, *inlets;
  } inlets[] = {{"print_ref.xml", "1"}, {"loadbang_ref.xml", "1"}, {"trigger_ref.xml", "1"}, {"pack_ref.xml", "2"}};
  for (const auto &i : inlets)
    EXPECT_EQ(xpath(out + "/" + i.file, "string(count(/k93object/inletlist/inlet))"), i.inlets) << i.file;
  // The box page has only its attributes.
  const std::string box = out + "/jbox_ref.xml";
  // The three lists are joined into one node set, so a count of 0 rules them all out at once.
  EXPECT_EQ(xpath(box, "string(count(/k93object/inletlist|/k93object/methodlist|/k93object/seealsolist))"), "0");
  // Each section of a built-in object follows its comment.
  EXPECT_EQ(xpath(page, "/k93object/objarglist/preceding-sibling::comment()[1]"), "\"ARGUMENTS\"");
  EXPECT_EQ(xpath(page, "/k93object/methodlist/preceding-sibling::comment()[1]"), "\"MESSAGES\"");
  EXPECT_EQ(xpath(page, "/k93object/seealsolist/preceding-sibling::comment()[1]"), "\"SEEALSO\"");
  remove_folder(out);
}

TEST_F(RefGen, ClassesResolveFromAttributeTextOfObjectBoxes) {
  builtin_table_bind();  // names the built-in object table makes on first use
  t_object *patcher = (t_object *)object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr);
  ASSERT_TRUE(patcher);
  // The name is put into the format and the text is then used to make a box, so "%s 1" becomes
  // "pack 1". The class must come from the object inside the box and not from the box, whose class
  // is newobj throughout.
  const struct {
    const char *format, *name, *resolved;
  } cases[] = {{"@qorclass newobj @text \"%s\"", "trigger", "trigger"},
               {"@qorclass newobj @text \"%s 1\"", "pack", "pack"},
               {"@qorclass newobj @text \"%s\"", "refgen_nosuchname", nullptr}};
  for (const auto &c : cases) {
    t_class *found = object_refpage_resolve_class(patcher, c.format, gensym(c.name));
    // Null pointers are compared as such, so a name without a class matches its null row.
    EXPECT_STREQ(found ? found->c_sym->s_name : nullptr, c.resolved) << c.name;
  }
  object_free(patcher);
}

TEST_F(RefGen, MergedPageTakesTheReferenceName) {
  const std::string out = make_temp_folder("qor-refgen-");
  const std::string edits = make_temp_folder("qor-refedits-");
  ASSERT_FALSE(out.empty());
  // The stream is a temporary that closes at the end of this statement, so the edits are on disk
  // before the generator looks for them.
  std::ofstream(edits + "/refgen_osc_ref.xml")
      << "<k93object name=\"refgen_osc\"><digest>An oscillator</digest></k93object>";
  osc_class(true);
  t_object *patcher = (t_object *)object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr);
  t_object *x = (t_object *)object_new(gensym("nobox"), gensym("refgen_osc"));
  // The two calls differ only in the last argument, and together they leave both files: the merged
  // page and the template. Neither call may overwrite the other's result, as both are read below.
  object_refpage_genprep(patcher, osc_class(true), x, x, gensym("refgen_osc"), edits.c_str(), out.c_str(), 1);
  object_refpage_genprep(patcher, osc_class(true), x, x, gensym("refgen_osc"), edits.c_str(), out.c_str(), 0);
  EXPECT_TRUE(std::filesystem::exists(out + "/refgen_osc.qorref.xml"));
  EXPECT_TRUE(std::filesystem::exists(out + "/refgen_osc_ref.xml"));
  EXPECT_TRUE(have_xmllint()) << "missing tool: xmllint";
  const std::string merged = out + "/refgen_osc.qorref.xml";
  EXPECT_EQ(xpath(merged, "/comment()"), QOR_REFGEN_MERGED_NOTICE);
  // The digest can only come from the edits file and the inlets only from the class, so finding
  // both on one page shows that they were merged.
  EXPECT_EQ(xpath(merged, "/k93object/digest"), "An oscillator");
  EXPECT_EQ(xpath(merged, "/k93object/inletlist/inlet[@id=\"0\"]/@type"), "int");
  EXPECT_EQ(xpath(merged, "/k93object/inletlist/inlet[@id=\"0\"]/digest"), "Frequency");
  EXPECT_EQ(xpath(out + "/refgen_osc_ref.xml", "/comment()"), QOR_REFGEN_TEMPLATE_NOTICE);
  object_free(x);
  object_free(patcher);
  remove_folder(out);
  remove_folder(edits);
}

}  // namespace
