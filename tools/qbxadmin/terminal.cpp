// What qbxadmin writes to a terminal: outside texts and whole lines with their control bytes
// shown as \xNN.

#include "terminal.h"

#include "common/logtext.h"

namespace qbxadmin {

namespace {

// The bytes a UTF-8 sequence takes from its lead byte on; 1 for any other byte.
size_t sequenceLength(unsigned char lead) {
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

// How much of the text may be written now: all of it but a UTF-8 sequence still cut short at its
// end, whose next byte decides whether it is a control (C2 9B is one).
size_t completeLength(const std::string& text) {
  for (size_t back = 1; back <= 3 && back <= text.size(); ++back) {
    const auto byte = static_cast<unsigned char>(text[text.size() - back]);
    if (byte < 0x80) break;
    if (byte >= 0xC0) return sequenceLength(byte) > back ? text.size() - back : text.size();
  }
  return text.size();
}

}  // namespace

std::string terminalText(std::string_view text) { return readableInLog(text); }

TerminalLines::~TerminalLines() {
  pass(pending_.size());
  target_->pubsync();
}

TerminalLines::int_type TerminalLines::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  pending_ += traits_type::to_char_type(c);
  if (pending_.back() == '\n') passLines();
  return c;
}

std::streamsize TerminalLines::xsputn(const char* text, std::streamsize count) {
  pending_.append(text, static_cast<size_t>(count));
  passLines();
  return count;
}

int TerminalLines::sync() {
  pass(completeLength(pending_));
  return target_->pubsync();
}

void TerminalLines::passLines() {
  const size_t end = pending_.rfind('\n');
  if (end != std::string::npos) pass(end + 1);
}

void TerminalLines::pass(size_t length) {
  std::string shown;
  size_t start = 0;
  while (start < length) {
    const size_t end = pending_.find('\n', start);
    const size_t stop = end == std::string::npos || end >= length ? length : end;
    shown += readableInLog(std::string_view(pending_).substr(start, stop - start));
    if (stop < length) shown += '\n';
    start = stop + 1;
  }
  pending_.erase(0, length);
  target_->sputn(shown.data(), static_cast<std::streamsize>(shown.size()));
}

}  // namespace qbxadmin
