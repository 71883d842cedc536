/*
 * Converts text between plain, HTML, percent-encoded and file URL forms, and cuts UTF-8 without
 * splitting a character. The conversions keep no state; only path_inside consults the file system.
 * file_url encodes a path piece by piece and file_url_path reverses it. Failure is an empty string
 * or false, so callers must test for it.
 */
#include "docs/webtext.h"

#include <limits.h>
#include <stdlib.h>
#include <string.h>

namespace webtext {

namespace {

bool continuation(unsigned char c) { return (c & 0xc0) == 0x80; }

bool special(char c) { return c == '&' || c == '<' || c == '>' || c == '"' || c == '\''; }

int hexdigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Follows links and ".." to the real path; empty when the path does not exist or cannot be
// resolved.
std::string resolved(const std::string &path) {
  char buffer[PATH_MAX];
  return realpath(path.c_str(), buffer) ? std::string(buffer) : std::string();
}

}  // namespace

std::string html_escape(const std::string &text) {
  size_t first = 0;
  while (first < text.size() && !special(text[first])) first++;
  // Text with nothing to escape is returned without building a second string.
  if (first == text.size()) return text;
  std::string out;
  out.reserve(text.size() + 16);
  out.append(text, 0, first);
  for (char c : text.substr(first)) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string percent_encode(const std::string &text) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~') {
      out += (char)c;
    } else {
      out += '%';
      out += digits[c >> 4];
      out += digits[c & 15];
    }
  }
  return out;
}

// Malformed escapes are copied unchanged. With keep_slash, "a%2Fb%20c" becomes "a%2Fb c".
std::string percent_decode(const std::string &text, bool keep_slash) {
  std::string out;
  for (size_t i = 0; i < text.size(); i++) {
    int hi = 0, lo = 0;
    if (text[i] == '%' && i + 2 < text.size() && (hi = hexdigit(text[i + 1])) >= 0 &&
        (lo = hexdigit(text[i + 2])) >= 0) {
      char c = (char)(hi * 16 + lo);
      if (keep_slash && c == '/') {
        out.append(text, i, 3);
      } else {
        out += c;
      }
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Steps back from inside a character to its first byte.
size_t char_start(const std::string &text, size_t i) {
  while (i > 0 && i < text.size() && continuation((unsigned char)text[i])) i--;
  return i;
}

size_t char_end(const std::string &text, size_t i) {
  while (i < text.size() && continuation((unsigned char)text[i])) i++;
  return i;
}

std::string cut(const char *text, size_t max) {
  // One byte more than max shows whether the text is too long. For "é" after "a", max 2 falls
  // inside the character, so only "a" remains.
  std::string out(text, strnlen(text, max + 1));
  if (out.size() > max) out.erase(char_start(out, max));
  return out;
}

std::string file_url(const std::string &path) {
  if (path.empty() || path[0] != '/') return "";
  std::string out = "file://";
  for (size_t start = 0; start < path.size();) {
    size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    out += percent_encode(path.substr(start, slash - start));
    if (slash < path.size()) out += '/';
    start = slash + 1;
  }
  return out;
}

std::string file_url_path(const std::string &url) {
  const std::string scheme = "file://";
  if (url.compare(0, scheme.size(), scheme) != 0) return "";
  std::string rest = url.substr(scheme.size());
  // A bare "?" or "#" ends the path; this must precede decoding, which may produce either as part
  // of a name.
  size_t cut = rest.find_first_of("?#");
  if (cut != std::string::npos) rest.erase(cut);
  if (rest.compare(0, 9, "localhost") == 0) rest.erase(0, 9);
  // Rejects other hosts, and "localhostx/a" too, which is "x/a" by now.
  if (rest.empty() || rest[0] != '/') return "";
  std::string path = percent_decode(rest, false);
  return path.find('\0') == std::string::npos ? path : "";  // an escaped NUL would cut the path
}

bool path_inside(const std::string &path, const std::string &folder) {
  std::string p = resolved(path), f = resolved(folder);
  if (p.empty() || f.empty()) return false;
  // The slash keeps "/a/bc" from counting as inside "/a/b". The folder itself is not inside
  // either.
  if (f.back() != '/') f += '/';
  return p.compare(0, f.size(), f) == 0;
}

}  // namespace webtext
