// An open-addressed map from row pointers (never null) to positions: the
// row index map's lookup, one probe sequence per find, growing as it fills.
#pragma once

#include <stdint.h>

#include <vector>

#include "core/objects/qor_types.h"

class RowLookup {
 public:
  RowLookup() : slots_(16) {}

  // The row's position, -1 when absent.
  t_qor_int find(void *row) const {
    for (size_t i = home(row);; i = (i + 1) & mask()) {
      const Slot &s = slots_[i];
      if (s.row == row) return s.position;
      if (!s.row) return -1;
    }
  }

  // Adds the row or moves it to the position.
  void set(void *row, t_qor_int position) {
    if (2 * (count_ + 1) > slots_.size()) grow();
    size_t i = home(row);
    while (slots_[i].row && slots_[i].row != row) i = (i + 1) & mask();
    if (!slots_[i].row) count_++;
    slots_[i] = {row, position};
  }

  void erase(void *row) {
    size_t i = home(row);
    while (slots_[i].row != row) {
      if (!slots_[i].row) return;
      i = (i + 1) & mask();
    }
    // Backward shift: later rows of the run move into the gap they may use.
    for (size_t j = (i + 1) & mask(); slots_[j].row; j = (j + 1) & mask()) {
      size_t want = home(slots_[j].row);
      if (((j - want) & mask()) >= ((j - i) & mask())) {
        slots_[i] = slots_[j];
        i = j;
      }
    }
    slots_[i] = {nullptr, 0};
    count_--;
  }

  size_t size() const { return count_; }

 private:
  struct Slot {
    void *row;
    t_qor_int position;
  };
  size_t mask() const { return slots_.size() - 1; }
  size_t home(void *row) const {
    uint64_t h = (uint64_t)(uintptr_t)row * 0x9E3779B97F4A7C15ull;
    return (size_t)(h >> 32) & mask();
  }
  void grow() {
    std::vector<Slot> old(slots_.size() * 2);
    old.swap(slots_);
    count_ = 0;
    for (const Slot &s : old)
      if (s.row) set(s.row, s.position);
  }

  std::vector<Slot> slots_;
  size_t count_ = 0;
};
