// Boxes and cords made from their JSON text, as a patcher reading a file makes them.
#pragma once

#include <fstream>
#include <string>

#include "core/files/path.h"
#include "core/objects/atom.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/jsonreader.h"
#include "patcher/patcher_read.h"

namespace test_json {

// The box ({"box": ...}) or cord ({"patchline": ...}) the text describes, or null.
inline t_object *patcher_entry(t_jpatcher *p, const std::string &json, bool line = false) {
  t_jsonreader *r = jsonreader_new();
  t_atom d, rv;
  atom_setobj(&d, nullptr);
  jsonreader_parse_len(r, json.c_str(), (t_qor_int)json.size(), &d);
  object_free(r);
  atom_setobj(&rv, nullptr);
  if (line) jpatcher_newpatchline(p, gensym("newpatchline"), 1, &d, &rv);
  else jpatcher_newobject(p, gensym("newobject"), 1, &d, &rv);
  object_free((t_object *)atom_getobj(&d));
  return (t_object *)atom_getobj(&rv);
}

// An object box of that text at the rectangle "x, y, width, height".
inline t_object *objectbox(t_jpatcher *p, const std::string &text, const std::string &rect,
                           const std::string &id = "") {
  const std::string idpart = id.empty() ? "" : "\"id\":\"" + id + "\",";
  return patcher_entry(p, "{\"box\":{\"qorclass\":\"newobj\"," + idpart + "\"text\":\"" + text +
                              "\",\"patching_rect\":[" + rect + "]}}");
}

// Writes a patcher file at path holding one object box of that text: 0 with
// the file's folder and name (QOR_FILENAME_CHARS bytes).
inline short onebox_file(const std::string &path, const std::string &text, short *folder, char *name) {
  std::ofstream(path) << R"({"patcher":{"boxes":[{"box":{"qorclass":"newobj","id":"obj-1","text":")" << text
                      << R"(","patching_rect":[50,60,40,20]}}],"lines":[]}})";
  return path_frompotentialpathname(path.c_str(), folder, name, QOR_FILENAME_CHARS);
}

}  // namespace test_json
