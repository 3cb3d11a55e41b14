#pragma once

// The translator's tests' account: the dictionary tests' fixture account with its dictionary
// and capsule, a translator front object over them, and the preparation of a translation on a
// cursor of the engine.

#include <cstdint>
#include <memory>
#include <string>

#include "accountfixture.h"
#include "dbaccess/cursor.h"
#include "object/ref.h"
#include "object/status.h"
#include "table/table.h"
#include "translate/sqltranslator.h"
#include "value/text.h"

namespace translatetest {

struct Translation {
  Ref<Status> status;
  Cursor* positionedCursor = nullptr;
  int32_t kind = -1;
  Ref<Table> info;
  Ref<Text> text;
  Ref<Text> second;

  bool ok() const { return !status || status->severity() < 4; }
  std::string sql() const { return text ? text->chars() : "<none>"; }
  std::string message() const { return status ? status->message() : ""; }
  uint32_t code() const { return status ? status->code() : 0; }
  int32_t parameterCount() const;
  // The deferred refusal of cell (0,1), none when the statement may be prepared.
  const Status* deferred() const;
};

class TranslateFixture : public catalogtest::AccountFixture {
 protected:
  void SetUp() override;
  void TearDown() override;

  Translation translate(const std::string& sql, uint32_t options = 0, bool secondText = false);
  // Prepares the translation on a cursor of the capsule; the status of the preparation.
  Ref<Status> prepare(const Translation& translation);

  std::unique_ptr<ODBCSQLTranslator> translator_;
};

}  // namespace translatetest
