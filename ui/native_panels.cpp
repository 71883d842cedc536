// Open and save panels on the toolkit's file browser, the type filter of the
// open panel, the save panel's document types and the user's data folder.
#include "ui/native_panels.h"

#include <stdlib.h>
#include <string.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include "core/files/filetype.h"
#include "core/files/path.h"
#include "ui/document_types.h"

namespace {

// When set, it answers before the display is even looked at.
t_qor_panelresponder s_responder = nullptr;
// Raised and lowered only in respond, around the call that runs the panel.
char s_menumode = 0;

// Limits for links in the open panel: the UTF-8 bytes of a resolved path that is still matched,
// and the links followed in a row.
constexpr size_t kMaxLinkedPath = 2048;
constexpr int kMaxLinkSteps = 32;
constexpr size_t kNamesPerType = 24, kNamesInAll = 64;
constexpr t_qor_uint kTextType = 0x54455854;  // 'TEXT'

// A message manager must exist already; asking this way does not create one in a process that runs
// without a user interface.
bool has_display() {
  const char *display = getenv("DISPLAY");
  return display && *display && juce::MessageManager::getInstanceWithoutCreating() != nullptr;
}

// Case is ignored. An empty list matches nothing here, so panelShowsFile treats "no patterns" as
// "show everything" before it calls this.
bool matches(const std::vector<std::string> &patterns, const juce::String &text) {
  for (const std::string &p : patterns)
    if (text.matchesWildcard(juce::String::fromUTF8(p.c_str()), true)) return true;
  return false;
}

// A folder laid out as a bundle (Contents/Info.json) counts as one file.
bool is_bundle(const juce::File &f) { return f.getChildFile("Contents").getChildFile("Info.json").existsAsFile(); }

// Files and folders go through the same test, since panelShowsFile itself tells folders, bundles
// and links apart.
class PatternFilter : public juce::FileFilter {
 public:
  explicit PatternFilter(std::vector<std::string> p) : juce::FileFilter({}), patterns(std::move(p)) {}
  bool isFileSuitable(const juce::File &f) const override { return shows(f); }
  bool isDirectorySuitable(const juce::File &f) const override { return shows(f); }

 private:
  bool shows(const juce::File &f) const { return qor_ui::panelShowsFile(patterns, f.getFullPathName().toStdString()); }
  std::vector<std::string> patterns;
};

// An index outside the formats gives an empty string.
juce::String format_extension(const t_qor_panel *panel, long index) {
  if (index < 0 || index >= panel->nformats) return {};
  return juce::String(cocoa_utils_cfbundletype_extension(panel->formats[index]));
}

// The toolkit's browser, modal, with the pattern filter or the formats.
short browse(const t_qor_panel *panel, char *path, long pathsize, long *format) {
  // An empty folder, which native_folder also gives for a path it can't convert, starts in the
  // working directory.
  const juce::File start = *panel->folder ? juce::File(juce::String::fromUTF8(panel->folder))
                                          : juce::File::getCurrentWorkingDirectory();
  int flags = 0;
  switch (panel->kind) {
    case QOR_PANEL_OPEN: flags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles; break;
    case QOR_PANEL_FOLDER:
      flags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories;
      break;
    case QOR_PANEL_SAVE:
      flags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles |
              juce::FileBrowserComponent::warnAboutOverwriting;
      break;
  }
  // The browser keeps only a pointer to the filter, so the filter is declared first and destroyed
  // last.
  PatternFilter filter({panel->patterns, panel->patterns + panel->npatterns});
  juce::File proposed = start;
  if (panel->kind == QOR_PANEL_SAVE && *panel->name) proposed = start.getChildFile(juce::String::fromUTF8(panel->name));
  juce::FileBrowserComponent browser(flags, proposed, panel->kind == QOR_PANEL_OPEN ? &filter : nullptr, nullptr);
  juce::FileChooserDialogBox box(juce::String::fromUTF8(panel->title), {}, browser, false,
                                 juce::Colours::lightgrey);
  const bool chosen = box.show();
  // On cancel the path becomes the folder being shown, which the open dialog can still pass on to
  // its caller.
  const juce::File result = chosen ? browser.getSelectedFile(0) : browser.getRoot();
  const juce::String text = result.getFullPathName();
  // The byte count leaves out the terminator, so the test is strict. A path that doesn't fit
  // leaves the empty string respond put there.
  if (text.getNumBytesAsUTF8() < (size_t)pathsize) strcpy(path, text.toRawUTF8());
  if (!chosen) return 1;
  *format = panel->nformats > 0 ? 0 : -1;
  // The first format is the default, and a matching extension overrides it: with extensions "a"
  // and "b", "x.B" gives 1 and "x.c" stays at 0. substring(1) drops the dot.
  for (long i = 0; i < panel->nformats; i++)
    if (format_extension(panel, i).equalsIgnoreCase(result.getFileExtension().substring(1))) {
      *format = i;
      break;
    }
  return 0;
}

// Presets the outputs to "no path, no format" so a responder may leave them alone, and starts from
// "cancelled", which stands when there is neither a responder nor a display.
short respond(const t_qor_panel *panel, char *path, long pathsize, long *format) {
  *path = 0;
  *format = -1;
  s_menumode = 1;
  short result = 1;
  if (s_responder) result = s_responder(panel, path, pathsize, format);
  else if (has_display()) result = browse(panel, path, pathsize, format);
  s_menumode = 0;
  // Ends the text even if a responder filled the whole buffer.
  path[pathsize - 1] = 0;
  return result;
}

// Gives "" for path id 0 and for a failed conversion, so the panel still opens, just not in a
// chosen folder.
std::string native_folder(short path) {
  char full[QOR_PATH_CHARS], native[QOR_PATH_CHARS];
  if (!path || path_topathname(path, "", full) ||
      path_nameconform(full, native, QOR_PATH_STYLE_NATIVE, QOR_PATH_TYPE_BOOT))
    return "";
  return native;
}

// Takes what follows the last dot, without the dot: "a.b.txt" gives "txt"; a null name or one
// without a dot gives "".
std::string extension_of(const char *name) {
  const char *dot = name ? strrchr(name, '.') : nullptr;
  return dot ? dot + 1 : "";
}

}  // namespace

void cocoa_utils_setpanelresponder(t_qor_panelresponder fn) { s_responder = fn; }
char cocoa_utils_getmenumode(void) { return s_menumode; }

// A null buffer or a size of 0 only measures. The answer excludes the terminator, so a caller
// needs one byte more to hold the whole text.
long cocoa_utils_typestopatterns(const t_qor_uint *types, short count, char *out, long size) {
  std::string text;
  for (short i = 0; types && i < count; i++) {
    t_symbol *suffixes[FILEFORMAT_MAX_SUFFIXES];
    long n = 0;
    fileformat_typetosuffix(types[i], suffixes, &n);
    for (long k = 0; k < n; k++) text += (text.empty() ? "*" : ",*") + std::string(suffixes[k]->s_name);
  }
  if (out && size > 0) snprintf(out, (size_t)size, "%s", text.c_str());
  return (long)text.size();
}

std::vector<std::string> qor_ui::panelPatterns(const t_qor_uint *types, short count) {
  std::string text(std::max(0L, cocoa_utils_typestopatterns(types, count, nullptr, 0)), '\0');
  // The second pass fills the string measured by the first. The extra byte is the terminator a
  // std::string already keeps behind its text.
  cocoa_utils_typestopatterns(types, count, text.data(), (long)text.size() + 1);
  std::vector<std::string> patterns;
  juce::StringArray pieces;
  pieces.addTokens(juce::String::fromUTF8(text.c_str()), ",;:", "");
  for (const juce::String &p : pieces)
    if (p.trim().isNotEmpty()) patterns.push_back(p.trim().toStdString());
  return patterns;
}

// The name is tested before anything else, so a bundle or a link with a matching name is listed
// whatever it holds or points to.
bool qor_ui::panelShowsFile(const std::vector<std::string> &patterns, const std::string &nativePath) {
  if (patterns.empty()) return true;
  const juce::File f(juce::String::fromUTF8(nativePath.c_str()));
  if (matches(patterns, f.getFileName())) return true;
  if (f.isSymbolicLink()) {
    juce::File target = f;
    // Follows link after link for at most kMaxLinkSteps; if the result is still a link, it is not
    // shown.
    for (int i = 0; i < kMaxLinkSteps && target.isSymbolicLink(); i++) target = target.getLinkedTarget();
    if (target.isSymbolicLink()) return false;  // a loop or a chain too long
    if (target.isDirectory()) return true;
    const juce::String full = target.getFullPathName();
    // The whole resolved path is matched, not just its last part; "*.a" still works because the
    // star also covers the folders.
    return target.existsAsFile() && full.getNumBytesAsUTF8() <= kMaxLinkedPath && matches(patterns, full);
  }
  return f.isDirectory() && !is_bundle(f);
}

short cocoa_utils_openfiledialog(const char *title, short startpath, char *outname, short *outpath,
                                 t_qor_uint *outtype, const t_qor_uint *types, short ntypes,
                                 short choosefolders) {
  const std::vector<std::string> patterns = qor_ui::panelPatterns(types, ntypes);
  // These pointers lead into the strings of patterns, which must stay unchanged until respond
  // returns; the panel owns none of its texts.
  std::vector<const char *> list;
  for (const std::string &p : patterns) list.push_back(p.c_str());
  const std::string folder = native_folder(startpath);
  const t_qor_panel panel{choosefolders ? QOR_PANEL_FOLDER : QOR_PANEL_OPEN, title ? title : "", folder.c_str(), "",
                          list.data(), (long)list.size(), nullptr, 0};
  char path[QOR_PATH_CHARS];
  long format = -1;
  char name[QOR_FILENAME_CHARS] = "";
  short id = 0;
  if (respond(&panel, path, sizeof path, &format)) {
    // The folder is reported only when the path splits with an empty name, meaning it named a
    // folder and not a file.
    if (*path && outpath && !path_frompathname(path, &id, name, sizeof name) && !*name) *outpath = id;
    return 1;
  }
  // A choice that can't be turned into a path id counts as cancelled, and no out value has been
  // written by then.
  if (path_frompathname(path, &id, name, sizeof name)) return 1;
  if (outname) strcpy(outname, name);
  if (outpath) *outpath = id;
  if (outtype) fileformat_type(path, outtype);
  return 0;
}

short cocoa_utils_savedialog(void *, char *outname, short *outpath, t_qor_uint *outtype, const t_qor_uint *types,
                             short ntypes, short startpath, const char *proposed) {
  std::vector<std::string> names;
  // No formats are offered for a missing or empty list, a list that starts with 0, or plain text
  // as the only type.
  const bool offered = !(ntypes <= 0 || !types || types[0] == 0 || (ntypes == 1 && types[0] == kTextType));
  for (short i = 0; offered && i < ntypes && names.size() < kNamesInAll; i++) {
    // Each type adds at most 24 names until there are 64: three types with 30 names each give 24,
    // 24 and 16.
    std::vector<std::string> of = cocoa_utils_ostype_to_cfbundletypes(types[i]);
    if (of.size() > kNamesPerType) of.resize(kNamesPerType);
    for (std::string &n : of)
      if (names.size() < kNamesInAll) names.push_back(std::move(n));
  }
  const std::string ext = extension_of(proposed);
  // Moves the format that fits the proposed name's extension to the front, because browse falls
  // back to index 0. This has to happen before list is built, so that the index in format means
  // the same entry in both.
  if (names.size() > 1 && !ext.empty())
    for (size_t i = 0; i < names.size(); i++)
      if (cocoa_utils_cfbundletype_extension(names[i].c_str()) == ext) {
        std::swap(names[0], names[i]);
        break;
      }
  std::vector<const char *> list;
  for (const std::string &n : names) list.push_back(n.c_str());
  const std::string folder = native_folder(startpath);
  const t_qor_panel panel{QOR_PANEL_SAVE, "", folder.c_str(), proposed ? proposed : "", nullptr, 0,
                          list.data(), (long)list.size()};
  char path[QOR_PATH_CHARS], conformed[QOR_PATH_CHARS], name[QOR_FILENAME_CHARS] = "";
  long format = -1;
  short id = 0;
  if (respond(&panel, path, sizeof path, &format)) return -1;
  // Both conversions come before the first write to an out value, so a failure leaves the caller's
  // variables as they were.
  if (path_nameconform(path, conformed, QOR_PATH_STYLE_QOR, QOR_PATH_TYPE_BOOT) ||
      path_frompotentialpathname(conformed, &id, name, sizeof name))
    return -1;
  if (outname) strcpy(outname, name);
  if (outpath) *outpath = id;
  if (outtype) {
    // A chosen format decides the type. When no names were offered the first requested type is
    // used; otherwise outtype stays untouched.
    if (format >= 0 && format < (long)names.size()) *outtype = cocoa_utils_cfbundletype_to_ostype(names[format].c_str());
    else if (names.empty() && ntypes > 0 && types) *outtype = types[0];
  }
  return 0;
}

short cocoa_utils_appsupportfolderpath(short *path) {
  const char *data = getenv("XDG_DATA_HOME");
  // A relative XDG_DATA_HOME is ignored, as if it were not set.
  juce::File folder = data && *data == '/' ? juce::File(juce::String::fromUTF8(data))
                                           : juce::File::getSpecialLocation(juce::File::userHomeDirectory)
                                                 .getChildFile(".local/share");
  char name[QOR_FILENAME_CHARS];
  short id = 0;
  const short result = path_frompathname(folder.getFullPathName().toRawUTF8(), &id, name, sizeof name);
  if (!result && path) *path = id;
  return result;
}
