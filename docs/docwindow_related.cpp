// Related pages of the documentation window: per docs folder, its pages with
// their titles and patchers, sorted as a reader expects them.
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>

#include "core/files/path.h"
#include "core/files/xmltree.h"
#include "core/runtime/sysmem.h"
#include "docs/docwindow_private.h"
#include "docs/filedatabase_private.h"

namespace docwindow {

namespace {

// Builds one sorted list of pages per documentation subfolder by scanning the start of each file
// for a name, a private mark and a file to open. The lists are made together on the first lookup
// and kept under keys such as "refpages|qor-ref", the same form that a page URL is reduced to, so
// a URL leads to its neighbours. Two further helpers turn the file URL of a dynamic page into its
// path and web address.
constexpr size_t kHeadBytes = 2047;

struct related_row {
  const char *folder, *suffix, *subfolder, *titletag, *openfiletag;
  bool reference;
};

// Each row yields at most one list, keyed by folder and subfolder. A null last tag means that no
// file to open is looked for.
const related_row kRows[] = {
    {"vignettes", ".qorvig.xml", "intro", "vignette", nullptr, false},
    {"vignettes", ".qorvig.xml", "core", "vignette", nullptr, false},
    {"refpages", ".qorref.xml", "vyx-ref", "k93object", nullptr, true},
    {"refpages", ".qorref.xml", "qor-ref", "k93object", nullptr, true},
    {"refpages", ".qorref.xml", "zub-ref", "k93object", nullptr, true},
    {"tutorials", ".qortut.xml", "qor-tut", "chapter", "openfile", false},
    {"tutorials", ".qortut.xml", "zub-tut", "chapter", "openfile", false},
    {"tutorials", ".qortut.xml", "vyx-tut", "chapter", "openfile", false},
};

// The length goes in as the size of the value and comes back as that of the converted text. The
// returned buffer is freed here, and a null result leaves the value as it was.
std::string unconverted(const std::string &value) {
  long length = (long)value.size();
  char *plain = xmltree_unconvert_entities(value.c_str(), &length);
  if (!plain) return value;
  std::string out(plain, (size_t)length);
  sysmem_freeptr(plain);
  return out;
}

// The whole number after the last blank of the text, when it reads one.
bool trailing_number(const std::string &part, long *n) {
  size_t blank = part.rfind(' ');
  if (blank == std::string::npos || blank + 1 >= part.size()) return false;
  char *end = nullptr;
  *n = strtol(part.c_str() + blank + 1, &end, 10);
  // Digits must run to the end: "Chapter 12" gives 12, while "Chapter 12a" gives false.
  return end && !*end && end != part.c_str() + blank + 1;
}

std::map<std::string, related_list> &lists() {
  static std::map<std::string, related_list> built;
  static std::once_flag once;
  // Runs once per process. Without a docs folder the map stays empty from then on, and no later
  // call looks again.
  std::call_once(once, [] {
    std::string root = app_docs_folder();
    if (root.empty()) return;
    for (const related_row &r : kRows) {
      related_list list;
      if (build_related(root, r.folder, r.suffix, r.subfolder, r.titletag, r.openfiletag, r.reference, list))
        built[std::string(r.folder) + "|" + r.subfolder] = std::move(list);
    }
  });
  return built;
}

}  // namespace

std::string app_docs_folder() {
  std::string app = filedb::native_path(path_getapppath(), "");
  std::error_code ec;
  return !app.empty() && std::filesystem::is_directory(app + "/docs", ec) ? app + "/docs" : "";
}

// Scans plain text without parsing XML: it finds the tag, cuts at the next '>' and takes the
// quoted text after "name". For <chapter name="intro" private="1"> with the tag "chapter" the
// value is "intro" and the private flag is true. An element whose '>' lies beyond the text counts
// as not found.
bool getxmlkeystr(const char *text, const char *tag, std::string &value, bool *isprivate) {
  value.clear();
  if (isprivate) *isprivate = false;
  const char *start = text ? strstr(text, tag) : nullptr;
  if (!start) return false;
  const char *close = strchr(start, '>');
  if (!close) return false;
  std::string element(start, (size_t)(close - start));
  size_t name = element.find("name", strlen(tag));
  size_t open = name == std::string::npos ? name : element.find('"', name);
  if (open == std::string::npos) return false;
  size_t end = element.find('"', open + 1);
  if (end == std::string::npos) return false;
  value = unconverted(element.substr(open + 1, end - open - 1));
  if (isprivate) {
    size_t p = element.find("private", open + 1);
    size_t q = p == std::string::npos ? p : element.find('"', p);
    if (q != std::string::npos) *isprivate = atol(element.c_str() + q + 1) != 0;
  }
  return !value.empty();
}

// Untitled items go first. Titles with the same words before a number and colon compare by that
// number, so "Tutorial 2: B" precedes "Tutorial 10: A", which plain text order would reverse.
// Equal titles answer true both ways, which std::sort does not allow, hence the merge sort below.
bool docwindow_related_sort(const related_item &a, const related_item &b) {
  if (a.title.empty()) return !b.title.empty();
  if (b.title.empty()) return false;
  size_t ca = a.title.find(':'), cb = b.title.find(':');
  if (ca != std::string::npos && cb != std::string::npos) {
    std::string pa = a.title.substr(0, ca), pb = b.title.substr(0, cb);
    size_t blank = pa.rfind(' ');
    long na = 0, nb = 0;
    if (blank != std::string::npos && pb.find(' ') != std::string::npos &&
        pb.compare(0, blank, pa, 0, blank) == 0 && trailing_number(pa, &na) && trailing_number(pb, &nb))
      return na < nb;
  }
  return a.title.compare(b.title) <= 0;
}

// A stable merge sort that keeps a before b whenever docwindow_related_sort(a, b).
void sort_related(std::vector<related_item> &items) {
  if (items.size() < 2) return;
  size_t half = items.size() / 2;
  std::vector<related_item> left(items.begin(), items.begin() + (long)half), right(items.begin() + (long)half, items.end());
  sort_related(left);
  sort_related(right);
  size_t i = 0, j = 0, k = 0;
  while (i < left.size() && j < right.size())
    items[k++] = docwindow_related_sort(left[i], right[j]) ? std::move(left[i++]) : std::move(right[j++]);
  while (i < left.size()) items[k++] = std::move(left[i++]);
  while (j < right.size()) items[k++] = std::move(right[j++]);
}

// For ".../docs/refpages/qor-ref/abs.qorref.xml" the file name is dropped, the slash before
// "qor-ref" becomes '|', and the text after the slash before "refpages" is the key.
std::string related_parsekey(const std::string &url) {
  if (url.find(".xml") == std::string::npos) return "";
  size_t last = url.rfind('/');
  if (last == std::string::npos) return "";
  std::string folder = url.substr(0, last);
  size_t sub = folder.rfind('/');
  if (sub == std::string::npos) return "";
  folder[sub] = '|';
  size_t before = folder.rfind('/');
  return before == std::string::npos ? folder : folder.substr(before + 1);
}

bool build_related(const std::string &root, const char *folder, const char *suffix, const char *subfolder,
                   const char *titletag, const char *openfiletag, bool reference, related_list &out) {
  namespace fs = std::filesystem;
  fs::path dir = fs::path(root) / folder / subfolder;
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) return false;
  std::vector<std::string> names;
  for (const auto &f : fs::directory_iterator(dir, ec)) names.push_back(f.path().filename().string());
  // A directory iterator gives no fixed order, so sorting the names first makes the result
  // repeatable.
  std::sort(names.begin(), names.end());
  bool made = false;
  for (const std::string &file : names) {
    size_t at = file.find(suffix);
    if (at == std::string::npos) continue;
    // The output is reset at the first matching file, so a folder without one leaves it untouched
    // and answers false. A folder with only private pages still answers true, with an empty list.
    if (!made) {
      out = related_list{};
      out.suffix = suffix;
      out.reference = reference;
      made = true;
    }
    related_item item{file.substr(0, at), "", ""};
    if (titletag || openfiletag) {
      char head[kHeadBytes + 1] = "";
      std::ifstream in(dir / file, std::ios::binary);
      in.read(head, kHeadBytes);
      // Ends the text after the bytes really read. A file that cannot be opened gives an empty
      // head, and its item stays without a title.
      head[in.gcount() > 0 ? in.gcount() : 0] = 0;
      std::string value;
      bool isprivate = false;
      if (titletag && getxmlkeystr(head, titletag, value, &isprivate)) {
        // Leaves the page out of the list altogether, before its file to open is looked at.
        if (isprivate) continue;
        item.title = value;
      }
      if (openfiletag && getxmlkeystr(head, openfiletag, value, nullptr)) {
        item.openfile = value;
        out.has_openfile = true;
      }
    } else {
      item.title = item.name;
    }
    out.items.push_back(item);
  }
  if (made) sort_related(out.items);
  return made;
}

const related_list *find_related(const std::string &key) {
  auto &all = lists();
  auto it = all.find(key);
  // The pointer stays usable because the map is not changed once built.
  return it == all.end() ? nullptr : &it->second;
}

std::string dynamic_page_path(const std::string &url) {
  const size_t file = url.find("file://");
  const size_t docs = file == std::string::npos ? std::string::npos : url.find("docs/dynamic", file);
  return docs == std::string::npos ? "" : url.substr(docs + 4);
}

std::string web_address(const std::string &url, const std::string &host) {
  const std::string path = dynamic_page_path(url);
  return host.empty() || path.empty() ? "" : "https://" + host + "/docs/qor6" + path;
}

}  // namespace docwindow
