#pragma once

// Undoing what a call of the engine began when an exception leaves it. A header of its own
// because every call that changes a statement (its allocation, prepare, execute) puts it back
// the same way.

#include <exception>
#include <utility>

namespace qbx::engine {

// Puts back what a call began when an exception leaves it (a statement half prepared, a result
// half read), so that the call the interface then answers with S1001 keeps nothing of it.
template <class Undo>
class UndoOnThrow {
 public:
  explicit UndoOnThrow(Undo undo) : undo_(std::move(undo)) {}
  ~UndoOnThrow() {
    if (std::uncaught_exceptions() > exceptions_) undo_();
  }
  UndoOnThrow(const UndoOnThrow&) = delete;
  UndoOnThrow& operator=(const UndoOnThrow&) = delete;

 private:
  Undo undo_;
  int exceptions_ = std::uncaught_exceptions();
};

}  // namespace qbx::engine
