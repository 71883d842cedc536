// The benchmark programs' run: google-benchmark's, with an exit status that
// says whether any benchmark reported an error.
#include "bench_check.h"

#include <memory>
#include <vector>

namespace {

// Passes each report on to the display the command line asks for, counting
// the runs that ended in an error.
class ErrorCounter : public benchmark::BenchmarkReporter {
 public:
  explicit ErrorCounter(benchmark::BenchmarkReporter *display) : display_(display) {}
  bool ReportContext(const Context &context) override { return display_->ReportContext(context); }
  void ReportRuns(const std::vector<Run> &runs) override {
    for (const Run &r : runs) errors += r.error_occurred;
    display_->ReportRuns(runs);
  }
  void Finalize() override { display_->Finalize(); }
  int errors = 0;

 private:
  benchmark::BenchmarkReporter *display_;
};

}  // namespace

int bench_check::run(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  ErrorCounter reporter(benchmark::CreateDefaultDisplayReporter());
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return reporter.errors ? 1 : 0;
}
