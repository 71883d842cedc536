// The swatch palette and its file.
#include "toolwindows/swatches.h"

#include "core/files/preferences_path.h"
#include "core/objects/atom.h"
#include "core/objects/atomarray.h"
#include "core/objects/dictionary.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/dictionary_file.h"

namespace {

// Holds one palette for the whole process, loaded from the preferences folder on first use and
// written back at shutdown when marked dirty. Reading or setting a colour loads the file first,
// while the dirty mark and the display mode are handled without loading. In the file, a dictionary
// holds a "swatches" array with one dictionary per colour, each with red, green, blue and alpha
// under "color". Entries that a file lacks or gives in another form keep the colour the palette
// already had.
const unsigned char kDefaults[QOR_SWATCH_COUNT][3] = {
    {0, 0, 0},       {255, 255, 255}, {219, 219, 219}, {211, 211, 211}, {177, 177, 177}, {137, 137, 137},
    {92, 92, 92},    {66, 66, 66},    {207, 95, 95},   {211, 93, 138},  {151, 71, 124},  {223, 64, 183},
    {237, 92, 221},  {193, 84, 215},  {37, 19, 96},    {157, 141, 211}, {103, 28, 179},  {82, 47, 116},
    {21, 64, 110},   {21, 110, 105},  {128, 183, 195}, {12, 233, 233},  {61, 164, 181},  {173, 209, 209},
    {136, 191, 136}, {139, 217, 151}, {81, 181, 82},   {122, 181, 81},  {172, 209, 146}, {195, 209, 146},
    {213, 219, 138}, {234, 239, 171}, {215, 189, 110}, {128, 92, 67},   {106, 61, 28},   {104, 92, 11},
    {120, 29, 139},  {100, 71, 96},   {149, 103, 136}, {131, 111, 125}, {107, 111, 133}, {107, 133, 133},
    {95, 112, 90},   {36, 64, 28},    {126, 108, 129}, {237, 149, 255}, {90, 86, 133},   {241, 233, 104},
    {255, 86, 158},  {54, 17, 32},    {49, 72, 25},    {54, 34, 17},    {0, 0, 0},       {0, 0, 0},
    {211, 188, 213}, {189, 47, 193}};

struct palette {
  t_jrgba colours[QOR_SWATCH_COUNT];
  bool dirty = false, loaded = false;
  t_qor_int mode = 2;
  palette() { defaults(); }
  // Scales the bytes to the range 0 to 1, so 219 becomes about 0.859, with full alpha.
  void defaults() {
    for (int i = 0; i < QOR_SWATCH_COUNT; i++)
      colours[i] = {kDefaults[i][0] / 255.0, kDefaults[i][1] / 255.0, kDefaults[i][2] / 255.0, 1};
    // Positions 52 and 53 are zero in the table and get their colours here, so this must follow
    // the loop.
    colours[52] = {0.96, 0.44, 0.48, 1};
    colours[53] = {0.28, 0.92, 0.64, 1};
  }
};

// Built on the first call, so it does not depend on the order in which other statics are set up.
palette &shared() {
  static palette p;
  return p;
}

bool prefs_folder(short *path) { return preferences_path("", 1, path) == 0; }

}  // namespace

void swatches_init(void) {
  palette &p = shared();
  if (p.loaded) return;
  // Set before reading, so it records the attempt and not its success: a missing file is not
  // looked for again at every swatches_get.
  p.loaded = true;
  short path = 0;
  if (!prefs_folder(&path)) return;
  // A palette read (from either name) is dirty, so the older file is written back under the new name.
  if (swatches_read("swatches.qorswatches", path) != QOR_ERR_NONE) swatches_read("swatches.qorpref", path);
}

t_qor_err swatches_read(const char *name, short path) {
  t_dictionary *d = nullptr;
  if (dictionary_read(name, path, &d) != QOR_ERR_NONE || !d) {
    if (d) object_free(d);
    return QOR_ERR_GENERIC;
  }
  t_object *array = nullptr;
  t_qor_int count = 0;
  t_atom *elements = nullptr;
  if (dictionary_getatomarray(d, gensym("swatches"), &array) != QOR_ERR_NONE || !array ||
      atomarray_getatoms((t_atomarray *)array, &count, &elements) != QOR_ERR_NONE || count < 1) {
    // Up to here the palette is untouched, so a file without a usable array changes no colour.
    object_free(d);
    return QOR_ERR_GENERIC;
  }
  palette &p = shared();
  for (t_qor_int i = 0; i < count && i < QOR_SWATCH_COUNT; i++) {
    // A skipped entry still uses up its position, so the colours after it stay in their places.
    if (atom_gettype(elements + i) != A_OBJ) continue;
    auto *entry = (t_dictionary *)atom_getobj(elements + i);
    if (!entry || object_classname(entry) != gensym("dictionary")) continue;
    t_qor_int ac = 0;
    t_atom *av = nullptr;
    if (dictionary_getatoms(entry, gensym("color"), &ac, &av) != QOR_ERR_NONE || ac < 4) continue;
    bool numbers = true;
    for (int k = 0; k < 4; k++) numbers = numbers && (atom_gettype(av + k) == A_FLOAT || atom_gettype(av + k) == A_INT);
    if (!numbers) continue;
    p.colours[i] = {atom_getfloat(av), atom_getfloat(av + 1), atom_getfloat(av + 2), atom_getfloat(av + 3)};
  }
  p.dirty = true;
  object_free(d);
  return QOR_ERR_NONE;
}

t_qor_err swatches_write(const char *name, short path) {
  palette &p = shared();
  t_dictionary *d = dictionary_new();
  t_atomarray *array = atomarray_new(0, nullptr);
  for (const t_jrgba &c : p.colours) {
    t_dictionary *entry = dictionary_new();
    t_atom rgba[4];
    atom_setfloat(rgba, c.red);
    atom_setfloat(rgba + 1, c.green);
    atom_setfloat(rgba + 2, c.blue);
    atom_setfloat(rgba + 3, c.alpha);
    dictionary_appendatomarray(entry, gensym("color"), (t_object *)atomarray_new(4, rgba));
    t_atom a;
    atom_setobj(&a, entry);
    atomarray_appendatom(array, &a);
  }
  // The dictionary takes over the array and the entries in it, so freeing d below releases them
  // all.
  dictionary_appendatomarray(d, gensym("swatches"), (t_object *)array);
  const t_qor_err err = dictionary_write(d, name, path);
  object_free(d);
  return err;
}

void swatches_shutdown(void) {
  palette &p = shared();
  short path = 0;
  if (p.dirty && prefs_folder(&path)) swatches_write("swatches.qorswatches", path);
}

t_jrgba swatches_get(t_qor_int index) {
  swatches_init();
  // An index outside the palette gives opaque black.
  return index >= 0 && index < QOR_SWATCH_COUNT ? shared().colours[index] : t_jrgba{0, 0, 0, 1};
}

void swatches_set(t_qor_int index, const t_jrgba *colour) {
  swatches_init();
  if (index < 0 || index >= QOR_SWATCH_COUNT || !colour) return;
  shared().colours[index] = *colour;
  shared().dirty = true;
}

void swatches_setdirty(void) { shared().dirty = true; }

void swatches_reset(void) {
  palette &p = shared();
  p.defaults();
  // With dirty cleared, shutdown does not write the defaults over the file, and with loaded
  // cleared the next swatches_get or swatches_set reads the file again.
  p.dirty = p.loaded = false;
  p.mode = 2;
}

t_qor_int swatches_getdisplaymode(void) { return shared().mode; }
// Held to 1 through 3: 0 becomes 1 and 7 becomes 3.
void swatches_setdisplaymode(t_qor_int mode) { shared().mode = mode < 1 ? 1 : mode > 3 ? 3 : mode; }
