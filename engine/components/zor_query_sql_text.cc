#include "engine/components/zor_query_sql_text.h"

#include <vector>

#include "engine/sql/lexer/zor_sql_lexer.h"

namespace zor {

namespace {

// The tokens of the first statement; none when the lexer refuses the text.
std::vector<TToken> FirstStatement(std::string_view sql) {
  try {
    TZORLexer lex(sql, true, nullptr);
    if (lex.NumCommands() == 0) return {};
    return lex.Command(0).Tokens;
  } catch (...) {  // not ours to report: the run will
    return {};
  }
}

bool IsName(const TToken& token) {
  return token.TokenType == tktString || token.TokenType == tktQuotedString ||
         token.TokenType == tktBracketedString;
}

bool IsWord(const std::vector<TToken>& tokens, size_t at, TReservedWord word) {
  return at < tokens.size() && IsReservedWord(tokens[at], word);
}

// A name, or "database.name" (the table's own name is answered); moves `at`
// past it. Empty when no name stands there.
zet::AnsiString ReadTable(const std::vector<TToken>& tokens, size_t& at) {
  if (at >= tokens.size() || !IsName(tokens[at])) return {};
  zet::AnsiString name = tokens[at++].Text;
  if (at + 1 < tokens.size() && tokens[at].TokenType == tktDot && IsName(tokens[at + 1])) {
    name = tokens[at + 1].Text;
    at += 2;
  }
  return name;
}

// The index of the outermost keyword `word`, or tokens.size().
size_t FindOutermost(const std::vector<TToken>& tokens, size_t from, TReservedWord word) {
  int depth = 0;
  for (size_t i = from; i < tokens.size(); ++i) {
    if (tokens[i].TokenType == tktLeftParenthesis) ++depth;
    if (tokens[i].TokenType == tktRightParenthesis) --depth;
    if (depth == 0 && IsReservedWord(tokens[i], word)) return i;
  }
  return tokens.size();
}

}  // namespace

zet::AnsiString TableNameOfSQL(std::string_view sql) {
  const std::vector<TToken> tokens = FirstStatement(sql);
  if (tokens.empty()) return {};
  size_t at = 1;
  if (IsWord(tokens, 0, rwUPDATE)) return ReadTable(tokens, at);
  if (IsWord(tokens, 0, rwINSERT) || IsWord(tokens, 0, rwDELETE)) {
    if (!IsWord(tokens, 1, IsWord(tokens, 0, rwINSERT) ? rwINTO : rwFROM)) return {};
    at = 2;
    return ReadTable(tokens, at);
  }
  if (!IsWord(tokens, 0, rwSELECT)) return {};
  at = FindOutermost(tokens, 1, rwFROM) + 1;
  zet::AnsiString name = ReadTable(tokens, at);
  if (name.empty()) return {};
  // An alias, with or without AS.
  if (IsWord(tokens, at, rwAS)) ++at;
  if (at < tokens.size() && IsName(tokens[at])) ++at;
  if (at < tokens.size()) {
    const TToken& next = tokens[at];
    if (next.TokenType == tktComma || next.TokenType == tktLeftParenthesis) return {};
    for (TReservedWord join : {rwJOIN, rwINNER, rwLEFT, rwRIGHT, rwFULL, rwOUTER, rwCROSS, rwNATURAL}) {
      if (IsReservedWord(next, join)) return {};
    }
  }
  return name;
}

std::unique_ptr<zetdb::TIndexDef> OrderOfSQL(std::string_view sql) {
  const std::vector<TToken> tokens = FirstStatement(sql);
  size_t at = FindOutermost(tokens, 0, rwORDER);
  if (at >= tokens.size() || !IsWord(tokens, at + 1, rwBY)) return nullptr;
  at += 2;
  zet::AnsiString fields;
  zet::AnsiString desc_fields;
  for (;;) {
    if (at >= tokens.size() || !IsName(tokens[at])) return nullptr;
    zet::AnsiString field = tokens[at++].Text;
    // A qualified column answers its own name.
    if (at + 1 < tokens.size() && tokens[at].TokenType == tktDot && IsName(tokens[at + 1])) {
      field = tokens[at + 1].Text;
      at += 2;
    }
    fields += (fields.empty() ? "" : ";") + field;
    if (IsWord(tokens, at, rwDESC)) {
      desc_fields += (desc_fields.empty() ? "" : ";") + field;
      ++at;
    } else if (IsWord(tokens, at, rwASC)) {
      ++at;
    }
    if (at < tokens.size() && tokens[at].TokenType == tktComma) {
      ++at;
      continue;
    }
    // The order ends the statement, or a clause follows it.
    if (at < tokens.size() && tokens[at].TokenType != tktReservedWord) return nullptr;
    break;
  }
  auto order = std::make_unique<zetdb::TIndexDef>("", fields, 0);
  order->SetDescFields(desc_fields);
  return order;
}

}  // namespace zor
