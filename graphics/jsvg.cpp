// SVG drawings: the toolkit's drawable made from an SVG document.
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/objects/atom.h"
#include "core/runtime/console.h"
#include "core/files/path.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "graphics/jgraphics_private.h"

struct _jsvg {
  std::unique_ptr<juce::Drawable> drawable;  // none when the document made none
};

namespace {

// Larger sizes and view boxes than this overflow the toolkit's integer
// rectangles when the drawing is drawn; the reader clamps them.
constexpr double kMaxExtent = 1.0e6;

// The number at the start of text (its unit kept) within the extent.
juce::String clamped_length(const juce::String &text) {
  std::string s = text.toStdString();
  char *end = nullptr;
  double v = strtod(s.c_str(), &end);
  if (end == s.c_str() || !(std::fabs(v) > kMaxExtent)) return text;
  return juce::String(std::copysign(kMaxExtent, v)) + juce::String(end);
}

juce::String clamped_viewbox(const juce::String &text) {
  std::string s = text.toStdString();
  const char *p = s.c_str();
  juce::String out;
  for (char *end = nullptr;; p = end) {
    while (*p == ' ' || *p == ',' || *p == '\t' || *p == '\n' || *p == '\r') p++;
    if (!*p) return out;
    double v = strtod(p, &end);
    if (end == p) return text;  // not a list of numbers: left to the toolkit
    if (out.isNotEmpty()) out << " ";
    out << juce::String(std::fabs(v) > kMaxExtent ? std::copysign(kMaxExtent, v) : v);
  }
}

// Path data the toolkit's path reader cannot run past: on a horizontal or
// vertical line command whose number is missing it steps over the next
// character, past the end of the text when only whitespace is left. A closing
// character that is neither a number nor a command stops it there and adds
// nothing to the path.
juce::String guarded_path(const juce::String &text) { return text + ";"; }

bool within_extent(const juce::Rectangle<float> &b) {
  for (float e : {b.getX(), b.getY(), b.getRight(), b.getBottom()})
    if (!(std::fabs(e) <= kMaxExtent)) return false;
  return true;
}

// Whether every number in text is within the extent (colours and references
// after '#' are not numbers).
bool numbers_within_extent(const juce::String &text) {
  std::string s = text.toStdString();
  for (const char *p = s.c_str(); *p;) {
    if (*p == '#') {
      for (p++; isalnum((unsigned char)*p) || *p == '_' || *p == '-'; p++) {
      }
      continue;
    }
    if (!strchr("0123456789+-.", *p)) {
      p++;
      continue;
    }
    char *end = nullptr;
    double v = strtod(p, &end);
    if (end == p) {
      p++;
      continue;
    }
    if (!(std::fabs(v) <= kMaxExtent)) return false;
    p = end;
  }
  return true;
}

// Whether the points a path's data reaches (its relative steps added up as
// the toolkit adds them) are within the extent.
bool path_within_extent(const juce::String &data) {
  return within_extent(juce::Drawable::parseSVGPath(data).getBounds());
}

// Readies a parsed document for the toolkit: extents clamped, path data
// guarded. False when a shape reaches past the extent: the toolkit's integer
// rectangles would overflow while it makes the drawing.
bool clamp_extents(juce::XmlElement &e) {
  static const char *const kShapeNumbers[] = {"x",  "y",  "width", "height", "rx",     "ry",           "cx",
                                              "cy", "r",  "x1",    "y1",     "x2",     "y2",           "points",
                                              "dx", "dy", "transform", "stroke-width", "font-size", "style"};
  if (e.hasAttribute("d")) {
    juce::String d = guarded_path(e.getStringAttribute("d"));
    if (!path_within_extent(d)) return false;
    e.setAttribute("d", d);
  }
  const bool root = e.hasTagNameIgnoringNamespace("svg");
  if (root) {
    for (const char *name : {"x", "y", "width", "height"})
      if (e.hasAttribute(name)) e.setAttribute(name, clamped_length(e.getStringAttribute(name)));
    if (e.hasAttribute("viewBox")) e.setAttribute("viewBox", clamped_viewbox(e.getStringAttribute("viewBox")));
  }
  for (const char *name : kShapeNumbers)
    if (e.hasAttribute(name) && !numbers_within_extent(e.getStringAttribute(name))) return false;
  for (auto *child : e.getChildIterator())
    if (!clamp_extents(*child)) return false;
  return true;
}

t_jsvg *svg_from_xml(std::unique_ptr<juce::XmlElement> xml) {
  if (!xml) return nullptr;
  const bool fits = clamp_extents(*xml);
  t_jsvg *svg = new (std::nothrow) _jsvg();
  if (svg && fits) svg->drawable = juce::Drawable::createFromSVG(*xml);
  // Content reaching past the extent by other means makes no drawing either.
  if (svg && svg->drawable && !within_extent(svg->drawable->getDrawableBounds())) svg->drawable.reset();
  return svg;
}

// Whether a document type declaration holds an entity reference: the
// toolkit's reader expands those inside entity values without end. Each
// declaration is taken as the reader takes it, up to its balancing '>'.
bool dtd_has_reference(const std::string &text) {
  static const std::string kDoctype = "<!DOCTYPE";
  for (size_t at = text.find(kDoctype); at != std::string::npos; at = text.find(kDoctype, at + 1)) {
    int depth = 1;
    for (size_t i = at + kDoctype.size(); i < text.size() && depth > 0; i++) {
      if (text[i] == '<') depth++;
      else if (text[i] == '>') depth--;
      else if (text[i] == '&') return true;
    }
  }
  return false;
}

// Whether a processing instruction comes after the root element's start: the
// toolkit's reader loops without end on one followed by text.
bool instruction_in_body(const std::string &text) {
  size_t root = text.find('<');
  while (root != std::string::npos && root + 1 < text.size() && (text[root + 1] == '?' || text[root + 1] == '!'))
    root = text.find('<', root + 1);
  return root != std::string::npos && text.find("<?", root) != std::string::npos;
}

// Whether a hexadecimal character reference is not its digits closed by ';':
// the toolkit's reader steps over the character after one, past the end of
// the text when it ends there.
bool bad_hex_reference(const std::string &text) {
  for (size_t at = text.find("&#"); at != std::string::npos; at = text.find("&#", at + 1)) {
    if (at + 2 >= text.size() || (text[at + 2] != 'x' && text[at + 2] != 'X')) continue;
    size_t i = at + 3;
    while (i < text.size() && i - (at + 3) < 8 && isxdigit((unsigned char)text[i])) i++;
    if (i == at + 3 || i >= text.size() || text[i] != ';') return true;
  }
  return false;
}

// A number's exponent of ten or more significant digits overflows the
// toolkit's number reader; written as four nines it reads the same (infinite
// or zero).
std::string with_bounded_exponents(std::string text) {
  auto digit = [&](size_t i) { return i < text.size() && isdigit((unsigned char)text[i]); };
  for (size_t i = 1; i < text.size(); i++) {
    if ((text[i] != 'e' && text[i] != 'E') || !(digit(i - 1) || text[i - 1] == '.')) continue;
    size_t start = i + 1;
    if (start < text.size() && (text[start] == '+' || text[start] == '-')) start++;
    size_t end = start;
    while (end < text.size() && text[end] == '0') end++;
    const size_t significant = end;
    while (digit(end)) end++;
    if (end - significant >= 10) text.replace(start, end - start, "9999");
  }
  return text;
}

// Well-formed UTF-8 only: the toolkit's conversion overruns on anything else.
t_jsvg *svg_from_text(const char *xml, size_t size) {
  if (!xml || size == 0 || !qor_graphics::valid_utf8(xml, size)) return nullptr;
  const std::string text = with_bounded_exponents(std::string(xml, size));
  if (dtd_has_reference(text) || instruction_in_body(text) || bad_hex_reference(text)) return nullptr;
  return svg_from_xml(juce::parseXML(juce::String::fromUTF8(text.data(), (int)text.size())));
}

}  // namespace

t_jsvg *jsvg_create_from_xmlstring(const char *xml) { return xml ? svg_from_text(xml, strlen(xml)) : nullptr; }

t_jsvg *jsvg_create_from_file(const char *name, short path) {
  char buffer[QOR_PATH_CHARS];
  if (!qor_graphics::copy_name(name, buffer)) return nullptr;
  juce::File file, temp;
  switch (qor_graphics::resolve_file(buffer, path, file, temp)) {
    case qor_graphics::kNoTempCopy:
      post("jsvg_create_from_file: unable to write temp file");
      return nullptr;
    case qor_graphics::kNoPathname:
      error("jsvg_create_from_file: can't get pathname");
      return nullptr;
    case qor_graphics::kResolved:
      break;
  }
  juce::MemoryBlock bytes;
  if (!qor_graphics::read_file(file, bytes)) return nullptr;
  return svg_from_text((const char *)bytes.getData(), strnlen((const char *)bytes.getData(), bytes.getSize()));
}

t_jsvg *jsvg_create_from_resource(struct qor_bundle *bundle, const char *name) {
  void *data = nullptr;
  size_t size = 0;
  t_atom ext;
  atom_setsym(&ext, gensym("svg"));
  jgraphics_get_resource_data(bundle, name, 1, &ext, &data, &size);
  if (!data) return nullptr;
  std::string text((const char *)data, size);
  sysmem_freeptr(data);
  return jsvg_create_from_xmlstring(text.c_str());
}

void jsvg_get_size(t_jsvg *svg, double *width, double *height) {
  if (width) *width = 0;
  if (height) *height = 0;
  if (!svg || !svg->drawable) return;
  juce::Rectangle<float> b = svg->drawable->getDrawableBounds();
  if (width) *width = b.getRight();
  if (height) *height = b.getBottom();
}

t_qor_err jsvg_render(t_jsvg *svg, t_jgraphics *g) {
  juce::Graphics *t = qor_graphics::toolkit(g);
  if (!svg || !svg->drawable || !t) return QOR_ERR_NONE;
  juce::AffineTransform m = qor_graphics::user_to_screen(g);
  if (qor_graphics::is_finite(m)) svg->drawable->draw(*t, 1.0f, m);
  return QOR_ERR_NONE;
}

t_qor_err jsvg_destroy(t_jsvg *svg) {
  delete svg;
  return QOR_ERR_NONE;
}
