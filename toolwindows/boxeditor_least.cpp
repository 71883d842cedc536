// The least of the box editor: the open request as a record.
#include "toolwindows/boxeditor.h"

#include <string>

namespace {

struct request {
  t_object *owner = nullptr;
  std::string title, text;
  t_boxeditor_accept fn = nullptr;
};

request s_open;

}  // namespace

void boxeditor_open(t_object *owner, const char *title, const char *text, t_boxeditor_accept fn) {
  // Replaces an earlier request without running its callback. The strings are copied; the owner is
  // kept as a bare pointer, so boxeditor_close must be called before it goes away.
  s_open = {owner, title ? title : "", text ? text : "", fn};
}

const char *boxeditor_title(void) { return s_open.title.c_str(); }
const char *boxeditor_text(void) { return s_open.text.c_str(); }
t_object *boxeditor_owner(void) { return s_open.owner; }

void boxeditor_accept(const char *text) {
  // Copied and cleared before the callback, so that a request the callback opens survives.
  request r = s_open;
  s_open = {};
  if (r.owner && r.fn) r.fn(r.owner, text ? text : "");
}

void boxeditor_close(t_object *owner) {
  if (owner && s_open.owner == owner) s_open = {};
}
