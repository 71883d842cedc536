// Answers of the sqlite3 command-line program, apart from the code under test.
#pragma once

#include <array>
#include <cstdio>
#include <string>

namespace sqlitecli {

inline std::string shq(const std::string &s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Standard output of a shell command.
inline std::string command_output(const std::string &command) {
  std::string out;
  FILE *p = popen(command.c_str(), "r");
  if (!p) return "<popen failed>";
  std::array<char, 4096> buf;
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
  pclose(p);
  return out;
}

// The same for a command running sqlite3; "<missing sqlite3>" when the tool is not installed.
inline std::string run(const std::string &command) {
  if (system("command -v sqlite3 >/dev/null 2>&1") != 0) return "<missing sqlite3>";
  return command_output(command);
}

// Rows of a statement on a database file: fields joined by "|", one row a line.
inline std::string rows(const std::string &file, const std::string &sql, const std::string &env = "") {
  return run(env + "sqlite3 -batch -separator '|' " + shq(file) + " " + shq(sql));
}

}  // namespace sqlitecli
