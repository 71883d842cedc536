// The audio device wrapper over the toolkit's device types.
#include "pluginhost/jaudiowrapper.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <cstdint>
#include <new>

#include "core/objects/class.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/console.h"
#include "core/runtime/sysmem.h"

namespace {

// Gives outside code a list of audio device types and a wrapper that runs one device for its
// owner. Setup fills a shared list of types and an array of name symbols in the same order; a new
// wrapper finds its type by matching a symbol in that array. While a device plays, its thread
// calls the wrapper's callback object, which loads the owner's function from an atomic and hands
// the block on; changes to the device list travel the same way. Setup must come before the first
// wrapper, and a device is not opened until it is started.
class WrapperCallback;

// Memory comes from object_alloc, not C++ new, so jaudiowrapper_new sets the fields by hand and
// builds the atomics in place. The wrapper owns device and callback; type is only borrowed.
struct t_jaudiowrapper {
  t_object ob;
  void *owner;
  juce::AudioIODeviceType *type;  // an entry of the shared list
  juce::AudioIODevice *device;    // null when none
  // Stored by a message and loaded in the device callback, which may run on another thread, hence
  // the atomic. Null until the owner registers a function.
  std::atomic<t_jaudiowrapper_iofn> iocallback;
  std::atomic<t_jaudiowrapper_hardwarefn> hardwarecallback;
  WrapperCallback *callback;
  // The wanted rate and block size live here rather than in the device, so they outlast a close or
  // a change of device. Both are 0 until their setters run.
  double samplerate;
  t_qor_int vectorsize;
};

struct t_jaw_typelist {
  t_object ob;
};

// The device callback and type listener of one wrapper.
class WrapperCallback : public juce::AudioIODeviceCallback, public juce::AudioIODeviceType::Listener {
 public:
  explicit WrapperCallback(t_jaudiowrapper *wrapper) : wrapper_(wrapper) {}

  void audioDeviceIOCallbackWithContext(const float *const *inputs, int numinputs, float *const *outputs,
                                        int numoutputs, int frames,
                                        const juce::AudioIODeviceCallbackContext &) override {
    // The pointer is loaded once into fn, so a store that clears it between the test and the call
    // cannot lead to a null call.
    if (auto fn = wrapper_->iocallback.load(std::memory_order_acquire))
      fn(wrapper_->owner, inputs, numinputs, outputs, numoutputs, frames);
  }
  void audioDeviceAboutToStart(juce::AudioIODevice *) override {}
  void audioDeviceStopped() override {}

  void audioDeviceListChanged() override {
    // The device type sends this, not the device, so it arrives even while the wrapper has no
    // device.
    if (auto fn = wrapper_->hardwarecallback.load(std::memory_order_acquire)) fn(wrapper_->owner);
  }

 private:
  t_jaudiowrapper *wrapper_;
};

// Made once at registration, kept until the process exits.
juce::AudioDeviceManager *s_manager = nullptr;
// Owns the types. Wrappers keep bare pointers to entries, so entries may be added but must not be
// removed while a wrapper lives.
juce::OwnedArray<juce::AudioIODeviceType> *s_types = nullptr;
// Entry i names type i of s_types; type_named depends on the two staying in step.
t_symbol **s_typenames = nullptr;
t_qor_int s_typecount = 0;

t_class *s_typelist_class = nullptr;
// Set once registration has built the class, so it also tells jaudiowrapper_initclass that the
// work is done.
t_class *s_wrapper_class = nullptr;

// Equal texts give the same symbol pointer, which is what lets type_named compare pointers instead
// of characters.
t_symbol *symbol_of(const juce::String &text) { return gensym(text.toRawUTF8()); }

// A new symbol array (kernel allocator; the caller frees it) of the names.
void names_out(const juce::StringArray &names, t_symbol ***out, t_qor_int *count) {
  // Room for at least one entry, so an empty list never asks for zero bytes: 0 names give one
  // unused slot and a count of 0.
  auto **array = (t_symbol **)sysmem_newptr((t_qor_size)(sizeof(t_symbol *) * (size_t)(names.size() > 0 ? names.size() : 1)));
  for (int i = 0; i < names.size(); i++) array[i] = symbol_of(names[i]);
  // A caller that wants only the count passes no place for the array, and nobody else would free
  // it.
  if (out) *out = array;
  else sysmem_freeptr(array);
  if (count) *count = names.size();
}

// ---- jaw_typelist -------------------------------------------------------

void *jaw_typelist_new(void) { return object_alloc(s_typelist_class); }

void jaw_typelist_gettypes(t_jaw_typelist *, t_symbol ***names, t_qor_int *count) {
  // Lends the shared array, unlike the device and channel names, which are fresh copies. The
  // caller must not free it, and must ask again after a type is added, because the old array is
  // freed then.
  if (names) *names = s_typenames;
  if (count) *count = s_typecount;
}

// ---- jaudiowrapper: opening ---------------------------------------------

void wrapper_open(t_jaudiowrapper *x) {
  juce::AudioIODevice *d = x->device;
  // An open device is left as it is; new settings reach it through wrapper_reopen, which closes it
  // first.
  if (!d || d->isOpen()) return;
  juce::BigInteger inputs, outputs;
  // Turns on every channel the device names: with two inputs, bits 0 and 1 are set.
  inputs.setRange(0, d->getInputChannelNames().size(), true);
  outputs.setRange(0, d->getOutputChannelNames().size(), true);
  d->open(inputs, outputs, x->samplerate, (int)x->vectorsize);
}

void wrapper_reopen(t_jaudiowrapper *x) {
  juce::AudioIODevice *d = x->device;
  // A device that is not open needs nothing here: the stored rate and size are used when it is
  // next started.
  if (!d || !d->isOpen()) return;
  // Read before stop, which would change the answer. A device that was open but idle is opened
  // again and left idle.
  const bool playing = d->isPlaying();
  if (playing) d->stop();
  d->close();
  wrapper_open(x);
  if (playing) d->start(x->callback);
}

// ---- jaudiowrapper: creation and destruction ----------------------------

juce::AudioIODeviceType *type_named(t_symbol *name) {
  if (!s_types || s_types->isEmpty()) return nullptr;
  // No name or an empty one picks the first type, so an owner need not know any type names.
  if (!name || !name->s_name[0]) return s_types->getFirst();
  for (t_qor_int i = 0; i < s_typecount; i++)
    if (s_typenames[i] == name) return (*s_types)[(int)i];
  return nullptr;
}

void *jaudiowrapper_new(void *owner, t_symbol *typename_) {
  // Looked up before anything is allocated, so an unknown name leaves nothing to clean up.
  juce::AudioIODeviceType *type = type_named(typename_);
  if (!type) {
    error("unknown audio device type %s", typename_ ? typename_->s_name : "");
    return nullptr;
  }
  auto *x = (t_jaudiowrapper *)object_alloc(s_wrapper_class);
  if (!x) return nullptr;
  x->owner = owner;
  x->type = nullptr;
  x->device = nullptr;
  // The memory is raw, so the atomics have to be constructed in place before anything stores to
  // them.
  new (&x->iocallback) std::atomic<t_jaudiowrapper_iofn>(nullptr);
  new (&x->hardwarecallback) std::atomic<t_jaudiowrapper_hardwarefn>(nullptr);
  x->callback = nullptr;
  x->samplerate = 0;
  x->vectorsize = 0;

  // A device type must be scanned before it is asked for names, default indexes or devices.
  type->scanForDevices();
  x->type = type;
  const juce::StringArray inputs = type->getDeviceNames(true);
  const juce::StringArray outputs = type->getDeviceNames(false);
  const int input = type->getDefaultDeviceIndex(true);
  const int output = type->getDefaultDeviceIndex(false);
  // The toolkit takes the output name first, then the input name. A null result is kept: the
  // wrapper still exists and can list devices or try createdevice later.
  x->device = type->createDevice(outputs[output], inputs[input]);
  x->callback = new WrapperCallback(x);
  type->addListener(x->callback);
  return x;
}

void jaudiowrapper_free(t_jaudiowrapper *x) {
  // The device goes first because it may still be calling the callback object; deleting that
  // earlier would leave the device's thread with a dangling pointer.
  delete x->device;
  x->device = nullptr;
  if (x->callback) {
    // The type outlives the wrapper in the shared list, so it must forget the listener before the
    // listener is deleted.
    x->type->removeListener(x->callback);
    delete x->callback;
    x->callback = nullptr;
  }
}

// ---- jaudiowrapper: messages --------------------------------------------

void jaudiowrapper_getsamplerates(t_jaudiowrapper *x, double **rates, t_qor_int *count) {
  // Without a device neither result is written, so callers should set their variables beforehand.
  // Otherwise the caller owns the array and frees it with the kernel allocator.
  if (!x->device) return;
  const juce::Array<double> available = x->device->getAvailableSampleRates();
  auto *array = (double *)sysmem_newptr((t_qor_size)(sizeof(double) * (size_t)(available.size() > 0 ? available.size() : 1)));
  for (int i = 0; i < available.size(); i++) array[i] = available[i];
  if (rates) *rates = array;
  else sysmem_freeptr(array);
  if (count) *count = available.size();
}

void jaudiowrapper_getvectorsizes(t_jaudiowrapper *x, t_qor_int **sizes, t_qor_int *count) {
  if (!x->device) return;
  const juce::Array<int> available = x->device->getAvailableBufferSizes();
  auto *array =
      (t_qor_int *)sysmem_newptr((t_qor_size)(sizeof(t_qor_int) * (size_t)(available.size() > 0 ? available.size() : 1)));
  // Copied one by one because the toolkit's int and t_qor_int may differ in size.
  for (int i = 0; i < available.size(); i++) array[i] = available[i];
  if (sizes) *sizes = array;
  else sysmem_freeptr(array);
  if (count) *count = available.size();
}

void jaudiowrapper_getdevicenames(t_jaudiowrapper *x, intptr_t output, t_symbol ***names, t_qor_int *count) {
  // Scanned again on each call so that devices plugged in since the last scan are listed.
  x->type->scanForDevices();
  // The toolkit's flag asks for inputs while the message's argument asks for outputs, hence the
  // test against 0: output 0 lists inputs, 1 lists outputs.
  names_out(x->type->getDeviceNames((t_qor_int)output == 0), names, count);
}

void jaudiowrapper_getnuminputchannels(t_jaudiowrapper *x, t_qor_int *count) {
  if (x->device && count) *count = x->device->getInputChannelNames().size();
}

void jaudiowrapper_getnumoutputchannels(t_jaudiowrapper *x, t_qor_int *count) {
  if (x->device && count) *count = x->device->getOutputChannelNames().size();
}

void jaudiowrapper_getinputchannelnames(t_jaudiowrapper *x, t_symbol ***names, t_qor_int *count) {
  if (x->device) names_out(x->device->getInputChannelNames(), names, count);
}

void jaudiowrapper_getoutputchannelnames(t_jaudiowrapper *x, t_symbol ***names, t_qor_int *count) {
  if (x->device) names_out(x->device->getOutputChannelNames(), names, count);
}

void jaudiowrapper_getdefaultdeviceindex(t_jaudiowrapper *x, intptr_t output, t_qor_int *index) {
  if (index) *index = x->type->getDefaultDeviceIndex((t_qor_int)output == 0);
}

void jaudiowrapper_getcurrentinputdeviceindex(t_jaudiowrapper *x, t_qor_int *index) {
  // Gives -1 when there is no device, so callers can tell that from index 0, the first device.
  if (index) *index = x->device ? x->type->getIndexOfDevice(x->device, true) : -1;
}

void jaudiowrapper_getcurrentoutputdeviceindex(t_jaudiowrapper *x, t_qor_int *index) {
  if (index) *index = x->device ? x->type->getIndexOfDevice(x->device, false) : -1;
}

void jaudiowrapper_getdefaultvectorsize(t_jaudiowrapper *x, t_qor_int *size) {
  if (x->device && size) *size = x->device->getDefaultBufferSize();
}

void jaudiowrapper_getdefaultsamplerate(t_jaudiowrapper *x, double *rate) {
  if (!x->device || !rate) return;
  const juce::Array<double> available = x->device->getAvailableSampleRates();
  // Prefers 44100 wherever the device offers it. A device with 48000 and 96000 gives 48000, the
  // first listed; an empty list leaves the result untouched.
  if (available.contains(44100.0)) *rate = 44100.0;
  else if (!available.isEmpty()) *rate = available.getFirst();
}

void jaudiowrapper_setsamplerate(t_jaudiowrapper *x, const double *rate) {
  // An unchanged rate returns early, which spares a running device the gap in sound that a reopen
  // causes.
  if (!rate || *rate == x->samplerate) return;
  // Stored before the reopen, since wrapper_open reads the rate from the wrapper.
  x->samplerate = *rate;
  wrapper_reopen(x);
}

void jaudiowrapper_setvectorsize(t_jaudiowrapper *x, intptr_t size) {
  if ((t_qor_int)size == x->vectorsize) return;
  x->vectorsize = (t_qor_int)size;
  wrapper_reopen(x);
}

void jaudiowrapper_createdevice(t_jaudiowrapper *x, t_symbol *input, t_symbol *output) {
  // The old device is deleted before the new one is made, so the two never compete for the same
  // hardware. The new one is neither opened nor started here; that takes a start message.
  delete x->device;
  x->device = x->type->createDevice(juce::String::fromUTF8(output ? output->s_name : ""),
                                    juce::String::fromUTF8(input ? input->s_name : ""));
}

void jaudiowrapper_setiocallback(t_jaudiowrapper *x, t_jaudiowrapper_iofn fn) {
  // Release pairs with the acquire in the device callback: whatever the owner wrote before
  // registering is visible when its function runs.
  x->iocallback.store(fn, std::memory_order_release);
}

void jaudiowrapper_sethardwarecallback(t_jaudiowrapper *x, t_jaudiowrapper_hardwarefn fn) {
  x->hardwarecallback.store(fn, std::memory_order_release);
}

void jaudiowrapper_start(t_jaudiowrapper *x) {
  if (!x->device) return;
  // Does nothing when the device is already open, so stop followed by start reuses the open
  // device.
  wrapper_open(x);
  x->device->start(x->callback);
}

void jaudiowrapper_stop(t_jaudiowrapper *x) {
  // Stops the blocks but leaves the device open.
  if (x->device) x->device->stop();
}

void typenames_rebuild(void) {
  s_typecount = s_types->size();
  auto *names = (t_symbol **)sysmem_newptr((t_qor_size)(sizeof(t_symbol *) * (size_t)(s_typecount > 0 ? s_typecount : 1)));
  // Follows the order of s_types, which keeps names and types at matching indexes.
  for (int i = 0; i < s_types->size(); i++) names[i] = symbol_of((*s_types)[i]->getTypeName());
  t_symbol **old = s_typenames;
  // The new array is in place before the old one is freed, so s_typenames does not point at freed
  // memory in between.
  s_typenames = names;
  if (old) sysmem_freeptr(old);
}

void jaudiowrapper_setup(void) {
  s_manager = new juce::AudioDeviceManager();
  s_types = new juce::OwnedArray<juce::AudioIODeviceType>();
  // The manager only fills the list; the types then belong to s_types.
  s_manager->createAudioDeviceTypes(*s_types);
  typenames_rebuild();
}

}  // namespace

void jaudiowrapper_addtype(std::unique_ptr<juce::AudioIODeviceType> type) {
  // Before registration there is no list to join, and the type is then destroyed with the
  // unique_ptr.
  if (!s_types || !type) return;
  // Added at the end, so earlier indexes and the default first type stay the same. The names are
  // rebuilt afterwards because they are read from the list.
  s_types->add(type.release());
  typenames_rebuild();
}

void jaudiowrapper_initclass(void) {
  if (s_wrapper_class) return;
  auto m = [](auto fn) { return QOR_METHOD(fn); };
  t_class *t = class_new("jaw_typelist", m(jaw_typelist_new), nullptr, sizeof(t_jaw_typelist), nullptr, 0);
  class_addmethod(t, m(jaw_typelist_gettypes), "gettypes", A_CANT, 0);
  class_register(gensym("nobox"), t);
  s_typelist_class = t;

  t_class *c = class_new("jaudiowrapper", m(jaudiowrapper_new), m(jaudiowrapper_free), sizeof(t_jaudiowrapper),
                         nullptr, A_CANT, 0);
  class_addmethod(c, m(jaudiowrapper_getsamplerates), "getsamplerates", A_CANT, 0);
  class_addmethod(c, m(jaudiowrapper_getvectorsizes), "getvectorsizes", A_CANT, 0);
  class_addmethod(c, m(jaudiowrapper_getdevicenames), "getdevicenames", A_CANT, 0);
  class_addmethod(c, m(jaudiowrapper_getnuminputchannels), "getnuminputchannels", A_CANT, 0);
  class_addmethod(c, m(jaudiowrapper_getnumoutputchannels), "getnumoutputchannels", A_CANT, 0);
  class_addmethod(c, m(jaudiowrapper_getinputchannelnames), "getinputchannelnames", A_CANT, 0);
  class_addmethod(c, m(jaudiowrapper_getoutputchannelnames), "getoutputchannelnames", A_CANT, 0);
  class_addmethod(c, m(jaudiowrapper_getdefaultdeviceindex), "getdefaultdeviceindex", A_CANT, 0);
  class_addmethod(c, m(jaudiowrapper_getcurrentinputdeviceindex), "getcurrentinputdeviceindex", A_CANT, 0);
  class_addmethod(c, m(jaudiowrapper_getcurrentoutputdeviceindex), "getcurrentoutputdeviceindex", A_CANT, 0);
  class_addmethod(c, m(jaudiowrapper_getdefaultvectorsize), "getdefaultvectorsize", A_CANT, 0);
  class_addmethod(c, m(jaudiowrapper_getdefaultsamplerate), "getdefaultsamplerate", A_CANT, 0);
  class_addmethod(c, m(jaudiowrapper_setsamplerate), "setsamplerate", A_CANT, 0);
  class_addmethod(c, m(jaudiowrapper_setvectorsize), "setvectorsize", A_CANT, 0);
  class_addmethod(c, m(jaudiowrapper_createdevice), "createdevice", A_CANT, 0);
  class_addmethod(c, m(jaudiowrapper_setiocallback), "setiocallback", A_CANT, 0);
  class_addmethod(c, m(jaudiowrapper_sethardwarecallback), "sethardwarecallback", A_CANT, 0);
  class_addmethod(c, m(jaudiowrapper_start), "start", A_CANT, 0);
  class_addmethod(c, m(jaudiowrapper_stop), "stop", A_CANT, 0);
  class_register(gensym("nobox"), c);
  s_wrapper_class = c;
  // Builds the type list last; until it has run, type_named finds nothing and no wrapper can be
  // made.
  jaudiowrapper_setup();
}
