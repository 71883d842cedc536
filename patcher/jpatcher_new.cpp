// A patcher's life: creation in its fixed order, the defaults, the loading
// context, the object-extension prototype and destruction.
#include <atomic>
#include <mutex>

#include "core/objects/attr.h"
#include "core/objects/atom.h"
#include "core/objects/attr_access.h"
#include "core/objects/attr_typed.h"
#include "core/objects/class.h"
#include "core/objects/dictionary.h"
#include "core/objects/hashtab.h"
#include "core/objects/linklist.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/runtime/qelem.h"
#include "core/runtime/sched.h"
#include "core/runtime/scheduler.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "core/objects/atomarray.h"
#include "patcher/patcher_hooks.h"
#include "patcher/jpatcher_private.h"
#include "patcher/patcher_errors.h"
#include "patcher/patcher_appearance.h"
#include "patcher/patcher_dependencies.h"
#include "patcher/patcher_hierarchy.h"
#include "patcher/patcher_links.h"
#include "patcher/patcher_read.h"
#include "settings/defaults.h"

// The document reader, when linked in, reads the whole dictionary.

namespace {

// Builds patchers, files them under generated ids and takes them apart again. jpatcher_new finds
// its parent in the s_thing slots of "#P" and "#B", puts itself in "#P" while its content loads,
// and sets defaults first so that the document or arguments can override them. jpatcher_pop puts
// the parent back and queues the load-bang; for old-format text it is left to a later call.
// jpatcher_free sends its notices while the content still exists, then frees cords, boxes and
// finally the index they use. The symbol slots and current scheduler are shared by all patchers,
// so each change to them must be undone.
std::atomic<t_qor_int> s_count{0};
std::atomic<t_qor_int> s_nextpatcherid{1};
double s_defaultgrid[2] = {15.0, 15.0};

struct t_syms {
  t_symbol *poundP = gensym("#P"), *poundB = gensym("#B"), *poundS = gensym("#S"), *poundRP = gensym("#RP"),
           *nextproto = gensym("##nextobexprototype##"), *proto = gensym("##obexprototype##"),
           *pluginterface = gensym("##pluginterface##"), *plugcontext = gensym("plugcontext"),
           *defaults = gensym("defaults"), *attributedefiner = gensym("##attributedefiner##"),
           *defineattributes = gensym("defineattributes"), *nobox = gensym("nobox"), *box = gensym("box"),
           *empty = gensym(""), *jpatchercontroller = gensym("jpatchercontroller"), *dictionary = gensym("dictionary"),
           *patcher = gensym("patcher"), *visible = gensym("visible"), *locked = gensym("locked"),
           *presentation = gensym("presentation"), *readonlypatcher = gensym("readonlypatcher"),
           *fileversion = gensym("fileversion"), *classnamespace = gensym("classnamespace"), *name = gensym("name"),
           *gridsize = gensym("gridsize"), *openrect = gensym("openrect"), *defrect = gensym("defrect"),
           *arial = gensym("Arial");
};

// Built on the first call and not deleted, so the symbols are not made during static
// initialisation and stay usable at exit.
const t_syms &syms() {
  static const t_syms *s = new t_syms;
  return *s;
}

// The patcher-id table (patcher id -> patcher).
std::mutex &idtable_lock() {
  static std::mutex m;
  return m;
}

// Holds patchers by reference, so dropping a key never frees one. Use it with idtable_lock held;
// it is null if the table could not be made, which the callers test.
t_hashtab *idtable() {
  static t_hashtab *t = [] {
    t_hashtab *h = hashtab_new(197);
    if (h) hashtab_flags(h, QOR_HOLD_REF);
    return h;
  }();
  return t;
}

void set_rgba(t_jrgba *c, double r, double g, double b, double a) { *c = {r, g, b, a}; }

// Colour attributes read from the Object Defaults, else their default names.
struct t_colordefault {
  const char *name;
  // Byte offset of the colour inside t_jpatcher; read_colordefaults adds it to a char pointer for
  // that reason.
  size_t offset;
  double value[4];
};

const t_colordefault k_colordefaults[] = {
    {"bgcolor", offsetof(t_jpatcher, p_bgcolor), {1., 1., 1., 1.}},
    {"editing_bgcolor", offsetof(t_jpatcher, p_editing_bgcolor), {1., 1., 1., 1.}},
    {"edit_framecolor", offsetof(t_jpatcher, p_edit_framecolor), {0.294, 0., 0.509, 0.15}},
    {"locked_iocolor", offsetof(t_jpatcher, p_locked_iocolor), {.45, .45, .45, 1.}},
    {"unlocked_iocolor", offsetof(t_jpatcher, p_unlocked_iocolor), {.33, .33, .33, 1.}},
    {"default_plcolor", offsetof(t_jpatcher, p_default_plcolor), {.8, .8, .8, .9}},
    {"default_sigplcolor", offsetof(t_jpatcher, p_default_sigplcolor), {0.854, 1., 0.514, 1.}},
    {"default_matrixplcolor", offsetof(t_jpatcher, p_default_matrixplcolor), {0.5, 0.9, .5, 1.}},
};

// The built-in colours, or the Object Defaults' four numbers where they hold them.
void read_colordefaults(t_jpatcher *x) {
  for (const t_colordefault &d : k_colordefaults) {
    t_jrgba *c = (t_jrgba *)((char *)x + d.offset);
    set_rgba(c, d.value[0], d.value[1], d.value[2], d.value[3]);
    jpatcher_getdefaultcolor(x, gensym(d.name), c);
  }
}



// The object-extension prototype: the pending one (taken and cleared) or
// the parent patcher's. The plug-in host that would give a plug-in context
// lies outside the system, so the context is 2 unless the prototype says.
void apply_prototype(t_jpatcher *x, t_hashtab *pending) {
  const t_syms &s = syms();
  t_hashtab *proto = pending;
  // Without a pending prototype, a nested patcher takes the one its parent stored in its own
  // extension.
  if (!proto && x->p_parentpatcher) {
    t_object *p = nullptr;
    object_obex_lookup(x->p_parentpatcher, s.proto, &p);
    proto = (t_hashtab *)p;
  }
  if (!proto || hashtab_getsize(proto) == 0) return;
  t_qor_int context = 2;
  t_object *plug = nullptr;
  // A lookup answers zero when the key is found, here and in the other table calls of this file.
  if (!hashtab_lookup(proto, s.pluginterface, &plug) && plug) context = object_attr_getlong(plug, s.plugcontext);
  t_qor_int kc = 0;
  t_symbol **kv = nullptr;
  hashtab_getkeys(proto, &kc, &kv);
  // Only a pending prototype gets a second table for the patchers below this one. A prototype
  // taken from the parent is passed on as it is.
  t_hashtab *inherit = pending ? hashtab_new(0) : nullptr;
  for (t_qor_int i = 0; i < kc; i++) {
    t_object *val = nullptr;
    t_qor_int flags = 0;
    if (hashtab_lookupflags(proto, kv[i], &val, &flags)) continue;
    // The "defaults" entry is held back when the context is 2; the other keys go into the
    // patcher's extension by reference.
    if (!(kv[i] == s.defaults && context == 2)) object_obex_storeflags(x, kv[i], val, QOR_HOLD_REF);
    // Entries with the 0x200 bit go into the table for nested patchers as well and keep their
    // flags there, so the bit is still set for whoever reads that table.
    if (inherit && (flags & 0x200)) hashtab_storeflags(inherit, kv[i], val, flags | QOR_HOLD_REF);
  }
  if (kv) sysmem_freeptr(kv);
  if (inherit) {
    // Nested patchers receive this entry along with the rest, so "#RP" leads them to the patcher
    // that took the pending prototype.
    hashtab_storeflags(inherit, s.poundRP, &x->p_ob, QOR_HOLD_REF);
    // Owned, because the table was made here for this patcher; nested patchers only refer to it.
    object_obex_storeflags(x, s.proto, (t_object *)inherit, QOR_HOLD_OWNED);
  } else {
    object_obex_storeflags(x, s.proto, (t_object *)proto, QOR_HOLD_REF);
  }
}

void read_arguments(t_jpatcher *x, t_dictionary *d, long argc, t_atom *argv, t_qor_int *locked,
                    t_qor_int *visible) {
  const t_syms &s = syms();
  *locked = 1;
  *visible = 0;
  if (d) {
    // visible and locked are read from the inner "patcher" dictionary when there is one, else from
    // d itself; the reader below is still given the whole of d.
    t_dictionary *pd = d;
    t_object *inner = nullptr;
    if (!dictionary_getdictionary(d, s.patcher, &inner) && inner) pd = (t_dictionary *)inner;
    jpatcher_fromdictionary(x, d);
    dictionary_getdeflong(pd, s.visible, visible, 0);
    dictionary_getdeflong(pd, s.locked, locked, 1);
    x->p_presentation = x->p_openinpresentation ? (char)255 : 0;
    x->p_oldformat = 0;
  } else if (argc > 0) {
    // Old-format values come before the first attribute name ("@defrect ...").
    const long plain = attr_args_offset((short)argc, argv);
    // Writes the rectangle as four consecutive doubles starting at x. The arguments 10 20 300 200
    // 0 1 give that rectangle, locked 0 and visible 1; with fewer than four values the remaining
    // fields keep their defaults.
    double *r = &x->p_defrect.x;
    for (long i = 0; i < 4 && i < plain; i++) r[i] = atom_getfloat(&argv[i]);
    if (plain > 4) *locked = atom_getlong(&argv[4]);
    if (plain > 5) *visible = atom_getlong(&argv[5]);
    // p_oldformat makes jpatcher_new skip its jpatcher_pop, since the boxes of such a text are
    // still to come; p_importing stays set until that pop.
    if (plain > 0) x->p_importing = x->p_oldformat = 1;
    attr_args_process(x, (short)argc, argv);
  }
}

// The Object Defaults singleton and the extension's own "defaults" object
// tell the patcher of changed default values.
void attach_defaults(t_jpatcher *x, bool attach) {
  t_object *local = nullptr;
  object_obex_lookup(&x->p_ob, syms().defaults, &local);
  // Covers both sources, skipping a missing one. The detach in jpatcher_free has to look them up
  // again, so it must run while the extension still holds "defaults".
  for (t_object *d : {defaults_getinstance(), local}) {
    if (!d) continue;
    if (attach) object_attach_byptr(x, d);
    else object_detach_byptr(x, d);
  }
}

}  // namespace

t_qor_int jpatcher_instancecount(void) { return s_count.load(); }

// Null for a null or unknown id. The pointer is not retained, so it is good only as long as the
// patcher lives.
t_jpatcher *jpatcher_getpatcherfromid(t_symbol *id) {
  std::lock_guard<std::mutex> hold(idtable_lock());
  t_object *p = nullptr;
  if (!id || !idtable() || hashtab_lookup(idtable(), id, &p)) return nullptr;
  return (t_jpatcher *)p;
}

std::vector<t_symbol *> jpatcher_patcherids() {
  std::lock_guard<std::mutex> hold(idtable_lock());
  std::vector<t_symbol *> ids;
  t_qor_int n = 0;
  t_symbol **keys = nullptr;
  if (idtable() && !hashtab_getkeys(idtable(), &n, &keys) && keys) {
    // Copies the keys out while the lock is held; the key array belongs to the caller of
    // hashtab_getkeys and is freed here.
    ids.assign(keys, keys + n);
    sysmem_freeptr(keys);
  }
  return ids;
}

// Each axis is taken on its own and only above 1: (0, 20) leaves x as it was and sets y to 20.
void jpatcher_setdefaultgridsize(double x, double y) {
  if (x > 1) s_defaultgrid[0] = x;
  if (y > 1) s_defaultgrid[1] = y;
}

void jpatcher_getdefaultgridsize(double *x, double *y) {
  if (x) *x = s_defaultgrid[0];
  if (y) *y = s_defaultgrid[1];
}

// Parks the prototype in a symbol's s_thing. The next patcher made picks it up and clears the
// slot, so it serves one patcher only.
void jpatcher_setobexprototype(t_hashtab *prototype) { syms().nextproto->s_thing = (t_object *)prototype; }

void jpatcher_clearvisited(t_jpatcher *x) {
  if (x) x->p_visited = 0;
}

// The font preferences do not exist yet: Arial at 12 points stands for them.
void jpatcher_initdefaults(t_jpatcher *x) {
  if (!x) return;
  const t_syms &s = syms();
  x->p_defrect = {0, 0, 640, 480};
  x->p_title = x->p_name = x->p_filename = s.empty;
  x->p_nextboxid = 1;
  // A number of -1 is also what jpatcher_pop puts back when loading ends. p_oldfont may be null if
  // its allocation failed.
  if (x->p_oldfont) *x->p_oldfont = {s.empty, -1, 0};
  x->p_namechangelog = nullptr;
  x->p_pasteoffset = {0, 0};
  x->p_tempmarkbit = 0;
  x->p_locked = 1;
  x->p_cansave = 1;
  jpatcher_getdefaultgridsize(&x->p_gridsize[0], &x->p_gridsize[1]);
  x->p_scale = x->p_fontscale = 1.0;
  x->p_inlettargetwidth = 9.0;
  x->p_inletscaleratio = 0.85;
  x->p_boxanimatetime = 200;
  x->p_enablehscroll = x->p_enablevscroll = 1;
  x->p_openinpresentation = 0;
  x->p_toolbarvisible = 1;
  // No toolbar named: tool windows say "" to mark a window without one.
  x->p_toolbarid = nullptr;
  x->p_default_fontname = s.arial;
  x->p_default_fontsize = 12.0;
  x->p_default_fontface = 0;
  x->p_globalpatchername = s.empty;
  x->p_defaultfocusbox = s.empty;
  x->p_imprint = 0;
  x->p_savingdefault = 0;
  x->p_save_frozen_text = 1;
  x->p_inletinset = 5.0;
  x->p_boxdraw = {3.0, 3.0, 0, 3.0, 0, 0, 1.0, {146 / 255., 146 / 255., 146 / 255., 1}, {1, 1, 1, 0}};
  x->p_oldfilename = s.empty;
  x->p_fileversion = 1;
  x->p_zoomfactor = 1.0;
  x->p_devicewidth = x->p_deviceheight = 0;
  x->p_cleanserial = 0;
  x->p_showrootpatcherontab = 1;
  x->p_lockededit = 0;
  x->p_statusbarvisible = 2;
  x->p_cordoutline = 1;
  x->p_cordcontrast = 0.3;
  x->p_cordcurve = 0.3;
  x->p_cordwidth = 3.0;
  x->p_cordoutlinewidth = 0.5;
  x->p_showcpuusage = 0;
  x->p_savetoolbarid = nullptr;
  x->p_readonlytoolbarid = s.readonlypatcher;
  x->p_description = x->p_digest = x->p_tags = s.empty;
  x->p_ishelpfile = 0;
  // Needs the Object Defaults only for reading; p_bgcolor and the other listed colours have no
  // value before this call.
  read_colordefaults(x);

  std::lock_guard<std::mutex> hold(idtable_lock());
  // A patcher whose defaults are set again gets a new id, so the old key must go or it would keep
  // leading here.
  if (x->p_patcherid && idtable()) hashtab_chuckkey(idtable(), x->p_patcherid);
  char id[32];
  // The counter only rises, so ids are not reused within a run: the first patcher is "pat-1", the
  // next "pat-2".
  snprintf(id, sizeof id, "pat-%ld", (long)s_nextpatcherid.fetch_add(1));
  x->p_patcherid = gensym(id);
  if (idtable()) hashtab_store(idtable(), x->p_patcherid, &x->p_ob);
}

namespace {
// While set, patchers being loaded do not open their windows.
char s_subpatchers_hidden = 0;
}  // namespace

// Answers the old value so that a caller can put it back afterwards, which lets such sections
// nest.
char jpatcher_setsubpatchershidden(char hidden) {
  char old = s_subpatchers_hidden;
  s_subpatchers_hidden = hidden;
  return old;
}

t_jpatcher *jpatcher_pop(t_jpatcher *x, t_qor_int) {
  if (!x) return nullptr;
  const t_syms &s = syms();
  // Restores the parent only if this patcher is still the current one. A second pop, or one after
  // another patcher has taken "#P", leaves the slots alone.
  if (s.poundP->s_thing == &x->p_ob) {
    s.poundP->s_thing = x->p_parentpatcher;
    s.poundB->s_thing = x->p_parentbox;
  }
  x->p_importing = 0;
  if (x->p_oldfont) x->p_oldfont->number = -1;
  patcherhook_loadbang_queueobject(&x->p_ob);
  g_qor_newest = &x->p_ob;
  return x;  // the result of an old-format text's last line: the patcher it built
}

t_jpatcher *jpatcher_new(t_symbol *, long argc, t_atom *argv) {
  const t_syms &s = syms();
  t_class *c = class_findbyname(s.nobox, ps_jpatcher);
  if (!c) return nullptr;
  t_jpatcher *x = (t_jpatcher *)object_alloc(c);
  if (!x) return nullptr;
  if (!object_register(s.nobox, symbol_unique(), x)) {
    object_free(x);
    return nullptr;
  }

  // Never equal to the serial of the event that makes it: its first
  // load-bang runs even before the first tick.
  x->p_loadbangserial = __atomic_load_n(&g_qor_serialno, __ATOMIC_ACQUIRE) - 1;
  // Must be read before "#P" is overwritten below. A null here makes this a top-level patcher.
  x->p_parentpatcher = s.poundP->s_thing;
  x->p_parentbox = s.poundB->s_thing;
  x->p_oldfont = (t_jpatcher_oldfont *)sysmem_newptrclear(sizeof(t_jpatcher_oldfont));
  // From here until jpatcher_pop, patchers made while the content loads find this one as their
  // parent.
  s.poundP->s_thing = &x->p_ob;

  t_dictionary *d = (t_dictionary *)object_dictionaryarg(argc, (t_atom *)argv);

  // Kept so that it can be put back at the end, whichever scheduler the content is loaded under.
  t_scheduler *previous = scheduler_get();
  t_hashtab *pending = (t_hashtab *)s.nextproto->s_thing;
  if (x->p_parentpatcher) {
    // A nested patcher runs on the scheduler of the box that holds it, or of the parent patcher
    // when there is no box. If none is found the current one stays in use.
    t_scheduler *sched = scheduler_fromobject(x->p_parentbox ? x->p_parentbox : x->p_parentpatcher);
    if (sched) {
      object_obex_storeflags(x, s.poundS, &sched->s_ob, QOR_HOLD_REF);
      scheduler_set(sched);
    }
  } else if (pending) {
    // The mixer engine and plug-in interface lie outside the system: the
    // patcher's own scheduler is not chained to the global one.
    if (t_scheduler *sched = scheduler_new()) {
      sched->s_owner = &x->p_ob;
      object_obex_storeflags(x, s.poundS, &sched->s_ob, QOR_HOLD_REF);
      t_object *plug = nullptr;
      // The plug-in interface gets the same scheduler, so both sides find one clock under "#S".
      if (!hashtab_lookup(pending, s.pluginterface, &plug) && plug)
        object_obex_storeflags(plug, s.poundS, &sched->s_ob, QOR_HOLD_REF);
      scheduler_set(sched);
    }
  }

  x->p_boxes = linklist_new();
  linklist_flags(x->p_boxes, QOR_HOLD_REF);  // freed one at a time by the destructor
  // Not flagged as holding references, unlike the other lists made here, so freeing this list
  // frees the cords in it.
  x->p_lines = linklist_new();
  x->p_views = linklist_new();
  linklist_flags(x->p_views, QOR_HOLD_REF);
  x->p_pvars = linklist_new();
  linklist_flags(x->p_pvars, QOR_HOLD_REF);
  x->p_namedboxes = hashtab_new(0);
  hashtab_flags(x->p_namedboxes, QOR_HOLD_REF);
  x->p_boxindex = jpatcher_boxindex_new();
  x->p_notices = jpatcher_notices_new();
  x->p_redrawqelem = (t_object *)sysqelem_new(x, QOR_METHOD(jpatcher_redrawboxes), nullptr, nullptr);
  // The controller is given its patcher as its only creation argument.
  t_atom self;
  atom_setobj(&self, &x->p_ob);
  x->p_controller = (t_object *)object_new_typed(s.nobox, s.jpatchercontroller, 1, &self);
  x->p_classnamespace = s.box;
  x->p_mixerownerqelem = (t_object *)qelem_new(x, QOR_METHOD(jpatcher_mixerowner_step));

  // Runs after p_oldfont is allocated, which it fills in, and before the arguments are read, or it
  // would overwrite what they set.
  jpatcher_initdefaults(x);

  // Cleared before any content is read, so a nested patcher does not take the pending prototype
  // for itself.
  if (pending) s.nextproto->s_thing = nullptr;
  // Stored before the content is read, because nested patchers look for the prototype in this
  // patcher's extension.
  apply_prototype(x, pending);

  t_qor_int locked = 1, visible = 0;
  read_arguments(x, d, argc, argv, &locked, &visible);

  t_object *definer = nullptr;
  object_obex_lookup(&x->p_ob, s.attributedefiner, &definer);
  // Runs after the document is read, so the definer sees the loaded patcher along with its
  // dictionary, which is null when there was none.
  if (definer) object_method(definer, s.defineattributes, x, d);

  // The locked state that was read is applied after the content is in place, not while boxes are
  // being made.
  object_attr_setlong(&x->p_ob, s.locked, locked);
  object_attr_setchar(&x->p_ob, s.presentation, x->p_presentation);

  if (visible && !s_subpatchers_hidden) jpatcher_vis(x);
  // Old-format patchers remain in "#P" after this function returns, so that the lines that follow
  // build into them.
  if (!x->p_oldformat) jpatcher_pop(x, 0);

  attach_defaults(x, true);
  // The patcher listens to itself, so its own notifications reach it as well.
  object_attach_byptr_register(x, x, s.nobox);
  // Whatever was chosen above applied to the loading only; the caller goes on with the scheduler
  // it had.
  scheduler_set(previous);

  s_count.fetch_add(1);
  return x;
}

void jpatcher_free(t_jpatcher *x) {
  const t_syms &s = syms();
  jpatcher_freebang(x);
  // jpatcher_pop queued this patcher for its load-bang, and a queue entry must not outlive it.
  patcherhook_loadbang_deleteobject(&x->p_ob);

  x->p_freed = 1;
  if (x->p_assoc) {
    static t_symbol *const ps_pclose = gensym("pclose");
    if (jpatcher_understands((t_object *)x->p_assoc, ps_pclose)) object_method(x->p_assoc, ps_pclose, x);
  }
  jpatcher_tabs_free(x);
  // Sent before the lists are freed, so objects that are told can still walk the boxes, cords and
  // views.
  jpatcher_patchernotify(x, ps_free);
  if (x->p_filewatcherclient) {
    object_free(x->p_filewatcherclient);
    x->p_filewatcherclient = nullptr;
  }

  attach_defaults(x, false);

  object_free(x->p_movetinge);  // its views go with the view list
  x->p_movetinge = nullptr;
  object_free(x->p_views);
  x->p_views = nullptr;

  // Tells the unlink functions that the lists are being emptied here, so boxes and cords being
  // freed do not take themselves off.
  x->p_freeing = 1;
  // Cords go before boxes because each cord points at the boxes at its ends.
  object_free(x->p_lines);
  x->p_lines = nullptr;
  while (t_object *box = (t_object *)linklist_getindex(x->p_boxes, 0)) {
    // The box is taken off by hand before its free, since jpatcher_unlinkbox does nothing now;
    // otherwise the loop would get the same box again.
    linklist_chuckindex(x->p_boxes, 0);
    object_free(box);
  }
  // Boxes already detached are no longer on the list, so the loop above has not reached them.
  jpatcher_freedetached(x);
  object_free(x->p_boxes);
  x->p_boxes = nullptr;
  object_free(x->p_namedboxes);
  x->p_namedboxes = nullptr;
  object_free(x->p_pvars);
  x->p_pvars = nullptr;
  // From here on the null list pointers stop late link and unlink calls.
  x->p_freeing = 0;

  if (x->p_controller) object_free(x->p_controller);
  x->p_controller = nullptr;
  jpatcher_freecoll(x);
  if (x->p_boxlisteners) object_free(x->p_boxlisteners);
  x->p_boxlisteners = nullptr;
  jpatcher_setdspchain(x, nullptr);
  if (x->p_redrawqelem) object_free(x->p_redrawqelem);
  x->p_redrawqelem = nullptr;
  if (x->p_mixerownerqelem) qelem_free((t_qelem *)x->p_mixerownerqelem);
  x->p_mixerownerqelem = nullptr;

  // Applies to a patcher freed before its pop. The slot must not keep a pointer to it, or the next
  // patcher would take it as its parent.
  if (s.poundP->s_thing == &x->p_ob) s.poundP->s_thing = nullptr;
  if (x->p_oldfont) sysmem_freeptr(x->p_oldfont);
  x->p_oldfont = nullptr;
  if (x->p_globalpatchername && x->p_globalpatchername->s_name[0]) jpatcher_setglobalpatchername(x, nullptr);
  {
    std::lock_guard<std::mutex> hold(idtable_lock());
    t_object *held = nullptr;
    // The key goes only if it still leads to this patcher, so an entry held by another one stays.
    if (x->p_patcherid && idtable() && !hashtab_lookup(idtable(), x->p_patcherid, &held) && held == &x->p_ob)
      hashtab_chuckkey(idtable(), x->p_patcherid);
  }

  jpatcher_vismessages_free(x);
  jpatcher_cleardependencies(x);
  if (x->p_dependencylist) object_free(x->p_dependencylist);
  x->p_dependencylist = nullptr;
  if (x->p_newobjectlog) object_free(x->p_newobjectlog);
  x->p_newobjectlog = nullptr;
  // Only detached: the project is not this patcher's to free.
  if (x->p_project) object_detach_byptr(x, x->p_project);
  x->p_project = nullptr;

  jpatcher_notices_free(x->p_notices);
  x->p_notices = nullptr;
  // Kept until now because freeing the boxes, detached ones included, goes through this index.
  jpatcher_boxindex_free(x->p_boxindex);
  x->p_boxindex = nullptr;
  jpatcher_clearall_obtrusiveerrors(x);
  jpatcher_kernelstate_forget(&x->p_ob);
  s_count.fetch_sub(1);
}
