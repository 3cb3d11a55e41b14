/*
 * Sets up NIHCL before any benchmark runs and returns 1 on unrecognized command-line arguments.
 */
#include <benchmark/benchmark.h>

#include "platform/nihcl/nihcl.h"

int main(int argc, char** argv) {
  NIHCL::initialize();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
