// jaudiowrapper on the JACK type, against a dummy JACK server of the test's own.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "kernel_fixture.h"
#include "pluginhost/jaudiowrapper.h"

// Runs the wrapper against a real JACK server process with the dummy driver, started for the test
// under a name that holds the process id. The test polls until the server answers, makes the
// device again, then starts it and counts blocks arriving on JACK's thread. The counters are
// atomic because that thread writes them while the test thread reads them. TearDown frees the
// wrapper before it ends the server, so the client leaves while its server still runs.
extern char **environ;

namespace {

struct BlockCounter {
  std::atomic<int> blocks{0};
  std::atomic<int> frames{0};
  std::atomic<bool> on_main{false};
  std::thread::id main_thread = std::this_thread::get_id();
};

void *count_block(void *owner, const float *const *, int, float *const *, int, int frames) {
  auto *c = (BlockCounter *)owner;
  c->frames = frames;
  if (std::this_thread::get_id() == c->main_thread) c->on_main = true;
  // Counted last: a test that sees the new count also sees the frames and on_main values stored
  // for that block.
  c->blocks++;
  return nullptr;
}

bool wait_for(const std::function<bool()> &done, int milliseconds) {
  for (int waited = 0; waited < milliseconds; waited += 20) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // One more look after the last sleep catches a condition that came true during it. A limit of
  // 10000 ms gives 500 polls before this one.
  return done();
}

class JackServerTest : public ::testing::Test {
 protected:
  static constexpr int kRate = 48000;
  static constexpr int kPeriod = 256;

  void SetUp() override {
    jaudiowrapper_initclass();
    name_ = "qor_test_" + std::to_string(getpid());
    // Set before the wrapper exists, so that JACK clients in this process which name no server
    // connect to this one.
    setenv("JACK_DEFAULT_SERVER", name_.c_str(), 1);
    const std::string rate = std::to_string(kRate), period = std::to_string(kPeriod);
    const char *argv[] = {"jackd", "--no-realtime", "-n", name_.c_str(), "-d", "dummy",
                          "-r",    rate.c_str(),    "-p", period.c_str(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const int rc = posix_spawnp(&server_, "jackd", &actions, nullptr, (char *const *)argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // A skip in SetUp leaves out the test body but TearDown still runs, which is why it checks
    // both x_ and server_.
    if (rc != 0) GTEST_SKIP() << "jackd is not installed";
  }
  void TearDown() override {
    if (x_) object_free(x_);
    if (server_ > 0) {
      kill(server_, SIGTERM);
      // Waiting for the child keeps it from staying behind as a zombie process.
      waitpid(server_, nullptr, 0);
    }
  }

  // Output device names once the server answers.
  int output_devices() {
    t_symbol **names = nullptr;
    t_qor_int count = 0;
    object_method(x_, gensym("getdevicenames"), (intptr_t)1, &names, &count);
    sysmem_freeptr(names);
    return (int)count;
  }

  std::string name_;
  pid_t server_ = -1;
  BlockCounter counter_;
  t_object *x_ = nullptr;
};

TEST_F(JackServerTest, JackDeviceListsRatesStartsAndRunsBlocksOffTheMainThreadUntilStopped) {
  x_ = (t_object *)object_new(gensym("nobox"), gensym("jaudiowrapper"), &counter_, gensym("JACK"));
  ASSERT_NE(x_, nullptr);
  ASSERT_TRUE(wait_for([&] { return output_devices() > 0; }, 10000)) << "dummy JACK server did not come up";
  // The device made at creation may predate the server: make it again.
  t_symbol **inputs = nullptr, **outputs = nullptr;
  t_qor_int ni = 0, no = 0;
  object_method(x_, gensym("getdevicenames"), (intptr_t)0, &inputs, &ni);
  object_method(x_, gensym("getdevicenames"), (intptr_t)1, &outputs, &no);
  ASSERT_GT(no, 0);
  object_method(x_, gensym("createdevice"), ni > 0 ? inputs[0] : gensym(""), outputs[0]);
  sysmem_freeptr(inputs);
  sysmem_freeptr(outputs);

  double *rates = nullptr;
  t_qor_int count = 0;
  object_method(x_, gensym("getsamplerates"), &rates, &count);
  ASSERT_GT(count, 0);
  EXPECT_EQ(rates[0], (double)kRate);
  sysmem_freeptr(rates);
  t_qor_int channels = -1;
  object_method(x_, gensym("getnumoutputchannels"), &channels);
  EXPECT_GT(channels, 0);

  object_method(x_, gensym("setiocallback"), (t_jaudiowrapper_iofn)count_block);
  object_method(x_, gensym("start"));
  ASSERT_TRUE(wait_for([&] { return counter_.blocks >= 5; }, 5000));
  EXPECT_EQ(counter_.frames, kPeriod);
  EXPECT_FALSE(counter_.on_main);

  object_method(x_, gensym("stop"));
  // Read after stop has returned. A block lasts 256 / 48000 s, about 5.3 ms, so a device still
  // running would add some 18 blocks in the 100 ms that follow.
  const int stopped_at = counter_.blocks;
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(counter_.blocks, stopped_at);
}

}  // namespace
