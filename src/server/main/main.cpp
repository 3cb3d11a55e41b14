// The entry of the qdodbcsrv executable; everything else is in the server library so that
// tests and fuzzing reach it.
#include "server/serverprocess.h"
#include "server/startup.h"

namespace {

// The terminate signals are held before the static constructors of the program run (only the
// sanitizers' own come first), so that none meets the process with its default action in its
// first moments. Only the executable does this: a program that links the library for tests
// keeps its signals.
[[gnu::constructor(101)]] void holdTerminateSignalsAtStart() { holdTerminateSignals(); }

}  // namespace

int main(int argc, char** argv) { return serverMain(argc, argv); }
