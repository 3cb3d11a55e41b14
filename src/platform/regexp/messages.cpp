// The matcher's messages, one per failure, each behind its class letter; a table of its own so
// that compile and execute report through the same texts.
#include <array>
#include <cstddef>

#include "platform/regexp/matcher.h"
#include "platform/regexp/program.h"

namespace rx {

namespace {

// In the order of Failure.
constexpr std::array kMessages = {
    "ENULL argument",
    "Eregexp too big",
    "Fout of memory",
    "Etoo many ()",
    "Eunmatched ()",
    "Ejunk on end",
    "E*+ operand could be empty",
    "Enested *?+",
    "Einvalid [] range",
    "Eunmatched []",
    "Einternal urp",
    "E?+* follows nothing",
    "Etrailing \\",
    "ENULL parameter",
    "Ecorrupted program",
    "Fmemory corruption",
    "Ecorrupted pointers",
    "Einternal foulup",
    "Ematch too complex",
};
static_assert(kMessages.size() == static_cast<size_t>(Failure::kTooComplex) + 1);

}  // namespace

const char* messageOf(Failure failure) { return kMessages[static_cast<size_t>(failure)]; }

void ProgramDeleter::operator()(Program* program) const noexcept { delete program; }

}  // namespace rx
