// A readable page followed by an unreadable one, for tests that text ending
// at the page's last byte is read without touching the next page.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>

class page_edge {
 public:
  page_edge() : page_(static_cast<size_t>(sysconf(_SC_PAGESIZE))) {
    void *map = mmap(nullptr, 2 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (map == MAP_FAILED) return;
    base_ = static_cast<char *>(map);
    if (mprotect(base_ + page_, page_, PROT_NONE) != 0) {
      munmap(base_, 2 * page_);
      base_ = nullptr;
    }
  }
  ~page_edge() {
    if (base_) munmap(base_, 2 * page_);
  }
  page_edge(const page_edge &) = delete;
  page_edge &operator=(const page_edge &) = delete;

  bool ok() const { return base_ != nullptr; }
  // Copies the n bytes at bytes to end at the page's last byte; their place.
  char *place(const void *bytes, size_t n) {
    char *at = base_ + page_ - n;
    std::memcpy(at, bytes, n);
    return at;
  }

 private:
  size_t page_;
  char *base_ = nullptr;
};
