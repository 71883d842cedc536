// Runs a fuzz target over files and folders of inputs, for compilers without
// libFuzzer: each file is one input.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

// Calls the fuzz target's setup once, then hands the target the bytes of each file named on the
// command line, folders being walked to any depth, and counts the inputs for which it returns 0.
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv);
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

namespace {
int run_file(const std::filesystem::path &p) {
  std::ifstream in(p, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size()) == 0 ? 1 : 0;
}
}  // namespace

int main(int argc, char **argv) {
  LLVMFuzzerInitialize(&argc, &argv);
  long inputs = 0;
  for (int i = 1; i < argc; i++) {
    std::filesystem::path p(argv[i]);
    if (std::filesystem::is_directory(p)) {
      for (const auto &e : std::filesystem::recursive_directory_iterator(p))
        if (e.is_regular_file()) inputs += run_file(e.path());
    } else {
      inputs += run_file(p);
    }
  }
  std::printf("replayed %ld inputs\n", inputs);
  // Fails when nothing was counted, as with no arguments or an empty folder, so an empty replay
  // cannot pass for a success.
  return inputs > 0 ? 0 : 1;
}
