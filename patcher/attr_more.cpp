/*
 * Cuts text at semicolons and passes each item to a callback, split at its first space: "a b c"
 * gives key "a" and value "b c".
 */
#include "patcher/attr_more.h"

void attr_more_each(const char *more, const std::function<void(const std::string &key, const std::string &value)> &fn) {
  if (!more) return;
  std::string text = more;
  for (size_t at = 0; at <= text.size();) {
    size_t end = text.find(';', at);
    if (end == std::string::npos) end = text.size();
    std::string item = text.substr(at, end - at);
    at = end + 1;
    size_t space = item.find(' ');
    if (space == std::string::npos) continue;
    fn(item.substr(0, space), item.substr(space + 1));
  }
}
