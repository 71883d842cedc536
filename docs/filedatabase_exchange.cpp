// Metadata export and import, table dumps and search files.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "core/files/path.h"
#include "core/files/filetype.h"
#include "core/files/preferences_path.h"
#include "core/files/qor_startup_least.h"
#include "core/objects/atom.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/console.h"
#include "docs/filedatabase.h"
#include "docs/filedatabase_handlers.h"
#include "docs/filedatabase_private.h"

namespace filedb {

namespace {

// Moves metadata and tables between the database and files, and answers text searches by writing
// JSON files. Export, import and dump let an "sqlite_result" object do the file work: a query or
// an empty object supplies it, and send_path hands it the message and the path. The two searches
// build a LIKE pattern, bind it into a statement from search_sql, and stream the rows through
// write_hits into a temporary file that close_search_file renames into place. The handlers return
// early without a database. The constant caps a JSON string in those hits, counted after escaping.
constexpr size_t kLineBytes = 4095;

// Builds the file used when a message names none: "exported-metadata.json" in the folder that
// preferences_path reports.
std::string default_exchange_path() {
  short folder = 0;
  preferences_path(nullptr, 1, &folder);
  return native_path(folder, "exported-metadata.json");
}

// Only a symbol in the first atom counts as a path; a number there, or no argument, falls back to
// the default file.
std::string path_argument(t_qor_int argc, t_atom *argv) {
  return argc > 0 && atom_gettype(argv) == A_SYM ? atom_getsym(argv)->s_name : default_exchange_path();
}

// Wraps the path in a single symbol atom, because "export" and "import" are called here as typed
// messages with an argument list.
long send_path(t_object *result, const char *message, const std::string &path) {
  t_atom a, rv;
  atom_setsym(&a, gensym(path.c_str()));
  return object_method_typed(result, gensym(message), 1, &a, &rv);
}

// A JSON string body: quotes, backslashes and control characters escaped,
// cut to at most limit bytes at a UTF-8 character boundary.
std::string json_escape(const std::string &text, size_t limit) {
  // The limit is tested against the escaped output, and a piece goes in whole or not at all. With
  // 4,094 bytes written and a limit of 4,095, a quote (two bytes once escaped) ends the string
  // instead of leaving a lone backslash.
  std::string out;
  for (size_t i = 0; i < text.size();) {
    unsigned char c = (unsigned char)text[i];
    // The lead byte gives the UTF-8 length: 0xC3 >> 5 is 6, so two bytes are copied together. A
    // stray continuation byte such as 0xA9 matches no pattern, gets length 1 and is replaced
    // below.
    size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    std::string piece;
    if (c == '"' || c == '\\') {
      piece = std::string("\\") + (char)c;
    } else if (c < 0x20) {
      char buf[8];
      snprintf(buf, sizeof buf, "\\u%04x", c);
      piece = buf;
    } else if (len > 1 && i + len <= text.size()) {
      // The whole character is taken as one piece, so the limit check cannot split it.
      piece = text.substr(i, len);
    } else if (len > 1 || c >= 0x80) {
      // Reached for a lead byte whose sequence runs past the end of the text, or for a byte that
      // cannot start a character. Advancing by one byte lets the next one be judged by itself.
      piece = "\\ufffd";  // a broken sequence
      len = 1;
    } else {
      piece = (char)c;
    }
    if (out.size() + piece.size() > limit) break;
    out += piece;
    i += len;
  }
  return out;
}

// Whitespace runs as one blank, none at the start.
std::string hit_text(const char *content) {
  std::string out;
  bool blank = false;
  for (const char *c = content; *c; c++) {
    if (isspace((unsigned char)*c)) {
      blank = true;
      continue;
    }
    // The blank is written when the next visible character arrives, so trailing whitespace
    // vanishes too: "  a \n b " becomes "a b".
    if (blank && !out.empty()) out += ' ';
    blank = false;
    out += *c;
  }
  return out;
}

// One search output being written: the stream goes to temp, and path is the final name it takes
// once writing succeeded.
struct SearchFile {
  std::ofstream out;
  std::string path;
  std::string temp;
  bool ok = false;
};

// Resolves the target and opens its ".tmp" neighbour. False means a message was posted and the
// caller must skip both the writing and close_search_file.
bool open_search_file(SearchFile &f, const char *target) {
  short folder = 0;
  char name[QOR_PATH_CHARS] = "";
  if (path_frompotentialpathname(target, &folder, name, sizeof name) != 0 || !*name) {
    cpost("error with db.search getting a proper path/name combination\n");
    return false;
  }
  // The temporary file sits in the target's own folder, so the final rename does not have to cross
  // file systems.
  f.path = native_path(folder, name);
  f.temp = f.path + ".tmp";
  f.out.open(f.temp, std::ios::binary | std::ios::trunc);
  if (!f.out) {
    cpost("error with db.search: %s - error %d creating temp file", name, errno);
    return false;
  }
  return f.ok = true;
}

void close_search_file(SearchFile &f) {
  // Closing flushes what is still buffered, so the stream state is tested after it; a full disk
  // may show up only here.
  f.out.close();
  std::error_code ec;
  if (f.out.fail()) {
    cpost("error with db.search: error writing search results (%d)", errno);
    // A failed write drops the partial file and leaves an earlier result under the final name
    // untouched.
    std::filesystem::remove(f.temp, ec);
    return;
  }
  std::filesystem::rename(f.temp, f.path, ec);
}

// Expects the column order of search_sql: name, filename, then doc_content. It writes just the
// array elements; the caller writes the enclosing brackets.
void write_hits(SearchFile &f, t_object *r, bool helpfile, const char *indent) {
  long n = numrecords(r);
  for (long i = 0; i < n; i++) {
    // The help file statements select two columns, so column 2 is not read for them and their text
    // stays empty.
    std::string body = helpfile ? "" : hit_text(cell(r, i, 2));
    f.out << indent << "{\n";
    f.out << indent << "\t\"name\" : \"" << json_escape(cell(r, i, 0), kLineBytes) << "\",\n";
    f.out << indent << "\t\"filename\" : \"" << json_escape(cell(r, i, 1), kLineBytes) << "\",\n";
    f.out << indent << "\t\"text\" : \"" << json_escape(body, kLineBytes) << "\"\n";
    // JSON allows no comma after the last element, hence the test for a following row.
    f.out << indent << (i + 1 < n ? "},\n" : "}\n");
  }
}


}  // namespace

// A LIKE pattern matching the text anywhere, with "#" escaping.
std::string contains_pattern(const char *text) {
  // The wildcards and "#" itself get a "#" in front, so "50%_a" becomes "%50#%#_a%". This works
  // only with the ESCAPE '#' clause that the statements in search_sql carry.
  std::string p = "%";
  for (const char *c = text; *c; c++) {
    if (*c == '%' || *c == '_' || *c == '#') p += '#';
    p += *c;
  }
  return p + "%";
}

// The flags decide how many values the caller must bind: with titles the pattern twice and then
// the role name, without titles the pattern once and then the role name. Rows of files whose
// validity is not 1 are left out.
const char *search_sql(bool helpfile, bool titles) {
  if (titles)
    return helpfile ? "SELECT DISTINCT name, filename FROM docs JOIN objects ON docs.object_id_ext = objects.object_id "
                      "JOIN files ON objects.file_id_ext = files.file_id WHERE ((doc_content LIKE ? ESCAPE '#') OR "
                      "(doc_title LIKE ? ESCAPE '#')) AND role_id_ext IN (SELECT role_id FROM roles WHERE rolename "
                      "= ?) AND validity = 1"
                    : "SELECT DISTINCT name, filename, doc_content FROM docs JOIN objects ON docs.object_id_ext = "
                      "objects.object_id JOIN files ON objects.file_id_ext = files.file_id WHERE ((doc_content LIKE "
                      "? ESCAPE '#') OR (doc_title LIKE ? ESCAPE '#')) AND role_id_ext IN (SELECT role_id FROM roles "
                      "WHERE rolename = ?) AND validity = 1";
  return helpfile ? "SELECT DISTINCT name, filename FROM docs JOIN objects ON docs.object_id_ext = objects.object_id "
                    "JOIN files ON objects.file_id_ext = files.file_id WHERE doc_content LIKE ? ESCAPE '#' AND "
                    "role_id_ext IN (SELECT role_id FROM roles WHERE rolename = ?) AND validity = 1"
                  : "SELECT DISTINCT name, filename, doc_content FROM docs JOIN objects ON docs.object_id_ext = "
                    "objects.object_id JOIN files ON objects.file_id_ext = files.file_id WHERE doc_content LIKE ? "
                    "ESCAPE '#' AND role_id_ext IN (SELECT role_id FROM roles WHERE rolename = ?) AND validity = 1";
}

}  // namespace filedb

using namespace filedb;

void pathcache_exportmetadata(void *, t_symbol *, t_qor_int argc, t_atom *argv) {
  if (!state().db) return;
  t_object *r = nullptr;
  sql(&r, "SELECT * FROM metadata");
  // Without a result object from the query, an empty one is exported in its place.
  if (!r) r = (t_object *)object_new(gensym("nobox"), gensym("sqlite_result"));
  if (r) send_path(r, "export", path_argument(argc, argv));
  free_result(r);
}

void pathcache_importmetadata(void *, t_symbol *, t_qor_int argc, t_atom *argv) {
  if (!state().db) return;
  // The file is read into an empty result object first, then its rows are replayed one by one
  // through pathcache_addmetadata.
  t_object *r = (t_object *)object_new(gensym("nobox"), gensym("sqlite_result"));
  if (!r) return;
  send_path(r, "import", path_argument(argc, argv));
  // Columns are found by name, so their order in the file does not matter. If one of the four is
  // absent, nothing is imported.
  long columns[4] = {-1, -1, -1, -1};
  const char *wanted[4] = {"class", "data", "object_name", "object_role_id_ext"};
  long fields = (long)(intptr_t)object_method(r, gensym("numfields"));
  for (long f = 0; f < fields; f++) {
    const char *name = (const char *)object_method(r, gensym("fieldnamebyindex"), (void *)(intptr_t)f);
    for (int w = 0; w < 4; w++)
      if (name && !strcmp(name, wanted[w])) columns[w] = f;
  }
  if (columns[0] < 0 || columns[1] < 0 || columns[2] < 0 || columns[3] < 0) {
    free_result(r);
    return;
  }
  send("starttransaction");
  for (long i = 0, n = numrecords(r); i < n; i++) {
    t_atom a[4];
    // The atoms follow the argument order of pathcache_addmetadata: object name, role, class,
    // data. The role goes in as a number and is used as an id as it stands, while the object is
    // looked up again by name.
    atom_setsym(a, gensym(cell(r, i, columns[2])));
    atom_setlong(a + 1, (t_qor_int)strtol(cell(r, i, columns[3]), nullptr, 10));
    atom_setsym(a + 2, gensym(cell(r, i, columns[0])));
    atom_setsym(a + 3, gensym(cell(r, i, columns[1])));
    // The null receiver skips the wait for the ready state, so rows go directly to the database
    // unless it is shutting down.
    pathcache_addmetadata(nullptr, nullptr, 4, a);
  }
  send("endtransaction");
  free_result(r);
}

void pathcache_dump(void *, t_symbol *, t_qor_int argc, t_atom *argv) {
  if (!state().db) return;
  short folder = 0;
  char prefix[QOR_PATH_CHARS] = "";
  if (argc > 0 && atom_gettype(argv) == A_SYM) {
    // A path that cannot be resolved and a cancelled dialog both end as folder 0, which the test
    // below reports.
    if (path_frompotentialpathname(atom_getsym(argv)->s_name, &folder, prefix, sizeof prefix) != 0) folder = 0;
  } else {
    // Without a path the user picks the folder and the file name prefix.
    t_qor_uint type = 0, types[1] = {FILETYPE_JSON};
    if (saveasdialog_extended(prefix, &folder, &type, types, 1) != 0) folder = 0;
  }
  if (!folder) {
    error("qor cannot create file for database dump");
    return;
  }
  // The docs table is not in this list, so document texts are not dumped.
  const char *tables[] = {"environment", "files", "metadata", "objects", "paths", "roles", "types"};
  for (const char *t : tables) {
    std::string select = std::string("SELECT * FROM ") + t;  // fixed names only
    t_object *r = nullptr;
    sql(&r, select.c_str());
    if (!r) r = (t_object *)object_new(gensym("nobox"), gensym("sqlite_result"));
    char name[512];
    // With the prefix "backup", the files table goes to "backup.files.qordbtable".
    snprintf(name, sizeof name, "%s.%s.qordbtable", prefix, t);
    if (r) send_path(r, "export", native_path(folder, name));
    free_result(r);
  }
}

// Takes the output file, a role name and the search text, three symbols in that order.
void pathcache_db_search(void *, t_symbol *, t_qor_int argc, t_atom *argv) {
  if (argc != 3 || atom_gettype(argv) != A_SYM || atom_gettype(argv + 1) != A_SYM || atom_gettype(argv + 2) != A_SYM)
    return;
  if (!state().db) return;
  t_symbol *role = atom_getsym(argv + 1);
  bool helpfile = role == gensym("helpfile");
  std::string pattern = contains_pattern(atom_getsym(argv + 2)->s_name);
  t_object *r = nullptr;
  // The query runs before the output is opened, so a failing one leaves an existing result file
  // alone.
  if (sql(&r, search_sql(helpfile, false), {text(pattern), text(role->s_name)}) != 0) {
    cpost("error with db.search query\n");
    free_result(r);
    return;
  }
  SearchFile f;
  if (open_search_file(f, atom_getsym(argv)->s_name)) {
    f.out << "{\n\t\"results\" : [\n";
    write_hits(f, r, helpfile, "\t\t");
    f.out << "\t]\n}\n";
    close_search_file(f);
  }
  free_result(r);
}

// Takes the output file and the search text, and looks in titles as well as contents. Hits are
// grouped under their role name.
void pathcache_db_simpledocsearch(void *, t_symbol *, t_qor_int argc, t_atom *argv) {
  if (argc != 2 || atom_gettype(argv) != A_SYM || atom_gettype(argv + 1) != A_SYM) return;
  if (!state().db) return;
  std::string pattern = contains_pattern(atom_getsym(argv + 1)->s_name);
  const char *roles[] = {"reffile", "tutorial", "vignette", "helpfile"};
  // Starts out null, so the error path can pass over entries whose query has not run yet.
  t_object *results[4] = {};
  for (int i = 0; i < 4; i++) {
    bool helpfile = i == 3;
    if (sql(&results[i], search_sql(helpfile, true), {text(pattern), text(pattern), text(roles[i])}) != 0) {
      cpost("error with db.search query\n");
      for (auto &r : results) free_result(r);
      return;
    }
  }
  SearchFile f;
  if (open_search_file(f, atom_getsym(argv)->s_name)) {
    f.out << "{\n\t\"results\" : {\n";
    bool first = true;
    for (int i = 0; i < 4; i++) {
      if (numrecords(results[i]) == 0) continue;
      // The comma goes before every group but the first one written, because roles without hits
      // are skipped. Hits for "reffile" and "helpfile" alone give two keys with one comma between
      // them.
      if (!first) f.out << ",\n";
      first = false;
      f.out << "\t\t\"" << roles[i] << "\" : [\n";
      write_hits(f, results[i], i == 3, "\t\t");
      f.out << "\t\t]";
    }
    f.out << (first ? "" : "\n") << "\t}\n}\n";
    close_search_file(f);
  }
  for (auto &r : results) free_result(r);
}
