// Harvesting reference documents and patchers into docs and metadata rows,
// the metadata messages, object summaries, virtual objects and typed uses.
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "core/files/path.h"
#include "core/files/xmltree.h"
#include "core/objects/atom.h"
#include "core/objects/atomarray.h"
#include "core/objects/dictionary.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/console.h"
#include "core/runtime/qelem.h"
#include "core/runtime/qor_receiver.h"
#include "docs/filedatabase.h"
#include "docs/filedatabase_handlers.h"
#include "docs/filedatabase_private.h"
#include "patcher/dictionary_file.h"

namespace filedb {

namespace {

// Fills the docs, metadata and objects tables from scanned files and from messages. A scan calls
// harvest, which picks the XML or JSON reader; the XML reader stores metadata rows with object id
// 0, and finalize_metadata later links them to objects by name and role and rebuilds the
// summaries. Messages go through pathcache_addmetadata, which writes at once or queues until
// finalize_metadata replays the queue. Virtual objects are likewise queued, and
// store_virtualobjects empties that queue. In this struct, a null role means that roleid names the
// role.
struct Metadata {
  t_symbol *object, *role;  // role may be null: roleid then
  int64_t roleid;
  t_symbol *cls, *data;
};

// One queued pathcache_addvirtual message; bundle is null when the message had no third argument.
struct Virtual {
  t_symbol *kind, *name, *bundle;
};

// Guards both queues. It is held just for the push, copy or swap, and released before any
// statement runs.
std::mutex s_queue_lock;
std::vector<Metadata> s_metadata;  // waits for the first finalised scan
std::vector<Virtual> s_virtuals;
// Made on the first pathcache_addvirtual after launch and reused from then on.
t_qelem *s_qelem_virtualobjects = nullptr;

// Runs of blanks as one blank, double quotes as single quotes.
void append_clean(std::string &out, const char *text) {
  bool blank = false;
  for (const char *c = text; *c; c++) {
    if (*c == ' ' || *c == '\t' || *c == '\n' || *c == '\r') {
      blank = true;
      continue;
    }
    // The check on out.back() keeps blanks single across calls too, since several texts are
    // appended to the same string.
    if (blank && !out.empty() && out.back() != ' ') out += ' ';
    blank = false;
    out += *c == '"' ? '\'' : *c;
  }
  // A trailing run is kept as one blank to part this text from the next, so the caller has to drop
  // it at the very end.
  if (blank && !out.empty() && out.back() != ' ') out += ' ';
}

// Null gives an empty string. Just the ends are trimmed, inner whitespace stays; the limit is in
// bytes and applies after trimming.
std::string trimmed(const char *text, size_t limit) {
  std::string s = text ? text : "";
  size_t a = s.find_first_not_of(" \t\n\r"), b = s.find_last_not_of(" \t\n\r");
  s = a == std::string::npos ? "" : s.substr(a, b - a + 1);
  for (char &c : s)
    if (c == '"') c = '\'';
  if (s.size() > limit) s.resize(limit);
  return s;
}

// Searches depth first, so the match is the first in document order at any depth. The starting
// node itself is not tested. Names are compared as symbols, which gensym makes unique.
t_xmltree_element *first_element(t_xmltree_node *root, const char *name) {
  for (t_xmltree_node *n = root->n_firstchild; n; n = n->n_nextsibling) {
    if (n->n_type == gensym("element") && n->n_name == gensym(name)) return (t_xmltree_element *)n;
    if (t_xmltree_element *e = first_element(n, name)) return e;
  }
  return nullptr;
}

// Accepts null, so a failed first_element can be passed straight in. An element that opens with a
// child element instead of text also gives null.
const char *first_child_text(t_xmltree_element *e) {
  t_xmltree_node *c = e ? e->e_node.n_firstchild : nullptr;
  return c && c->n_type == gensym("text") ? ((t_xmltree_charnode *)c)->c_text : nullptr;
}

void collect_text(t_xmltree_node *n, std::string &out) {
  for (t_xmltree_node *c = n->n_firstchild; c; c = c->n_nextsibling) {
    if (c->n_type == gensym("text")) {
      // Text from neighbouring elements is parted by a blank, or words would run together:
      // "<b>a</b>c" yields "a c".
      if (!out.empty() && out.back() != ' ') out += ' ';
      append_clean(out, ((t_xmltree_charnode *)c)->c_text);
    }
    collect_text(c, out);
  }
}

// A missing element and a missing attribute both read as the empty string, so callers test a
// single case.
std::string attribute(t_xmltree_element *e, const char *name) {
  t_symbol *s = e ? xmltree_element_getattribute_sym(e, gensym(name)) : nullptr;
  return s ? s->s_name : "";
}

// Object id 0 marks the row as not yet linked, which is what finalize_metadata searches for.
// Values are bound as object name, role id, class, data.
const char *kInsertMetadata =
    "INSERT INTO metadata ('object_id_ext', 'object_name', 'object_role_id_ext', 'class', 'data') "
    "VALUES (0, ?, ?, ?, ?)";

// Collected by visit_boxes over a whole patcher and its sub-patchers, then turned into tags by
// pathcache_harvest_json.
struct PatcherFlags {
  bool abstraction = false, pfft = false, poly = false, zub = false, glimra = false, midi = false;
};

bool starts(const char *s, const char *p) { return strncmp(s, p, strlen(p)) == 0; }

// Walks the boxes of one patcher and recurses into nested ones, adding to the same flags and text
// buffer. sub is true below the top level.
void visit_boxes(t_dictionary *patcher, PatcherFlags &f, std::string &buf, bool sub) {
  t_qor_int n = 0;
  t_atom *boxes = nullptr;
  if (dictionary_getatoms(patcher, gensym("boxes"), &n, &boxes) != 0) return;
  for (t_qor_int i = 0; i < n; i++) {
    t_object *o = (t_object *)atom_getobj(boxes + i);
    // Entries that are not dictionaries are skipped, as are those without a "box" dictionary
    // inside.
    if (atom_gettype(boxes + i) != A_OBJ || !o || object_classname(o) != gensym("dictionary")) continue;
    t_object *box = nullptr;
    if (dictionary_getdictionary((t_dictionary *)o, gensym("box"), &box) != 0 || !box) continue;
    t_dictionary *b = (t_dictionary *)box;
    const char *txt = nullptr;
    t_symbol *cls = nullptr;
    dictionary_getstring(b, gensym("text"), &txt);
    dictionary_getsym(b, gensym("qorclass"), &cls);
    const char *c = cls ? cls->s_name : "";
    if (!strcmp(c, "inlet") || !strcmp(c, "outlet")) {
      // An inlet inside a sub-patcher belongs to that sub-patcher, so it does not make the file an
      // abstraction.
      if (!sub) f.abstraction = true;
    } else if (!strcmp(c, "message") || !strcmp(c, "comment")) {
    } else if (!strcmp(c, "newobj")) {
      // Sub-patchers set only the midi, glimra and zub flags.
      const char *t = txt ? txt : "";
      if (!sub && (starts(t, "fftin~") || starts(t, "fftout~"))) {
        f.pfft = true;
      } else if (!sub && (starts(t, "in~") || starts(t, "out~"))) {
        f.poly = true;
      } else {
        static const char *midi[] = {"bendout", "bendin", "pgmout", "pgmin", "polyin", "polyout", "rtin",
                                     "sysexin", "touchout", "touchin", "xbendin", "xbendout", "sxformat"};
        // "midi" or "note" may stand anywhere in the text, so "noteout 1" counts, while the listed
        // names are compared with the whole text.
        bool m = strstr(t, "midi") || strstr(t, "note");
        for (const char *name : midi) m |= !strcmp(t, name);
        f.midi |= m;
      }
      // These two tests stand outside the chain above, so one box can set several flags: "fftin~
      // 1" at the top level sets both pfft and zub.
      if (starts(t, "vyx.")) f.glimra = true;
      if (strchr(t, '~')) f.zub = true;
    } else {
      // For other box classes the class name joins the searchable text, since such a box may carry
      // no text of its own.
      buf += c;
      buf += ' ';
    }
    if (txt) {
      append_clean(buf, txt);
      buf += ' ';
    }
    t_object *inner = nullptr;
    // Done for any box that holds a patcher, whatever its class, after the box's own text; the
    // buffer therefore follows the nesting order.
    if (dictionary_getdictionary(b, gensym("patcher"), &inner) == 0 && inner)
      visit_boxes((t_dictionary *)inner, f, buf, true);
  }
}

// Rebuilds the tags column from the metadata rows, for example "midi, zub". With no tag rows the
// column becomes empty, whereas the description is left as it was when there is no row to replace
// it.
void summarize(int64_t object) {
  t_object *r = nullptr;
  sql(&r, "SELECT DISTINCT data FROM metadata WHERE class = 'tag' AND object_id_ext = ?", {integer(object)});
  std::string tags;
  for (long i = 0, n = numrecords(r); i < n; i++) {
    if (i) tags += ", ";
    tags += cell(r, i, 0);
  }
  if (tags.size() > 4095) tags.resize(4095);
  free_result(r);
  sql(nullptr, "UPDATE objects SET tags = ? WHERE object_id = ?", {text(tags), integer(object)});
  t_object *d = nullptr;
  sql(&d, "SELECT DISTINCT data FROM metadata WHERE class = 'description' AND object_id_ext = ?", {integer(object)});
  if (numrecords(d))
    sql(nullptr, "UPDATE objects SET description = ? WHERE object_id = ?", {text(cell(d, 0, 0)), integer(object)});
  free_result(d);
}

// The running executable's file name.
std::string executable_name() {
  char buf[QOR_PATH_CHARS] = "";
  // readlink writes no terminating zero, so the string is built from the returned length.
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  std::string path = n > 0 ? std::string(buf, (size_t)n) : "Qor";
  // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the fallback name comes back
  // whole.
  return path.substr(path.rfind('/') + 1);
}

// Virtual objects without a bundle of their own are filed under this row.
int64_t app_file_id() {
  return first_id("SELECT file_id FROM files WHERE filename = ?", {text(executable_name())});
}

}  // namespace

// Picks the reader by role. Kinds not listed here are ignored, and nothing is read once shutdown
// has begun.
void harvest(const char *file, short path, int64_t object, const char *objectname, t_symbol *kind) {
  State &s = state();
  if (!s.db || s.freeing) return;
  if (kind == gensym("reffile") || kind == gensym("tutorial") || kind == gensym("vignette"))
    pathcache_harvest_xml(file, path, (t_qor_int)object, objectname, kind);
  else if (kind == gensym("patcher") || kind == gensym("helpfile") || kind == gensym("brovdsp") ||
           kind == gensym("brovvyx"))
    pathcache_harvest_json(file, path, (t_qor_int)object, objectname, kind);
}

// Runs in three steps whose order matters: link waiting rows to objects, rebuild the summaries
// from the linked rows, then replay the queued messages, which need existing objects and refresh
// the summaries themselves.
void finalize_metadata() {
  State &s = state();
  t_object *r = nullptr;
  sql(&r, "SELECT metadata_id, object_name, object_role_id_ext FROM metadata WHERE object_id_ext = 0");
  long n = numrecords(r);
  for (long i = 0; i < n && !s.freeing; i++) {
    int64_t id = first_id("SELECT DISTINCT object_id FROM objects WHERE role_id_ext = ? AND name = ?",
                          {integer(strtoll(cell(r, i, 2), nullptr, 10)), text(cell(r, i, 1))});
    // A row whose object is still unknown keeps id 0 and is tried again at the next call.
    if (id)
      sql(nullptr, "UPDATE metadata SET object_id_ext = ? WHERE metadata_id = ?",
          {integer(id), integer(strtoll(cell(r, i, 0), nullptr, 10))});
  }
  free_result(r);
  // Summaries are rebuilt for all linked objects, not just the new ones, but skipped when no row
  // was waiting.
  if (n) {
    t_object *objects = nullptr;
    sql(&objects, "SELECT DISTINCT object_id_ext FROM metadata WHERE object_id_ext <> 0");
    for (long i = 0, m = numrecords(objects); i < m && !s.freeing; i++)
      summarize(strtoll(cell(objects, i, 0), nullptr, 10));
    free_result(objects);
  }
  std::vector<Metadata> queued;
  {
    std::lock_guard<std::mutex> hold(s_queue_lock);
    // The queue is copied and not emptied, so its entries are pushed again at every call;
    // pathcache_metadata_push adds nothing for a value that is already stored.
    queued = s_metadata;
  }
  for (auto &m : queued) pathcache_metadata_push(m.object, m.role, (t_qor_int)m.roleid, m.cls, m.data);
}

void store_virtualobjects() {
  State &s = state();
  // Tested before the swap, so records that cannot be stored yet remain queued.
  if (!s.db || s.freeing) return;
  std::vector<Virtual> records;
  {
    std::lock_guard<std::mutex> hold(s_queue_lock);
    // Swapping empties the queue in one step, and records added meanwhile wait for the next run.
    records.swap(s_virtuals);
  }
  if (records.empty()) return;
  int64_t app = app_file_id();
  int64_t object_role = role_id("object");
  send("starttransaction");
  for (auto &v : records) {
    if (!v.name || !*v.name->s_name) continue;
    int64_t file = app;
    long flags;
    if (v.kind == gensym("internal")) {
      flags = 2;
    } else if (v.kind == gensym("alias") || v.kind == gensym("external")) {
      flags = v.kind == gensym("alias") ? 4 : 2;
      // A bundle "foo" is looked up as the file "foo.qvo"; if files has no such row, the object
      // stays with the application's own file.
      if (v.bundle) {
        std::string bundle = std::string(v.bundle->s_name) + ".qvo";
        int64_t id = first_id("SELECT file_id FROM files WHERE filename = ?", {text(bundle)});
        if (id) file = id;
      }
    } else {
      continue;
    }
    // An object already present for this file, name and role is left alone, so a repeated message
    // adds no second row and does not reset the typed count.
    int64_t found = first_id("SELECT DISTINCT object_id FROM objects WHERE file_id_ext = ? AND name = ? AND "
                             "role_id_ext = ?",
                             {integer(file), text(v.name->s_name), integer(object_role)});
    if (!found)
      sql(nullptr,
          "INSERT INTO objects (file_id_ext, name, role_id_ext, flags, tags, typed_usage_count) "
          "VALUES (?, ?, ?, ?, '', 0)",
          {integer(file), text(v.name->s_name), integer(object_role), integer(flags)});
  }
  send("endtransaction");
}

}  // namespace filedb

using namespace filedb;

// Parses the page, stores its cleaned text in docs, then adds rows for its metadata list and its
// description. The rows stay unlinked until finalize_metadata. objectname must not be null, as it
// is copied into a string below.
void pathcache_harvest_xml(const char *file, short path, t_qor_int object, const char *objectname, t_symbol *kind) {
  if (!state().db || state().freeing) return;
  std::string full = native_path(path, file);
  std::ifstream in(full, std::ios::binary);
  if (!in) {
    error("pathcache: could not open file %s", file);
    return;
  }
  std::stringstream ss;
  ss << in.rdbuf();
  std::string body = ss.str();
  t_xmltree_document *doc = xmltree_document_new();
  if (!doc) {
    error("pathcache: could not create xmltree doc");
    return;
  }
  if (xmltree_document_parse(doc, body.data(), (long)body.size(), full.c_str()) != 0) {
    error("pathcache: could not parse xml document %s", file);
    object_free(doc);
    return;
  }
  // The root element carries the name and the private flag; the other element supplies the
  // description. Both depend on the kind of document.
  const char *rootname = kind == gensym("reffile") ? "k93object" : kind == gensym("tutorial") ? "chapter" : "vignette";
  const char *descname = kind == gensym("reffile") ? "digest" : kind == gensym("tutorial") ? "header" : "header1";
  t_xmltree_node *top = &doc->d_node;
  t_xmltree_element *root = first_element(top, rootname);
  // A private page is left before anything is stored. A page without the expected root is still
  // harvested, under its file name.
  if (root && xmltree_element_getattribute_long(root, gensym("private"))) {
    object_free(doc);
    return;
  }
  std::string name = attribute(root, "name");
  // A reference page named "foo" is titled "foo Reference"; tutorials and vignettes use the name
  // unchanged.
  std::string title = name.empty() ? file : kind == gensym("reffile") ? name + " Reference" : name;
  std::string description = trimmed(first_child_text(first_element(top, descname)), 511);
  std::string content;
  collect_text(top, content);
  if (!content.empty()) {
    // Removes the blank that append_clean may leave at the end.
    if (content.back() == ' ') content.pop_back();
    pathcache_addcontent(title.c_str(), kind->s_name, object, content.c_str());
  }
  // Names the object that the description rows below belong to. It starts as the scanned object
  // and becomes the owner of the last metadata element, if there are any.
  std::string described = objectname;
  t_xmltree_element *k93 = first_element(top, "k93object");
  t_xmltree_element *list = k93 ? first_element(&k93->e_node, "metadatalist") : nullptr;
  for (t_xmltree_node *n = list ? list->e_node.n_firstchild : nullptr; n; n = n->n_nextsibling) {
    if (n->n_type != gensym("element") || n->n_name != gensym("metadata")) continue;
    t_xmltree_element *m = (t_xmltree_element *)n;
    std::string owner = attribute(m, "object");
    // An entry without an "object" attribute belongs to the page's own object, and one without
    // "kind" takes the role "object".
    if (owner.empty()) owner = attribute(k93, "name");
    std::string mkind = attribute(m, "kind");
    int64_t rid = role_id(mkind.empty() ? "object" : mkind.c_str());
    const char *value = first_child_text(m);
    std::string data = value ? trimmed(value, 511) : "no value";
    sql(nullptr, kInsertMetadata, {text(owner), integer(rid), text(attribute(m, "name")), text(data)});
    described = owner;
  }
  if (!description.empty()) {
    // A reference page gets two rows: the digest for the object it describes, and "foo reference"
    // for the page file itself.
    if (kind == gensym("reffile")) {
      sql(nullptr, kInsertMetadata, {text(described), integer(role_id("object")), text("description"), text(description)});
      sql(nullptr, kInsertMetadata,
          {text(file), integer(role_id("reffile")), text("description"), text(described + " reference")});
    } else {
      sql(nullptr, kInsertMetadata, {text(described), integer(role_of(kind).id), text("description"), text(description)});
    }
  }
  object_free(doc);
}

namespace {

// The scanned file by its folder's native path: a file name holding a
// backslash or a colon is a name here, not a path name.
t_qor_err read_scanned(const char *file, short path, t_dictionary **d) {
  *d = nullptr;
  const std::string folder = filedb::native_path(path, "");
  // A slash would let the name point outside the scanned folder, so it is refused.
  if (folder.empty() || !file || strchr(file, '/')) return QOR_ERR_GENERIC;
  const int fd = open((folder + "/" + file).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return QOR_ERR_GENERIC;
  t_filehandle fh = nullptr;
  if (sysfile_openref(fd, 0, &fh) || !fh) {
    // Without a file handle nothing else here would close the descriptor.
    close(fd);
    return QOR_ERR_GENERIC;
  }
  return dictionary_read_filehandle(fh, file, d);
}

}  // namespace

// Reads the patcher, stores its box texts in docs and derives tags from the flags. If the file
// cannot be read the flags stay false, but the two brov kinds still get their tags, which depend
// on the kind alone.
void pathcache_harvest_json(const char *file, short path, t_qor_int object, const char *objectname, t_symbol *kind) {
  if (!state().db || state().freeing) return;
  PatcherFlags f;
  t_dictionary *d = nullptr;
  if (read_scanned(file, path, &d) == 0 && d) {
    t_object *patcher = nullptr;
    std::string buf;
    if (dictionary_getdictionary(d, gensym("patcher"), &patcher) == 0 && patcher)
      visit_boxes((t_dictionary *)patcher, f, buf, false);
    // Stored even when the patcher yields no text, with the file name as title if the object has
    // no name.
    pathcache_addcontent(objectname && *objectname ? objectname : file, kind->s_name, object, buf.c_str());
    object_free(d);
  }
  auto tag = [&](const char *t) {
    t_atom a[4];
    atom_setsym(a, gensym(objectname));
    atom_setsym(a + 1, kind);
    atom_setsym(a + 2, gensym("tag"));
    atom_setsym(a + 3, gensym(t));
    // The null receiver avoids the ready test, so tags found during a scan are not held back in
    // the queue.
    pathcache_addmetadata(nullptr, nullptr, 4, a);
  };
  if (kind == gensym("patcher")) {
    // At most one of the three is given, pfft before poly before abstraction: a patcher with both
    // "fftin~" and an inlet is tagged "pfft".
    if (f.pfft || f.abstraction || f.poly) tag(f.pfft ? "pfft" : f.poly ? "poly" : "abstraction");
    if (f.midi) tag("midi");
    if (f.glimra) tag("glimra");
    // Left out for pfft and poly, where the "~" of the very boxes that set those flags has already
    // set zub.
    if (f.zub && !f.pfft && !f.poly) tag("zub");
  } else if (kind == gensym("brovdsp") || kind == gensym("brovvyx")) {
    tag("brov");
    tag(kind == gensym("brovdsp") ? "dsp" : "glimra");
  }
}

// A role given by name wins over roleid, and an id of 0 ends the call. Without an object of that
// name and role nothing is stored.
void pathcache_metadata_push(t_symbol *objectname, t_symbol *role, t_qor_int roleid, t_symbol *cls, t_symbol *data) {
  State &s = state();
  if (!s.db || s.freeing || !objectname || !cls || !data) return;
  int64_t rid = role ? role_of(role).id : roleid;
  if (!rid) return;
  const char *name = objectname->s_name;
  // Opened after the early returns, so each start is matched by the end below.
  send("starttransaction");
  t_object *found = nullptr;
  sql(&found,
      "SELECT DISTINCT metadata_id FROM metadata WHERE class = ? AND data = ? AND object_id_ext IN "
      "(SELECT object_id FROM objects WHERE name = ? AND role_id_ext = ?)",
      {text(cls->s_name), text(data->s_name), text(name), integer(rid)});
  // One object of this name and role that already has the value is enough to skip the insert for
  // the whole group.
  if (numrecords(found) == 0) {
    t_object *objects = nullptr;
    sql(&objects, "SELECT object_id FROM objects WHERE name = ? AND role_id_ext = ?", {text(name), integer(rid)});
    for (long i = 0, n = numrecords(objects); i < n; i++) {
      int64_t id = strtoll(cell(objects, i, 0), nullptr, 10);
      sql(nullptr,
          "INSERT INTO metadata ('object_id_ext', 'class', 'data', 'object_name', 'object_role_id_ext') "
          "VALUES (?, ?, ?, ?, ?)",
          {integer(id), text(cls->s_name), text(data->s_name), text(name), integer(rid)});
      // Follows the insert, so the summary includes the new value.
      summarize(id);
    }
    free_result(objects);
  }
  free_result(found);
  send("endtransaction");
}

// Title, type and object together identify a document, so harvesting a file again replaces its
// text instead of adding a row.
void pathcache_addcontent(const char *title, const char *type, t_qor_int object, const char *content) {
  int64_t found = first_id("SELECT DISTINCT doc_id FROM docs WHERE doc_title = ? AND doc_type = ? AND "
                           "object_id_ext = ?",
                           {text(title), text(type), integer(object)});
  if (found)
    sql(nullptr, "UPDATE docs SET doc_content = ? WHERE doc_id = ?", {text(content), integer(found)});
  else
    sql(nullptr, "INSERT INTO docs (doc_title, doc_type, doc_content, object_id_ext) VALUES (?, ?, ?, ?)",
        {text(title), text(type), text(content), integer(object)});
}

// Expects object name, role, class and data; the role may be a symbol or a numeric id.
void pathcache_addmetadata(void *x, t_symbol *, t_qor_int argc, t_atom *argv) {
  if (argc != 4) {
    error("wrong number of args for addmetadata");
    return;
  }
  Metadata m{atom_getsym(argv), nullptr, 0, atom_getsym(argv + 2), atom_getsym(argv + 3)};
  if (atom_gettype(argv + 1) == A_SYM) m.role = atom_getsym(argv + 1);
  else m.roleid = atom_getlong(argv + 1);
  State &s = state();
  // A call with a receiver also waits for the ready state, while internal callers pass null to
  // write during a scan. Queued entries are kept for finalize_metadata.
  if (!s.db || s.freeing || (x && !s.ready)) {
    std::lock_guard<std::mutex> hold(s_queue_lock);
    s_metadata.push_back(m);
    return;
  }
  pathcache_metadata_push(m.object, m.role, (t_qor_int)m.roleid, m.cls, m.data);
}

void pathcache_addobjectmetadata(void *x, t_symbol *s, t_qor_int argc, t_atom *argv) {
  if (argc != 3) {
    error("wrong number of args for addobjectmetadata");
    return;
  }
  // Moves class and data up one place to make room for the role: (name, class, data) becomes
  // (name, "object", class, data).
  t_atom a[4] = {argv[0], {}, argv[1], argv[2]};
  atom_setsym(a + 1, gensym("object"));
  pathcache_addmetadata(x, s, 4, a);
}

void pathcache_update_metadata_summary(void *, t_qor_int object) {
  if (state().db) summarize(object);
}

// Takes the kind, the name and optionally the bundle. The kind is not checked here;
// store_virtualobjects drops those it does not know.
void pathcache_addvirtual(void *, t_symbol *, t_qor_int argc, t_atom *argv) {
  if (argc < 2) return;
  Virtual v{atom_getsym(argv), atom_getsym(argv + 1), argc > 2 ? atom_getsym(argv + 2) : nullptr};
  {
    std::lock_guard<std::mutex> hold(s_queue_lock);
    s_virtuals.push_back(v);
  }
  // Before launch the record just waits in the queue. Afterwards the qelem defers the database
  // work, and one run stores whatever has gathered.
  if (state().launch) {
    if (!s_qelem_virtualobjects)
      s_qelem_virtualobjects = qelem_new(nullptr, QOR_METHOD(store_virtualobjects));
    qelem_set(s_qelem_virtualobjects);
  }
}

// Turns a bare name into an "internal" virtual object. It does nothing while the database is
// switched off, so the queue does not grow for nothing.
void pathcache_object_addinternal(void *x, t_symbol *s, t_qor_int argc, t_atom *argv) {
  if (argc < 1 || !qor_db_enabled()) return;
  t_atom a[2];
  atom_setsym(a, gensym("internal"));
  a[1] = argv[0];
  pathcache_addvirtual(x, s, 2, a);
}

// Raises the count on every object or patcher row of that name; an unknown name changes no row.
void pathcache_object_typed(void *, t_symbol *name) {
  State &s = state();
  if (!s.db || s.freeing || !name) return;
  sql(nullptr,
      "UPDATE objects SET typed_usage_count = typed_usage_count + 1 WHERE name = ? AND (role_id_ext = ? OR "
      "role_id_ext = ?)",
      {text(name->s_name), integer(role_id("object")), integer(role_id("patcher"))});
}

t_qor_int pathcache_typedcount(t_symbol *name) {
  if (!state().db || !name) return 0;
  // first_id serves here to read a single number, the sum over all rows that share the name,
  // whatever their file or role.
  return (t_qor_int)first_id("SELECT sum(typed_usage_count) FROM objects WHERE name = ?", {text(name->s_name)});
}
