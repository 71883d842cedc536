// The least of the clue window: it keeps its heading and text but has no
// window to show them in yet.
#include "patcher/clue.h"

#include <mutex>
#include <string>

#include "core/objects/symbol.h"

namespace {

std::mutex s_lock;
std::string s_heading;
std::string s_text;

}  // namespace

void jclue_writetext(t_qor_int, const char *heading, const char *text) {
  std::lock_guard<std::mutex> hold(s_lock);
  s_heading = heading ? heading : "";
  s_text = text ? text : "";
}

void jclue_show(void) {}

void jclue_writemessage(t_symbol *classname, t_symbol *element) {
  t_symbol *headline = nullptr, *text = nullptr;
  if (!jclue_getmessage(classname, element, &headline, &text))
    jclue_writetext(0, headline ? headline->s_name : "", text ? text->s_name : "");
}

void jclue_clear(void) { jclue_writetext(0, "", ""); }

// The window is only its two texts here.
void jclue_shutdown(void) { jclue_clear(); }

// Answered as symbol texts, which live as long as the process.
const char *jclue_getheading(void) {
  std::lock_guard<std::mutex> hold(s_lock);
  return gensym(s_heading.c_str())->s_name;
}

const char *jclue_gettext(void) {
  std::lock_guard<std::mutex> hold(s_lock);
  return gensym(s_text.c_str())->s_name;
}

// No clue file is read yet, so no message exists.
t_qor_err jclue_getmessage(t_symbol *, t_symbol *, t_symbol **, t_symbol **) { return QOR_ERR_GENERIC; }
