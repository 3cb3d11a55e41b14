// ODBCSvc: construction and destruction, the dispatch of request codes and the response
// framing. The handlers live in qdosvcconnection.cpp, qdosvcstatement.cpp and
// qdosvccatalog.cpp.
#include "server/qdosvc.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <new>
#include <sstream>

#include "common/logtext.h"
#include "common/servererrors.h"
#include "dbaccess/cursor.h"
#include "dbaccess/qdcapsule.h"
#include "object/allocating.h"
#include "object/modulestatus.h"
#include "platform/qbx/interface/qbx.h"
#include "server/serverprocess.h"
#include "stream/xio.h"
#include "table/indexedtable.h"
#include "table/tableinitparser.h"
#include "value/nildatum.h"

namespace {

// A relative name, so the file is looked for in the process's working directory.
constexpr const char* kSyntaxFile = "raduzod.zvs";
constexpr const char* kLoggerName = "request and response logger";
constexpr int32_t kPrintFlags = 9;
// Shows neither the characters nor the length of a password.
constexpr const char* kPasswordMask = "********";

struct RequestName {
  int32_t code;
  const char* name;
};

// requestName() searches by code, so the order is free here, unlike in kHandlers.
constexpr RequestName kRequestNames[] = {
    {100, "GetRequests"},    {101, "GetInfo"},          {102, "GetOptions"},
    {103, "SetOption"},      {104, "AllocateCursor"},   {105, "CloseCursor"},
    {106, "FreeCursor"},     {107, "GetCursorName"},    {108, "SetCursorName"},
    {109, "GetStmtOptions"}, {110, "SetStmtOption"},    {111, "Tables"},
    {112, "Columns"},        {113, "SpecialColumns"},   {114, "Statistics"},
    {115, "Procedures"},     {116, "ProcedureColumns"}, {117, "GetTypeInfo"},
    {118, "NativeSQL"},      {119, "Prepare"},          {120, "Describe"},
    {121, "Execute"},        {122, "ExecDirect"},       {123, "Fetch"},
    {124, "MoreResults"},    {125, "Transact"},         {126, "TransactState"},
};

const char* orNull(const Text* text) { return text ? text->chars() : "NULL"; }

// The start of the text is tested first, so that at[-1] is never read before it. Only a blank
// separates words; a tab does not.
bool startsWord(const char* text, const char* at) { return at == text || at[-1] == ' '; }
bool endsWord(const char* end) { return *end == '\0' || *end == ' '; }

// "Unable to open file: %.128s" (MODULERR, ERROR, 6).
Status* unableToOpen(const char* name) {
  // The fixed words take 21 characters, the name at most 128 and the NUL one: 150 of the 160.
  char message[160];
  std::snprintf(message, sizeof message, "Unable to open file: %.128s", name);
  return ErrorStatus::create(statuscode::make(4, MODULERR, 6), false, "MODULERR", message);
}

const Table* asTable(const Object* object) {
  return object && object->isKindOf(Table::desc()) ? static_cast<const Table*>(object) : nullptr;
}

}  // namespace

// Later occurrences are not tried: "-nativeSQLx -nativeSQL" gives false, because the first match
// runs on into an x.
bool firstOccurrenceIsWholeWord(const char* text, const char* word) {
  const char* at = std::strstr(text, word);
  return at && startsWord(text, at) && endsWord(at + std::strlen(word));
}

// Gives the offset of the last match that stands as a whole word, or -1. In "-XIO -REVU -XIO" the
// word "-XIO" gives 11. The word must not be empty, since the search restarts one character after
// each match.
int32_t lastWholeWordPosition(const char* text, const char* word) {
  int32_t last = -1;
  const size_t length = std::strlen(word);
  for (const char* at = std::strstr(text, word); at; at = std::strstr(at + 1, word))
    if (startsWord(text, at) && endsWord(at + length)) last = static_cast<int32_t>(at - text);
  return last;
}

// handleRequest() indexes this by the code's distance from kFirstRequest, so the entries must stay
// in code order without gaps: code 103 is entry 3, SetOption. A new request needs its place here
// and a name in kRequestNames.
const ODBCSvc::Handler ODBCSvc::kHandlers[] = {
    &ODBCSvc::GetRequests,    &ODBCSvc::GetInfo,       &ODBCSvc::GetOptions,
    &ODBCSvc::SetOption,      &ODBCSvc::AllocateCursor, &ODBCSvc::CloseCursor,
    &ODBCSvc::FreeCursor,     &ODBCSvc::GetCursorName, &ODBCSvc::SetCursorName,
    &ODBCSvc::GetStmtOptions, &ODBCSvc::SetStmtOption, &ODBCSvc::Tables,
    &ODBCSvc::Columns,        &ODBCSvc::SpecialColumns, &ODBCSvc::Statistics,
    &ODBCSvc::Procedures,     &ODBCSvc::ProcedureColumns, &ODBCSvc::GetTypeInfo,
    &ODBCSvc::NativeSQL,      &ODBCSvc::Prepare,       &ODBCSvc::Describe,
    &ODBCSvc::Execute,        &ODBCSvc::ExecDirect,    &ODBCSvc::Fetch,
    &ODBCSvc::MoreResults,    &ODBCSvc::Transact,      &ODBCSvc::TransactState,
};

// The numbers are shared by all callers and live as long as the process. A kind other than 1, 2 or
// 10 gets the zero.
Number& ODBCSvc::executeResultKind(int32_t kind) {
  static Number zero(int32_t{0}), one(int32_t{1}), two(int32_t{2}), ten(int32_t{10});
  switch (kind) {
    case 1: return one;
    case 2: return two;
    case 10: return ten;
    default: return zero;
  }
}

const char* ODBCSvc::requestName(int32_t code) {
  for (const RequestName& entry : kRequestNames)
    if (entry.code == code) return entry.name;
  return "UnrecognizedRequest";
}

// ---- construction ------------------------------------------------------------------------

ODBCSvc::ODBCSvc(Text* databaseName, Text* userName, Text* password, Text* options,
                 int32_t debugLevel, Status** status)
    : debugLevel_(debugLevel) {
  if (status) *status = nullptr;
  if (debugLevel_ > 1) logStartupLines(databaseName, userName, password, options);
  construct(databaseName, userName, password, options);
  // keep() holds nothing of severity 0, so a null here means a clean start. A held status below
  // kFailureSeverity did not stop construct() but is still reported below.
  if (!held_) return;
  if (debugLevel_ > 1) {
    std::ostringstream printed;  // it may name the client's account and user
    held_->printOn(printed);
    std::cerr << "Startup error in ODBCSvc::ODBCSvc(): " << readableInLog(printed.str()) << '\n';
  }
  // The one reference goes to the caller if it asked for it. Otherwise the object keeps it, and
  // handleRequest() answers every request with it instead of running a handler.
  if (status)
    *status = held_;
  else
    startupStatus_ = Ref<Status>::adopt(held_);
  held_ = nullptr;
}

void ODBCSvc::logStartupLines(Text* databaseName, Text* userName, Text* password,
                              Text* options) const {
  // The names and the options may be a listening client's: each stays on its line.
  std::cerr << "User name:     " << readableInLog(orNull(userName)) << '\n'
            << "User password: " << (password ? kPasswordMask : "NULL") << '\n'
            << "Database name: " << readableInLog(orNull(databaseName)) << '\n'
            << "Debug level:   " << debugLevel_ << "\n\n"
            << "ODBCSvc flags: " << readableInLog(orNull(options)) << '\n';
}

// Takes over the caller's reference and holds the most severe status so far; on a tie the earlier
// one stays and the new one is released. The result says whether construction may go on, and it
// stays false once a failure is held, even for a null status.
bool ODBCSvc::keep(Status* status) {
  if (!status) return !held_ || held_->severity() < kFailureSeverity;
  if (status->severity() > (held_ ? held_->severity() : 0)) {
    if (held_) held_->release();
    held_ = status;
  } else {
    status->release();
  }
  return !held_ || held_->severity() < kFailureSeverity;
}

void ODBCSvc::construct(Text* databaseName, Text* userName, Text* password, Text* options) {
  // The login is the client's first request to the engine: what meets another connection's lock
  // in it, the connect and the dictionary's first reads, waits one busy time-out in all.
  qbx::beginRequest();
  // A destructor ends the request on each of the early returns below as well as at the end.
  struct LoginEnd {
    ~LoginEnd() { qbx::endRequest(); }
  } loginEnd;
  // Each step stops the construction if it fails. What was made before stays in the members, and
  // the destructor frees it.
  if (!keep(makeSharedAnswers())) return;
  setOptionFlags(options);
  if (!keep(readSyntaxTable())) return;

  if (!keep(QdODBCDict::create(syntaxTable_.get(), options, debugLevel_, &dictionary_))) return;
  // The translator and the capsule both take this context, so the dictionary has to exist before
  // either.
  const int32_t context = dictionary_->getContext();

  translator_ = new (std::nothrow)
      ODBCSQLTranslator(syntaxTable_.get(), options, debugLevel_, context);
  // The non-throwing new gives null when memory runs out, which is turned into a status here like
  // any other failed step.
  if (!keep(translator_ ? nullptr : &outOfMemoryStatus())) return;
  syntaxTable_ = Ref<Table>();

  if (!keep(QdCapsule::create(&capsule_, databaseName, userName, password, options, debugLevel_,
                              static_cast<uintptr_t>(context))))
    return;
  // The dictionary was made before there was a capsule, so it learns of it only now.
  dictionary_->setCapsule(capsule_);

  logger_ = new (std::nothrow) TableStream(kLoggerName);
  if (!keep(logger_ ? nullptr : &outOfMemoryStatus())) return;
  Number* flags = new Number(kPrintFlags);
  printFlags_ = Ref<Number>::adopt(flags);
  // Nothing follows that a failure could stop, so the answer is dropped; the constructor looks at
  // held_ itself.
  keep(flags ? nullptr : &outOfMemoryStatus());
}

Status* ODBCSvc::makeSharedAnswers() {
  // The shared statuses and constants are made on their first use, which would otherwise be in a
  // request: made there while memory runs out, the failure would leave the service unanswered.
  return allocating([] {
    // The results are not used: the calls are made only so that the objects exist afterwards.
    serverError(ServerError::invalidRequest);
    serverconst::number(ServerNumber{});
    serverconst::text(ServerText{});
    serverconst::unread(0);
  });
}

// The later of the two words wins. "-XIO -REVU" gives positions 0 and 5, so useREVU is true;
// "-REVU -XIO" gives 6 and 0, so it is false. Without "-XIO" it is true whether or not "-REVU" is
// there; with "-XIO" alone, -1 is not above its position and it is false.
void ODBCSvc::readOptionFlags(const char* text, bool* nativeSQL, bool* useREVU) {
  *nativeSQL = firstOccurrenceIsWholeWord(text, "-nativeSQL");
  const int32_t xio = lastWholeWordPosition(text, "-XIO");
  *useREVU = xio < 0 || lastWholeWordPosition(text, "-REVU") > xio;
}

void ODBCSvc::setOptionFlags(const Text* options) {
  readOptionFlags(options ? options->chars() : "", &nativeSQL_, &useREVU_);
}

Status* ODBCSvc::readSyntaxTable() {
  std::ifstream in(kSyntaxFile, std::ios::binary);
  if (!in) return unableToOpen(kSyntaxFile);
  TableInitParser parser(in, true, false, true, false);
  Table* table = nullptr;
  Status* status = parser.parse(&table);
  // Adopted before anyone looks at the status, so that a table handed out along with a failure is
  // still released.
  syntaxTable_ = Ref<Table>::adopt(table);
  return status;
}

ODBCSvc::~ODBCSvc() {
  // Also runs after a construction that stopped half-way: members not reached are null, and
  // deleting null does nothing.
  startupStatus_ = Ref<Status>();
  if (capsule_) {
    // Nobody is left to be told of a failure to close, so its status is only released.
    Status* status = DBCapsule::destroy(capsule_);
    if (status) status->release();
    capsule_ = nullptr;
  }
  delete dictionary_;
  delete translator_;
  delete logger_;
  printFlags_ = Ref<Number>();
  request_ = Ref<Table>();
  responseStatus_ = Ref<Status>();
  syntaxTable_ = Ref<Table>();
  responseResult_ = Ref<Object>();
}

// ---- dispatch ----------------------------------------------------------------------------

Status* ODBCSvc::handleRequest(XIO* output, Object* request) {
  // The framing methods below write to this stream, so it must stay valid until the request has
  // been answered.
  output_ = output;
  const Table* table = asTable(request);
  request_ = Ref<Table>::share(const_cast<Table*>(table));

  // Comes before the code is read, so after a failed start even a no-operation request gets this
  // answer. The caller receives a reference of its own to the status and must release it; the
  // other returns of this method give null.
  if (startupStatus_) {
    if (sendSyncToken()) sendStatusAndNil(startupStatus_.get());
    request_ = Ref<Table>();
    return Ref<Status>(startupStatus_).leak();
  }

  // Only tables are requests; any other object reads as a code that names no request.
  const int32_t code = table ? table->getCell(0, 0)->asInt16() : kLastRequest + 1;
  // Taken out before the range check, which would otherwise answer it as an unrecognized request.
  if (code == kNoOperation) {
    nullRequest();
    request_ = Ref<Table>();
    return nullptr;
  }

  // sendResponse() reads a missing status as success, so a status left from earlier must not reach
  // this request's handler.
  responseStatus_ = Ref<Status>();
  // The request's lines wait in the log with the lines read before them, and leave together once
  // the answer has gone; whatever else is logged meanwhile writes them first, in their order.
  if (debugLevel_ >= 2) {
    std::cerr << "Request name: " << requestName(code) << ".  Full request: \n";
    logger_->printTable(table, std::cerr, nullptr, printFlags_.get());
  }
  holdInLog("Responding to the request...\n\n");

  if (code >= kFirstRequest && code <= kLastRequest)
    (this->*kHandlers[code - kFirstRequest])();
  else
    answerUnrecognized(code);

  // The request and the cursor belong to one request only; the next one must not find them.
  request_ = Ref<Table>();
  cursor_ = nullptr;
  holdInLog("Done responding to the request.\n\n");
  return nullptr;
}

void ODBCSvc::answerUnrecognized(int32_t code) {
  // A code below the range counts as an old request. One above it is invalid, and so is an object
  // that is no table, which was given kLastRequest + 1.
  Status& status = serverError(code < kFirstRequest ? ServerError::oldRequest
                                                    : ServerError::invalidRequest);
  // The status is a shared one, so a reference is added; the new NilDatum is owned by nobody yet
  // and is adopted.
  responseStatus_ = Ref<Status>::share(&status);
  responseResult_ = Ref<Object>::adopt(new NilDatum(&status));
  sendResponse();
}

// ---- framing -----------------------------------------------------------------------------

bool ODBCSvc::writeMessage(const Object* object, bool flush) {
  // The request's read ends before its answer leaves: a client that acts on the answer (another
  // program of its own that writes, say) meets no read the answer was made in.
  qbx::endRequest();
  // The write's own result is not enough: the stream's status must be free of trouble too.
  return output_->writeMessage(object, flush, kBufferSize) && output_->statusSeverity() == 0;
}

// Goes ahead of the status and the result in each answer. The callers send nothing more once it
// fails.
bool ODBCSvc::sendSyncToken() {
  if (debugLevel_ >= 2) std::cerr << "Sending synchronization token.\n";
  return output_->writeRawByte(kSyncToken, kBufferSize) && output_->statusSeverity() == 0;
}

// For answers that do not come from responseStatus_ and responseResult_. A null object is logged
// as NULL and still passed on to writeMessage().
bool ODBCSvc::sendObject(const Object* object, bool flush) {
  if (debugLevel_ >= 2) {
    if (const Table* table = asTable(object)) {
      std::cerr << "Sending table:\n";
      logger_->printTable(table, std::cerr, nullptr, printFlags_.get());
    } else {
      std::ostringstream printed;  // a status: the engine's message may repeat a client's names
      if (object)
        object->printOn(printed);
      else
        printed << "NULL";
      std::cerr << "Sending object: " << readableInLog(printed.str()) << '\n';
    }
  }
  return writeMessage(object, flush);
}

void ODBCSvc::sendDefaultResponse() {
  if (!sendSyncToken()) return;
  if (debugLevel_ >= 2) std::cerr << "Sending default status (success) and nilDatum.\n";
  // The status waits for its result: the answer leaves in one send.
  if (sendObject(&successStatus(), false)) sendObject(&nilDatum());
}

void ODBCSvc::sendResponse(bool flush) {
  // Both are moved out first, so the members are empty for the next request however this method
  // ends, while the locals keep the objects alive until they are written.
  const Ref<Status> status = std::move(responseStatus_);
  const Ref<Object> result = std::move(responseResult_);
  responseStatus_ = Ref<Status>();
  responseResult_ = Ref<Object>();
  if (!sendSyncToken()) return;

  bool written;
  if (!status) {
    if (debugLevel_ >= 2) std::cerr << "Sending default status (success.)\n";
    written = writeMessage(&successStatus(), false);
  } else {
    if (debugLevel_ >= 2) {
      std::ostringstream printed;  // the engine's message may repeat a client's names
      status->printOn(printed);
      std::cerr << "Sending status: " << readableInLog(printed.str()) << '\n';
    }
    // A status of severity 3 or less waits so as to leave together with its result; from 4 on it
    // is flushed at once.
    written = writeMessage(status.get(), status->severity() > 3);
  }
  // A fatal status ends the answer: no result follows it, not even nilDatum.
  if (!written || isFatal(status.get())) return;

  // Any other answer has a result, so the reader can count on an object after the status.
  const Object* answer = result ? result.get() : &nilDatum();
  if (debugLevel_ >= 2) {
    if (!result) {
      std::cerr << "Sending nilDatum result.\n";
    } else if (const Table* table = asTable(answer)) {
      std::cerr << "Sending result table:\n";
      logger_->printTable(table, std::cerr, nullptr, printFlags_.get());
    } else {
      std::cerr << "Sending result object: ";
      answer->printOn(std::cerr);
      std::cerr << '\n';
    }
  }
  // With flush false the result may wait in the stream for what the caller writes next.
  writeMessage(answer, flush);
}
