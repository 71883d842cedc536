// Proxies of remote objects and the ten client calls: each opens a
// connection, sends one request, reads one response and closes.
#include <string.h>

#include <vector>

#include "core/objects/atom.h"
#include "core/objects/class.h"
#include "core/objects/method_cast_private.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "qorremote/qorremote.h"
#include "qorremote/qorremote_private.h"

namespace {

// Turns each client call into one request and one response. A call gathers its atoms, passes them
// to exchange, then checks the response's selector and takes the result from its first atom. No
// connection is kept between calls; what links them is the id in the proxy, stored by take_id and
// given back to the peer by proxy_free. What was read belongs to the response struct and is freed
// when the call returns, so anything for the caller must be copied out first.
t_class *s_class = nullptr;

// Owns the atoms and content that qorremote_readmessage allocates. Pass it by reference: two
// copies would free the same pointers.
struct response {
  t_symbol *selector = nullptr;
  t_qor_int argc = 0;
  t_atom *argv = nullptr;
  t_qor_int contentlength = 0;
  char *content = nullptr;
  ~response() {
    if (argv) sysmem_freeptr(argv);
    if (content) sysmem_freeptr(content);
  }
  // The first atom as a result when the selector is the expected one, else -1.
  t_qor_err result(t_symbol *expected) const {
    // A wrong selector or an empty response counts as failure. For the atoms (0, 17) under the
    // expected selector the result is 0.
    return selector == expected && argc >= 1 ? (t_qor_err)atom_getlong(argv) : QOR_ERR_GENERIC;
  }
};

t_object *createconnection(t_symbol *url) {
  qorremote_trace("remoteobject_createconnection: calling connect\n");
  t_object *c = (t_object *)object_new(g_qorremote_sym.nobox, g_qorremote_sym.tcpconnection);
  if (!c) return nullptr;
  // object_method answers a pointer-sized value, so the error code is taken from it by way of
  // intptr_t. A connection that fails here is freed, and the caller gets a connected object or
  // null.
  if ((t_qor_err)(intptr_t)object_method(c, g_qorremote_sym.connect, url)) {
    object_free(c);
    return nullptr;
  }
  return c;
}

// Leading atoms, then the caller's.
std::vector<t_atom> join(std::initializer_list<t_atom> head, t_qor_int argc, const t_atom *argv) {
  std::vector<t_atom> atoms(head);
  // A null argv adds nothing, whatever argc says.
  for (t_qor_int i = 0; argv && i < argc; i++) atoms.push_back(argv[i]);
  return atoms;
}

t_atom sym_atom(t_symbol *s) {
  t_atom a;
  // A null symbol is sent as the empty one, so the atom always holds a symbol.
  atom_setsym(&a, s ? s : gensym(""));
  return a;
}

t_atom long_atom(t_qor_int v) {
  t_atom a;
  atom_setlong(&a, v);
  return a;
}

// One request and its response over a new connection.
t_qor_err exchange(t_symbol *url, t_symbol *selector, std::vector<t_atom> &atoms, t_qor_int flags,
                   t_qor_int contentlength, const char *content, response &r) {
  t_object *c = url ? createconnection(url) : nullptr;
  if (!c) return QOR_ERR_GENERIC;
  t_qor_err err = qorremote_sendmessage(c, selector, (t_qor_int)atoms.size(), atoms.data(), flags,
                                        contentlength, content);
  // The response is read only if the whole request went out. Its flags are not wanted, hence the
  // null.
  if (!err) err = qorremote_readmessage(c, &r.selector, &r.argc, &r.argv, nullptr, &r.contentlength, &r.content);
  // Reached after success and failure alike, so the connection never outlives the exchange.
  object_free(c);
  // Tells only whether the messages passed; what the peer made of the request is in r.
  return err;
}

t_remoteobject *proxy_new(t_symbol *url) {
  // Must come before object_alloc, since it registers the classes and so sets s_class.
  qorremote_init();
  t_remoteobject *x = (t_remoteobject *)object_alloc(s_class);
  if (x) x->url = url;
  return x;
}

// Takes the id of a "result, id" response, or frees the proxy.
t_remoteobject *take_id(t_remoteobject *x, t_qor_err err, const response &r, t_symbol *expected) {
  // The atoms (0, 17) give the proxy id 17. A nonzero result, a missing id or another selector all
  // end in null.
  if (!err && r.result(expected) == 0 && r.argc >= 2) {
    x->id = atom_getlong(r.argv + 1);
    return x;
  }
  // The id is still 0 here, so proxy_free sends nothing to the peer.
  object_free(x);
  return nullptr;
}

void proxy_free(t_remoteobject *x) {
  // Id 0 means the peer never answered with an object, so there is nothing to give back.
  if (!x->id) return;
  std::vector<t_atom> atoms = {long_atom(x->id)};
  response r;
  // Freeing a proxy therefore costs a full connection and waits for the peer's response. The
  // outcome is dropped, as a free method has no way to report it.
  exchange(x->url, g_qorremote_sym.object_free, atoms, 0, 0, nullptr, r);
  x->id = 0;
}

// An object rebuilt from response content, only of an allowed class.
t_qor_err rebuild(t_symbol *classname, const response &r, t_atom *rv) {
  // Content without a class name is no error: rv stays as the caller set it, A_NOTHING.
  if (!classname || !classname->s_name[0]) return QOR_ERR_NONE;
  // The class name comes from the peer, so it is checked before any object is made from it.
  if (!qorremote_classallowed(classname)) return QOR_ERR_GENERIC;
  t_object *o = (t_object *)object_new(g_qorremote_sym.nobox, classname);
  if (!o) return QOR_ERR_GENERIC;
  // The length is widened to the size of a pointer, as an argument passed through object_method.
  t_qor_err err = (t_qor_err)(intptr_t)object_method(o, g_qorremote_sym.deserializeblob, (intptr_t)r.contentlength,
                                                     r.content);
  if (err) {
    object_free(o);
    return err;
  }
  // From here the object is the caller's to free.
  atom_setobj(rv, o);
  return QOR_ERR_NONE;
}

}  // namespace

void remoteobject_initclass(void) {
  using qor_method::as_method;
  // No constructor is given: proxies are made by proxy_new, which also sets their URL.
  t_class *c = class_new("remoteobject", nullptr, as_method(proxy_free), sizeof(t_remoteobject), nullptr, A_CANT, 0);
  if (!c) return;
  class_register(gensym("nobox"), c);
  s_class = c;
}

t_remoteobject *remote_object_new_typed(t_symbol *url, t_symbol *name_space, t_symbol *classname, t_qor_int argc,
                                        t_atom *argv, t_qor_int contentlength, const char *content) {
  return remote_object_new_typed_flags(url, name_space, classname, argc, argv, 0, contentlength, content);
}

t_remoteobject *remote_object_new_typed_flags(t_symbol *url, t_symbol *name_space, t_symbol *classname,
                                              t_qor_int argc, t_atom *argv, t_qor_int flags,
                                              t_qor_int contentlength, const char *content) {
  // Made before the request, so that running out of memory shows up before the peer has created an
  // object that no proxy would give back.
  t_remoteobject *x = proxy_new(url);
  if (!x) return nullptr;
  // The peer reads the atoms by position: name space, class, then the arguments. Two arguments
  // make four atoms.
  std::vector<t_atom> atoms = join({sym_atom(name_space), sym_atom(classname)}, argc, argv);
  response r;
  t_qor_err err = exchange(url, g_qorremote_sym.object_new_typed, atoms, flags, contentlength, content, r);
  return take_id(x, err, r, g_qorremote_sym.object_new_typed_response);
}

t_remoteobject *remote_object_get(t_symbol *url, t_symbol *name, t_qor_int contentlength, const char *content) {
  return remote_object_get_flags(url, name, 0, contentlength, content);
}

t_remoteobject *remote_object_get_flags(t_symbol *url, t_symbol *name, t_qor_int flags, t_qor_int contentlength,
                                        const char *content) {
  t_remoteobject *x = proxy_new(url);
  if (!x) return nullptr;
  std::vector<t_atom> atoms = {sym_atom(name)};
  response r;
  t_qor_err err = exchange(url, g_qorremote_sym.object_get, atoms, flags, contentlength, content, r);
  // A proxy found by name is held like a created one: freeing it sends the peer a free request for
  // this id as well.
  return take_id(x, err, r, g_qorremote_sym.object_get_response);
}

t_qor_err remote_object_method_typed(t_remoteobject *x, t_symbol *method, t_qor_int argc, t_atom *argv,
                                     t_atom *rv, t_qor_int contentlength, const char *content) {
  return remote_object_method_typed_flags(x, method, argc, argv, rv, 0, contentlength, content);
}

t_qor_err remote_object_method_typed_flags(t_remoteobject *x, t_symbol *method, t_qor_int argc, t_atom *argv,
                                           t_atom *rv, t_qor_int flags, t_qor_int contentlength,
                                           const char *content) {
  // Cleared before the first return, so rv can be read after a failed call too.
  if (rv) rv->a_type = A_NOTHING;
  if (!x || !x->id) return QOR_ERR_GENERIC;
  std::vector<t_atom> atoms = join({long_atom(x->id), sym_atom(method)}, argc, argv);
  response r;
  if (exchange(x->url, g_qorremote_sym.object_method_typed, atoms, flags, contentlength, content, r))
    return QOR_ERR_GENERIC;
  t_qor_err result = r.result(g_qorremote_sym.object_method_typed_response);
  // A caller without rv gets just the result, and a response holding only a result leaves rv at
  // A_NOTHING.
  if (!rv || r.selector != g_qorremote_sym.object_method_typed_response || r.argc < 2) return result;
  if (r.content) {
    // With content, the second atom is not the value but the class to rebuild it as. A rebuild
    // error goes before the peer's result: a result of 0 with a class that is not allowed answers
    // -1.
    t_qor_err err = rebuild(atom_getsym(r.argv + 1), r, rv);
    return err ? err : result;
  }
  *rv = r.argv[1];
  return result;
}

t_qor_err remote_object_attr_setvalueof(t_remoteobject *x, t_symbol *attribute, t_qor_int argc, t_atom *argv,
                                        t_qor_int contentlength, const char *content) {
  return remote_object_attr_setvalueof_flags(x, attribute, argc, argv, 0, contentlength, content);
}

t_qor_err remote_object_attr_setvalueof_flags(t_remoteobject *x, t_symbol *attribute, t_qor_int argc,
                                              t_atom *argv, t_qor_int flags, t_qor_int contentlength,
                                              const char *content) {
  if (!x || !x->id) return QOR_ERR_GENERIC;
  // All values travel in one request, after the id and the attribute's name.
  std::vector<t_atom> atoms = join({long_atom(x->id), sym_atom(attribute)}, argc, argv);
  response r;
  if (exchange(x->url, g_qorremote_sym.object_attr_setvalueof, atoms, flags, contentlength, content, r))
    return QOR_ERR_GENERIC;
  return r.result(g_qorremote_sym.object_attr_setvalueof_response);
}

t_qor_err remote_object_attr_getvalueof(t_remoteobject *x, t_symbol *attribute, t_qor_int *argc, t_atom **argv,
                                        t_qor_int contentlength, const char *content) {
  return remote_object_attr_getvalueof_flags(x, attribute, argc, argv, 0, contentlength, content);
}

t_qor_err remote_object_attr_getvalueof_flags(t_remoteobject *x, t_symbol *attribute, t_qor_int *argc,
                                              t_atom **argv, t_qor_int flags, t_qor_int contentlength,
                                              const char *content) {
  if (!argc || !argv) return QOR_ERR_GENERIC;
  *argc = 0;
  *argv = nullptr;
  // The out places are already emptied, so every failure before the copy below leaves 0 and null.
  if (!x || !x->id) return QOR_ERR_GENERIC;
  std::vector<t_atom> atoms = {long_atom(x->id), sym_atom(attribute)};
  response r;
  if (exchange(x->url, g_qorremote_sym.object_attr_getvalueof, atoms, flags, contentlength, content, r))
    return QOR_ERR_GENERIC;
  if (r.selector != g_qorremote_sym.object_attr_getvalueof_response || r.argc < 1) return QOR_ERR_GENERIC;
  // The first atom is the result and the rest are values: (0, a, b, c) gives an argc of 3. They
  // are copied because r frees its own array on return.
  if (r.argc > 1) {
    *argv = (t_atom *)sysmem_newptr((t_qor_size)((r.argc - 1) * sizeof(t_atom)));
    // argc is still 0 here, matching the null argv.
    if (!*argv) return QOR_ERR_OUT_OF_MEM;
    memcpy(*argv, r.argv + 1, (size_t)(r.argc - 1) * sizeof(t_atom));
    *argc = r.argc - 1;
  }
  // Values are handed over even when this result is nonzero, so the caller must free a non-null
  // argv either way.
  return (t_qor_err)atom_getlong(r.argv);
}
