// Writes the seed corpus of fuzz_server_cursor_requests: recipes of request sequences that
// allocate a cursor and run the statement, fetch, option and transaction requests on it.
#include <string>

#include "seedfolder.h"

namespace {

// Recipe bytes: the code as code - 100, the cell count, then the cells.
std::string request(int code, std::string cells, int count) {
  // The count isn't derived from the cells, so the caller must keep it equal to the number of
  // cells joined, not of bytes. The fetch request(123, small(0) + small(1), 2) gives 23, 2, 1, 0,
  // 1, 1.
  return std::string(1, static_cast<char>(code - 100)) + static_cast<char>(count) + cells;
}
// The braces matter: they list two characters, a tag and its value, where parentheses would mean a
// repeat count and a character.
std::string small(int value) { return std::string{'\x01', static_cast<char>(value)}; }
std::string statement(int index) { return std::string{'\x04', static_cast<char>(index)}; }
// A NULL cell is its tag alone; a plain "\0" literal would make an empty string.
const std::string kNull(1, '\0');

// Counts as one cell of its request, though it holds four. The 4 in its head matches the small
// cells that follow, so the two must change together.
std::string parameterRow(int sqlType, int value) {
  return std::string{'\x05', '\x01', '\x04'} + small(1) + small(sqlType) + small(0) + small(value);
}

}  // namespace

int main(int argc, char** argv) {
  return runSeedWriter(argc, argv, [](SeedFolder& folder) {
    const std::string allocate = request(104, "", 0);
    folder.write("select_and_fetch", allocate +
                                         request(122, small(0) + statement(0) + kNull + small(1), 4) +
                                         request(123, small(0) + small(1), 2) +
                                         request(123, small(0) + small(5), 2));
    folder.write("prepare_execute", allocate + request(119, small(0) + statement(2), 2) +
                                        request(120, small(0), 1) +
                                        request(121, small(0) + parameterRow(4, 9) + small(5) +
                                                         small(2), 4));
    folder.write("manual_commit", allocate + request(103, small(102) + small(0), 2) +
                                      request(122, small(0) + statement(4) + kNull + small(1), 4) +
                                      request(126, "", 0) + request(125, small(0) + small(2), 2));
    std::string every = allocate;
    // Covers 27 codes, each with the single cell 0. Code 104 is among them, so the allocation is
    // requested a second time midway.
    for (int code = 100; code <= 126; ++code) every += request(code, small(0), 1);
    folder.write("every_code_on_cursor_0", every);
    folder.write("names_and_options", allocate + request(108, small(0) + statement(7), 2) +
                                          request(107, small(0), 1) + request(109, small(0), 1) +
                                          request(110, small(0) + small(1) + small(0), 3));
  });
}
