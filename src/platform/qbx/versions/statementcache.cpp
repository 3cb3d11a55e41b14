// The connection's kept prepared statements (statementcache.h): taken by their text and the
// authority's version, given back reset. A file of its own beside the statements it keeps, since
// the engine's prepare and its statements' end both pass through it.
#include "platform/qbx/versions/statementcache.h"

#include <algorithm>

#include "platform/qbx/interface/qbx.h"
#include "platform/qbx/versions/catalogversion.h"

namespace qbx::engine {

int StatementCache::prepare(sqlite3* db, const std::string& sql, const Version& authority,
                            sqlite3_stmt** stmt, const char** tail,
                            ProgramDescription* description) {
  *description = {};
  if (cachesEnabled() && !authority.empty()) {
    auto found = std::find_if(kept_.rbegin(), kept_.rend(), [&](const Kept& kept) {
      return CatalogVersion::same(kept.at, authority) && kept.sql == sql;
    });
    if (found != kept_.rend()) {
      *stmt = found->stmt;
      *tail = sql.c_str() + sql.size();
      *description = std::move(found->description);
      if (description->number != 0) ++descriptionHits_;
      kept_.erase(std::next(found).base());
      ++hits_;
      return SQLITE_OK;
    }
  }
  return sqlite3_prepare_v2(db, sql.c_str(), -1, stmt, tail);
}

void StatementCache::giveBack(sqlite3_stmt* stmt, Version authorityAtPrepare, bool lastStepFailed,
                              ProgramDescription description) {
  if (stmt == nullptr) return;
  // A reset not made since the failure still answers it: such a statement goes too.
  const bool clean = sqlite3_reset(stmt) == SQLITE_OK && !lastStepFailed;
  const char* sql = sqlite3_sql(stmt);
  if (!clean || !cachesEnabled() || authorityAtPrepare.empty() || sql == nullptr) {
    sqlite3_finalize(stmt);
    return;
  }
  sqlite3_clear_bindings(stmt);
  // One copy of a text: the one kept at the newer version stays. Versions only grow between
  // the connection's moves, and a move grows the first part.
  auto same = std::find_if(kept_.begin(), kept_.end(),
                           [&](const Kept& kept) { return kept.sql == std::string_view(sql); });
  if (same != kept_.end()) {
    if (CatalogVersion::newer(same->at, authorityAtPrepare)) {
      sqlite3_finalize(stmt);
      return;
    }
    sqlite3_finalize(same->stmt);
    kept_.erase(same);
  }
  try {
    if (kept_.size() >= kMaxKept) {
      sqlite3_finalize(kept_.front().stmt);
      kept_.erase(kept_.begin());
    }
    kept_.push_back({sql, std::move(authorityAtPrepare), stmt, std::move(description)});
  } catch (...) {
    sqlite3_finalize(stmt);
  }
}

void StatementCache::clear() {
  for (const Kept& kept : kept_) sqlite3_finalize(kept.stmt);
  kept_.clear();
  for (const auto& [sql, stmt] : probes_) sqlite3_finalize(stmt);
  probes_.clear();
}

size_t StatementCache::keptCount(std::string_view sql) const {
  return static_cast<size_t>(
      std::count_if(kept_.begin(), kept_.end(), [&](const Kept& kept) { return kept.sql == sql; }));
}

sqlite3_stmt* StatementCache::probe(sqlite3* db, const char* sql, int* failure) {
  // The texts are the engine's constants: the same pointer is the same text.
  for (const auto& [text, stmt] : probes_)
    if (text == sql) return stmt;
  sqlite3_stmt* stmt = nullptr;
  const int prepared = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
  if (prepared != SQLITE_OK || stmt == nullptr) {
    sqlite3_finalize(stmt);
    *failure = prepared != SQLITE_OK ? prepared : SQLITE_MISUSE;
    return nullptr;
  }
  try {
    probes_.emplace_back(sql, stmt);
  } catch (...) {
    sqlite3_finalize(stmt);
    *failure = SQLITE_NOMEM;
    return nullptr;
  }
  return stmt;
}

}  // namespace qbx::engine
