// A gate that worker threads wait at until the test opens it, counting those
// that arrived.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

struct WorkerGate {
  std::mutex m;
  std::condition_variable cv;
  int entered = 0;
  bool open = false;

  void pass() {
    std::unique_lock<std::mutex> lock(m);
    entered++;
    cv.notify_all();
    cv.wait(lock, [&] { return open; });
  }
  // False when fewer than n arrived within the time-out.
  bool wait_entered(int n) {
    std::unique_lock<std::mutex> lock(m);
    return cv.wait_for(lock, std::chrono::seconds(20), [&] { return entered >= n; });
  }
  void release() {
    std::lock_guard<std::mutex> lock(m);
    open = true;
    cv.notify_all();
  }
};
