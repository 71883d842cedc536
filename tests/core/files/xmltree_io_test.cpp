// Reading XML text into trees through expat, writing trees plainly and in the
// reference-page layout, and printing them on the console.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/objects/atom.h"
#include "core/files/xmltree.h"
#include "core/objects/linklist.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "core/console_capture.h"
#include "kernel_fixture.h"
#include "core/temp_folder.h"

namespace {

using console_capture::console_texts;

// Each test starts with an empty document and its own folder. A test may free doc and put a new
// one in its place, but must leave a live one behind, because TearDown frees it.
class XmlIo : public ::testing::Test {
 protected:
  void SetUp() override {
    xmltree_init();
    folder = make_temp_folder("qor_xml_");
    ASSERT_FALSE(folder.empty());
    doc = xmltree_document_new();
    console_texts();
  }
  void TearDown() override {
    object_free(doc);
    remove_folder(folder);
  }

  // The length is passed along with the text, so the reader gets exactly the bytes of the string.
  t_qor_err parse(const std::string &text) { return xmltree_document_read_frombuffer(doc, text.data(), (long)text.size()); }

  // The read and write functions share the shape of a message handler, so a path travels as one
  // symbol atom, just as it would in a "read" or "write" message.
  t_qor_err call(t_qor_err (*fn)(t_xmltree_document *, t_symbol *, t_qor_int, t_atom *), const std::string &name) {
    t_atom a;
    atom_setsym(&a, gensym(name.c_str()));
    return fn(doc, nullptr, 1, &a);
  }

  // The file is read back in binary, so the comparisons see the line endings as written. Each call
  // writes the same out.xml, so the result of an earlier call must be kept as a string.
  std::string write(bool refpage = false) {
    std::string out = folder + "/out.xml";
    EXPECT_EQ(call(refpage ? xmltree_document_write_refpage : xmltree_document_write, out), QOR_ERR_NONE);
    std::ifstream in(out, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  std::string roundtrip(const std::string &text, bool refpage = false) {
    EXPECT_EQ(parse(text), QOR_ERR_NONE) << text;
    return write(refpage);
  }

  t_xmltree_node *root_element() { return doc->d_node.n_firstchild; }

  std::string folder;
  t_xmltree_document *doc = nullptr;
};

TEST_F(XmlIo, ParseBuildsElementsAttributesAndCharacterNodes) {
  // The declaration fills d_header and d_encoding. The processing instruction is split at the
  // space into target "style" and data "sheet", and neither becomes a child: the first child of
  // the document is still the element a.
  ASSERT_EQ(parse("<?xml version=\"1.0\" encoding=\"iso-8859-1\"?><?style sheet?>"
                  "<a k=\"1 &amp; 2\"><!--note--><b/>text<![CDATA[<raw>]]>more</a>"),
            QOR_ERR_NONE);
  EXPECT_EQ(doc->d_header, 1);
  EXPECT_STREQ(doc->d_encoding->s_name, "iso-8859-1");
  EXPECT_EQ(doc->d_pi, 1);
  EXPECT_STREQ(doc->d_pitarget->s_name, "style");
  EXPECT_STREQ(doc->d_pidata->s_name, "sheet");
  t_xmltree_node *a = root_element();
  ASSERT_NE(a, nullptr);
  EXPECT_STREQ(a->n_name->s_name, "a");
  EXPECT_EQ(a->n_ownerdocument, &doc->d_node);
  t_xmltree_attribute *k = xmltree_element_getattributenode((t_xmltree_element *)a, gensym("k"));
  ASSERT_NE(k, nullptr);
  EXPECT_EQ(k->a_specified, 1);
  // The value is held decoded, with a bare ampersand; the entity exists in the file alone.
  EXPECT_STREQ(k->a_node.n_value.text, "1 & 2");
  std::vector<std::string> kinds;
  for (t_xmltree_node *c = a->n_firstchild; c; c = c->n_nextsibling) kinds.push_back(c->n_type->s_name);
  // "text" and "more" stay two nodes because the CDATA section lies between them. Only adjacent
  // character data is joined.
  EXPECT_EQ(kinds, (std::vector<std::string>{"comment", "element", "text", "cdata", "text"}));
  auto *cdata = (t_xmltree_charnode *)a->n_firstchild->n_nextsibling->n_nextsibling->n_nextsibling;
  EXPECT_STREQ(cdata->c_text, "<raw>");
  // After a complete parse the insertion point is back at the document, so nothing is left open.
  EXPECT_EQ(doc->d_current, &doc->d_node);
}

// The parser's callbacks, called by hand, build what parsing the text builds;
// character data in pieces joins one text node.
TEST_F(XmlIo, CallbacksCalledOutsideAParseBuildTheSameTree) {
  // Attributes come in expat's form: names and values in turn, ended by a null pointer. Values are
  // already decoded at this stage, hence "&" and not "&amp;".
  const char *atts[] = {"k", "1 & 2", nullptr};
  xmltree_document_xmlparse_xmldecl(doc, "1.0", "utf-8", 1);
  xmltree_document_xmlparse_element_start(doc, "a", atts);
  xmltree_document_xmlparse_comment(doc, "note");
  xmltree_document_xmlparse_element_start(doc, "b", nullptr);
  xmltree_document_xmlparse_element_end(doc, "b");
  xmltree_document_xmlparse_characterdata(doc, "te", 2);
  xmltree_document_xmlparse_characterdata(doc, "xt", 2);
  // The start callback makes the following character data go into a CDATA node instead of joining
  // the text node before it.
  xmltree_document_xmlparse_cdata_start(doc);
  xmltree_document_xmlparse_characterdata(doc, "<raw>", 5);
  xmltree_document_xmlparse_cdata_end(doc);
  // What the default callback receives leaves no trace in the tree; the comparison with the parsed
  // text below would fail if it did.
  xmltree_document_xmlparse_default(doc, "ignored", 7);
  xmltree_document_xmlparse_element_end(doc, "a");
  EXPECT_EQ(doc->d_current, &doc->d_node);
  EXPECT_EQ(doc->d_depth, 0);
  // The output is taken before the document is freed, because the round trip below needs a fresh
  // document and overwrites the same file.
  const std::string by_hand = write();
  object_free(doc);
  doc = xmltree_document_new();
  EXPECT_EQ(roundtrip("<?xml version=\"1.0\" encoding=\"utf-8\"?>"
                      "<a k=\"1 &amp; 2\"><!--note--><b/>text<![CDATA[<raw>]]></a>"),
            by_hand);
  // This pins the joining itself: "te" and "xt" have to come out as one line. Comparing the two
  // outputs alone would miss a mistake that both ways of building share.
  EXPECT_NE(by_hand.find("\ttext\n"), std::string::npos) << by_hand;
}

// An element freed while it is open leaves the next callbacks filling the
// document, not the freed element.
TEST_F(XmlIo, FreeingTheOpenElementLeavesTheDocumentCurrent) {
  xmltree_document_xmlparse_element_start(doc, "a", nullptr);
  xmltree_document_xmlparse_element_start(doc, "b", nullptr);
  t_xmltree_node *a = doc->d_node.n_firstchild;
  ASSERT_NE(a, nullptr);
  // The current node is b here, a child of the element being freed. So the reset has to work for
  // an open node anywhere below the freed one, not just for the freed node itself.
  object_free(a);
  EXPECT_EQ(doc->d_current, &doc->d_node);
  xmltree_document_xmlparse_element_start(doc, "c", nullptr);
  xmltree_document_xmlparse_element_end(doc, "c");
  EXPECT_NE(write().find("<c"), std::string::npos);
}

// Expat hands long text over in pieces: each is kept, however long.
TEST_F(XmlIo, LongCharacterDataIsKeptWhole) {
  std::string body;
  // This makes about 98,000 bytes. Expat also breaks character data at entities and line ends, so
  // the text arrives in thousands of pieces.
  for (int i = 0; i < 3000; i++) body += "line " + std::to_string(i) + " of the text &amp; more\n";
  ASSERT_EQ(parse("<a>" + body + "</a>"), QOR_ERR_NONE);
  t_xmltree_node *a = root_element();
  ASSERT_NE(a->n_firstchild, nullptr);
  EXPECT_EQ(a->n_firstchild, a->n_lastchild);  // one text node
  std::string expected = body;
  // The search resumes one past the "&" just put in, so a replaced character is not looked at
  // again.
  for (size_t at = expected.find("&amp;"); at != std::string::npos; at = expected.find("&amp;", at + 1))
    expected.replace(at, 5, "&");
  EXPECT_EQ(std::string(((t_xmltree_charnode *)a->n_firstchild)->c_text), expected);
}

TEST_F(XmlIo, ParseErrorsNameTheLineAndTheText) {
  // The second console line gives the line number, counted from 1, and the text from the error
  // position to the end of that line. In the second row that is "a> tail": it starts after "</"
  // and stops before "next".
  struct row {
    std::string text;
    std::string second_line;
  } const rows[] = {
      {"hello world", "line (1): hello world"},
      // Expat places a mismatched end tag at its name.
      {"<a>\n<b>\n</a> tail\nnext", "line (3): a> tail"},
  };
  for (const row &r : rows) {
    EXPECT_EQ(parse(r.text), QOR_ERR_GENERIC);
    std::vector<std::string> lines = console_texts();
    ASSERT_EQ(lines.size(), 2u) << r.text;
    // Only the fixed start is compared; the byte offset that follows is left open.
    EXPECT_EQ(lines[0].rfind("xmltree_document: error reading buffer at byte offset ", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1], r.second_line);
  }
  // Nodes built before the error stay.
  EXPECT_NE(root_element(), nullptr);
}

TEST_F(XmlIo, NestingIsBoundedInReadingAndWriting) {
  // A depth of 2 gives "<e><e></e></e>".
  auto nested = [](int depth) {
    std::string s;
    for (int i = 0; i < depth; i++) s += "<e>";
    for (int i = 0; i < depth; i++) s += "</e>";
    return s;
  };
  // The limit is inclusive: a tree of exactly XMLTREE_MAX_DEPTH levels is read, and one level more
  // is refused.
  EXPECT_EQ(parse(nested(XMLTREE_MAX_DEPTH)), QOR_ERR_NONE);
  object_free(doc);
  doc = xmltree_document_new();
  console_texts();
  EXPECT_EQ(parse(nested(XMLTREE_MAX_DEPTH + 1)), QOR_ERR_GENERIC);
  std::vector<std::string> lines = console_texts();
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines[0].find("nested deeper than 10000 levels"), std::string::npos) << lines[0];

  // A tree built deeper by hand is refused by the writer and the printer.
  t_xmltree_node *n = &doc->d_node;
  while (n->n_firstchild) n = n->n_firstchild;
  // The refused parse leaves the nodes it had already built, so ten more below the deepest of them
  // are enough to pass the limit.
  for (int i = 0; i < 10; i++) {
    t_xmltree_node *e = (t_xmltree_node *)xmltree_document_createelement(doc, gensym("e"));
    xmltree_node_appendchild(n, e);
    n = e;
  }
  EXPECT_EQ(call(xmltree_document_write, folder + "/deep.xml"), QOR_ERR_GENERIC);
  // The writer has to refuse before a file is left behind: a failed write must not leave a partial
  // deep.xml.
  EXPECT_NE(access((folder + "/deep.xml").c_str(), F_OK), 0);
  xmltree_document_print(doc);
  lines = console_texts();
  ASSERT_EQ(lines.size(), 2u);  // the writer's error, then the printer's
  EXPECT_NE(lines[0].find("nested deeper"), std::string::npos);
  EXPECT_NE(lines[1].find("nested deeper"), std::string::npos);
}

TEST_F(XmlIo, ReadingByNameReplacesTheTreeAndRefusesHugeFiles) {
  std::string name = folder + "/in.xml";
  // The temporary stream closes at the end of the statement, so the file is complete before it is
  // read.
  std::ofstream(name) << "<root>\r\n<item n=\"1\"/>\r\n</root>\r\n";
  // A tree is already in place, so the checks below show that reading replaces it and does not add
  // a second root beside it.
  ASSERT_EQ(parse("<old/>"), QOR_ERR_NONE);
  ASSERT_EQ(call(xmltree_document_read, name), QOR_ERR_NONE);
  EXPECT_STREQ(root_element()->n_name->s_name, "root");
  EXPECT_EQ(root_element()->n_nextsibling, nullptr);
  // The document keeps the last part of the path, not the folder.
  EXPECT_STREQ(doc->d_filename->s_name, "in.xml");
  EXPECT_EQ(call(xmltree_document_read, folder + "/missing.xml"), QOR_ERR_GENERIC);

  std::string huge = folder + "/huge.xml";
  // The braces matter: with parentheses this statement would declare a new variable called huge
  // instead of creating the file.
  std::ofstream{huge};
  // Extending the empty file sets its size to one byte over the limit without writing that much
  // data.
  ASSERT_EQ(truncate(huge.c_str(), XMLTREE_MAX_BYTES + 1), 0);
  // This drops whatever the missing file reported, so the count below covers the huge file alone.
  console_texts();
  EXPECT_EQ(call(xmltree_document_read, huge), QOR_ERR_GENERIC);
  std::vector<std::string> lines = console_texts();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("larger than 256 MiB"), std::string::npos);
  // The "read" message reaches the same function.
  xmltree_node_removeallchildren(&doc->d_node);
  t_atom a, rv;
  atom_setsym(&a, gensym(name.c_str()));
  // The tree was emptied above, so a root found afterwards can only come from this message.
  object_method_typed(doc, gensym("read"), 1, &a, &rv);
  ASSERT_NE(root_element(), nullptr);
  EXPECT_STREQ(root_element()->n_name->s_name, "root");
}

TEST_F(XmlIo, PlainLayout) {
  // Each level adds one tab, and each line of text stands on its own line with its outer blanks
  // removed and blank lines dropped. An element without children becomes "<empty />", while one
  // holding just spaces keeps both tags with nothing between them. The declaration and the
  // processing instruction are each followed by an empty line.
  struct row {
    std::string in, out;
  } const rows[] = {
      {"<p>hello</p>", "<p>\n\thello\n</p>\n"},
      {"<empty/>", "<empty />\n"},
      {"<a><b>x</b><c k=\"v\"/></a>", "<a>\n\t<b>\n\t\tx\n\t</b>\n\t<c k=\"v\" />\n</a>\n"},
      {"<t>  first line   \n\n      \n   second line\n  </t>", "<t>\n\tfirst line\n\tsecond line\n</t>\n"},
      {"<t a=\"&lt;&amp;&quot;&gt;\">1 &lt; 2 &amp; &quot;q&quot;</t>",
       "<t a=\"&lt;&amp;&quot;&gt;\">\n\t1 &lt; 2 &amp; &quot;q&quot;\n</t>\n"},
      {"<t><![CDATA[a < b & c]]><!-- x < y --></t>", "<t>\n\t<![CDATA[a < b & c]]>\n\t<!-- x < y -->\n</t>\n"},
      {"<t>   </t>", "<t>\n</t>\n"},
      {"<?xml version=\"1.0\" encoding=\"utf-8\"?><?pi data?><r/>",
       "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>\n\n<?pi data?>\n\n<r />\n"},
      // Attribute values keep tabs and line breaks as character references.
      {"<t a=\"x&#10;y&#9;z\"/>", "<t a=\"x&#10;y&#9;z\" />\n"},
  };
  for (const row &r : rows) {
    // A new document for each row keeps a header or processing instruction set by one row out of
    // the output of the next.
    object_free(doc);
    doc = xmltree_document_new();
    EXPECT_EQ(roundtrip(r.in), r.out) << r.in;
  }
}

TEST_F(XmlIo, ReferencePageLayout) {
  // Here elements such as b, i, o and m stay inside the line of text, and the spacing around them
  // is kept: no blank appears before the comma in "<b>bold</b>, then". A p still breaks the line.
  // Line breaks within text shrink to one space, where the plain layout would keep two lines.
  struct row {
    std::string in, out;
  } const rows[] = {
      {"<description>Some <b>bold</b>, then text</description>",
       "<description>\n\tSome <b>bold</b>, then text\n</description>\n"},
      {"<d><p>one <i>two</i> (three) <o>obj</o></p></d>",
       "<d>\n\t<p>\n\t\tone <i>two</i> (three) <o>obj</o>\n\t</p>\n</d>\n"},
      {"<t>  first line\n\n     second line  </t>", "<t>\n\tfirst line second line\n</t>\n"},
      {"<d>text<p/>more</d>", "<d>\n\ttext\n\t<p />\n\tmore\n</d>\n"},
      {"<d>call (<m>x</m>)</d>", "<d>\n\tcall (<m>x</m>)\n</d>\n"},
  };
  for (const row &r : rows) {
    object_free(doc);
    doc = xmltree_document_new();
    EXPECT_EQ(roundtrip(r.in, true), r.out) << r.in;
  }
}

// Text that would end a CDATA section or break a comment is written so that
// the file stays well formed and reads back the same.
TEST_F(XmlIo, CdataAndCommentsStayWellFormed) {
  // The nodes are made by hand because no parsed text could give them: "]]>" ends a CDATA section,
  // and XML forbids "--" inside a comment.
  t_xmltree_node *r = (t_xmltree_node *)xmltree_document_createelement(doc, gensym("r"));
  xmltree_node_appendchild(&doc->d_node, r);
  xmltree_node_appendchild(r, (t_xmltree_node *)xmltree_document_createcdatasection(doc, "a]]>b]]>"));
  xmltree_node_appendchild(r, (t_xmltree_node *)xmltree_document_createcomment(doc, "x -- y -"));
  std::string out = write();
  // Each "]]>" is split across two sections, so "a]]>b]]>" is written as the pieces "a]]", ">b]]"
  // and ">". In the comment a space follows each hyphen that would otherwise meet another hyphen
  // or the closing mark.
  EXPECT_EQ(out, "<r>\n\t<![CDATA[a]]]]><![CDATA[>b]]]]><![CDATA[>]]>\n\t<!--x - - y - -->\n</r>\n");
  object_free(doc);
  doc = xmltree_document_new();
  ASSERT_EQ(parse(out), QOR_ERR_NONE);
  // One section became three, so the pieces are joined before they are compared with the original
  // text.
  std::string cdata;
  for (t_xmltree_node *c = root_element()->n_firstchild; c; c = c->n_nextsibling)
    if (c->n_type == gensym("cdata")) cdata += ((t_xmltree_charnode *)c)->c_text;
  EXPECT_EQ(cdata, "a]]>b]]>");
}

TEST_F(XmlIo, EncodingsAreWrittenThroughTheConverter) {
  // The input has no declaration, so expat takes it as UTF-8: C3 A9 is an e with acute accent and
  // E2 82 AC is the euro sign.
  ASSERT_EQ(parse("<t a=\"\xc3\xa9\">caf\xc3\xa9 \xe2\x82\xac</t>"), QOR_ERR_NONE);
  xmltree_document_createheader(doc, gensym("iso-8859-1"));
  std::string out = write();
  // The accented letter exists in iso-8859-1 and becomes the single byte E9. The euro sign does
  // not, so it is written as the character reference 8364, which is hexadecimal 20AC.
  EXPECT_EQ(out,
            "<?xml version=\"1.0\" encoding=\"iso-8859-1\" standalone=\"yes\"?>\n\n"
            "<t a=\"\xe9\">\n\tcaf\xe9 &#8364;\n</t>\n");
  // Reading it again gives the same tree (expat decodes the declared set).
  object_free(doc);
  doc = xmltree_document_new();
  ASSERT_EQ(parse(out), QOR_ERR_NONE);
  // The line breaks and the tab added by the layout are now part of the text: the reader keeps
  // white space as it finds it.
  EXPECT_STREQ(((t_xmltree_charnode *)root_element()->n_firstchild)->c_text, "\n\tcaf\xc3\xa9 \xe2\x82\xac\n");
}

TEST_F(XmlIo, NodesWriteIntoAnOpenFile) {
  ASSERT_EQ(parse("<a><b>x</b></a>"), QOR_ERR_NONE);
  t_handle h = sysmem_newhandle(0);
  t_filehandle fh = nullptr;
  ASSERT_EQ(sysfile_openhandle(h, SYSFILE_WRITABLE | SYSFILE_GROWABLE, &fh), 0);
  // The last argument is the starting depth: 2 puts two tabs before the b element and three before
  // its text. Just this node and what lies below it are written, without the enclosing a.
  EXPECT_EQ(xmltree_node_write(root_element()->n_firstchild, fh, 2), QOR_ERR_NONE);
  // Closing the file leaves the handle alive, so its content can be read afterwards and the test
  // frees it itself.
  sysfile_close(fh);
  EXPECT_EQ(std::string(*h, sysmem_handlesize(h)), "\t\t<b>\n\t\t\tx\n\t\t</b>\n");
  sysmem_freehandle(h);
}

TEST_F(XmlIo, WritingToAFolderThatIsMissingFails) {
  ASSERT_EQ(parse("<a/>"), QOR_ERR_NONE);
  EXPECT_EQ(call(xmltree_document_write, folder + "/no/such/out.xml"), QOR_ERR_GENERIC);
  std::vector<std::string> lines = console_texts();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("xmltree_document_write: could not open file ", 0), 0u);
  // Without a name the save dialog is asked, which answers cancelled here.
  EXPECT_EQ(xmltree_document_write(doc, nullptr, 0, nullptr), QOR_ERR_NONE);
}

TEST_F(XmlIo, PrintListsOneLinePerNode) {
  ASSERT_EQ(parse("<a x=\"1 2\"><b/>text<c y=\"z\"><d/></c></a>"), QOR_ERR_NONE);
  console_texts();
  object_method(doc, gensym("print"));
  // Each level is indented by four spaces. A text node shows as "<text />" without its content,
  // and an element with children takes a second line for its end tag, so these five nodes give
  // seven lines.
  EXPECT_EQ(console_texts(), (std::vector<std::string>{"<a x=\"1 2\">", "    <b />", "    <text />",
                                                       "    <c y=\"z\">", "        <d />", "    </c>", "</a>"}));
}

}  // namespace
