// The entry of the qdodbcsrv executable; everything else is in the server library so that
// tests and fuzzing reach it.
#include "server/startup.h"

int main(int argc, char** argv) { return serverMain(argc, argv); }
