// Reference documents: plain and markup text, find-or-create steps, the deep
// copy and the word text of a whole document.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/objects/linklist.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "docs/refpage.h"
#include "kernel_fixture.h"

namespace {

// A document read from a text, freed with the test.
class Document {
 public:
  // The default text gives a document whose root has no children, for tests that build their
  // content step by step.
  explicit Document(const std::string &xml = "<k93object/>") : doc_(xmltree_document_new()) {
    // The byte count leaves out the terminating zero, because `size()` counts only the characters.
    xmltree_document_read_frombuffer(doc_, xml.c_str(), (long)xml.size());
  }
  ~Document() { object_free(doc_); }
  t_xmltree_document *doc() const { return doc_; }
  // Takes the first child of the document node that is an element, so a comment or other node
  // ahead of it is passed over. Without such a child the result is null, and the tests that read
  // their own text mostly assert on it or on what they find below it.
  t_xmltree_element *root() const {
    for (t_xmltree_node *n = doc_->d_node.n_firstchild; n; n = n->n_nextsibling)
      if (n->n_type == gensym("element")) return (t_xmltree_element *)n;
    return nullptr;
  }

 private:
  t_xmltree_document *doc_;
};

// The text of an element, or "(null)" when it is absent.
std::string text_of(t_xmltree_element *e, t_qor_int mode) {
  // Starts at a value no text can have, so a call that returns text without writing the length
  // fails the check below.
  long length = -1;
  char *t = object_refpage_xmltree_text_fromelement(e, &length, mode);
  // An absent element, an empty one and one still holding the placeholder all come back as null;
  // the length is not checked in that case.
  if (!t) return "(null)";
  std::string s = t;
  // The reported length counts the terminating zero: "a,b" must report 4.
  EXPECT_EQ(length, (long)s.size() + 1);
  // The returned text belongs to the caller, and `s` already holds its own copy.
  sysmem_freeptr(t);
  return s;
}

// Looks at direct children only and returns the stored characters, so entities appear as written,
// such as "&lt;". A null element and one without a text child both give "(none)".
std::string first_text(t_xmltree_element *e) {
  for (t_xmltree_node *n = e ? e->e_node.n_firstchild : nullptr; n; n = n->n_nextsibling)
    if (n->n_type == gensym("text")) return ((t_xmltree_charnode *)n)->c_text;
  return "(none)";
}

// Counts direct children only; a tag of the same name deeper down does not add to the result.
// Unlike `first_text` it needs an element that is not null.
int children_named(t_xmltree_element *e, const char *tag) {
  int count = 0;
  for (t_xmltree_node *n = e->e_node.n_firstchild; n; n = n->n_nextsibling)
    if (n->n_type == gensym("element") && n->n_name == gensym(tag)) count++;
  return count;
}

// `expected` is compared with the result of `text_of`, so "(null)" in a row means that no text was
// returned.
struct TextCase {
  const char *xml;
  t_qor_int mode;
  const char *expected;
};

TEST(RefpageText, PlainAndMarkupTextOfAnElement) {
  // Plain text folds each run of white space into one space, drops the space before a comma, ends
  // a paragraph with two newlines and turns a break into one. Markup text keeps the element's own
  // tags, drops leading white space, folds trailing white space to one space and writes a space
  // after a closing tag or a break. The placeholder anywhere in the text makes the whole result
  // null.
  const TextCase cases[] = {
      {"<d>a ,b</d>", QOR_REFPAGE_TEXT_PLAIN, "a,b"},
      {"<d>one\n      two</d>", QOR_REFPAGE_TEXT_PLAIN, "one two"},
      {"<d>one\ttwo  three</d>", QOR_REFPAGE_TEXT_PLAIN, "one two three"},
      {"<d><p>first</p><p>second</p></d>", QOR_REFPAGE_TEXT_PLAIN, "first\n\nsecond\n\n"},
      {"<d>a<br/>b</d>", QOR_REFPAGE_TEXT_PLAIN, "a\nb"},
      {"<d>send <m>bang</m> to it</d>", QOR_REFPAGE_TEXT_PLAIN, "send bang to it"},
      {"<d>last line\n   </d>", QOR_REFPAGE_TEXT_PLAIN, "last line"},
      {"<d>TEXT_HERE</d>", QOR_REFPAGE_TEXT_PLAIN, "(null)"},
      {"<d>some TEXT_HERE words</d>", QOR_REFPAGE_TEXT_PLAIN, "(null)"},
      {"<d></d>", QOR_REFPAGE_TEXT_PLAIN, "(null)"},
      {"<description/>", QOR_REFPAGE_TEXT_MARKUP, "(null)"},
      {"<description>two  words</description>", QOR_REFPAGE_TEXT_MARKUP, "<description>two words</description> "},
      {"<description>  lead\n and trail  </description>", QOR_REFPAGE_TEXT_MARKUP,
       "<description>lead and trail </description> "},
      {"<description>see <m>bang</m></description>", QOR_REFPAGE_TEXT_MARKUP,
       "<description>see <m>bang</m> </description> "},
      {"<description><link type=\"refpage\" name=\"metro\">metro</link><br/></description>",
       QOR_REFPAGE_TEXT_MARKUP, "<description><link type=\"refpage\" name=\"metro\">metro</link> <br /> </description> "},
      {"<description>TEXT_HERE</description>", QOR_REFPAGE_TEXT_MARKUP, "(null)"},
  };
  for (const TextCase &c : cases) {
    // Each row gets its own document, freed at the end of the pass, so no row sees nodes of
    // another.
    Document d(c.xml);
    ASSERT_TRUE(d.root()) << c.xml;
    EXPECT_EQ(text_of(d.root(), c.mode), c.expected) << c.xml << " mode " << c.mode;
  }
}

TEST(RefpageText, LengthBoundsCoverTheText) {
  // Mixes what makes text shorter (the space before the comma, the line break with its indent)
  // with what makes it longer (paragraph and break).
  Document d("<d><p>a , b</p>x<br/><m>y</m>\n  z</d>");
  char buffer[256];
  // The bound is computed without writing anything. It may be larger than the text but must not
  // fall below it, or a buffer sized from it would be overrun.
  long bound = object_refpage_xmltree_text_length(&d.root()->e_node);
  long used = object_refpage_xmltree_text_fromnode(&d.root()->e_node, buffer, 0);
  EXPECT_LE(used, bound);
  // The raw text has a bound of its own and is held to the same rule on the same nodes.
  long rawbound = object_refpage_xmltree_rawtext_length(&d.root()->e_node);
  long rawused = object_refpage_xmltree_rawtext_fromnode(&d.root()->e_node, buffer, 0);
  EXPECT_LE(rawused, rawbound);
}

TEST(RefpageText, MissingElementsGiveNothing) {
  // Any value but 0 will do here: the check after the call then proves that the length was reset
  // and not left alone.
  long length = 5;
  EXPECT_EQ(object_refpage_xmltree_text_fromelement(nullptr, &length, 0), nullptr);
  EXPECT_EQ(length, 0);
  Document d;
  // A missing document and a missing parent are refused alike, with null and not with a detached
  // element.
  EXPECT_EQ(object_refpage_addelement(nullptr, d.root(), gensym("digest")), nullptr);
  EXPECT_EQ(object_refpage_addelement(d.doc(), nullptr, gensym("digest")), nullptr);
  EXPECT_EQ(object_refpage_addtext(d.doc(), nullptr, gensym("digest"), "x"), nullptr);
  EXPECT_EQ(object_refpage_xmltree_clone(d.doc(), nullptr), nullptr);
}

TEST(RefpageEdit, TagMetadataReplacesThePlaceholderOnce) {
  Document d;
  // The list is not in the document yet, so this call makes it.
  t_xmltree_element *list = object_refpage_addelement(d.doc(), d.root(), gensym("metadatalist"));
  ASSERT_TRUE(list);
  t_xmltree_element *placeholder =
      object_refpage_addtext_nameattr(d.doc(), list, gensym("metadata"), gensym("tag"), nullptr);
  ASSERT_TRUE(placeholder);
  EXPECT_EQ(first_text(placeholder), "TEXT_HERE");
  // The only "tag" entry still holds the placeholder, so its text is replaced in place and the
  // same element comes back.
  t_xmltree_element *audio = object_refpage_addtext_nameattr(d.doc(), list, gensym("metadata"), gensym("tag"), "Audio");
  EXPECT_EQ(audio, placeholder);
  EXPECT_EQ(first_text(audio), "Audio");
  // Text is compared without regard to case: "audio" finds the entry "Audio" and adds nothing.
  EXPECT_EQ(object_refpage_addtext_nameattr(d.doc(), list, gensym("metadata"), gensym("tag"), "audio"), audio);
  // No placeholder is left and no entry matches, so a second element is made, which gives the
  // count of 2 below.
  t_xmltree_element *video = object_refpage_addtext_nameattr(d.doc(), list, gensym("metadata"), gensym("tag"), "Video");
  EXPECT_NE(video, audio);
  EXPECT_EQ(children_named(list, "metadata"), 2);
  // The name attribute is part of the match: equal text under "author" does not find the "tag"
  // entry.
  EXPECT_NE(object_refpage_addtext_nameattr(d.doc(), list, gensym("metadata"), gensym("author"), "Audio"), audio);
}

TEST(RefpageEdit, IdAttributeMatchesAnIntegerId) {
  // The inlet with id 0 stands second and alone has a type, so a lookup that took the first inlet
  // would be caught by the type check.
  Document d("<k93object><inletlist><inlet id=\"1\"/><inlet id=\"0\" type=\"bang\"/></inletlist></k93object>");
  t_xmltree_element *list = object_refpage_addelement(d.doc(), d.root(), gensym("inletlist"));
  ASSERT_TRUE(list);
  t_xmltree_element *zero = object_refpage_addelement_idattr(d.doc(), list, gensym("inlet"), gensym("0"));
  ASSERT_TRUE(zero);
  EXPECT_EQ(xmltree_element_getattribute_sym(zero, gensym("type")), gensym("bang"));
  EXPECT_EQ(children_named(list, "inlet"), 2);

  // An id set as an integer atom matches its symbol too.
  t_xmltree_element *made = object_refpage_addelement_idattr(d.doc(), list, gensym("inlet"), gensym("2"));
  // Replaces the symbol value of the id with an integer; the next lookup by the symbol "2" must
  // still find this element and not make a fourth inlet.
  xmltree_element_setattribute_long(made, gensym("id"), 2);
  EXPECT_EQ(object_refpage_addelement_idattr(d.doc(), list, gensym("inlet"), gensym("2")), made);
  EXPECT_EQ(children_named(list, "inlet"), 3);
  // This looks at the name attribute, not the id. No inlet is named "0", so one of the two calls
  // makes an element and the other finds it: the count goes from 3 to 4, not 5.
  EXPECT_EQ(object_refpage_addelement_nameattr(d.doc(), list, gensym("inlet"), gensym("0")),
            object_refpage_addelement_nameattr(d.doc(), list, gensym("inlet"), gensym("0")));
  EXPECT_EQ(children_named(list, "inlet"), 4);
}

TEST(RefpageEdit, AddElementFindsMakesOrRefuses) {
  Document d("<k93object><methodlist><method name=\"bang\"><digest>x</digest></method></methodlist></k93object>");
  t_xmltree_element *methods = object_refpage_addelement(d.doc(), d.root(), gensym("methodlist"));
  ASSERT_TRUE(methods);
  EXPECT_EQ(object_refpage_addelement(d.doc(), d.root(), gensym("methodlist")), methods);
  // A digest exists only deeper down: nothing is made.
  EXPECT_EQ(object_refpage_addelement(d.doc(), d.root(), gensym("digest")), nullptr);
  // This tag occurs nowhere in the document, so it is made, and it is placed after the existing
  // children.
  t_xmltree_element *seealso = object_refpage_addelement(d.doc(), d.root(), gensym("seealsolist"));
  ASSERT_TRUE(seealso);
  EXPECT_EQ(d.root()->e_node.n_lastchild, &seealso->e_node);
  // `seealso` must not be used after this call, so the check counts by tag name.
  object_refpage_removeelement(d.doc(), d.root(), gensym("seealsolist"));
  EXPECT_EQ(children_named(d.root(), "seealsolist"), 0);
}

TEST(RefpageEdit, AddTextKeepsTextAndWritesEntities) {
  Document d;
  t_xmltree_element *digest = object_refpage_addtext(d.doc(), d.root(), gensym("digest"), "a < b & \"c\"");
  // Characters with a meaning in markup are stored as entities, so the text can be written out as
  // it stands.
  ASSERT_TRUE(digest);
  EXPECT_EQ(first_text(digest), "a &lt; b &amp; &quot;c&quot;");
  // Real text is kept: the second call returns the existing digest and ignores "other". Only a
  // placeholder gives way to new text.
  EXPECT_EQ(object_refpage_addtext(d.doc(), d.root(), gensym("digest"), "other"), digest);
  EXPECT_EQ(first_text(digest), "a &lt; b &amp; &quot;c&quot;");
  EXPECT_EQ(first_text(object_refpage_addtext(d.doc(), d.root(), gensym("description"), nullptr)), "TEXT_HERE");

  t_xmltree_comment *c = object_refpage_addcomment(d.doc(), d.root(), "METHODS");
  ASSERT_TRUE(c);
  // Comments are found by their exact text, so one trailing space in the next call is enough to
  // make a new one.
  EXPECT_EQ(object_refpage_addcomment(d.doc(), d.root(), "METHODS"), c);
  EXPECT_NE(object_refpage_addcomment(d.doc(), d.root(), "METHODS "), c);
}

TEST(RefpageEdit, CloneCopiesTheWholeSubtree) {
  Document d("<k93object><method name=\"int\" inlet=\"1\"><!-- note --><digest>Set <m>it</m></digest>"
             "<![CDATA[raw]]></method></k93object>");
  // The copy goes into a second document, so that a node still tied to its source would show in
  // the owner check at the end.
  Document into;
  t_xmltree_node *copy = object_refpage_xmltree_clone(into.doc(), d.root()->e_node.n_firstchild);
  ASSERT_TRUE(copy);
  // The clone is not yet part of the tree; the caller decides where it goes.
  xmltree_node_appendchild(&into.root()->e_node, copy);
  auto *m = (t_xmltree_element *)copy;
  EXPECT_EQ(copy->n_name, gensym("method"));
  EXPECT_EQ(xmltree_element_getattribute_sym(m, gensym("name")), gensym("int"));
  EXPECT_EQ(xmltree_element_getattribute_long(m, gensym("inlet")), 1);
  ASSERT_TRUE(copy->n_firstchild);
  EXPECT_EQ(copy->n_firstchild->n_type, gensym("comment"));
  // The children must keep their order: comment, digest, then the character data section.
  t_xmltree_node *digest = copy->n_firstchild->n_nextsibling;
  ASSERT_TRUE(digest);
  // "it" sits one level further down, in the nested element, so this text proves that the copy
  // goes below direct children.
  EXPECT_EQ(text_of((t_xmltree_element *)digest, QOR_REFPAGE_TEXT_PLAIN), "Set it");
  ASSERT_TRUE(digest->n_nextsibling);
  EXPECT_EQ(digest->n_nextsibling->n_type, gensym("cdata"));
  EXPECT_EQ(copy->n_ownerdocument, &into.doc()->d_node);
}

TEST(RefpageWords, WordTextSkipsListsAndCapturesTheTitle) {
  const struct {
    const char *xml;
    const char *words;
    const char *title;
  } cases[] = {
      {"<k93object name=\"metro\" title=\"Metronome\"><digest>Output a\n  bang</digest>"
       "<inletlist><inlet id=\"0\"><digest>hidden</digest></inlet></inletlist>"
       "<methodlist><method name=\"int\"><digest>Set  on</digest></method></methodlist></k93object>",
       "metro Output a bang int Set on", "Metronome"},
      {"<vignette name=\"Intro\"><p>Words</p></vignette>", "Intro Words", "Intro"},
      {"<k93object name=\"x\"><metadatalist><metadata name=\"tag\">a</metadata></metadatalist>"
       "<examplelist><example caption=\"c\"/></examplelist></k93object>",
       "x", "x"},
  };
  for (const auto &c : cases) {
    Document d(c.xml);
    // Both start as null; the call allocates them and the test frees them.
    char *buffer = nullptr;
    char *title = nullptr;
    // Starting from position 0, the returned end equals the number of characters written, which is
    // why it serves as the string's length below.
    long end = object_refpage_text_from_node(&d.doc()->d_node, &buffer, 0, &title, 1);
    ASSERT_TRUE(buffer) << c.xml;
    EXPECT_EQ(std::string(buffer, (size_t)end), c.words) << c.xml;
    ASSERT_TRUE(title);
    EXPECT_STREQ(title, c.title);
    sysmem_freeptr(buffer);
    sysmem_freeptr(title);
  }
}

TEST(RefpageWords, TheWordBufferGrows) {
  char *buffer = nullptr;
  long position = 0;
  const std::string word(700, 'w');
  object_refpage_text_from_node_append(&buffer, &position, word.c_str());
  ASSERT_TRUE(buffer);
  // The first allocation is 1024 bytes, enough for 700 characters.
  EXPECT_EQ(sysmem_ptrsize(buffer), 1024);
  object_refpage_text_from_node_append(&buffer, &position, word.c_str());
  // The second word needs 700 + 1 + 700 = 1401 characters, more than 1024, so the buffer doubles.
  EXPECT_EQ(sysmem_ptrsize(buffer), 2048);
  const std::string large(5000, 'x');
  object_refpage_text_from_node_append(&buffer, &position, large.c_str());
  // Doubling to 4096 would not hold this word, so the size follows from the need: position 1401,
  // plus 5000, plus 2, makes 6403; twice that plus 4 is 12810.
  EXPECT_EQ(sysmem_ptrsize(buffer), (long)(2 * (1401 + 5000 + 2) + 4));
  // A single space separates the words, and none follows the last.
  EXPECT_EQ(position, 700 + 1 + 700 + 1 + 5000);
  EXPECT_EQ(std::strlen(buffer), (size_t)position);
  object_refpage_text_from_node_append(&buffer, &position, "  a\n\tb ");
  // The line break and tab between the letters fold into one space and the trailing space is kept,
  // so the last five characters are compared.
  EXPECT_STREQ(buffer + position - 5, " a b ");
  sysmem_freeptr(buffer);
}

}  // namespace
