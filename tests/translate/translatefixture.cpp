// The translator's tests' account, front object and preparation on the engine.
#include "translatefixture.h"

#include "dbaccess/dbcapsule.h"
#include "dbaccess/qdcapsule.h"
#include "value/datum.h"

namespace translatetest {

// The -1 tells a missing info table from a statement with 0 parameters.
int32_t Translation::parameterCount() const { return info ? info->getCell(0, 0)->asInt32() : -1; }

// Any severity other than 0 counts here, whereas ok() fails only from 4. The pointer is borrowed
// from the info table, so it must not outlive this Translation's info.
const Status* Translation::deferred() const {
  if (!info) return nullptr;
  const Status* s = info->getCell(0, 1)->getStatus();
  return s && s->severity() != 0 ? s : nullptr;
}

void TranslateFixture::SetUp() {
  AccountFixture::SetUp();
  // A fatal failure in the base SetUp returns only from that function, so without this check the
  // translator would be built on an account that is not ready.
  if (HasFatalFailure()) return;
  translator_ = std::make_unique<ODBCSQLTranslator>(syntax_.get(), nullptr, 0, 0);
}

void TranslateFixture::TearDown() {
  // The translator holds a bare pointer to syntax_, so it goes before the base class tears down.
  translator_.reset();
  AccountFixture::TearDown();
}

Translation TranslateFixture::translate(const std::string& sql, uint32_t options, bool secondText) {
  Translation t;
  auto statement = Ref<Text>::adopt(new Text(sql.c_str()));
  Table* info = nullptr;
  Text* text = nullptr;
  Text* second = nullptr;
  t.status = Ref<Status>::adopt(translator_->translate(statement.get(), &capsule(), &dict(),
                                                       options, &t.positionedCursor, &t.kind, &info,
                                                       &text, secondText ? &second : nullptr));
  // Adopted whatever the status says, so objects handed out beside a failure are released too.
  t.info = Ref<Table>::adopt(info);
  t.text = Ref<Text>::adopt(text);
  t.second = Ref<Text>::adopt(second);
  return t;
}

Ref<Status> TranslateFixture::prepare(const Translation& translation) {
  uint32_t number = 0;
  Ref<Status> allocated = Ref<Status>::adopt(capsule().allocateCursor(&number));
  // Lesser severities, such as warnings, still leave a usable number.
  if (allocated && allocated->severity() >= 4) return allocated;
  Cursor* cursor = nullptr;
  Ref<Status> found = Ref<Status>::adopt(capsule().getCursor(number, &cursor));
  if (!cursor) return found;
  Datum* parameters = nullptr;
  Table* description = nullptr;
  Ref<Status> prepared = Ref<Status>::adopt(
      cursor->prepare(translation.kind, translation.info.get(), translation.text.get(),
                      translation.second.get(), &parameters, &description));
  if (parameters) parameters->release();
  if (description) description->release();
  // Freed only after the last use of cursor; its own status is dropped, since callers want the
  // preparation's.
  Ref<Status>::adopt(capsule().freeCursor(number));
  return prepared;
}

}  // namespace translatetest
