#pragma once

// The tokens of a statement's text as SQLite's lexer reads it, the tokenizer that makes them and
// the questions every later pass asks of single tokens. A header of its own because the
// rewriter, the literal pass, the authority's reading of names and the engine's own handlers all
// read tokens, and only the rewriter needs the rest of rewriter.h.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/qbx/accounts/accountdb.h"

namespace qbx {

// The two kinds of blank a text is read with. SQLite's, between its tokens: space, tab, newline,
// form feed and carriage return; a vertical tab is none (SQLite's lexer reads it as an
// unrecognized token). And the C locale's white space, those and the vertical tab: what the
// cursor skips before the first word it classifies a statement by, read here the same way
// without a call into the locale.
inline constexpr std::string_view kSqlBlanks = " \t\n\f\r";
inline constexpr std::string_view kLocaleBlanks = " \t\n\v\f\r";
constexpr bool isSqlBlank(char c) { return kSqlBlanks.find(c) != std::string_view::npos; }
constexpr bool isLocaleBlank(char c) { return kLocaleBlanks.find(c) != std::string_view::npos; }

struct Token {
  enum class Kind { Word, Quoted, String, Number, Blob, Marker, Punct };
  Kind kind;
  std::string text;
  int depth = 0;        // parentheses open before the token
  bool spaced = false;  // white space or a comment stands before it
  size_t offset = 0;    // in the original text
};

struct RewriteError {
  std::string state;
  int32_t native = 0;
  std::string message;
  // SQLite's failure where the account's schema could not be read (another connection's lock,
  // no memory); 0 for a text the rewriter refuses.
  int sqliteCode = 0;
};

// A text refused: in a syntax the dialect does not have (37000), or asking for what SQLite cannot
// do (S1C00).
RewriteError syntaxError(std::string message);
RewriteError notCapable(std::string message);

// Splits a text by SQLite's lexical rules. Stops after "WHERE CURRENT OF" at depth 0 and puts
// the rest's offset into `rest` when it is given.
bool tokenize(std::string_view text, std::vector<Token>* tokens, RewriteError* error,
              size_t* rest = nullptr);

// Whether the statement's verb is one that changes a table's rows and nothing else: INSERT,
// UPDATE, DELETE or REPLACE, first or after the common table expressions of a WITH. Such a
// statement changes no schema and no meta table (the authorizer refuses a client's write of one,
// and a trigger runs no DDL), and SQLite runs it inside a transaction, which VACUUM and some
// pragmas refuse. The one list of first words beside the cursor's own (the deferral of
// requesttransaction.h); SQLite says whether a program writes, not what.
bool changesRowsOnly(const std::vector<Token>& tokens);

// Unquotes a quoted name ("a""b", [a], `a`); a plain word stays as it is.
std::string tokenName(const Token& token);
// The same without building it: the name as it lies in the token, none where unquoting must
// build it (a quoted name that doubles its closer inside).
std::optional<std::string_view> plainName(const Token& token);

// A word token that is `word` ignoring ASCII case. Inline, by length and then by character: every
// rewrite asks it of every token, and most tokens of a translated text are no words, of another
// length or of another first letter.
inline bool isKeyword(const Token& token, std::string_view word) {
  if (token.kind != Token::Kind::Word || token.text.size() != word.size()) return false;
  for (size_t i = 0; i < word.size(); ++i) {
    if (asciiUpper(token.text[i]) != asciiUpper(word[i])) return false;
  }
  return true;
}

// A punctuation token that is the one character `c`.
inline bool isPunct(const Token& token, char c) {
  return token.kind == Token::Kind::Punct && token.text.size() == 1 && token.text[0] == c;
}

// A name token: quoted, or a word that is not one of SQLite's keywords.
bool isNameToken(const Token& token);

// The tokens joined by single blanks.
std::string joinTokens(const std::vector<Token>& tokens);

// Appends the texts of [first, last) to `out` as joinTokens joins them: a blank before each
// once `out` holds text.
void appendJoined(std::string& out, const Token* first, const Token* last);
void appendJoined(std::string& out, std::string_view text);

}  // namespace qbx
