// Compressed patcher text of a 10 MB patcher-shaped JSON text: the full form
// written and read, the headless form, and the 6-bit encoding alone.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <random>
#include <string>

#include "core/runtime/packedtext.h"
#include "core/runtime/packedtext_private.h"
#include "core/runtime/sysmem.h"

#include "bench_check.h"

namespace {

// Measures packing and unpacking of one generated patcher text, which patcher_json builds on first
// use and then shares. The full and headless benchmarks work on the whole text, and the 6-bit ones
// on its first megabyte. The decoding benchmarks prepare their packed input before the timed loop,
// so only the reading back is measured.
constexpr size_t kTargetBytes = 10u << 20;

// Boxes and patch cords with varied classes, texts and coordinates, in the
// writer's layout (tabs, " : ", "[ a, b ]").
const std::string &patcher_json() {
  static const std::string text = [] {
    static const char *const classes[] = {"newobj", "message", "comment", "number", "toggle", "button", "flonum"};
    static const char *const words[] = {"metro", "counter", "pack", "unpack", "route", "gate", "select", "line",
                                        "print", "trigger", "zl", "sprintf", "expr", "scale", "delay", "pipe"};
    // The fixed seed repeats the same number sequence on every run, which keeps timings
    // comparable.
    std::mt19937 rng(42);
    std::string s = "{\n\t\"patcher\" : \t{\n\t\t\"fileversion\" : 1,\n\t\t\"boxes\" : [ ";
    int id = 0;
    // Boxes fill the first half, 5,242,880 bytes, overshooting by at most part of one box; cords
    // fill the rest.
    while (s.size() < kTargetBytes / 2) {
      char rect[96];
      // The longest result, "1199.0, 899.0, 199.0, 22.0", is 26 characters, well within the
      // buffer.
      snprintf(rect, sizeof rect, "%d.0, %d.0, %d.0, 22.0", (int)(rng() % 1200), (int)(rng() % 900),
               40 + (int)(rng() % 160));
      s += "\t\t\t{\n\t\t\t\t\"box\" : \t\t\t\t{\n\t\t\t\t\t\"id\" : \"obj-" + std::to_string(++id) +
           "\",\n\t\t\t\t\t\"qorclass\" : \"" + classes[rng() % 7] + "\",\n\t\t\t\t\t\"numinlets\" : " +
           std::to_string(1 + rng() % 3) + ",\n\t\t\t\t\t\"numoutlets\" : " + std::to_string(1 + rng() % 3) +
           ",\n\t\t\t\t\t\"patching_rect\" : [ " + rect + " ],\n\t\t\t\t\t\"text\" : \"" + words[rng() % 16] + " " +
           std::to_string(rng() % 10000) + " " + words[rng() % 16] + "\"\n\t\t\t\t}\n\t\t\t}\n, ";
    }
    // Every box ends in a comma, which JSON does not allow before a closing bracket, so an empty
    // object ends the list. The cords' list closes the same way.
    s += "{ } ],\n\t\t\"lines\" : [ ";
    while (s.size() < kTargetBytes) {
      // 1 + rng() % id lies between 1 and id, so both ends of a cord name a box written above. The
      // box loop must come first, as id would otherwise be zero here.
      s += "\t\t\t{\n\t\t\t\t\"patchline\" : \t\t\t\t{\n\t\t\t\t\t\"destination\" : [ \"obj-" +
           std::to_string(1 + rng() % id) + "\", " + std::to_string(rng() % 3) +
           " ],\n\t\t\t\t\t\"source\" : [ \"obj-" + std::to_string(1 + rng() % id) + "\", " +
           std::to_string(rng() % 3) + " ]\n\t\t\t\t}\n\t\t\t}\n, ";
    }
    return s + "{ } ]\n\t}\n}\n";
  }();
  return text;
}

// Copies the packed text up to its first zero byte, so the result no longer depends on the handle,
// which is freed here.
std::string full_form(const std::string &json) {
  t_handle h = sysmem_newhandle(0);
  compression_compressjson(json.data(), json.size(), h);
  std::string s(*h);
  sysmem_freehandle(h);
  return s;
}

void BM_CompressFullForm(benchmark::State &state) {
  const std::string &json = patcher_json();
  // One handle serves all passes, so its creation is not timed; the decompressing benchmarks make
  // and free one per pass.
  t_handle h = sysmem_newhandle(0);
  for (auto _ : state) {
    compression_compressjson(json.data(), json.size(), h);
    benchmark::DoNotOptimize(*h);
  }
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)json.size());
  state.counters["text_bytes"] = (double)json.size();
  bench_check::each(state, "packed_bytes", (double)strlen(*h));
  sysmem_freehandle(h);
}
BENCHMARK(BM_CompressFullForm)->Unit(benchmark::kMillisecond);

void BM_DecompressFullForm(benchmark::State &state) {
  const std::string &json = patcher_json();
  const std::string packed = full_form(json);
  double bytes = 0;
  for (auto _ : state) {
    t_handle h = sysmem_newhandle(0);
    // The handle is expected to hold one byte more than the text: 1,000 characters would read back
    // as 1,001 bytes. Only the size is compared, not the content.
    if (compression_decompressjson(packed.data(), packed.size(), h) != 0 || sysmem_handlesize(h) != json.size() + 1)
      state.SkipWithError("did not read back");
    bytes += (double)sysmem_handlesize(h);
    sysmem_freehandle(h);
  }
  bench_check::done(state, "bytes_out", bytes);
  // Throughput counts the unpacked text, not the packed input, so it can be set beside the
  // compressing figure.
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)json.size());
}
BENCHMARK(BM_DecompressFullForm)->Unit(benchmark::kMillisecond);

void BM_DecompressHeadless(benchmark::State &state) {
  const std::string &json = patcher_json();
  t_handle packed = sysmem_newhandle(0);
  compression_compressjson_headless(json.data(), json.size(), packed);
  // Measured once, before timing, so the loop does not rescan the packed text.
  size_t n = strlen(*packed);
  double bytes = 0;
  for (auto _ : state) {
    t_handle h = sysmem_newhandle(0);
    compression_decompressjson_headless(*packed, n, h);
    benchmark::DoNotOptimize(*h);
    bytes += (double)sysmem_handlesize(h);
    sysmem_freehandle(h);
  }
  bench_check::done(state, "bytes_out", bytes);
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)json.size());
  sysmem_freehandle(packed);
}
BENCHMARK(BM_DecompressHeadless)->Unit(benchmark::kMillisecond);

// The 6-bit encoding of 1 MB alone, both ways.
void BM_SixBitEncode(benchmark::State &state) {
  std::string bytes = patcher_json().substr(0, 1 << 20);
  // encode is given no buffer size, so the room must be made here first.
  std::string chars(packedtext::encoded_length(bytes.size()), '\0');
  for (auto _ : state) {
    packedtext::encode(reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size(), chars.data());
    benchmark::DoNotOptimize(chars.data());
  }
  // The buffer began as zero bytes, so subtracting those that remain counts the characters
  // actually written.
  bench_check::each(state, "chars_out", (double)chars.size() - (double)std::count(chars.begin(), chars.end(), '\0'));
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)bytes.size());
}
BENCHMARK(BM_SixBitEncode);

void BM_SixBitDecode(benchmark::State &state) {
  std::string bytes = patcher_json().substr(0, 1 << 20);
  std::string chars(packedtext::encoded_length(bytes.size()), '\0');
  packedtext::encode(reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size(), chars.data());
  std::string back(bytes.size(), '\0');
  for (auto _ : state) {
    packedtext::decode(chars.data(), chars.size(), reinterpret_cast<unsigned char *>(back.data()), back.size());
    benchmark::DoNotOptimize(back.data());
  }
  // Reports the full 1,048,576 only when every byte matches the input, and 0 otherwise.
  bench_check::each(state, "bytes_back", back == bytes ? (double)back.size() : 0);
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)bytes.size());
}
BENCHMARK(BM_SixBitDecode);

}  // namespace
