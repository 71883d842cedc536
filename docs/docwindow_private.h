// What the documentation window's parts share: the folders its pages may
// come from, the result pages, the related-page lists.
#pragma once

#include <string>
#include <vector>

#include "core/objects/qor_types.h"

namespace docwindow {

// The "docs" folder beside the application ("" when there is none).
std::string app_docs_folder();
// The private folder (0700) that result pages and search files go to,
// made on first use; "" when it cannot be made.
std::string result_folder();

// Records a file or folder made in the private folder for deletion at quit.
void record_temp(const std::string &native);

// A result page for the search text from the database connection: its
// native path, or "" when no page was written.
std::string write_result_page(t_object *db, const char *text);

struct related_item {
  std::string name;
  std::string title;     // empty: none
  std::string openfile;  // empty: none
};

struct related_list {
  std::vector<related_item> items;
  std::string suffix;
  bool has_openfile = false;
  bool reference = false;
};

// The "name" value of the first element the tag opens in the text; private
// (when asked for) tells whether the element carries a nonzero "private".
bool getxmlkeystr(const char *text, const char *tag, std::string &value, bool *isprivate);
// True when a stays before b.
bool docwindow_related_sort(const related_item &a, const related_item &b);
void sort_related(std::vector<related_item> &items);
// The key of a page URL ("refpages|qor-ref"), or "" when it has none.
std::string related_parsekey(const std::string &url);
// Builds the list of a folder from the files of docs/folder/subfolder
// below root; false when the folder or its files are missing.
bool build_related(const std::string &root, const char *folder, const char *suffix, const char *subfolder,
                   const char *titletag, const char *openfiletag, bool reference, related_list &out);
// The lists of the application's docs folder, built on first use.
const related_list *find_related(const std::string &key);

// The path of a page of the dynamic documentation from its "/dynamic" on
// (the one of "docs/dynamic"), from the page's file URL; "" for any other URL.
std::string dynamic_page_path(const std::string &url);
// That page's address on the maker's site (host); "" for any other URL or
// without a host.
std::string web_address(const std::string &url, const std::string &host);

}  // namespace docwindow
