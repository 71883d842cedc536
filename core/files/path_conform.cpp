// Converting path names between styles (colon, slash, backslash, native) and
// kinds (absolute, relative to the application, native, and names relative
// to the support, desktop, home and temporary folders).
#include <stdio.h>
#include <ctype.h>
#include <string.h>

#include <string>

#include "core/files/path_private.h"

namespace {

// The kind decides which conversions convert() allows. kAbsolute is also the fallback: a first
// element that is no role word, or an empty source, ends up there.
enum Kind { kRelative, kNative, kSupport, kDesktop, kHome, kTemp, kAbsolute };

// One row per style, holding the strings a name in that style can begin with. normalise() swaps
// the source's own prefix for one of these.
struct Style {
  long style;
  const char *relative;
  // Holds the first separator too, so volume "Disk" becomes "Disk:/" in slash style but "Disk:" in
  // colon style.
  const char *volume_tail;  // after the volume name
  const char *root;
  char sep;
};

const Style kColon = {QOR_PATH_STYLE_COLON, ":", ":", "^:", ':'};
const Style kBackslash = {QOR_PATH_STYLE_BACKSLASH, ".\\", ":\\", "\\", '\\'};
const Style kSlash = {QOR_PATH_STYLE_SLASH, "./", ":/", "/", '/'};

// Any style other than colon and backslash, the native one included, gets the slash row.
const Style &style_for(long style) {
  return style == QOR_PATH_STYLE_COLON ? kColon : style == QOR_PATH_STYLE_BACKSLASH ? kBackslash : kSlash;
}

using qor_path::is_sep;

std::string volume_form(const Style &st, const std::string &volume) { return volume + st.volume_tail; }
std::string boot_prefix(const Style &st) { return volume_form(st, PATH_BOOTVOLUME); }

// compare() clamps the length to what s has, so an s shorter than the prefix is unequal instead of
// throwing.
bool starts_with(const std::string &s, const std::string &prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

// The kind named by a first element.
Kind kind_of_element(const std::string &e) {
  // Only the first letter may differ in case: "Desktop" matches "desktop", "DESKTOP" does not.
  auto is = [&e](const char *word) { return e == word || (e.size() == strlen(word) && e.substr(1) == word + 1 && tolower(e[0]) == word[0]); };
  if (is("k93")) return kSupport;
  if (is("desktop")) return kDesktop;
  if (e == "~") return kHome;
  if (is("tempfolder")) return kTemp;
  return kAbsolute;
}

// Invariant: name begins with prefix, which rest() relies on when it cuts by length. Both are
// empty for an empty source.
struct Normalised {
  Kind kind;
  std::string prefix;  // the kind's own prefix in the style
  std::string name;    // prefix + rest
  std::string rest() const { return name.substr(prefix.size()); }
};

// Steps 3 to 6: the name in the style, with its kind.
bool normalise(std::string src, const Style &st, Normalised &out) {
  // "../a" becomes "./../a", so cutting a two-character relative marker leaves the parent step in
  // the rest.
  if (src.size() >= 3 && src[0] == '.' && src[1] == '.' && is_sep(src[2])) src = "./" + src;
  // Mounted volumes are rewritten to volume form first: in slash style "/Volumes/Disk/a" becomes
  // "Disk:/a". Otherwise the leading slash would class them as native, and to_absolute() would put
  // them on the boot volume.
  if (src.size() >= 9 && src.compare(1, 7, "Volumes") == 0) {
    size_t end = 9;
    while (end < src.size() && !is_sep(src[end])) end++;
    std::string volume = src.substr(9, end - 9);
    while (end < src.size() && is_sep(src[end])) end++;
    src = volume_form(st, volume) + src.substr(end);
  }
  size_t used = 0;
  short relkind = 0;
  if (path_nameisrelative(src.c_str(), &relkind)) {
    out.kind = kRelative;
    out.prefix = st.relative;
    // The cut follows the source's marker, not st.relative, because the source may be in another
    // style.
    used = relkind == 1 ? 1 : 2;
  } else if (src.empty()) {
    out.kind = kAbsolute;
  } else if (src[0] == '/' || src[0] == '\\' || src[0] == '^') {
    out.kind = kNative;
    out.prefix = st.root;
    // Two characters go for a root such as "^:", one for a plain "/".
    used = src.size() > 1 && is_sep(src[1]) ? 2 : 1;
  } else {
    size_t end = 0;
    while (end < src.size() && !is_sep(src[end])) end++;
    if (end >= QOR_PATH_CHARS) return false;
    std::string element = src.substr(0, end);
    used = end;
    // At most two separators belong to the volume tail, as in ":/"; a further one stays in the
    // rest.
    for (int i = 0; i < 2 && used < src.size() && is_sep(src[used]); i++) used++;
    out.kind = kind_of_element(element);
    out.prefix = volume_form(st, element);
  }
  std::string rest = src.substr(used);
  // The prefix is already in the style, so only the rest is converted. Its length does not change.
  for (char &c : rest)
    if (is_sep(c)) c = st.sep;
  out.name = out.prefix + rest;
  // Strictly less, which leaves room for the terminating zero.
  return out.name.size() < QOR_PATH_CHARS;
}

// The absolute name of a role folder in the style, with a final separator.
bool role_full_name(short id, const Style &st, std::string &out) {
  char buffer[QOR_PATH_CHARS], conformed[QOR_PATH_CHARS];
  if (!id || path_topotentialname(id, nullptr, buffer, 0)) return false;
  // Re-enters the public conversion. The recursion ends only if the potential name is not itself
  // led by a role, since a role name would lead back here.
  if (path_nameconform(buffer, conformed, st.style, QOR_PATH_TYPE_ABSOLUTE)) return false;
  // The final separator keeps prefix_match() to whole folder names: "Disk:/app/" does not match
  // "Disk:/apple/x".
  if (path_finalseparator(conformed, st.style)) return false;
  out = conformed;
  return true;
}

// Absolute and native kinds have no folder and give 0, which role_full_name() refuses.
short role_id(Kind k) {
  switch (k) {
    case kRelative: return path_getapppath();
    case kSupport: return path_getsupportpath();
    case kDesktop: return path_desktopfolder();
    case kHome: return path_userfolder();
    case kTemp: return path_tempfolder();
    default: return 0;
  }
}

// The rest of an absolute name after a role folder's full name.
bool prefix_match(const std::string &name, Kind role, const Style &st, std::string &rest) {
  std::string full;
  if (!role_full_name(role_id(role), st, full) || !starts_with(name, full)) return false;
  size_t at = full.size();
  if (at < name.size() && is_sep(name[at])) at++;
  rest = name.substr(at);
  return true;
}

// Role folder names end in a separator, so the rest is appended directly.
bool to_absolute(const Normalised &n, const Style &st, std::string &out) {
  if (n.kind == kAbsolute) {
    out = n.name;
    return true;
  }
  if (n.kind == kNative) {
    out = boot_prefix(st) + n.rest();
    return true;
  }
  std::string full;
  if (!role_full_name(role_id(n.kind), st, full)) return false;
  out = full + n.rest();
  return true;
}

bool absolute_to_native(const std::string &abs, const Style &st, std::string &out) {
  std::string boot = boot_prefix(st);
  // The second test covers an empty absolute name, which is a prefix of anything and gives the
  // bare root.
  if (starts_with(abs, boot) || starts_with(boot, abs)) {
    out = st.root + (abs.size() > boot.size() ? abs.substr(boot.size()) : std::string());
    return true;
  }
  size_t end = 0;
  while (end < abs.size() && !is_sep(abs[end])) end++;
  std::string volume = abs.substr(0, end);
  while (end < abs.size() && is_sep(abs[end])) end++;
  // Reverses the "/Volumes" step of normalise(); other volumes are reached through that folder.
  out = std::string(st.root) + "Volumes" + st.sep + volume + st.sep + abs.substr(end);
  return true;
}

// A break means the name already has the wanted kind and only its style changes; false means the
// name has no form of that type.
bool convert(const Normalised &n, const Style &st, long type, std::string &out) {
  std::string abs;
  switch (type) {
    case QOR_PATH_TYPE_ABSOLUTE: return to_absolute(n, st, out);
    case QOR_PATH_TYPE_RELATIVE: {
      if (n.kind == kRelative) break;
      // Names led by another role are refused here, not resolved through their absolute names.
      if (n.kind != kAbsolute && n.kind != kNative) return false;
      std::string rest;
      if (!to_absolute(n, st, abs) || !prefix_match(abs, kRelative, st, rest)) return false;
      out = st.relative + rest;
      return true;
    }
    case QOR_PATH_TYPE_BOOT:
    case QOR_PATH_TYPE_PATH:
      if (n.kind == kNative) break;
      return to_absolute(n, st, abs) && absolute_to_native(abs, st, out);
    case QOR_PATH_TYPE_K93:
    case QOR_PATH_TYPE_DESKTOP:
    case QOR_PATH_TYPE_TILDE:
    case QOR_PATH_TYPE_TEMPFOLDER: {
      Kind want = type == QOR_PATH_TYPE_K93 ? kSupport : type == QOR_PATH_TYPE_DESKTOP ? kDesktop
                  : type == QOR_PATH_TYPE_TILDE ? kHome : kTemp;
      const char *word = type == QOR_PATH_TYPE_K93 ? "K93" : type == QOR_PATH_TYPE_DESKTOP ? "Desktop"
                         : type == QOR_PATH_TYPE_TILDE ? "~" : "Tempfolder";
      if (n.kind == want) break;
      if (n.kind == kRelative) return false;
      // Support names convert only from native and absolute names; the
      // support kind also takes the other role folders through their absolute names.
      bool via_absolute = n.kind == kNative || (want == kSupport && n.kind != kAbsolute);
      // So a desktop name can become a support name if its folder lies inside the support folder,
      // but never a home name.
      if (n.kind != kAbsolute && !via_absolute) return false;
      std::string rest;
      if (!to_absolute(n, st, abs) || !prefix_match(abs, want, st, rest)) return false;
      out = volume_form(st, word) + rest;
      return true;
    }
    default: break;
  }
  out = n.name;
  return true;
}

}  // namespace

// Returns 0 or -1. dst must hold QOR_PATH_CHARS characters and is left empty on failure, unless an
// argument is null.
short path_nameconform(const char *src, char *dst, long style, long type) {
  if (!src || !dst) return -1;
  size_t len = strnlen(src, QOR_PATH_CHARS);
  // A slash-led name wanted as a native path is copied unchanged; memmove allows src and dst to
  // overlap.
  if (src[0] == '/' && style == QOR_PATH_STYLE_NATIVE && type == QOR_PATH_TYPE_PATH) {
    if (len >= QOR_PATH_CHARS) {
      *dst = 0;
      return -1;
    }
    memmove(dst, src, len + 1);
    return 0;
  }
  // Copied before dst is cleared, so a caller may convert a name in place.
  std::string source(src, len);
  *dst = 0;
  const Style &st = style_for(style);
  Normalised n;
  std::string out;
  if (len >= QOR_PATH_CHARS || !normalise(source, st, n) || !convert(n, st, type, out) || out.size() >= QOR_PATH_CHARS)
    return -1;
  memcpy(dst, out.c_str(), out.size() + 1);
  return 0;
}
