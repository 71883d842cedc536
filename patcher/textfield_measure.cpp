// Shared text measures, found by their text and then by an equal font.
#include "patcher/textfield_measure.h"

#include <mutex>
#include <string>
#include <unordered_map>

struct textfield_measure {
  // Starts at 1 for the taker that made the measure and changes under the table's lock; at zero
  // the measure leaves the table and is freed.
  long holders;
  t_jfont *font;
  std::string text;
  t_jtextmeasure *layout;
};

namespace {

struct measures {
  std::mutex lock;
  // A multimap, because one text can be laid out in several unequal fonts: "abc" in two such fonts
  // makes two entries under one key.
  std::unordered_multimap<std::string, textfield_measure *> by_text;
};

measures &shared() {
  static measures *m = new measures;  // outlives every text field
  return *m;
}

}  // namespace

bool textfield_measure_is(const textfield_measure *m, t_jfont *font, const char *text) {
  return m && m->text == text && jfont_isequalto(font, m->font);
}

t_jtextmeasure *textfield_measure_layout(const textfield_measure *m) { return m ? m->layout : nullptr; }

textfield_measure *textfield_measure_take(t_jfont *font, const char *text) {
  if (!font || !text) return nullptr;
  measures &s = shared();
  // Held across search, creation and insertion, so two threads asking for the same text and font
  // cannot both add an entry.
  std::lock_guard<std::mutex> hold(s.lock);
  const std::string key(text);
  auto range = s.by_text.equal_range(key);
  for (auto it = range.first; it != range.second; ++it)
    if (jfont_isequalto(font, it->second->font)) {
      it->second->holders++;
      return it->second;
    }
  t_jtextmeasure *layout = jtextmeasure_create(font, text);
  if (!layout) return nullptr;
  auto *m = new (std::nothrow) textfield_measure{1, font, key, layout};
  if (!m) {
    jtextmeasure_destroy(layout);
    return nullptr;
  }
  // Balanced by jfont_destroy in the release; taken after the last failure exit, which therefore
  // has just the layout to undo.
  jfont_reference(font);
  s.by_text.emplace(key, m);
  return m;
}

void textfield_measure_release(textfield_measure *m) {
  if (!m) return;
  measures &s = shared();
  std::lock_guard<std::mutex> hold(s.lock);
  if (--m->holders > 0) return;
  auto range = s.by_text.equal_range(m->text);
  // Entries are matched by pointer, since erasing by key would also drop measures of the same text
  // in other fonts.
  for (auto it = range.first; it != range.second; ++it)
    if (it->second == m) {
      s.by_text.erase(it);
      break;
    }
  jtextmeasure_destroy(m->layout);
  jfont_destroy(m->font);
  delete m;
}
