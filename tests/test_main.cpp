#include <gtest/gtest.h>

#include "platform/nihcl/nihcl.h"

// Every test binary starts like the server: the class registry runs its initializers before any
// object is streamed.
int main(int argc, char** argv) {
  NIHCL::initialize();
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
