// The status family (Status, NullStatus, ErrorStatus), the layout of its code words and the
// shared statuses that every operation reports through.
#pragma once

#include <cstdint>
#include <string>

#include "object/object.h"

// Severity names indexed by severity; 4 or more is a failure.
inline constexpr const char* kSeverityNames[8] = {"SUCCESS", "INFO",       "SEVERITY 2", "WARNING",
                                                  "ERROR",   "SEVERITY 5", "SEVERE",     "FATAL"};
inline constexpr int32_t kFailureSeverity = 4;

// Facility numbers (bits 17-27 of a code word).
enum Facility : uint16_t {
  DATUMERR = 1,
  MODULERR = 2,
  DBACCERR = 7,
  OIOERR = 10,
  REXPERR = 11,
  MEMERR = 14,
  XIOERR = 16,
  DAZOVUDA = 18,
  DBCAPERR = 19,
};

// The code word: severity in bits 28-30, facility in bits 17-27, internal flag in bit 16, id in
// bits 0-15.
namespace statuscode {
inline constexpr uint32_t kInternalFlag = 0x10000;
constexpr uint32_t make(uint32_t severity, uint32_t facility, uint32_t id, bool internal = false) {
  return (severity & 7) << 28 | (facility & 0x7FF) << 17 | (internal ? kInternalFlag : 0) |
         (id & 0xFFFF);
}
constexpr int32_t severity(uint32_t code) { return static_cast<int32_t>(code >> 28 & 7); }
constexpr uint16_t facility(uint32_t code) { return static_cast<uint16_t>(code >> 17 & 0x7FF); }
constexpr uint16_t id(uint32_t code) { return static_cast<uint16_t>(code & 0xFFFF); }
}  // namespace statuscode

// The outcome of an operation. A plain Status is success; it is also the base of the family.
class Status : public Object {
 public:
  Status() = default;
  // Copies only the root part, so the copy of any status is a success status.
  Status(const Status&) : Object() {}

  static const Class& desc();
  const Class* isA() const override { return &desc(); }

  virtual bool isNull() const { return false; }
  virtual int32_t severity() const { return 0; }
  virtual uint16_t facilityNumber() const { return 0; }
  virtual uint16_t errorId() const { return 0; }
  virtual bool isInternal() const { return true; }
  virtual uint32_t code() const { return 0; }
  virtual int32_t externError() const { return 0; }
  virtual const char* facilityName() const { return "UNKNOWN"; }
  virtual const char* message() const { return ""; }
  const char* severityName() const { return kSeverityNames[severity() & 7]; }
  Status* asStatus() { return this; }
  bool isFailure() const { return severity() >= kFailureSeverity; }

  Object* shallowCopy() const override { return new Status(*this); }
  bool isEqual(const Object& other) const override;
  int32_t compare(const Object& other) const override;
  void printOn(std::ostream& out) const override;

  bool storeXIO(XIO& xio) const override;
  bool readXIO(XIO& xio) override;
  int32_t xioTypeCode() const override { return 26; }
  Object* newForXIO() const override { return new Status; }
};

// Success that marks a missing value.
class NullStatus : public Status {
 public:
  NullStatus() = default;
  NullStatus(const NullStatus&) : Status() {}

  static const Class& desc();
  const Class* isA() const override { return &desc(); }

  bool isNull() const override { return true; }
  const char* message() const override { return "Null Datum value."; }

  Object* shallowCopy() const override { return new NullStatus(*this); }
  int32_t xioTypeCode() const override { return 27; }
  Object* newForXIO() const override { return new NullStatus; }
};

// Every outcome other than plain success: a code word, a facility name and a message.
class ErrorStatus : public Status {
 public:
  // For the XIO reader: code 0, no strings.
  ErrorStatus() = default;
  // A null facility reads "UNKNOWN"; a null message becomes the generic text of the code.
  ErrorStatus(uint32_t code, bool isNull, const char* facility, const char* message,
              int32_t externError = 0);
  // An internal error of no facility: the code gets the internal flag.
  ErrorStatus(uint16_t id, int32_t severity, bool isNull, const char* message);
  ErrorStatus(const ErrorStatus& other);

  // A new counted status, or the shared out-of-memory status when memory runs out (for the
  // strings too); never null.
  static Status* create(uint32_t code, bool isNull, const char* facility, const char* message,
                        int32_t externError = 0);

  static const Class& desc();
  const Class* isA() const override { return &desc(); }

  bool isNull() const override { return isNull_; }
  int32_t severity() const override { return statuscode::severity(code_); }
  uint16_t facilityNumber() const override { return statuscode::facility(code_); }
  uint16_t errorId() const override { return statuscode::id(code_); }
  bool isInternal() const override { return (code_ & statuscode::kInternalFlag) != 0; }
  uint32_t code() const override { return code_; }
  int32_t externError() const override { return externError_; }
  const char* facilityName() const override { return facility_.c_str(); }
  // An internal error's "($01$)" marker is expanded into the support text on first request.
  const char* message() const override;

  // Null when memory runs out.
  Object* shallowCopy() const override;
  bool storeXIO(XIO& xio) const override;
  bool readXIO(XIO& xio) override;
  int32_t xioTypeCode() const override { return 8; }
  Object* newForXIO() const override { return new ErrorStatus; }

 private:
  uint32_t code_ = 0;
  bool isNull_ = false;
  int32_t externError_ = 0;
  std::string facility_;
  mutable std::string message_;
};

// The shared statuses: static, uncounted, handed out without a new reference. The success
// status is asked for by every value made and every cell stored, so it is had in line.
inline Status& successStatus() {
  static Status status;
  return status;
}
NullStatus& nullStatus();
// FATAL, MEMERR, id 1: "Out of memory.".
ErrorStatus& outOfMemoryStatus();
