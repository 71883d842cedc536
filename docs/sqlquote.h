// Outside text inside a quoted SQL literal: every single quote doubled.
#pragma once

#include <string>

inline std::string sql_quoted(const char *text) {
  std::string out;
  for (const char *c = text ? text : ""; *c; c++) {
    out += *c;
    if (*c == '\'') out += '\'';
  }
  return out;
}
