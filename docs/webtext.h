// Text helpers of the web pages: HTML escaping, percent escapes and UTF-8
// character boundaries.
#pragma once

#include <string>

namespace webtext {

// & < > " ' as character references.
std::string html_escape(const std::string &text);
// Every byte except letters, digits and -._~ as %XX.
std::string percent_encode(const std::string &text);
// %XX escapes resolved; with keep_slash, an escaped "/" stays escaped.
std::string percent_decode(const std::string &text, bool keep_slash);
// The start of the character holding byte i (i itself when it starts one).
size_t char_start(const std::string &text, size_t i);
// The first character start at or after byte i (text.size() at the end).
size_t char_end(const std::string &text, size_t i);
// The text cut to at most max bytes, at a character boundary.
std::string cut(const char *text, size_t max);
// The "file://" URL of a native absolute path, each part percent-encoded
// ("" for an empty path).
std::string file_url(const std::string &path);
// The native path of a "file://" URL (escapes resolved, query and fragment
// cut), or "" for another URL.
std::string file_url_path(const std::string &url);
// 1 when the native path (resolved through links) lies inside the folder.
bool path_inside(const std::string &path, const std::string &folder);

}  // namespace webtext
