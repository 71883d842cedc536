// The documentation folder the build lays out beside the application: every
// page well formed, turned into HTML by the shipped style sheet with its
// sections, the guide pages linking to the reference pages.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "refpage_fixture.h"

namespace fs = std::filesystem;

namespace {

using refpage_test::run;

const fs::path kDocs = QOR_APP_DOCS_DIR;

// Collects the files whose names end in `suffix`, in whatever order the folder yields them. A name
// that consists of the suffix alone is left out.
std::vector<fs::path> pages(const fs::path &folder, const std::string &suffix) {
  std::vector<fs::path> out;
  // With an error code, a folder that does not exist gives an empty list and no exception; the
  // caller's count check then reports it.
  std::error_code ec;
  for (const auto &e : fs::directory_iterator(folder, ec)) {
    const std::string name = e.path().filename().string();
    if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
      out.push_back(e.path());
  }
  return out;
}

// Runs in the page's own folder because the style sheet is named without a path. Error output is
// merged into the result, so a failed transformation shows up in the messages of the checks.
std::string html_of(const fs::path &page) {
  return run("cd '" + page.parent_path().string() + "' && xsltproc _k93_ref.xsl '" + page.filename().string() +
             "' 2>&1");
}

// A file that cannot be opened gives an empty string, not an error.
std::string file_text(const fs::path &file) {
  std::ifstream in(file);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The shell joins the two commands with "and", so the status is 0 only when both tools run.
bool have_tools() { return std::system("xmllint --version >/dev/null 2>&1 && xsltproc --version >/dev/null 2>&1") == 0; }

}  // namespace

TEST(ShippedDocs, EveryReferencePageIsWellFormedAndRendersItsSections) {
  ASSERT_TRUE(have_tools()) << "missing tool: xmllint or xsltproc";
  const std::vector<fs::path> refs = pages(kDocs / "refpages" / "qor-ref", ".qorref.xml");
  // Without a minimum count, a wrong or empty folder would let the loop below pass without
  // checking anything.
  ASSERT_GT(refs.size(), 50u) << kDocs;
  for (const fs::path &p : refs) {
    // xmllint prints nothing for a well-formed page, and its errors are merged in, so empty output
    // is the pass condition.
    EXPECT_EQ(run("xmllint --noout '" + p.string() + "' 2>&1"), "") << p;
    const std::string xml = file_text(p), html = html_of(p);
    EXPECT_NE(html.find("<h1>"), std::string::npos) << p << html;
    EXPECT_EQ(html.find("TEXT_HERE"), std::string::npos) << p;
    // The class's digest, written in its edits document.
    const std::string digest = run("xmllint --xpath 'normalize-space(/k93object/digest)' '" + p.string() + "'");
    // The output ends with a newline, so an empty digest still has size 1; more than 1 means there
    // is real text.
    EXPECT_TRUE(digest.size() > 1 && digest.find("TEXT_HERE") == std::string::npos) << p << " " << digest;
    // The space after each tag name keeps "<inlet " from matching "<inletlist>", so an empty list
    // does not call for a heading.
    const struct {
      const char *element, *heading;
    } sections[] = {{"<inlet ", "INLETS"}, {"<outlet ", "OUTLETS"}, {"<method ", "MESSAGES"}, {"<attribute ", "ATTRIBUTES"}};
    for (const auto &s : sections)
      if (xml.find(s.element) != std::string::npos)
        EXPECT_NE(html.find(std::string(">") + s.heading + "</h2>"), std::string::npos) << p << " " << s.heading;
  }
}

TEST(ShippedDocs, PrintListsOneInletAndTriggerItsInletsAndOutlets) {
  const fs::path folder = kDocs / "refpages" / "qor-ref";
  // The count includes inlets with any id, and the newline is part of what xmllint prints.
  EXPECT_EQ(run("xmllint --xpath 'count(/k93object/inletlist/inlet)' '" + (folder / "print.qorref.xml").string() + "'"),
            "1\n");
  const std::string html = html_of(folder / "trigger.qorref.xml");
  EXPECT_NE(html.find(">INLETS</h2>"), std::string::npos) << html;
  EXPECT_NE(html.find(">OUTLETS</h2>"), std::string::npos) << html;
}

TEST(ShippedDocs, IfHasAPageWithItsMessagesThoughNoArgumentFormMakesOne) {
  const fs::path page = kDocs / "refpages" / "qor-ref" / "if.qorref.xml";
  ASSERT_TRUE(fs::exists(page));
  // One method of each of the three names gives 3; a missing one lowers the count.
  const std::string xml = "xmllint --xpath 'count(/k93object/methodlist/method[@name=\"set\" or @name=\"in1\" or "
                          "@name=\"sm8\"])' '" + page.string() + "'";
  EXPECT_EQ(run(xml), "3\n");
  EXPECT_NE(html_of(page).find("Send a message when a condition holds"), std::string::npos);
}

TEST(ShippedDocs, TheGuidePagesTheHelpCommandsOpenRenderAndLinkToReferencePages) {
  ASSERT_TRUE(have_tools()) << "missing tool: xmllint or xsltproc";
  const fs::path folder = kDocs / "vignettes" / "intro";
  for (const char *name : {"docintro", "docnew", "docpirl", "shortcuts"}) {
    const fs::path p = folder / (std::string(name) + ".qorvig.xml");
    ASSERT_TRUE(fs::exists(p)) << p;
    EXPECT_EQ(run("xmllint --noout '" + p.string() + "' 2>&1"), "") << p;
    const std::string html = html_of(p);
    EXPECT_NE(html.find("<h1>"), std::string::npos) << p << html;
    EXPECT_NE(html.find("<h2"), std::string::npos) << p << html;
  }
  const std::string intro = html_of(folder / "docintro.qorvig.xml");
  // Links are relative to the guide's folder, two levels below the documentation root, hence the
  // leading "../../".
  for (const char *link : {"href=\"../../refpages/qor-ref/print.qorref.xml\"", "href=\"../../refpages/qor-ref/trigger.qorref.xml\"",
                           "href=\"../../vignettes/intro/shortcuts.qorvig.xml\"",
                           // Objects made under another name of a class are listed under their own.
                           "fswap.qorref.xml\">fswap</a>", "swap.qorref.xml\">swap</a>",
                           "routepass.qorref.xml\">routepass</a>", "route.qorref.xml\">route</a>"})
    EXPECT_NE(intro.find(link), std::string::npos) << link;
  // Every reference link leads to a shipped page.
  for (size_t at = intro.find("refpages/qor-ref/"); at != std::string::npos; at = intro.find("refpages/qor-ref/", at + 1)) {
    const size_t end = intro.find('"', at);
    // 17 is the length of "refpages/qor-ref/", so this takes the file name up to the closing
    // quote.
    const std::string file = intro.substr(at + 17, end - at - 17);
    std::string plain;
    for (size_t i = 0; i < file.size(); i++) {
      // File names are percent-encoded in links and must be decoded before the lookup on disk:
      // "%7E" becomes "~". The extra step of 2, with the loop's own, passes all three characters.
      if (file[i] == '%' && i + 2 < file.size()) {
        plain += (char)std::stoi(file.substr(i + 1, 2), nullptr, 16);
        i += 2;
      } else {
        plain += file[i];
      }
    }
    EXPECT_TRUE(fs::exists(kDocs / "refpages" / "qor-ref" / plain)) << plain;
  }
  // The key commands come from the interface file.
  const std::string keys = html_of(folder / "shortcuts.qorvig.xml");
  // Each text spans the border between two cells, so a key and its command must stand in the same
  // row.
  for (const char *row : {"Ctrl+Q</code></td>\n<td>Quit Qor", "Ctrl+Shift+S</code></td>\n<td>Save As...",
                          "Ctrl+M</code></td>\n<td>Qor Window"})
    EXPECT_NE(keys.find(row), std::string::npos) << row << keys;
}
