// The capsule base: the database connection's options and their defaults, the transaction
// flags, the construction arguments and the cursor slot table through which requests reach
// cursors by number. Nothing here depends on the call interface; QdCapsule adds that.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "object/ref.h"
#include "object/status.h"
#include "table/indexedtable.h"
#include "table/table.h"
#include "value/datetime.h"
#include "value/number.h"
#include "value/text.h"

class Cursor;

// The three option statuses that the capsule and the cursors share (static, never freed).
ErrorStatus& invalidOptionValueStatus();
ErrorStatus& optionValueChangedStatus();
ErrorStatus& featureNotProvidedStatus();

// A service object made by the capsule factory and ended through destroy(). Operations answer
// null for success or a status with a reference for the caller.
class DBCapsule {
 public:
  static constexpr int32_t kConnectOptionRows = 10;

  DBCapsule(Text* database, Text* user, Text* password, Text* options, int32_t traceLevel,
            uintptr_t dictionaryContext);
  DBCapsule(const DBCapsule&) = delete;
  DBCapsule& operator=(const DBCapsule&) = delete;

  // Deletes every cursor in a slot, disconnects, deletes the capsule; the Disconnect status.
  static Status* destroy(DBCapsule* capsule);

  virtual Status* takeStatus() = 0;
  virtual Status* Disconnect() = 0;
  virtual ~DBCapsule();
  virtual Datum* getCurrentQualifier();
  virtual Text* getCurrentOwner();
  virtual Status* allocateCursor(uint32_t* number);
  virtual Status* freeCursor(uint32_t number);
  virtual uint32_t getMaxCursors() = 0;
  virtual Cursor* newCursor() = 0;
  virtual Status* spareQuery(Datum** out) = 0;
  virtual Status* getConnectOptions(IndexedTable** table);
  virtual Status* setConnectOption(Number* option, Datum* value, Datum** inEffect) = 0;
  virtual Status* transact(int32_t ignored, int32_t completionType) = 0;
  virtual Status* statementCompleted(Cursor* cursor, Number** committed) = 0;
  virtual Status* getTransactState(Number** state) = 0;
  virtual Status* spareOperation(void* first, void* second) = 0;
  virtual DateTime* currentDateTime();
  virtual void* spareHookA() { return nullptr; }
  virtual void* spareHookB() { return nullptr; }
  virtual Status* executeImmediate(Text* sql, Datum* parameters, Table** rows);
  // Where the database's catalog stands now, for a cache above the capsule that keeps what it
  // read of the catalog (the translations): false where the database keeps nothing.
  virtual bool catalogVersion(std::vector<int64_t>*) { return false; }
  // Opens the request's one moment in the database, before the translation reads the catalog:
  // where the database has moments, what the request reads and prepares is read at one.
  virtual void openRequestMoment() {}

  uintptr_t getContext() const { return dictionaryContext_; }
  Text* getDatabaseName() const { return Ref<Text>(database_).leak(); }
  int32_t getNameMapping() const { return nameMapping_; }
  int32_t getUseFileInfo() const { return useFileInfo_; }
  int32_t getRetryAsDatabaseSQL() const { return retryAsDatabaseSql_; }
  int32_t traceLevel() const { return traceLevel_; }

  Status* getCursor(uint32_t number, Cursor** cursor) const;
  Status* findCursorByName(Text* name, Cursor** cursor) const;
  Status* freeCursor(Cursor* cursor);

  // The per-cursor defaults that a new cursor copies, and the capsule's statement-option values
  // that every cursor's options report shows.
  int32_t maxLengthDefault() const { return maxLength_; }
  int32_t maxRowsDefault() const { return maxRows_; }
  int32_t translationOptionsDefault() const { return translationOptions_; }
  int32_t option1953Default() const { return option1953_; }
  Number* concurrencyDefault() const { return concurrency_.get(); }
  Number* cursorTypeDefault() const { return cursorType_.get(); }
  Number* noScanDefault() const { return noScan_.get(); }
  Number* simulateCursorDefault() const { return simulateCursor_.get(); }
  bool autocommitOn() const { return autocommit_ != 0; }

  // The dictionary's own statements (listings, select lists, describe probes) run between
  // these two calls: completing one neither closes the client's other cursors nor begins the
  // pending transaction. Calls nest.
  void enterInternalUse() { ++internalUse_; }
  void leaveInternalUse() {
    if (internalUse_ > 0) --internalUse_;
  }
  bool internalUse() const { return internalUse_ > 0; }
  uint32_t slotCount() const { return slotCount_; }

 protected:
  Ref<Number> accessMode_;
  Ref<Number> autocommitValue_;
  Ref<Datum> currentQualifier_;
  Ref<Number> packetSize_;
  Ref<Number> txnIsolation_;
  Ref<Text> currentOwner_;
  Ref<Datum> nationalLanguage_;
  Ref<Datum> localeText_;
  Ref<Number> concurrency_;
  Ref<Number> cursorType_;
  Ref<Number> noScan_;
  Ref<Number> simulateCursor_;
  Ref<Text> database_;
  Ref<Text> user_;
  Ref<Text> password_;
  Ref<Text> options_;
  int32_t traceLevel_;
  uint32_t slotCount_ = 0;
  std::unique_ptr<Cursor*[]> slots_;
  uintptr_t dictionaryContext_;
  uint8_t autocommit_ = 1;
  uint8_t boundary_ = 0;
  uint8_t workPending_ = 0;
  uint8_t cursorsMade_ = 0;
  int32_t maxLength_ = 0;
  int32_t maxRows_ = 0;
  int32_t translationOptions_ = 0;
  int32_t option1953_ = 4000;
  int32_t nameMapping_ = 0;
  int32_t useFileInfo_ = 0;
  int32_t retryAsDatabaseSql_ = 0;
  Ref<IndexedTable> connectOptions_;
  int32_t internalUse_ = 0;

  // The occupied slots in slot order.
  template <class F>
  void forEachCursor(F&& f) const {
    for (uint32_t i = 0; i < slotCount_; ++i)
      if (slots_[i]) f(i, slots_[i]);
  }
  // Takes the cursor out of its slot without deleting it (parking).
  Cursor* takeFromSlot(uint32_t number);
  void putInSlot(uint32_t number, Cursor* cursor) { slots_[number] = cursor; }
};
