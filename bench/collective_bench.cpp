// Collectives: a 100 MB entry written and read back beside a buffered copy
// of the same file; a name found among 10 open collectives of 10,000 entries;
// reading a 10,000-entry directory.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/files/path.h"
#include "core/files/xpcoll.h"
#include "core/objects/obex_init.h"
#include "core/objects/object.h"

#include "bench_check.h"

namespace {

constexpr size_t kBigBytes = 100u * 1024 * 1024;
constexpr int kCollectives = 10, kEntries = 10000;

// The files and open collectives that the benchmarks share. The constructor writes the ten
// collectives before it opens them, and keeps them in open for the whole run, since the name
// search works over collectives that are open. The folder is removed at exit.
struct Folder {
  std::string root;
  short id = 0;
  std::vector<t_xpcoll *> open;
  Folder() {
    obex_kernel_startup();
    path_init();
    char tmpl[] = "/tmp/qor-coll-bench-XXXXXX";
    // mkdtemp writes the finished name into tmpl, which is why that is an array and not a literal.
    // canonical resolves links in the path.
    root = std::filesystem::canonical(mkdtemp(tmpl)).string();
    char file[QOR_FILENAME_CHARS];
    path_frompathname(root.c_str(), &id, file, sizeof file);
    std::vector<char> big(kBigBytes);
    // The low byte of i * 131: byte 2 is 262 - 256 = 6. The factor is odd, so each run of 256
    // bytes holds every value once.
    for (size_t i = 0; i < big.size(); i++) big[i] = (char)(i * 131u);
    std::ofstream(root + "/big.bin", std::ios::binary).write(big.data(), (std::streamsize)big.size());
    for (int c = 0; c < kCollectives; c++) write_many("many" + std::to_string(c) + ".qvf", c);
    for (int c = 0; c < kCollectives; c++) {
      t_xpcoll *x =
          xpcoll_open(("many" + std::to_string(c) + ".qvf").c_str(), id, XPCOLL_TYPE_COLLECTIVE, 0, 0, nullptr);
      xpcoll_reference(&x->c_ob);
      open.push_back(x);
    }
  }
  ~Folder() { std::filesystem::remove_all(root); }
  // Begin, add, end and then free, in that order; the directory is opened again later through
  // xpcoll_open.
  void write_many(const std::string &name, int c) {
    t_xpcoll *x = nullptr;
    xpcoll_beginwrite(name.c_str(), id, &x);
    // One handle of 8 bytes serves for the 10,000 entries, so the file is nearly all directory and
    // its reading time is that of the names.
    char **h = sysmem_newhandle(8);
    for (int i = 0; i < kEntries; i++) {
      // Collective 9 and index 7777 give "entry-9-7777.txt", the entry that the name search looks
      // for.
      std::string entry = "entry-" + std::to_string(c) + "-" + std::to_string(i) + ".txt";
      xpcoll_addhandle(x, h, entry.c_str(), XPCOLL_TYPE_TEXT, 0, 0, 0, 0);
    }
    sysmem_freehandle(h);
    xpcoll_endwrite(x);
    freeobject(&x->c_ob);
  }
};

Folder &folder() {
  static Folder f;
  return f;
}

// The yardstick for the collective: the same 100 MB, copied and read back through a buffer of the
// same 64 KB.
void BM_BufferedCopyThenRead(benchmark::State &state) {
  Folder &f = folder();
  std::vector<char> buf(64 * 1024);
  double read = 0;
  for (auto _ : state) {
    FILE *in = fopen((f.root + "/big.bin").c_str(), "rb");
    FILE *out = fopen((f.root + "/copy.bin").c_str(), "wb");
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), in)) > 0) fwrite(buf.data(), 1, n, out);
    fclose(in);
    fclose(out);
    FILE *back = fopen((f.root + "/copy.bin").c_str(), "rb");
    size_t total = 0;
    while ((n = fread(buf.data(), 1, buf.size(), back)) > 0) total += n;
    fclose(back);
    benchmark::DoNotOptimize(total);
    read += (double)total;
  }
  bench_check::done(state, "bytes_read", read);
  // Counts 100 MB a pass, although the bytes are read, written and read again. The collective
  // benchmark counts the same way, so the two rates can be compared.
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)kBigBytes);
}
BENCHMARK(BM_BufferedCopyThenRead)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_CollectiveWriteThenRead(benchmark::State &state) {
  Folder &f = folder();
  std::vector<char> buf(64 * 1024);
  double read = 0;
  for (auto _ : state) {
    t_xpcoll *w = nullptr;
    xpcoll_beginwrite("big.qvf", f.id, &w);
    xpcoll_addfile(w, "big.bin", "big.bin", f.id, 0, 0, 0);
    xpcoll_endwrite(w);
    // The writer is ended and freed before the file is opened for reading, so the read goes
    // through a collective opened afresh.
    freeobject(&w->c_ob);
    t_xpcoll *x = xpcoll_open("big.qvf", f.id, XPCOLL_TYPE_COLLECTIVE, 0, 0, nullptr);
    xpcoll_reference(&x->c_ob);
    t_filehandle fh = nullptr;
    // The entry is opened by its name and the volume number of its collective, as a file would be
    // by name and folder.
    xpcoll_openfile("big.bin", xpcoll_getvol(x), &fh, QOR_PERM_READ);
    size_t total = 0;
    for (;;) {
      // n goes in as the room in the buffer and comes out as the bytes read, so it must be set
      // again on each turn. It is added before the error is tested, so a last short read that also
      // reports an error still counts.
      t_qor_size n = (t_qor_size)buf.size();
      t_qor_err err = sysfile_read(fh, &n, buf.data());
      total += n;
      if (err || !n) break;
    }
    sysfile_close(fh);
    // Ends the hold taken with xpcoll_reference above before the object is freed.
    x->c_refcount = 0;
    freeobject(&x->c_ob);
    benchmark::DoNotOptimize(total);
    read += (double)total;
  }
  bench_check::done(state, "bytes_read", read);
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)kBigBytes);
}
// Fixed at five passes, like the copy above, as each one writes 100 MB.
BENCHMARK(BM_CollectiveWriteThenRead)->Unit(benchmark::kMillisecond)->Iterations(5);

// The name sits in the last collective opened.
void BM_FindNameAmongCollectives(benchmark::State &state) {
  // Called for its effect: the first call writes and opens the ten collectives that are searched.
  folder();
  short vol = 0, low = 0;
  t_qor_uint type = 0;
  // The entry was written with a small e, so it is found only by a search that ignores case.
  const char *name = "Entry-9-7777.txt";
  double found = 0;
  for (auto _ : state) {
    short err = xpcoll_filesearch(name, 0, &vol, &type, nullptr, 0, &low);
    benchmark::DoNotOptimize(err);
    found += err == 0;
  }
  bench_check::done(state, "found", found);
}
BENCHMARK(BM_FindNameAmongCollectives);

void BM_ReadDirectory10000(benchmark::State &state) {
  Folder &f = folder();
  double opened = 0;
  for (auto _ : state) {
    xpcoll_setnextvolume(1000);
  // volumes are never reused: many iterations would use them up
    t_xpcoll *x = xpcoll_open("many0.qvf", f.id, XPCOLL_TYPE_COLLECTIVE, 0, 0, nullptr);
    benchmark::DoNotOptimize(x);
    if (!x) return state.SkipWithError("the collective did not open");
    opened++;
    // No reference was taken on this one, so it is freed without touching its count.
    freeobject(&x->c_ob);
  }
  bench_check::done(state, "opened", opened);
}
BENCHMARK(BM_ReadDirectory10000)->Unit(benchmark::kMillisecond);

}  // namespace
