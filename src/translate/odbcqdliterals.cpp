// The translator's hooks of the literals and the date, time, timestamp and binary escapes: the
// scanner's literal tokens become literal nodes as scanned. A file of its own so that the
// literal forms are kept apart from the translator core and the clause bodies.
#include <string>

#include "object/allocating.h"
#include "sqlparse/tokentext.h"
#include "translate/odbcqd.h"
#include "value/text.h"

namespace {

constexpr uint32_t kDateMask = 0x10000;
constexpr uint32_t kTimeMask = 0x20000;
constexpr uint32_t kBinaryMask = 0xE000;

// The value of one digit of a binary literal body (the scanner let only digits of the base in).
uint32_t digitValue(char c) {
  if (c >= '0' && c <= '9') return static_cast<uint32_t>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<uint32_t>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<uint32_t>(c - 'A' + 10);
  return 0;
}

// The digits of a literal in base 2, 8 or 16 (bitsPerDigit 1, 3 or 4) as upper-case hexadecimal
// digits: leading zeros dropped down to one digit, then made whole bytes by one leading "0".
std::string hexDigits(const char* digits, uint32_t count, uint32_t bitsPerDigit) {
  std::string bits;
  bits.reserve(static_cast<size_t>(count) * bitsPerDigit);
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t value = digitValue(digits[i]);
    for (uint32_t b = bitsPerDigit; b-- > 0;) bits.push_back((value >> b) & 1 ? '1' : '0');
  }
  const size_t firstOne = bits.find('1');
  bits.erase(0, firstOne == std::string::npos ? bits.size() : firstOne);
  bits.insert(0, (4 - bits.size() % 4) % 4, '0');
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string hex;
  for (size_t i = 0; i < bits.size(); i += 4) {
    uint32_t nibble = 0;
    for (size_t b = 0; b < 4; ++b) nibble = nibble << 1 | static_cast<uint32_t>(bits[i + b] - '0');
    hex.push_back(kHex[nibble]);
  }
  // No digit left stands for the value 0; an odd count gets one leading "0".
  std::string whole(hex.empty() ? 2 : hex.size() % 2, '0');
  whole += hex;
  return whole;
}

}  // namespace

bool QdODBCParser::buildLiteral(Object*& result, Object* operand) {
  TokenText* token = asToken(operand);
  if (!token) return brokenContract(__LINE__);
  Elem* node = nullptr;
  if (!makeElem(node, kPlain, &token->position(), token->typeMask(), token, nullptr, nullptr,
                TreeNode::kBlank, nullptr, nullptr, nullptr))
    return false;
  result = node;
  return true;
}

// The scanner left room for the sign in every number token, so the text only grows in place.
bool QdODBCParser::buildSignedNumber(Object*& result, char sign, Object* operand) {
  TokenText* token = asToken(operand);
  if (!token) return brokenContract(__LINE__);
  std::string signedText;
  if (!keepStatus(allocating([&] {
        signedText.assign(1, sign);
        signedText.append(token->chars(), token->getLength());
      })))
    return false;
  token->assign(signedText.c_str());
  if (!checkNewDatum(token)) return false;
  result = token;
  return true;
}

// A date or time escape is its literal's token as value, positioned at the escape's opening.
static bool makeEscapeLiteral(QdODBCParser& parser, Object*& result, const TokenPosition& at,
                              Object* literal, uint32_t mask) {
  TokenText* token = QdODBCParser::asToken(literal);
  if (!token) return parser.brokenContract(__LINE__);
  Elem* node = nullptr;
  if (!parser.makeElem(node, QdODBCParser::kPlain, &at, mask, token, nullptr, nullptr,
                       TreeNode::kBlank, nullptr, nullptr, nullptr))
    return false;
  result = node;
  return true;
}

bool QdODBCParser::buildDateLiteral(Object*& result, const TokenPosition& at, Object* dateLiteral) {
  return makeEscapeLiteral(*this, result, at, dateLiteral, kDateMask);
}

bool QdODBCParser::buildTimeLiteral(Object*& result, const TokenPosition& at, Object* timeLiteral) {
  return makeEscapeLiteral(*this, result, at, timeLiteral, kTimeMask);
}

// The escape that holds a binary body is always refused, so this text never reaches the output;
// it is still made as the value the body stands for.
static bool makeBinaryText(QdODBCParser& parser, Object*& result, Object* operand,
                           uint32_t prefixLength, uint32_t bitsPerDigit, const char* open,
                           const char* close) {
  TokenText* token = QdODBCParser::asToken(operand);
  if (!token) return parser.brokenContract(__LINE__);
  const uint32_t length = token->getLength();
  const uint32_t skip = prefixLength < length ? prefixLength : length;
  std::string quoted;
  if (!parser.keepStatus(allocating([&] {
        const std::string hex = hexDigits(token->chars() + skip, length - skip, bitsPerDigit);
        quoted = std::string(open ? open : "") + hex + (close ? close : "");
      })))
    return false;
  const TokenPosition& at = token->position();
  auto* text = new TokenText(static_cast<uint32_t>(quoted.size() + 1), token->growthStep(), at.line,
                             at.column, kBinaryMask, '\0', false);
  if (!parser.checkAllocated(text)) return false;
  if (!parser.record(text)) return false;
  if (!parser.keepStatus(text->append(quoted.c_str(), static_cast<uint32_t>(quoted.size()))))
    return false;
  result = text;
  return true;
}

bool QdODBCParser::buildBinaryLiteralBits(Object*& result, Object* binaryBits, const char* text1,
                                          const char* text2) {
  return makeBinaryText(*this, result, binaryBits, 2, 1, text1, text2);
}

bool QdODBCParser::buildBinaryLiteralOctal(Object*& result, Object* binaryOctal, const char* text1,
                                           const char* text2) {
  return makeBinaryText(*this, result, binaryOctal, 1, 3, text1, text2);
}

bool QdODBCParser::buildBinaryLiteralHex(Object*& result, Object* binaryHex, const char* text1,
                                         const char* text2) {
  return makeBinaryText(*this, result, binaryHex, 2, 4, text1, text2);
}
