// The plug-in wrapper: one hosted plug-in driven by an outside owner.
#include "pluginhost/jpluginwrapper.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstddef>
#include <memory>
#include <new>

#include "core/files/path.h"
#include "core/objects/atom.h"
#include "core/objects/attr.h"
#include "core/objects/class.h"
#include "core/objects/hashtab.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/console.h"
#include "core/runtime/filehandle.h"
#include "core/runtime/sysmem.h"
#include "core/runtime/translate.h"
#include "pluginhost/block_guard.h"
#include "pluginhost/host_position.h"
#include "pluginhost/plugin_host.h"
#include "pluginhost/plugin_window.h"

namespace {

// The preset files of a format.
struct t_presetformatinfo {
  // Nonzero when the format keeps whole banks in a file type of their own; presetfiletypes then
  // reports two entries instead of one.
  char hasbank;
  // Both suffixes stay null until build_presetformats runs, since symbols cannot be made in a
  // static initialiser here.
  t_symbol *banksuffix;
  t_symbol *programsuffix;
  t_qor_int banktype;
  t_qor_int programtype;
};

class WrapperInterface;

// Allocated by object_alloc, so jpluginwrapper_new constructs the atomics in place and
// jpluginwrapper_free destroys them by hand. Several fields are read as attributes through their
// offsets, so a field's type must keep matching the type name given at registration.
struct t_jpluginwrapper {
  t_object ob;
  t_symbol *formatname;
  juce::AudioPluginFormat *format;
  t_object *owner;
  std::atomic<PluginProcessor *> instance;  // null when freeing
  // Owned here, but the plug-in holds it as listener and play head, so it must outlive the
  // instance.
  WrapperInterface *bridge;
  t_symbol *title;
  // Null when no editor is open. editor is set and cleared together with it.
  PluginWindow *window;
  juce::Component *editor;
  char dirty;
  char acceptsmidi;
  char producesmidi;
  char listwindow;
  char haseditor;
  char issynth;
  t_qor_int parametercount;
  t_qor_int programcount;
  t_qor_int uniqueid;  // of the chosen plug-in type
  t_qor_int initialdelay;
  // Maps type names to unique ids when the file holds two or more types; otherwise null.
  t_hashtab *idtab;
  // Points at one of the static records, so it is not freed; null when the format has no preset
  // files listed.
  t_presetformatinfo *presetformat;
  std::atomic<char> running;  // a "perform" is under way (block_guard)
  char savesuserpresets;
  juce::MidiBuffer *midi;  // reused by every "perform"
};

// Preset files larger than this are not read.
constexpr t_qor_size kMaxPresetBytes = 64 * 1048576;
// Room in the reused MIDI buffer before it must grow.
constexpr int kMidiBytes = 256 * 16;

t_class *s_class = nullptr;
t_hashtab *s_presetformats = nullptr;
t_symbol *s_parameterchanged = nullptr;
t_symbol *s_timeupdate = nullptr;

// The fields go by position: the bank type comes before the program type, although presetfiletypes
// reports the program first.
t_presetformatinfo s_vstpresets = {1, nullptr, nullptr, 0x41467842, 0x41467850};
t_presetformatinfo s_aupresets = {0, nullptr, nullptr, 0, 0x41557073};

// The instance's listener and play head, answering for the owner.
class WrapperInterface : public juce::AudioProcessorListener, public juce::AudioPlayHead {
 public:
  explicit WrapperInterface(t_object *owner) : owner_(owner) {}

  void audioProcessorParameterChanged(juce::AudioProcessor *, int index, float value) override {
    if (!owner_) return;
    // The owner gets the value as a pointer to a double, because these calls pass pointer-sized
    // words. The pointer is good only during the call.
    double v = value;
    object_method(owner_, s_parameterchanged, (void *)(intptr_t)index, &v);
  }
  void audioProcessorChanged(juce::AudioProcessor *, const ChangeDetails &) override {}

  juce::Optional<PositionInfo> getPosition() const override {
    if (!owner_) return {};
    void *record = nullptr;
    // Runs straight through to the owner on the thread that asks. Plug-ins usually ask from inside
    // processBlock, so the owner must be able to answer while its own perform call is still under
    // way.
    object_method(owner_, s_timeupdate, &record);
    // An owner that leaves the record null has no position to offer, and the plug-in is told the
    // same.
    if (!record) return {};
    return hostposition_read(record);
  }

 private:
  t_object *owner_;
};

t_symbol *symbol_of(const juce::String &text) { return gensym(text.toRawUTF8()); }

void build_presetformats(void);

// ---- Creation -------------------------------------------------------------

juce::AudioPluginFormat *format_named(t_symbol *name) {
  auto &manager = plugin_formatmanager();
  const juce::String wanted = juce::String::fromUTF8(name ? name->s_name : "");
  // Case does not matter, so "vst3" finds a format called "VST3". A null name is looked up as
  // empty text.
  for (int i = 0; i < manager.getNumFormats(); i++)
    if (manager.getFormat(i)->getName().equalsIgnoreCase(wanted)) return manager.getFormat(i);
  return nullptr;
}

// The native path of a file in a path id's folder; empty when it fails.
juce::String plugin_path(const char *file, short path) {
  char full[4096] = "", native[4096] = "";
  // Both path calls return nonzero on failure, and the second runs only if the first worked, so
  // native is never built from an unfilled path.
  if (path_topathname(path, file, full) || path_nameconform(full, native, QOR_PATH_STYLE_SLASH, QOR_PATH_TYPE_BOOT))
    return {};
  return juce::String::fromUTF8(native);
}

// The types a plug-in file names. An LV2 bundle the format's world does not
// know yet (outside the default folders, or added to a folder after it was
// searched) has its folder searched again; bundles already known stay loaded.
void find_types(juce::AudioPluginFormat *format, const juce::File &plugin, const juce::String &id,
                juce::OwnedArray<juce::PluginDescription> &types) {
  format->findAllTypesForFile(types, id);
  // Only LV2 gets a second try; for other formats an empty result is final.
  if (!types.isEmpty() || format->getName() != "LV2") return;
  // Searches the folder that holds the bundle, not the bundle itself: for /a/b/x.lv2 that is /a/b,
  // without its subfolders.
  format->searchPathsForPlugins(juce::FileSearchPath(plugin.getParentDirectory().getFullPathName()), false, false);
  format->findAllTypesForFile(types, id);
}

// Takes a snapshot for the attributes that are read straight from the struct. It is taken once, at
// creation, so values that can change later are asked of the instance by getters instead.
void store_from_instance(t_jpluginwrapper *x, PluginProcessor &p, const juce::PluginDescription &chosen) {
  juce::AudioPluginInstance &i = p.instance();
  x->producesmidi = i.producesMidi();
  x->acceptsmidi = i.acceptsMidi();
  x->parametercount = p.getNumParameters();
  x->programcount = i.getNumPrograms();
  x->haseditor = i.hasEditor();
  x->initialdelay = p.getLatencySamples();
  x->savesuserpresets = p.canSaveUserPresets();
  // These two come from the chosen description, not the running instance.
  x->issynth = chosen.isInstrument;
  x->uniqueid = chosen.uniqueId;
}

void *jpluginwrapper_new(t_symbol *formatname, const char *file, intptr_t pathword, t_object *owner,
                         const char *pluginname, intptr_t uidword) {
  // Arguments arrive as pointer-sized words and are narrowed here to the types the path and id
  // code use.
  const short path = (short)pathword;
  const t_qor_int uid = (t_qor_int)uidword;
  if (!file) file = "";
  // Built on first use. It has to come before the lookup below, which would otherwise have no
  // table.
  if (!s_presetformats) build_presetformats();
  juce::AudioPluginFormat *format = format_named(formatname);
  if (!format) {
    object_error(owner, "%s: not a valid plug-in format", formatname ? formatname->s_name : "");
    return nullptr;
  }
  t_object *record = nullptr;
  // A format without a record leaves this null, which presetfiletypes later reports as no file
  // types.
  hashtab_lookup(s_presetformats, formatname, &record);

  auto *x = (t_jpluginwrapper *)object_alloc(s_class);
  if (!x) return nullptr;
  x->formatname = formatname;
  x->format = format;
  x->owner = owner;
  x->presetformat = (t_presetformatinfo *)record;
  // From here on a failure goes through object_free and so through jpluginwrapper_free, which
  // reads these atomics and pointers. All of them need a value before the first such exit.
  new (&x->instance) std::atomic<PluginProcessor *>(nullptr);
  new (&x->running) std::atomic<char>(0);
  x->bridge = nullptr;
  x->window = nullptr;
  x->editor = nullptr;
  x->idtab = nullptr;
  x->midi = nullptr;
  // A given plug-in name wins over the file name as the title.
  x->title = gensym(pluginname && pluginname[0] ? pluginname : file);
  x->dirty = 0;
  x->listwindow = 1;

  const juce::String fullpath = plugin_path(file, path);
  const juce::File plugin = fullpath.isNotEmpty() ? juce::File(fullpath) : juce::File();
  // exists() accepts folders as well as files, which matters because many plug-ins are bundles,
  // that is, folders.
  if (fullpath.isEmpty() || !plugin.exists()) {
    error(str_tr("%s: plugin file not found"), file);
    object_free(x);
    return nullptr;
  }
  juce::OwnedArray<juce::PluginDescription> types;
  // A given plug-in name serves as the identifier the format searches for, in place of the path.
  // The file must exist either way.
  find_types(format, plugin, pluginname && pluginname[0] ? juce::String::fromUTF8(pluginname) : fullpath, types);
  if (types.isEmpty()) {
    error(str_tr("%s: no format %s exists"), file, formatname->s_name);
    object_free(x);
    return nullptr;
  }
  const juce::PluginDescription *chosen = types.getFirst();
  // Id 0 means no preference. With types 10, 20 and 30, id 20 picks the second, while 99 matches
  // none and leaves the first one chosen.
  if (uid)
    for (auto *d : types)
      if (d->uniqueId == uid) {
        chosen = d;
        break;
      }

  juce::String why;
  std::unique_ptr<juce::AudioPluginInstance> made = plugin_createinstance(*chosen, why);
  if (!made) {
    error(str_tr("%s (format %s): failed to instantiate, error: %s"), file, formatname->s_name, why.toRawUTF8());
    object_free(x);
    return nullptr;
  }
  // Only a file with several types needs a table to choose from.
  if (types.size() >= 2) {
    x->idtab = hashtab_new(0);
    // The values are plain ids cast to pointers, not objects, so the table must not try to free
    // them.
    hashtab_flags(x->idtab, QOR_HOLD_DATA);
    for (auto *d : types) hashtab_store(x->idtab, symbol_of(d->name), (t_object *)(intptr_t)d->uniqueId);
  }
  // The processor takes over the instance, so deleting it in jpluginwrapper_free also ends the
  // plug-in.
  auto *processor = new PluginProcessor(std::move(made));
  x->bridge = new WrapperInterface(owner);
  processor->instance().addListener(x->bridge);
  processor->instance().setPlayHead(x->bridge);
  x->midi = new juce::MidiBuffer();
  // Reserved now so that perform, which reuses this buffer, seldom has to allocate while audio
  // runs.
  x->midi->ensureSize(kMidiBytes);
  store_from_instance(x, *processor, *chosen);
  // Published only when everything else is ready: until then the other messages see null and do
  // nothing.
  x->instance.store(processor);
  // The unique symbol keeps wrappers apart, as they all register in the same namespace.
  object_register(gensym("nobox"), symbol_unique(), x);
  return x;
}

// ---- Editor -----------------------------------------------------------------

void jpluginwrapper_closeeditor(t_jpluginwrapper *x) {
  // Harmless when nothing is open, so closing twice, or freeing a wrapper that never had an
  // editor, is fine.
  if (!x->window) return;
  x->window->closeEditorWindow();
  delete x->window;
  x->window = nullptr;
  x->editor = nullptr;
}

void jpluginwrapper_free(t_jpluginwrapper *x) {
  // Taken away first, so a perform that starts from now on finds null and leaves. One that already
  // holds the old pointer is waited for on the next line; with the two steps swapped, a perform
  // could slip in after the wait.
  PluginProcessor *p = x->instance.exchange(nullptr);
  block_guard_wait(x->running);
  // The editor belongs to the plug-in's processor, so it has to go before the processor does.
  jpluginwrapper_closeeditor(x);
  if (p) p->instance().removeListener(x->bridge);
  // Deleted before the bridge, because the instance still holds the bridge as its play head. After
  // a failed creation p is null and this does nothing.
  delete p;
  delete x->bridge;
  delete x->midi;
  if (x->idtab) object_free(x->idtab);
  // Matches the in-place construction in jpluginwrapper_new; the object's memory itself is not
  // released here.
  x->instance.~atomic();
  x->running.~atomic();
}

void *jpluginwrapper_openeditor(t_jpluginwrapper *x, intptr_t flag, intptr_t xpos, intptr_t ypos) {
  PluginProcessor *p = x->instance.load();
  if (!p) return nullptr;
  // One window per wrapper: a second request moves the existing one to the front at the given
  // position.
  if (x->window) {
    x->window->bringEditorWindowToFront((int)xpos, (int)ypos);
    return nullptr;
  }
  juce::Component *editor = p->createEditorIfNeeded(flag != 0);
  // Plug-ins without an editor of their own get the toolkit's generic one, which shows the
  // parameters as plain controls.
  if (!editor) editor = new juce::GenericAudioProcessorEditor(p->instance());
  editor->setBroughtToFrontOnMouseClick(false);
  x->editor = editor;
  x->window = new PluginWindow(editor, &x->ob, p->instance().getName());
  // A position of 0, 0 means none was asked for, and the window stays where it opened.
  if (xpos || ypos) x->window->bringEditorWindowToFront((int)xpos, (int)ypos);
  return nullptr;
}

void jpluginwrapper_getcomponent(t_jpluginwrapper *x, juce::Component **out) {
  // Lends the editor, or null when none is open. It stops being valid once the window closes.
  if (out) *out = x->editor;
}

void jpluginwrapper_notifyclose(t_jpluginwrapper *x) {
  // Only forgets the pointers and deletes nothing, so it is meant for a window that is already on
  // its way out. Afterwards closeeditor has nothing to do and openeditor builds a new window.
  x->window = nullptr;
  x->editor = nullptr;
}

void jpluginwrapper_close(t_jpluginwrapper *x, t_symbol *, long, t_atom *) { jpluginwrapper_closeeditor(x); }

// ---- Processing -------------------------------------------------------------

void jpluginwrapper_setsamplerateandvectorsize(t_jpluginwrapper *x, const double *rate, intptr_t size) {
  // The plug-in has to be prepared before its first block. size is the largest block it should
  // expect, and the rate comes by pointer because it is a double.
  if (PluginProcessor *p = x->instance.load(); p && rate) p->instance().prepareToPlay(*rate, (int)size);
}

// The plug-in reads and writes every channel it has: a block with fewer
// channels, a missing channel or a negative frame count is not handed to it.
bool block_fits(const juce::AudioPluginInstance &i, float **channels, intptr_t count, intptr_t frames) {
  // Inputs and outputs share the same channels, so the larger count decides. A plug-in with 2
  // inputs and 6 outputs needs 6 channels, and a stereo block is refused.
  const int used = juce::jmax(i.getTotalNumInputChannels(), i.getTotalNumOutputChannels());
  // No channels at all is acceptable when the plug-in has none, as with one that handles only
  // MIDI; channels may then be null.
  if (frames < 0 || count < used || (count > 0 && !channels)) return false;
  // Checks the channels beyond those used as well, since the audio buffer is built over all of
  // them.
  for (intptr_t c = 0; c < count; c++)
    if (!channels[c]) return false;
  return true;
}

void jpluginwrapper_perform(t_jpluginwrapper *x, float **channels, intptr_t count, intptr_t frames,
                            t_midieventbuf *in, t_midieventbuf *out) {
  // Entered before the instance is loaded: jpluginwrapper_free clears the pointer and then waits
  // for this mark, so an instance found here stays alive until the guard is left. Each way out
  // must leave the guard, or freeing would wait for ever.
  block_guard_enter(x->running);
  PluginProcessor *p = x->instance.load();
  if (!p || !block_fits(p->instance(), channels, count, frames)) {
    // A refused block leaves the audio and the outgoing MIDI as the caller passed them.
    block_guard_leave(x->running);
    return;
  }
  // Refers to the caller's channels without copying, so the plug-in's output replaces the input in
  // place.
  juce::AudioBuffer<float> audio(channels, (int)count, (int)frames);
  midieventbuf_tojucemidibuffer(in, *x->midi);
  // One MIDI buffer serves both ways: the plug-in reads its input from it and leaves its output in
  // it.
  p->instance().processBlock(audio, *x->midi);
  if (out) {
    // A plug-in that makes no MIDI may leave the incoming events in the buffer. Clearing the
    // output instead keeps them from being sent on as if the plug-in had produced them.
    if (x->producesmidi) midieventbuf_fromjucemidibuffer(out, *x->midi);
    else midieventbuf_clear(out);
  }
  block_guard_leave(x->running);
}

// ---- Parameters and programs ------------------------------------------------

void *jpluginwrapper_updatecommand(t_jpluginwrapper *, t_symbol *) { return nullptr; }
void jpluginwrapper_setpower(t_jpluginwrapper *, intptr_t) {}

void jpluginwrapper_getidtab(t_jpluginwrapper *x, t_hashtab **out) {
  // Null when the file had a single type. The table stays the wrapper's own, so the caller must
  // not free it.
  if (out) *out = x->idtab;
}

void jpluginwrapper_setparameter(t_jpluginwrapper *x, intptr_t index, const double *value) {
  // Comes as a pointer to a double and is narrowed to the float that plug-in parameters use.
  if (PluginProcessor *p = x->instance.load(); p && value) p->setParameter((int)index, (float)*value);
}

void jpluginwrapper_setprogram(t_jpluginwrapper *x, intptr_t index) {
  if (PluginProcessor *p = x->instance.load()) p->instance().setCurrentProgram((int)index);
}

void jpluginwrapper_setlatency(t_jpluginwrapper *x, intptr_t samples) {
  if (PluginProcessor *p = x->instance.load()) p->setLatencySamples((int)samples);
}

void jpluginwrapper_getparameter(t_jpluginwrapper *x, intptr_t index, double *out) {
  PluginProcessor *p = x->instance.load();
  // Without an instance the answer is 0.0, so the result is set either way.
  if (out) *out = p ? p->getParameter((int)index) : 0.0;
}

// Texts handed out live as symbols: valid for the rest of the run.
void text_out(PluginProcessor *p, const char **out, const juce::String &text) {
  // The instance is used only as a test: without one the caller gets null, which differs from an
  // empty name.
  if (out) *out = p ? symbol_of(text)->s_name : nullptr;
}

void jpluginwrapper_getparametername(t_jpluginwrapper *x, intptr_t index, const char **out) {
  PluginProcessor *p = x->instance.load();
  // The text is worked out before text_out is called, so the instance has to be tested here too.
  text_out(p, out, p ? p->getParameterName((int)index) : juce::String());
}

void jpluginwrapper_getprogramname(t_jpluginwrapper *x, intptr_t index, const char **out) {
  PluginProcessor *p = x->instance.load();
  text_out(p, out, p ? p->instance().getProgramName((int)index) : juce::String());
}

void jpluginwrapper_setprogramname(t_jpluginwrapper *x, t_symbol *name) {
  PluginProcessor *p = x->instance.load();
  if (!p || !name) return;
  // Renames whichever program is current; the message has no index, so another program must be
  // selected first.
  p->instance().changeProgramName(p->instance().getCurrentProgram(), juce::String::fromUTF8(name->s_name));
}

void jpluginwrapper_getpresetname(t_jpluginwrapper *x, intptr_t index, const char **out) {
  PluginProcessor *p = x->instance.load();
  text_out(p, out, p ? p->getUserPresetNames()[(int)index] : juce::String());
}

// ---- Presets ----------------------------------------------------------------

void jpluginwrapper_loadpresetfile(t_jpluginwrapper *x, const char *name, intptr_t path, intptr_t bank) {
  PluginProcessor *p = x->instance.load();
  if (!p || !name) return;
  // Plug-ins that keep their own user presets take name as a preset name, and path and bank play
  // no part. For the others it names a file.
  if (p->canSaveUserPresets()) {
    p->loadUserPreset(juce::String::fromUTF8(name));
    return;
  }
  t_filehandle fh = nullptr;
  if (path_opensysfile(name, (short)path, &fh, QOR_PERM_READ) || !fh) return;
  t_qor_size length = 0;
  // The file calls return 0 on success. The size limit of 67,108,864 bytes also keeps the casts to
  // int below in range.
  if (!sysfile_geteof(fh, &length) && length > 0 && length <= kMaxPresetBytes) {
    juce::HeapBlock<char> bytes(length);
    t_qor_size count = length;
    // count comes back as the number of bytes actually read. A short read is dropped, so the
    // plug-in is not given half a state.
    if (!sysfile_read(fh, &count, bytes.get()) && count == length) {
      // A bank restores the whole plug-in, otherwise only the current program changes. A file must
      // be loaded with the same choice it was saved with.
      if (bank) p->instance().setStateInformation(bytes.get(), (int)length);
      else p->instance().setCurrentProgramStateInformation(bytes.get(), (int)length);
    }
  }
  // Reached whether or not the read worked, so an opened file is closed in each case.
  sysfile_close(fh);
}

void jpluginwrapper_savepresetfile(t_jpluginwrapper *x, const char *name, intptr_t path, intptr_t bank) {
  PluginProcessor *p = x->instance.load();
  if (!p || !name) return;
  if (p->canSaveUserPresets()) {
    p->saveUserPreset(juce::String::fromUTF8(name), true);
    return;
  }
  juce::MemoryBlock state;
  if (bank) p->instance().getStateInformation(state);
  else p->instance().getCurrentProgramStateInformation(state);
  // A plug-in that returns no data leaves any existing file as it is.
  if (state.getSize() == 0) return;
  // Written beside the file under a temporary name, then renamed over it.
  char full[4096] = "", native[4096] = "";
  if (path_topotentialname((short)path, name, full, 0) ||
      path_nameconform(full, native, QOR_PATH_STYLE_SLASH, QOR_PATH_TYPE_BOOT))
    return;
  const juce::File target(juce::String::fromUTF8(native));
  juce::TemporaryFile temporary(target);
  // The target is replaced only after the whole state has been written, so a failed write leaves
  // the earlier preset intact. The temporary file removes itself when it goes out of scope.
  if (temporary.getFile().replaceWithData(state.getData(), state.getSize())) temporary.overwriteTargetFileWithTemporary();
}

void jpluginwrapper_presetfiletypes(t_jpluginwrapper *x, t_qor_int *types, t_symbol **suffixes, short *count) {
  const t_presetformatinfo *f = x->presetformat;
  if (!f) {
    if (count) *count = 0;
    return;
  }
  // The program entry comes first and the bank entry second, so both arrays need room for two. VST
  // fills two, fxp then fxb; AudioUnit fills one, aupreset. With no record the count is 0 and the
  // arrays are not touched.
  types[0] = f->programtype;
  suffixes[0] = f->programsuffix;
  if (f->hasbank) {
    types[1] = f->banktype;
    suffixes[1] = f->banksuffix;
  }
  if (count) *count = f->hasbank ? 2 : 1;
}

// Answers yes for each wrapper, whatever its dirty flag says.
void *jpluginwrapper_canclose(t_jpluginwrapper *) { return (void *)(intptr_t)1; }

// ---- Computed attributes ----------------------------------------------------

t_qor_err one_long(t_qor_int *ac, t_atom **av, t_qor_int value) {
  char alloc = 0;
  if (atom_alloc(ac, av, &alloc)) return QOR_ERR_GENERIC;
  atom_setlong(*av, value);
  return QOR_ERR_NONE;
}

t_qor_err get_windowrect(t_jpluginwrapper *x, t_object *, t_qor_int *ac, t_atom **av) {
  char alloc = 0;
  // Four values in the order x, y, width, height.
  if (atom_alloc_array(4, ac, av, &alloc)) return QOR_ERR_GENERIC;
  juce::Rectangle<int> r;
  if (x->editor) r = x->editor->getBounds();
  // Stands in for a missing or not yet sized editor. A 1 by 1 editor at 30, 40 gives 30, 40, 500,
  // 200, but one of 1 by 300 keeps its size, because both sides have to be tiny.
  if (!x->editor || (r.getWidth() <= 1 && r.getHeight() <= 1)) r.setSize(500, 200);
  atom_setfloat(*av + 0, r.getX());
  atom_setfloat(*av + 1, r.getY());
  atom_setfloat(*av + 2, r.getWidth());
  atom_setfloat(*av + 3, r.getHeight());
  return QOR_ERR_NONE;
}

t_qor_err set_windowrect(t_jpluginwrapper *, t_object *, t_qor_int ac, t_atom *) {
  return ac < 4 ? QOR_ERR_GENERIC : QOR_ERR_NONE;
}

t_qor_err get_acceptsmidi(t_jpluginwrapper *x, t_object *, t_qor_int *ac, t_atom **av) {
  PluginProcessor *p = x->instance.load();
  // Asked of the instance on each read, unlike producesmidi, which keeps its value from creation.
  return one_long(ac, av, p ? p->instance().acceptsMidi() : 0);
}

t_qor_err get_presetcount(t_jpluginwrapper *x, t_object *, t_qor_int *ac, t_atom **av) {
  PluginProcessor *p = x->instance.load();
  // Counts only presets the plug-in manages itself; one that uses preset files reports 0.
  return one_long(ac, av, p && p->canSaveUserPresets() ? p->getUserPresetNames().size() : 0);
}

t_qor_err get_initialdelay(t_jpluginwrapper *x, t_object *, t_qor_int *ac, t_atom **av) {
  PluginProcessor *p = x->instance.load();
  // Read live because the latency can change after creation, for example through setlatency.
  return one_long(ac, av, p ? p->getLatencySamples() : 0);
}

t_qor_err get_numinputs(t_jpluginwrapper *x, t_object *, t_qor_int *ac, t_atom **av) {
  PluginProcessor *p = x->instance.load();
  return one_long(ac, av, p ? p->instance().getTotalNumInputChannels() : 0);
}

t_qor_err get_numoutputs(t_jpluginwrapper *x, t_object *, t_qor_int *ac, t_atom **av) {
  PluginProcessor *p = x->instance.load();
  return one_long(ac, av, p ? p->instance().getTotalNumOutputChannels() : 0);
}

// ---- Registration -----------------------------------------------------------

constexpr t_qor_int kReadOnly = QOR_ATTR_NOSET | QOR_ATTR_NOUSERSET;

// The setter of read-only attributes: code cannot set them either.
t_qor_err refuse_set(t_jpluginwrapper *, t_object *, t_qor_int, t_atom *) { return QOR_ERR_GENERIC; }

// Without a getter or setter, the attribute is read and written directly in the struct at this
// offset, so the type name must fit the field.
void add_stored(t_class *c, const char *name, const char *type, size_t offset) {
  class_addattr(c, attr_offset_new(name, gensym(type), 0, nullptr, nullptr, (t_qor_int)offset));
}

// Reads the field directly too, but the refusing setter keeps the snapshot from being overwritten.
void add_readonly(t_class *c, const char *name, const char *type, size_t offset) {
  class_addattr(c, attr_offset_new(name, gensym(type), kReadOnly, nullptr, QOR_METHOD(refuse_set),
                                   (t_qor_int)offset));
}

// The getter supplies the value, so no field lies behind the attribute and the offset of 0 is not
// used.
void add_computed(t_class *c, const char *name, const char *type, method get) {
  class_addattr(c, attr_offset_new(name, gensym(type), kReadOnly, get, QOR_METHOD(refuse_set), 0));
}

void build_presetformats(void) {
  s_vstpresets.banksuffix = gensym("fxb");
  s_vstpresets.programsuffix = gensym("fxp");
  s_aupresets.banksuffix = gensym("");
  s_aupresets.programsuffix = gensym("aupreset");
  s_presetformats = hashtab_new(0);
  // The records are static structs, not objects, so the table must leave them alone when it lets
  // go of its entries.
  hashtab_flags(s_presetformats, QOR_HOLD_DATA);
  auto &manager = plugin_formatmanager();
  // Only formats the manager really offers get an entry. If it has neither VST nor AudioUnit the
  // table stays empty, and wrappers report no preset file types.
  for (int i = 0; i < manager.getNumFormats(); i++) {
    const juce::String name = manager.getFormat(i)->getName();
    if (name.equalsIgnoreCase("VST")) hashtab_store(s_presetformats, gensym("VST"), (t_object *)&s_vstpresets);
    else if (name.equalsIgnoreCase("AudioUnit"))
      hashtab_store(s_presetformats, gensym("AudioUnit"), (t_object *)&s_aupresets);
  }
}

}  // namespace

void jpluginwrapper_initclass(void) {
  // A second call returns here, so the class is registered once.
  if (s_class) return;
  auto m = [](auto fn) { return QOR_METHOD(fn); };
  // Made before any wrapper exists, since the bridge sends both messages to the owner.
  s_parameterchanged = gensym("parameterchanged");
  s_timeupdate = gensym("timeupdate");
  block_guard_init();
  t_class *c = class_new("jpluginwrapper", m(jpluginwrapper_new), m(jpluginwrapper_free), sizeof(t_jpluginwrapper),
                         nullptr, 0);
  class_addmethod(c, m(jpluginwrapper_setsamplerateandvectorsize), "setsamplerateandvectorsize", A_CANT, 0);
  // Like the others marked A_CANT, this is called directly with typed arguments, so its signature
  // must match what callers pass. Only "close" takes a list of atoms.
  class_addmethod(c, m(jpluginwrapper_perform), "perform", A_CANT, 0);
  class_addmethod(c, m(jpluginwrapper_openeditor), "openeditor", A_CANT, 0);
  class_addmethod(c, m(jpluginwrapper_closeeditor), "closeeditor", A_CANT, 0);
  class_addmethod(c, m(jpluginwrapper_getcomponent), "getcomponent", A_CANT, 0);
  class_addmethod(c, m(jpluginwrapper_updatecommand), "updatecommand", A_CANT, 0);
  class_addmethod(c, m(jpluginwrapper_setpower), "setpower", A_CANT, 0);
  class_addmethod(c, m(jpluginwrapper_getidtab), "getidtab", A_CANT, 0);
  class_addmethod(c, m(jpluginwrapper_notifyclose), "notifyclose", A_CANT, 0);
  class_addmethod(c, m(jpluginwrapper_setparameter), "setparameter", A_CANT, 0);
  class_addmethod(c, m(jpluginwrapper_setprogram), "setprogram", A_CANT, 0);
  class_addmethod(c, m(jpluginwrapper_setlatency), "setlatency", A_CANT, 0);
  class_addmethod(c, m(jpluginwrapper_getparameter), "getparameter", A_CANT, 0);
  class_addmethod(c, m(jpluginwrapper_getparametername), "getparametername", A_CANT, 0);
  class_addmethod(c, m(jpluginwrapper_getprogramname), "getprogramname", A_CANT, 0);
  class_addmethod(c, m(jpluginwrapper_setprogramname), "setprogramname", A_CANT, 0);
  class_addmethod(c, m(jpluginwrapper_getpresetname), "getpresetname", A_CANT, 0);
  class_addmethod(c, m(jpluginwrapper_savepresetfile), "savepresetfile", A_CANT, 0);
  class_addmethod(c, m(jpluginwrapper_loadpresetfile), "loadpresetfile", A_CANT, 0);
  class_addmethod(c, m(jpluginwrapper_presetfiletypes), "presetfiletypes", A_CANT, 0);
  class_addmethod(c, m(jpluginwrapper_canclose), "canclose", A_CANT, 0);
  class_addmethod(c, m(jpluginwrapper_close), "close", A_GIMME, 0);

  // These three can be changed from outside; the wrapper gives them starting values at creation.
  add_stored(c, "title", "symbol", offsetof(t_jpluginwrapper, title));
  add_stored(c, "dirty", "char", offsetof(t_jpluginwrapper, dirty));
  add_stored(c, "listwindow", "char", offsetof(t_jpluginwrapper, listwindow));
  class_addattr(c, attr_offset_array_new("windowrect", gensym("float64"), 4, 0, m(get_windowrect),
                                         m(set_windowrect), 0, 0));
  add_computed(c, "acceptsmidi", "char", m(get_acceptsmidi));
  add_readonly(c, "producesmidi", "char", offsetof(t_jpluginwrapper, producesmidi));
  add_readonly(c, "parametercount", "long", offsetof(t_jpluginwrapper, parametercount));
  add_readonly(c, "programcount", "long", offsetof(t_jpluginwrapper, programcount));
  add_computed(c, "presetcount", "long", m(get_presetcount));
  add_readonly(c, "haseditor", "char", offsetof(t_jpluginwrapper, haseditor));
  add_readonly(c, "issynth", "char", offsetof(t_jpluginwrapper, issynth));
  add_readonly(c, "uniqueid", "long", offsetof(t_jpluginwrapper, uniqueid));
  add_computed(c, "initialdelay", "long", m(get_initialdelay));
  add_computed(c, "numinputs", "long", m(get_numinputs));
  add_readonly(c, "savesuserpresets", "char", offsetof(t_jpluginwrapper, savesuserpresets));
  add_computed(c, "numoutputs", "long", m(get_numoutputs));
  class_register(gensym("nobox"), c);
  // Set once the class is complete, because jpluginwrapper_new allocates from it.
  s_class = c;
  // The format manager and the preset-format table are made with the first
  // wrapper: programs that host nothing never load the plug-in formats.
}

juce::AudioPluginInstance *jpluginwrapper_instance(t_object *x) {
  // x must be a jpluginwrapper, as the cast is not checked. The result is lent: it is null once
  // freeing has begun, and a pointer fetched earlier must not be used after that.
  PluginProcessor *p = ((t_jpluginwrapper *)x)->instance.load();
  return p ? &p->instance() : nullptr;
}
