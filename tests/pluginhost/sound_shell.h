// Runs the sound tools (sox, soxi, flac) for the tests and keeps files in a
// scratch folder of its own.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

// The exit status of a shell command.
inline int sound_shell_status(const std::string &command) {
  int rc = std::system((command + " >/dev/null 2>&1").c_str());
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

// The standard output of a shell command, trailing white space trimmed.
inline std::string sound_shell_output(const std::string &command) {
  std::string text;
  if (FILE *p = popen((command + " 2>/dev/null").c_str(), "r")) {
    char buf[256];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
    pclose(p);
  }
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

template <typename T>
void sound_write_raw(const std::string &path, const std::vector<T> &samples) {
  std::ofstream out(path, std::ios::binary);
  out.write((const char *)samples.data(), (std::streamsize)(samples.size() * sizeof(T)));
}

template <typename T>
std::vector<T> sound_read_raw(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<T> samples(bytes.size() / sizeof(T));
  if (!samples.empty()) memcpy(samples.data(), bytes.data(), samples.size() * sizeof(T));
  return samples;
}

// A scratch folder removed with its files at the end.
class SoundScratch {
 public:
  SoundScratch() {
    char tmpl[] = "/tmp/qor_sound_XXXXXX";
    dir_ = mkdtemp(tmpl) ? tmpl : "/tmp";
  }
  ~SoundScratch() { sound_shell_status("rm -rf '" + dir_ + "'"); }
  std::string path(const std::string &name) const { return dir_ + "/" + name; }

 private:
  std::string dir_;
};
