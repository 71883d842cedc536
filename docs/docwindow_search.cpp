// The documentation search: four bound queries on the file database and a
// result page in the private temporary folder. Every text from the database
// and the search is HTML-escaped, link parts are percent-encoded, and the
// counts are those of the rows listed.
#include <errno.h>
#include <string.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/files/locatefile.h"
#include "core/files/path.h"
#include "core/files/pathlist.h"
#include "core/objects/atom.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/console.h"
#include "core/runtime/filehandle.h"
#include "docs/docwindow.h"
#include "docs/docwindow_private.h"
#include "docs/filedatabase_private.h"
#include "docs/webtext.h"
#include "extensions/sqlite/qorsqlite_query.h"

namespace docwindow {

namespace {

// Turns a search text into an HTML page on disk and answers its path. A database object is opened
// for the one search, four queries fetch the rows of the sections, and the rows that can be shown
// are counted before writing, since the total and headings precede them. The page goes through
// docwindow_writeline, which adds up the bytes and raises a shared flag on failure. That flag and
// the byte count decide at the end whether the page is complete and its path is returned.
constexpr size_t kExcerptBack = 50;    // characters walked back for a capital letter
constexpr size_t kExcerptBytes = 150;  // after the match, to the next blank
constexpr size_t kLineBytes = 4095;
constexpr size_t kFileNameBytes = 511;

// Numbers the pages of one run from 1, so a page left by an earlier run can have the same name.
std::atomic<int> s_search_count{0};

struct section {
  const char *role;
  const char *title;
  bool helpfile;
};

// The order is that of the sections on the page. The same index picks the section, its rows and
// its count, and the role is bound to the query as its second value.
const section kSections[] = {{"vignette", "Vignettes", false},
                             {"tutorial", "Tutorials", false},
                             {"reffile", "Reference Pages", false},
                             {"helpfile", "Help Patchers", true}};

// A folder of ours: made 0700, or an existing folder (not a link) we own.
bool own_folder(const std::string &path) {
  if (mkdir(path.c_str(), 0700) == 0) {
    record_temp(path);
    return true;
  }
  struct stat st;
  // errno is tested first because lstat may change it. lstat looks at a link itself, not its
  // target, and the mask refuses any right for group or others: 0755 leaves 055 and fails.
  return errno == EEXIST && lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
         (st.st_mode & 077) == 0;
}

long run(t_object *db, const section &s, const std::string &pattern, t_object **rows) {
  // The search text and role travel as bound values, so quotes in them cannot alter the SQL.
  t_qorsqlite_value v[2] = {filedb::text(pattern), filedb::text(s.role)};
  t_qorsqlite_query q{filedb::search_sql(s.helpfile, false), 2, v, rows, 0, 0, nullptr};
  return (long)(intptr_t)object_method(db, gensym("execbound"), &q);
}

const char *field(t_object *rows, long row, long column) {
  static t_symbol *const valuebyindex = gensym("valuebyindex");
  const char *v = (const char *)object_method(rows, valuebyindex, (void *)(intptr_t)row, (void *)(intptr_t)column);
  // Callers build strings from the answer, which must therefore not be null.
  return v ? v : "";
}

// The excerpt of one content around the first match, highlighted.
std::string excerpt(const std::string &content, const std::string &text) {
  size_t match = content.find(text);
  bool found = match != std::string::npos && !text.empty();
  // The comparison is exact, so a row may come without a match here. Its excerpt then starts at
  // the beginning and has no highlight.
  if (!found) match = 0;
  size_t start = match;
  // Looks for a capital to start at, beginning with the match itself. In "see The big cat" with
  // "cat" matched at 12, it walks back to 'T' at 4. Without a capital in reach the excerpt starts
  // at the match.
  for (size_t i = match, walked = 0; walked < kExcerptBack; walked++) {
    if (i < content.size() && content[i] >= 'A' && content[i] <= 'Z') {
      start = i;
      break;
    }
    if (i == 0) break;
    i = webtext::char_start(content, i - 1);
  }
  std::string part = content.substr(start);
  bool longer = false;
  if (part.size() >= kExcerptBytes) {
    // Measured from the match, not from the start, so the walk back does not shorten what follows.
    // Cutting at a blank keeps words whole; without a blank the rest of the content stays.
    size_t blank = content.find(' ', match + kExcerptBytes);
    if (blank != std::string::npos) part = content.substr(start, blank - start);
    longer = part.size() > kExcerptBytes;
  }
  // Caps text that has no blank to cut at: 4095 - 32 leaves 4063 bytes, moved back to the start of
  // a character.
  if (part.size() > kLineBytes - 32) {
    part.erase(webtext::char_start(part, kLineBytes - 32));
    longer = true;
  }
  for (char &c : part)
    if (c == '\t' || c == '\n') c = ' ';
  std::string out;
  // Searched again because positions shifted with the start and the cut may have removed the
  // match. The pieces are escaped separately so that the strong tags remain markup.
  size_t hit = found ? part.find(text) : std::string::npos;
  if (hit == std::string::npos) out = webtext::html_escape(part);
  else
    out = webtext::html_escape(part.substr(0, hit)) + "<strong>" + webtext::html_escape(text) + "</strong>" +
          webtext::html_escape(part.substr(hit + text.size()));
  return longer ? out + " ..." : out;
}

// The URL of a file found on the search path, "" when it is not found. The
// URLs of the folders are kept for the page.
std::string located_url(const std::string &file, std::unordered_map<short, std::string> &folders) {
  char name[QOR_PATH_CHARS];
  // A name that would not fit with its final null is refused, not cut.
  if (file.size() >= sizeof name) return "";
  memcpy(name, file.c_str(), file.size() + 1);
  short folder = 0;
  t_qor_uint type = 0;
  if (locatefile_extended(name, &folder, &type, nullptr, 0)) return "";
  auto it = folders.find(folder);
  // An empty folder URL is kept too, so its path is worked out only once per map.
  if (it == folders.end()) it = folders.emplace(folder, webtext::file_url(filedb::native_path(folder, ""))).first;
  return it->second.empty() ? "" : it->second + "/" + webtext::percent_encode(name);
}

// The number of rows of a section that its list shows: every help patcher,
// and the other rows whose file is found on the search path.
long listed_rows(t_object *rows, const section &s) {
  // Must apply the same shortening and lookup as docwindow_writeresults, or the counts in the
  // headings would differ from the rows listed.
  long n = filedb::numrecords(rows);
  if (s.helpfile) return n;
  std::unordered_map<short, std::string> folders;
  long listed = 0;
  for (long r = 0; r < n; r++) {
    std::string file = field(rows, r, 1);
    if (file.size() > kFileNameBytes) file.erase(webtext::char_start(file, kFileNameBytes));
    if (!located_url(file, folders).empty()) listed++;
  }
  return listed;
}

// The list of the help patchers: each opens through the "qor:" scheme.
void write_help_rows(t_filehandle fh, t_qor_size *count, t_object *rows) {
  docwindow_writeline(fh, count, "\t<ul>");
  long n = filedb::numrecords(rows);
  for (long r = 0; r < n; r++) {
    std::string file = field(rows, r, 1);
    if (file.size() > kFileNameBytes) file.erase(webtext::char_start(file, kFileNameBytes));
    std::string link = webtext::percent_encode(file);
    // The name is percent-encoded as part of a URL first, then the whole link is HTML-escaped for
    // the attribute.
    std::string line = "\t\t<li><a href=\"" + webtext::html_escape("qor:openfilefront/" + link + "/" + link) + "\">" +
                       webtext::html_escape(field(rows, r, 0)) + "</a></li>";
    docwindow_writeline(fh, count, line.c_str());
  }
  docwindow_writeline(fh, count, "\t</ul>");
}

// docwindow_writeline returns nothing, so a failed write is reported here. It must be cleared
// before each page.
bool s_write_failed = false;

void copy_style_sheets(const std::string &qor) {
  namespace fs = std::filesystem;
  char name[QOR_PATH_CHARS] = "_k93_common.css";
  short folder = 0;
  t_qor_uint type = 0;
  // The folder where this one sheet is found serves as the source of all the others.
  if (locatefile_extended(name, &folder, &type, nullptr, 0)) return;
  fs::path from = filedb::native_path(folder, "");
  std::error_code ec;
  auto copy = [&](const fs::path &src, const fs::path &dir) {
    // Errors go to ec instead of being thrown; a sheet that fails to copy is skipped and not
    // recorded.
    if (fs::copy_file(src, dir / src.filename(), fs::copy_options::overwrite_existing, ec))
      record_temp((dir / src.filename()).string());
  };
  fs::path root(qor), docwindow = root / "docwindow", search = docwindow / "search";
  // The page links to "../../../_k93_common.css", which from qor/docwindow/search/results is the
  // qor folder.
  copy(from / "_k93_common.css", root);
  for (const char *f : {"_k93_common.xml", "_k93_common.xsl", "_k93_platform.xsl"}) copy(from / f, docwindow);
  copy(from / "vignettes" / "_k93_vig_common.xsl", search);
  copy(from / "vignettes" / "core" / "_k93_vig.xsl", search);
}

void write_page(t_filehandle fh, t_qor_size *count, t_object *rows[4], const long listed[4], const char *text) {
  long total = 0;
  for (int i = 0; i < 4; i++) total += listed[i];
  docwindow_writeline(
      fh, count,
      "<!DOCTYPE html PUBLIC '-//W3C//DTD XHTML 1.0 Transitional//EN' "
      "'http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd'>\t\t\t\t\t\t\t<html "
      "xmlns='http://www.w3.org/1999/xhtml'>\t\t\t\t\t\t\t<head>\t\t\t\t\t\t\t\t<meta http-equiv='Content-Type' "
      "content='text/html; charset=UTF-8' />\t\t\t\t\t\t\t\t<title>Search Results</title>\t\t\t\t\t\t\t\t<link "
      "rel='stylesheet' href='../../../_k93_common.css' type='text/css' />\t\t\t\t\t\t\t\t</head>\t\t\t\t\t\t\t<body>");
  docwindow_writeline(fh, count, "<div class='basestyle'>");
  docwindow_writeline(fh, count, "<div class='searchresults'>");
  docwindow_writeline(fh, count, "\t<div class='bodytext'>");
  docwindow_writeline(fh, count, ("\t\t " + std::to_string(total) + " total search results").c_str());
  docwindow_writeline(fh, count, "\t</div>");
  for (int i = 0; i < 4; i++) {
    if (!listed[i]) continue;
    std::string header = "\t<div class='header2'>" + std::string(kSections[i].title) + " (" +
                         std::to_string(listed[i]) + " results)</div>";
    docwindow_writeline(fh, count, header.c_str());
    if (kSections[i].helpfile) write_help_rows(fh, count, rows[i]);
    else docwindow_writeresults(fh, count, rows[i], text);
  }
  docwindow_writeline(fh, count, "</div></div></body></html>");
}

}  // namespace

void record_temp(const std::string &native) {
  std::filesystem::path p(native);
  // A folder id of 0 means there is none, and nothing is recorded.
  if (short folder = filedb::folder_id(p.parent_path().string())) path_appendtempfile(folder, p.filename().c_str());
}

std::string result_folder() {
  static std::string made;
  std::error_code ec;
  if (!made.empty() && std::filesystem::is_directory(made, ec)) return made;  // gone after a quit's clean-up
  char fresh[QOR_PATH_CHARS];
  short temp = 0;
  // Only the folder of the temporary name is used.
  if (path_tempfilename("html", fresh, &temp) != 0) return "";
  std::string folder = filedb::native_path(temp, "");
  for (const char *part : {"qor", "docwindow", "search", "results"}) {
    folder += std::string("/") + part;
    if (!own_folder(folder)) return "";
  }
  // Remembered only after every level passed, so a failure is tried again on the next call.
  return made = folder;
}

std::string write_result_page(t_object *db, const char *text) {
  if (!db || !text || !*text) return "";
  std::string pattern = filedb::contains_pattern(text);
  t_object *rows[4] = {};
  long rc = 0;
  // All four queries run, and a nonzero code from any of them prevents the page. Rows already
  // fetched are still freed below.
  for (int i = 0; i < 4; i++) rc |= run(db, kSections[i], pattern, &rows[i]);
  std::string path;
  if (rc == 0) {
    long listed[4] = {};
    for (int i = 0; i < 4; i++) listed[i] = listed_rows(rows[i], kSections[i]);
    int number = ++s_search_count;
    std::string folder = result_folder();
    std::string name = "searchresults" + std::to_string(number) + ".html";
    std::string file = folder + "/" + name;
    // A page of an earlier run in our own folder gives way to the new one.
    int fd = folder.empty() ? -1 : open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    // The second attempt is exclusive too, so it fails if the name has been taken again.
    if (fd < 0 && errno == EEXIST && unlink(file.c_str()) == 0)
      fd = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      cpost("docwindow: %s - error %d creating temp file\n", name.c_str(), errno);
    } else {
      t_filehandle fh = nullptr;
      bool ok = sysfile_openref(fd, 0, &fh) == 0;
      // When the handle is made it takes over the descriptor; otherwise the descriptor must be
      // closed here.
      if (!ok) close(fd);
      t_qor_size count = 0;
      s_write_failed = false;
      if (ok) write_page(fh, &count, rows, listed, text);
      // Sets the file's length to the bytes counted, so every write to the page has to go through
      // the counter.
      if (ok && (s_write_failed || sysfile_seteof(fh, count) != 0)) {
        ok = false;
        cpost("docwindow: error writing search results (%d)\n", errno);
      }
      // Recorded even when writing failed, so that a partial page is also deleted at quit.
      record_temp(file);
      if (fh && sysfile_close(fh) != 0) ok = false;
      if (ok) path = file;
      // Three parents up from "results" is the "qor" folder, which the copy takes as its root.
      if (number == 1) copy_style_sheets(std::filesystem::path(folder).parent_path().parent_path().parent_path());
    }
  }
  for (t_object *r : rows)
    if (r) object_free(r);
  return path;
}

}  // namespace docwindow

void docwindow_writeline(t_filehandle fh, t_qor_size *count, const char *line) {
  std::string text = std::string(line ? line : "") + "\n";
  t_qor_size n = text.size();
  // The size comes back as the bytes written, so a short write counts as a failure even with a
  // zero result.
  if (sysfile_write(fh, &n, text.data()) != 0 || n != text.size()) docwindow::s_write_failed = true;
  if (count) *count += n;
}

void docwindow_writeresults(t_filehandle fh, t_qor_size *count, t_object *result, const char *text) {
  using namespace docwindow;
  std::unordered_map<short, std::string> folders;
  std::string search = text ? text : "";
  docwindow_writeline(fh, count, "\t<ul>");
  long n = filedb::numrecords(result);
  for (long r = 0; r < n; r++) {
    std::string file = field(result, r, 1);
    if (file.size() > kFileNameBytes) file.erase(webtext::char_start(file, kFileNameBytes));
    std::string url = located_url(file, folders);
    // Skipped before anything is written, so no empty list item is left behind.
    if (url.empty()) continue;
    std::string link = "\t\t<li><a href=\"" + webtext::html_escape(url) + "\">" +
                       webtext::html_escape(field(result, r, 0)) + "</a>";
    docwindow_writeline(fh, count, link.c_str());
    // The excerpt is already escaped and holds its own tags; escaping it again would show them as
    // text. This line also closes the item opened by the link.
    docwindow_writeline(fh, count, ("\t\t<p>" + excerpt(field(result, r, 2), search) + "</p></li>").c_str());
  }
  docwindow_writeline(fh, count, "\t</ul>");
}

t_symbol *docwindow_result_page(const char *text) {
  t_atom a[2];
  atom_setsym(a, gensym("@db"));
  atom_setsym(a + 1, gensym(filedb::kDatabaseName));
  t_object *db = (t_object *)object_new_typed(gensym("nobox"), gensym("sqlite"), 2, a);
  if (!db) return nullptr;
  std::string page = docwindow::write_result_page(db, text);
  object_free(db);
  // The page path is a local string, so it is turned into a symbol that outlives this call.
  return page.empty() ? nullptr : gensym(page.c_str());
}
