// Receiver messages that pass messages on (to the MIDI port manager, named
// objects, send buses and the audio engine), run lines only for this
// platform or edition, hold back load-bangs, sign dictionaries and keep the
// glossary shown in the clue window.
#include <mutex>

#include "core/objects/atom.h"
#include "core/objects/atom_text.h"
#include "core/objects/attr_access.h"
#include "core/objects/class.h"
#include "core/runtime/console.h"
#include "core/objects/dictionary.h"
#include "core/objects/legacy_install.h"
#include "core/objects/loader.h"
#include "core/objects/object.h"
#include "core/objects/object_registry.h"
#include "app/receiver/qor_receiver_groups.h"
#include "core/runtime/scheduler.h"
#include "core/runtime/signedtext.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "patcher/clue.h"
#include "internals/through.h"

namespace {

// The platform word that stored scripts test.
const char kPlatform[] = "macintosh";

// Guards both the pointer below and the dictionary's contents. definejargon, jargon and killjargon
// each hold it while they touch either.
std::mutex s_jargon_lock;
// Made by the first stored definition and null again after killjargon, so a later definejargon
// starts an empty one.
t_dictionary *s_jargon = nullptr;

// The first atom becomes the selector and the rest its arguments: "midi foo 1 2" sends foo with 1
// and 2 to the object bound to "#SM". With nothing bound there, the message is dropped.
void *qor_midi(t_qor *, t_symbol *, t_qor_int argc, t_atom *argv) {
  t_object *manager = qor_bound_object(gensym("#SM"));
  if (!manager || argc < 1 || !argv || atom_gettype(argv) != A_SYM) return nullptr;
  typedmess(manager, atom_getsym(argv), argc - 1, argv + 1);
  return nullptr;
}

// A line for a given platform or edition runs on the receiver itself.
void run_on_self(t_qor *x, t_qor_int argc, t_atom *argv) {
  // Atom 0 is the test word the caller has already checked, atom 1 the selector. "system macintosh
  // foo 1" has argc 4 and sends foo with one argument. Callers must ensure argc is at least 2,
  // since atom 1 is read unchecked.
  if (atom_gettype(argv + 1) == A_SYM) typedmess((t_object *)x, atom_getsym(argv + 1), argc - 2, argv + 2);
}

void *qor_system(t_qor *x, t_symbol *, t_qor_int argc, t_atom *argv) {
  // gensym gives one symbol per text, so comparing pointers compares the words. A line for another
  // platform is dropped without a message.
  if (argc < 2 || !argv || atom_gettype(argv) != A_SYM || atom_getsym(argv) != gensym(kPlatform)) return nullptr;
  run_on_self(x, argc, argv);
  return nullptr;
}

void *qor_getsystem(t_qor *, t_symbol *to) {
  // The answer arrives as a message whose selector is the platform word itself, with no arguments.
  if (t_object *target = qor_bound_object(to)) typedmess(target, gensym(kPlatform), 0, nullptr);
  return nullptr;
}

void *qor_runtime(t_qor *x, t_symbol *, t_qor_int argc, t_atom *argv) {
  // A nonzero integer picks this edition, in line with the 1 that qor_getruntime replies: "runtime
  // 1 foo" runs foo, "runtime 0 foo" does nothing.
  if (argc < 2 || !argv || atom_gettype(argv) != A_INT || !atom_getlong(argv)) return nullptr;
  run_on_self(x, argc, argv);
  return nullptr;
}

void *qor_getruntime(t_qor *, t_symbol *to) {
  qor_reply_long(to, 1);  // this is the runtime edition
  return nullptr;
}

void *qor_sendtonamed(t_qor *, t_symbol *, t_qor_int argc, t_atom *argv) {
  if (argc < 2 || !argv || atom_gettype(argv) != A_SYM || atom_gettype(argv + 1) != A_SYM) return nullptr;
  t_object *target = qor_bound_object(atom_getsym(argv));
  if (!target) return nullptr;
  t_atom result;
  // The call needs somewhere to put the target's return value; it is dropped, as the sender gets
  // no reply.
  object_method_typed(target, atom_getsym(argv + 1), argc - 2, argv + 2, &result);
  return nullptr;
}

void *qor_sendattr(t_qor *x, t_symbol *attr, t_symbol *to) {
  t_object *target = qor_bound_object(to);
  if (!attr || !target) return nullptr;
  t_qor_int ac = 0;
  t_atom *av = nullptr;
  // The count and pointer start empty, so the attribute call supplies the atoms and this handler
  // frees them below. The attribute's name serves as the selector of the reply.
  if (object_attr_getvalueof(x, attr, &ac, &av) == QOR_ERR_NONE && ac > 0 && av) typedmess(target, attr, ac, av);
  if (av) sysmem_freeptr(av);
  return nullptr;
}

void *qor_dspstatus(t_qor *, t_symbol *, t_qor_int, t_atom *) {
  t_symbol *dsp = gensym("dsp");
  t_object *loader = nullptr;
  // The object is made only when nothing is bound to "dsp", and it is kept until the status
  // message has been sent.
  if (!dsp->s_thing) loader = (t_object *)newinstance(gensym("cycle~"), 0, nullptr);  // loads the engine
  // The binding is looked up afresh, because creating the object above may have just set it.
  if (t_object *engine = qor_bound_object(dsp)) object_method(engine, gensym("status"));
  if (loader) object_free(loader);
  return nullptr;
}

void *qor_handleremotesend(t_qor *, t_symbol *, t_qor_int argc, t_atom *argv) {
  if (argc < 2 || !argv || atom_gettype(argv) != A_SYM || atom_gettype(argv + 1) != A_SYM) return nullptr;
  t_object *bus = qor_bound_object(atom_getsym(argv));
  // The class is checked because the next line casts the bound object to t_through; any other
  // object under that name is refused.
  if (!bus || object_classname(bus) != gensym("through")) return nullptr;
  through_scheduler_sendit((t_through *)bus, scheduler_get(), nullptr, 0, atom_getsym(argv + 1), argc - 2, argv + 2);
  return nullptr;
}

void *qor_loadbangsuspend(t_qor *, t_atom *rv) {
  loadbang_suspend();
  // The caller may pass no result atom; when there is one it is set to 0.
  if (rv) atom_setlong(rv, 0);
  return nullptr;
}

void *qor_loadbangresume(t_qor *, t_atom *rv) {
  loadbang_resume();
  if (rv) atom_setlong(rv, 0);
  return nullptr;
}

void *qor_dictionarytosignedtext(t_qor *, const char *privatekey, t_dictionary *d, t_handle h) {
  // The integer result code travels back in the pointer return value, through intptr_t so that the
  // widths match; the caller casts it back.
  return (void *)(intptr_t)jcrypto_dictionarytosignedtext(privatekey, d, h);
}

void *qor_signedtexttodictionary(t_qor *, const char *publickey, const char *text, t_qor_size length,
                                 t_dictionary **d) {
  return (void *)(intptr_t)jcrypto_signedtexttodictionary(publickey, text, length, d);
}

void *qor_definejargon(t_qor *, t_symbol *, t_qor_int argc, t_atom *argv) {
  // "clear" is refused as a term because qor_jargon takes that word as the order to empty the clue
  // window, so its entry could not be shown.
  if (argc < 2 || !argv || atom_gettype(argv) != A_SYM || atom_getsym(argv) == gensym("clear")) return nullptr;
  t_qor_int size = 0;
  char *text = nullptr;
  // The atoms after the term are joined into one allocated text: "definejargon foo a b" stores "a
  // b" under foo. The buffer is freed below whether or not it was stored.
  if (atom_gettext(argc - 1, argv + 1, &size, &text, ATOMTEXT_SYM_RAW) != QOR_ERR_NONE || !text) return nullptr;
  // An empty text is not stored, so it leaves an earlier definition of the term in place.
  if (*text) {
    std::lock_guard<std::mutex> hold(s_jargon_lock);
    if (!s_jargon) s_jargon = dictionary_new();
    if (s_jargon)
      dictionary_appendstring(s_jargon, atom_getsym(argv), text);
    else
      error("could not initialize jargon dictionary");
  }
  sysmem_freeptr(text);
  return nullptr;
}

void *qor_jargon(t_qor *, t_symbol *, t_qor_int argc, t_atom *argv) {
  if (argc < 1 || !argv) return nullptr;
  t_symbol *term = atom_getsym(argv);  // a number counts as the empty symbol
  // Handled before the lock is taken, since clearing the window does not need the dictionary.
  if (term == gensym("clear")) {
    jclue_writetext(-1, "", "");
    return nullptr;
  }
  // Held until the clue text is written, because text points into the dictionary, which killjargon
  // on another thread could free. An unknown term leaves the window as it is.
  std::lock_guard<std::mutex> hold(s_jargon_lock);
  const char *text = nullptr;
  if (s_jargon && dictionary_getstring(s_jargon, term, &text) == QOR_ERR_NONE && text)
    jclue_writetext(-1, term->s_name, text);
  return nullptr;
}

void *qor_killjargon(t_qor *) {
  std::lock_guard<std::mutex> hold(s_jargon_lock);
  if (s_jargon) object_free(s_jargon);
  // Reset under the same lock as the free, so no other handler sees a pointer to the freed
  // dictionary.
  s_jargon = nullptr;
  return nullptr;
}

}  // namespace

// The A_CANT rows take plain C arguments rather than atoms, so their signatures must match their
// callers.
const qor_message g_qor_forward_messages[] = {
    {"midi", QOR_METHOD(qor_midi), {A_GIMME}},
    {"system", QOR_METHOD(qor_system), {A_GIMME}},
    {"getsystem", QOR_METHOD(qor_getsystem), {A_SYM}},
    {"runtime", QOR_METHOD(qor_runtime), {A_GIMME}},
    {"getruntime", QOR_METHOD(qor_getruntime), {A_SYM}},
    {"sendattr", QOR_METHOD(qor_sendattr), {A_SYM, A_SYM}},
    {"handleremotesend", QOR_METHOD(qor_handleremotesend), {A_GIMME}},
    {"loadbangsuspend", QOR_METHOD(qor_loadbangsuspend), {A_CANT}},
    {"loadbangresume", QOR_METHOD(qor_loadbangresume), {A_CANT}},
    {"dictionarytosignedtext", QOR_METHOD(qor_dictionarytosignedtext), {A_CANT}},
    {"signedtexttodictionary", QOR_METHOD(qor_signedtexttodictionary), {A_CANT}},
    {"definejargon", QOR_METHOD(qor_definejargon), {A_GIMME}},
    {"jargon", QOR_METHOD(qor_jargon), {A_GIMME}},
    {"killjargon", QOR_METHOD(qor_killjargon), {}},
    {nullptr, nullptr, {}}};

// Added after the documentation flag's sticky rule is cleared: they carry none.
const qor_message g_qor_unflagged_messages[] = {
    {"dspstatus", QOR_METHOD(qor_dspstatus), {A_GIMME}},
    {"sendtonamed", QOR_METHOD(qor_sendtonamed), {A_GIMME}},
    {nullptr, nullptr, {}}};
