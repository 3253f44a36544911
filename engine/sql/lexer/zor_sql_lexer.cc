// The SQL tokenizer: one pass over the script, character by character.
//
// A token is "open" while characters may still join it. Most operators and
// punctuation close their token at once; words, numbers and a lone "." stay
// open until a blank, a comment, a ";" or a character that starts a token of
// its own. Quoted forms (quotes, brackets, back-quotes, ":"-quoted parameter
// names) collect their text in a sub-state that only the closing character
// leaves, so ";" and comment marks inside them are text.
//
// A command is opened by its first token only, so ";;" and a script of
// comments produce no command. Parenthesis depth and the quote state are
// checked and reset at the end of each command; the "?" counter runs over
// the whole script.
//
// Every read is index-checked against the text's length; the text is never
// assumed to be NUL-terminated.
#include "engine/sql/lexer/zor_sql_lexer.h"

#include <algorithm>

#include <array>
#include <cassert>
#include <cstdint>

#include "engine/core/base/zor_error_codes.h"
#include "engine/core/base/zor_except.h"
#include "engine/sql/lexer/zor_sql_params.h"

namespace zor {
namespace {

constexpr std::string_view kCRLF = "\r\n";

constexpr std::array<std::string_view, kTokenTypeCount> kTokenTypeNames = {
    "tktNone", "tktString", "tktQuotedString", "tktBracketedString", "tktInt", "tktFloat",
    "tktReservedWord", "tktParameter", "tktLeftParenthesis", "tktRightParenthesis", "tktComma", "tktDot",
};

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Characters that always end the open token and start one of their own.
bool IsBoundary(char c) {
  // The signs + and - are left out on purpose: whether they end a token depends on what is open,
  // as in "1E-5", and StartsNewToken decides that.
  switch (c) {
    case '>': case '<': case '=': case '(': case ')': case ',':
    case '/': case '*': case ':': case '?': case '|':
      return true;
    default:
      return false;
  }
}

// What may follow the first character of a number.
bool IsNumberChar(char c) { return IsDigit(c) || c == '.' || c == 'E' || c == 'e' || c == '+' || c == '-'; }

}  // namespace

std::string_view TokenTypeName(TTokenType type) {
  return type < kTokenTypeCount ? kTokenTypeNames[type] : std::string_view();
}

bool IsReservedWord(const TToken& token, TReservedWord word) {
  // rwNone as `word` asks for any reserved word; another value asks for exactly that one.
  return token.TokenType == tktReservedWord && (word == rwNone || token.ReservedWord == word);
}

// ---------------------------------------------------------------------------
// Tokenizer

class TZORLexer::Tokenizer {
 public:
  Tokenizer(TZORLexer& lexer, bool no_params, const TZORSQLParams* params)
      : lexer_(lexer), no_params_(no_params), params_(params) {}

  void Run(std::string_view text) {
    text_ = text;
    while (i_ < text_.size()) {
      const char c = text_[i_];
      if (in_quote_) {
        QuotedChar(c);
        continue;
      }
      if (c == ';') {
        Step();
        EndCommand();
        continue;
      }
      // Comment openings are tested before the token rules, which would make operators of "-" and
      // "/". So "1--2" is the number 1 followed by a comment.
      if (c == '-' && Next() == '-') {
        LineComment();
        continue;
      }
      if (c == '/' && Next() == '*') {
        BlockComment();
        continue;
      }
      if (IsBlank(c)) {
        EndToken();
        Step();
        prev_ = c;
        continue;
      }
      if (!token_open_ || StartsNewToken(c)) {
        EndToken();
        StartToken(c);
      } else {
        Append(c);
      }
    }
    EndCommand();
  }

 private:
  struct Position {
    int32_t line = 1;
    int32_t column = 1;
  };

  char Next() const { return i_ + 1 < text_.size() ? text_[i_ + 1] : '\0'; }
  bool HasNext() const { return i_ + 1 < text_.size(); }

  // Moves past the current character, counting its position. LF, CR LF and
  // a lone CR each end a line (the text is kept as it was written).
  void Step() {
    const char c = text_[i_++];
    // The CR of a CR LF pair moves neither line nor column and leaves the counting to the LF, so
    // the pair counts as one line. A tab counts as one column.
    if (c == '\n' || (c == '\r' && (i_ >= text_.size() || text_[i_] != '\n'))) {
      ++pos_.line;
      pos_.column = 1;
    } else if (c != '\r') {
      ++pos_.column;
    }
  }

  void LineComment() {
    EndToken();
    // Counts the line break in advance and then moves i_ directly: Step would count the same break
    // a second time.
    ++pos_.line;
    pos_.column = 1;
    while (i_ < text_.size() && text_[i_] != '\n' && text_[i_] != '\r') ++i_;
    if (i_ + 1 < text_.size() && text_[i_] == '\r' && text_[i_ + 1] == '\n') ++i_;
    if (i_ < text_.size()) ++i_;  // the line break, already counted
    prev_ = ' ';
  }

  // Runs past the closing "*/", or silently to the end of the text.
  void BlockComment() {
    EndToken();
    Step();
    Step();
    while (i_ < text_.size()) {
      if (text_[i_] == '*' && Next() == '/') {
        Step();
        Step();
        break;
      }
      Step();
    }
    prev_ = ' ';
  }

  bool StartsNewToken(char c) const {
    if (IsBoundary(c)) return true;
    // Only tktString, tktInt and tktDot can be open here: the quoted forms run through QuotedChar,
    // and the other tokens close where they start.
    const TTokenType open = token_.TokenType;
    if (c == '.' && open != tktInt) return true;
    if (open == tktDot && !IsDigit(c)) return true;
    // A sign joins a number only right after the exponent mark: "1E-5" stays one token, while
    // "1-5" becomes 1, - and 5, and "a-b" splits the same way.
    if (c == '+' || c == '-') {
      if (open == tktString) return true;
      if (open == tktInt && prev_ != 'E' && prev_ != 'e') return true;
    }
    return false;
  }

  void Append(char c) {
    if (token_.TokenType == tktDot) {
      assert(IsDigit(c));
      token_.TokenType = tktInt;  // ".5"
    } else if (token_.TokenType == tktInt && !IsNumberChar(c)) {
      // Letters run into a number end here: for "12ab" the message names "a" and its place.
      // Blanks, ";" and the boundary characters are handled before Append and raise nothing.
      throw EZORException(err::kSqlInvalidNumber, {std::string(1, c), pos_.line, pos_.column});
    }
    token_.Text.push_back(c);
    Step();
    prev_ = c;
  }

  void OpenQuote(char closing, bool escapes, Position start) {
    in_quote_ = true;
    quote_close_ = closing;
    quote_escapes_ = escapes;
    quote_start_ = start;
  }

  void StartToken(char c) {
    // The command is added with its first token, so EndToken can rely on commands_.back() being
    // the command its token belongs to.
    if (!command_open_) {
      lexer_.commands_.emplace_back();
      command_open_ = true;
    }
    token_ = TToken{};
    token_.LineNum = pos_.line;
    token_.ColumnNum = pos_.column;
    token_open_ = true;
    const Position start = pos_;
    prev_ = c;

    // For tokens whose length is known at once: takes the text, steps over it and closes the
    // token, so the next character has to start a new one.
    auto single = [&](TTokenType type, size_t length) {
      token_.TokenType = type;
      token_.Text = std::string(text_.substr(i_, length));
      for (size_t k = 0; k < length; ++k) Step();
      EndToken();
    };

    switch (c) {
      case '\'':
      case '"':
        token_.TokenType = tktQuotedString;
        Step();
        OpenQuote(c, false, start);
        return;
      case '[':
        token_.TokenType = tktBracketedString;
        Step();
        OpenQuote(']', false, start);
        return;
      case '`':
        token_.TokenType = tktString;
        token_.BackQuoted = true;
        Step();
        OpenQuote('`', true, start);
        return;
      case ':': {
        const char q = Next();
        if (q == '\'' || q == '"' || q == '[') {
          token_.TokenType = tktString;
          // The ":" stays in front of the name because EndToken recognises a parameter by it; the
          // quotes are left out. The token's position is that of the ":", while an unterminated
          // name is reported at its quote.
          token_.Text.assign(1, ':');
          Step();
          const Position quote = pos_;
          Step();
          OpenQuote(q == '[' ? ']' : q, false, quote);
          return;
        }
        token_.TokenType = tktString;
        break;
      }
      case '(':
        ++depth_;
        open_lefts_.push_back(start);
        single(tktLeftParenthesis, 1);
        return;
      case ')':
        --depth_;
        if (!open_lefts_.empty()) open_lefts_.pop_back();
        last_right_ = start;
        single(tktRightParenthesis, 1);
        return;
      case ',':
        single(tktComma, 1);
        return;
      case '-': case '+': case '*': case '/': case '=':
        single(tktString, 1);
        return;
      case '|':
        single(tktString, Next() == '|' ? 2 : 1);
        return;
      case '<':
        single(tktString, Next() == '=' || Next() == '>' ? 2 : 1);
        return;
      case '>':
        single(tktString, Next() == '=' ? 2 : 1);
        return;
      case '.':
        token_.TokenType = tktDot;
        break;
      default:
        token_.TokenType = IsDigit(c) ? tktInt : tktString;
        break;
    }
    token_.Text.push_back(c);
    Step();
  }

  void QuotedChar(char c) {
    // The doubled form is tested before the close, so 'it''s' collects it's and only the last
    // quote ends the token. The same goes for a doubled "]" and a doubled back-quote.
    if (c == quote_close_) {
      if (HasNext() && Next() == quote_close_) {  // doubled: the character itself
        token_.Text.push_back(c);
        Step();
        Step();
        return;
      }
      Step();
      CloseQuote();
      return;
    }
    if (c == '\\' && quote_escapes_ && HasNext()) {
      // A back-quoted name takes the next character literally; the closing
      // character still closes the name.
      Step();
      const char taken = text_[i_];
      token_.Text.push_back(taken);
      Step();
      if (taken == quote_close_) CloseQuote();
      return;
    }
    token_.Text.push_back(c);
    Step();
  }

  void CloseQuote() {
    in_quote_ = false;
    prev_ = quote_close_;
    EndToken();
  }

  void EndToken() {
    if (!token_open_) return;
    token_open_ = false;
    TToken& t = token_;
    // A number is kept as tktInt while it is open and its kind is settled only here: "12" stays
    // tktInt, while ".5", "1.0" and "1E3" become tktFloat.
    if (t.TokenType == tktInt && t.Text.find_first_of(".Ee") != std::string::npos) {
      t.TokenType = tktFloat;
    } else if (t.TokenType == tktString && !t.BackQuoted) {
      // Back-quoted names skip both tests, so a back-quoted select remains a name. With no_params_
      // set, ":a" goes to the reserved word search like any other text.
      if (!no_params_ && !t.Text.empty() && (t.Text[0] == ':' || t.Text[0] == '?')) {
        BindParameter(t);
      } else {
        const int word = FindReservedWord(t.Text);
        if (word >= 0) {
          t.TokenType = tktReservedWord;
          t.ReservedWord = static_cast<TReservedWord>(word);
        }
      }
    }
    // The move leaves token_ in an unspecified state; StartToken assigns a fresh TToken before it
    // is filled again.
    lexer_.commands_.back().Tokens.push_back(std::move(t));
  }

  void BindParameter(TToken& t) {
    Binding binding{nullptr, {}, -1};
    if (t.Text[0] == ':') {
      t.Text.erase(0, 1);
      binding.name = t.Text;
    } else {
      // Positions count from 0 and names from 1: the first "?" gets position 0 and the name
      // "Param1".
      binding.position = question_marks_;
      ++question_marks_;
      t.Text = "Param" + std::to_string(question_marks_);
    }
    // A parameter without a value raises here, during tokenizing, so no parameter token is stored
    // without one.
    const TZORVariant& value = BoundValue(binding, params_);
    t.TokenType = tktParameter;
    // Token and binding share the pointer to the lexer's own copy. RebindParameters can therefore
    // change the value in place, and the token sees it without the script being tokenized again.
    t.ParamValue = binding.value = lexer_.KeepValue(value);
    lexer_.bindings_.push_back(std::move(binding));
  }

  void EndCommand() {
    // The last token may still be open, and it must be stored before the command is closed and its
    // states are checked.
    EndToken();
    command_open_ = false;
    prev_ = ' ';
    const int32_t depth = depth_;
    const bool in_quote = in_quote_;
    depth_ = 0;
    in_quote_ = false;
    // Each "(" adds a position and each ")" removes at most one, so with a depth above zero the
    // stack has at least that many entries and back() is valid.
    if (depth > 0) {
      // The last "(" that no ")" closes: the last "(" of all may well be
      // closed ("(a, (b)").
      const Position unclosed = open_lefts_.back();
      open_lefts_.clear();
      throw EZORException(err::kSqlLexerMissingRightParen, {unclosed.line, unclosed.column});
    }
    open_lefts_.clear();
    if (depth < 0) {
      throw EZORException(err::kSqlLexerUnexpectedRightParen, {last_right_.line, last_right_.column});
    }
    // Tested after the parentheses, so "(a 'b" reports the "(" and not the quote.
    if (in_quote) {
      throw EZORException(err::kSqlLexerUnterminatedString, {quote_start_.line, quote_start_.column});
    }
  }

  TZORLexer& lexer_;
  const bool no_params_;
  const TZORSQLParams* const params_;

  std::string_view text_;
  size_t i_ = 0;
  Position pos_;
  // The last character taken; StartsNewToken reads it to see an exponent mark in front of a sign.
  char prev_ = ' ';

  bool command_open_ = false;
  bool token_open_ = false;
  TToken token_;

  int32_t depth_ = 0;
  std::vector<Position> open_lefts_;  // the "(" of the command not closed yet
  Position last_right_;

  bool in_quote_ = false;
  char quote_close_ = '\0';
  bool quote_escapes_ = false;
  Position quote_start_;

  int32_t question_marks_ = 0;
};

// ---------------------------------------------------------------------------
// TZORLexer

TZORLexer::TZORLexer(std::string_view sql, bool no_params, const TZORSQLParams* params) : sql_(sql) {
  // The tokenizer lives only for this call and writes commands, values and bindings straight into
  // the lexer. An error leaves through the constructor, so a lexer holding half a script cannot
  // exist.
  Tokenizer tokenizer(*this, no_params, params);
  tokenizer.Run(sql_);
}

TZORLexer::~TZORLexer() = default;

TSQLCommand* TZORLexer::Current() {
  // GetNextCommand may leave the index one past the last command. There, and at a negative index,
  // the answer is null, which callers must test for.
  if (current_command_ < 0 || current_command_ >= NumCommands()) return nullptr;
  return &commands_[static_cast<size_t>(current_command_)];
}

const TSQLCommand* TZORLexer::Current() const {
  if (current_command_ < 0 || current_command_ >= NumCommands()) return nullptr;
  return &commands_[static_cast<size_t>(current_command_)];
}

const TZORVariant& TZORLexer::BoundValue(const Binding& binding, const TZORSQLParams* params) {
  if (binding.position >= 0) {
    if (params == nullptr) throw EZORException(err::kSqlLexerParameterNotFound, {std::string()});
    return (*params)[binding.position];  // 40021 beyond the list
  }
  const TZORVariant* value = params != nullptr ? GetParamByName(*params, binding.name) : nullptr;
  if (value == nullptr)
    throw EZORException(err::kSqlLexerParameterNotFound, {params != nullptr ? binding.name : std::string()});
  return *value;
}

void TZORLexer::RebindParameters(const TZORSQLParams* params) {
  // Overwrites the values the tokens point to, in the order the parameters stand in the script.
  // Tokens added through AddToken hold a copy without a binding, so their values do not change
  // here.
  for (const Binding& binding : bindings_) binding.value->Assign(BoundValue(binding, params), true);
}

TZORVariant* TZORLexer::KeepValue(const TZORVariant& value) {
  // Each value is allocated on its own, so the pointer handed to a token stays valid while
  // param_values_ grows.
  auto copy = std::make_unique<TZORVariant>();
  copy->Assign(value, true);
  param_values_.push_back(std::move(copy));
  return param_values_.back().get();
}

bool TZORLexer::GetNextCommand() {
  // Stops one past the last command, so further calls keep answering false.
  if (current_command_ < NumCommands()) ++current_command_;
  return current_command_ < NumCommands();
}

bool TZORLexer::GetCurrentToken(TToken& token) const {
  const TSQLCommand* command = Current();
  if (command == nullptr || command->CurrentTokenNo < 0 || command->CurrentTokenNo >= command->NumTokens()) {
    // Only the type is reset and the caller's other fields keep their old content; LookNextToken
    // clears the text as well.
    token.TokenType = tktNone;
    return false;
  }
  token = command->Tokens[static_cast<size_t>(command->CurrentTokenNo)];
  return true;
}

bool TZORLexer::LookNextToken(TToken& token) const {
  const TSQLCommand* command = Current();
  // Widened to 64 bits because CurrentTokenNo may stand at INT32_MAX, where adding 1 would
  // overflow. From position -1 the next token is token 0.
  const int64_t next = command == nullptr ? -1 : int64_t{command->CurrentTokenNo} + 1;
  if (command == nullptr || next < 0 || next >= command->NumTokens()) {
    token.TokenType = tktNone;
    token.Text.clear();
    return false;
  }
  token = command->Tokens[static_cast<size_t>(next)];
  return true;
}

bool TZORLexer::GetNextToken(TToken& token) {
  ++token_steps_;
  const bool found = LookNextToken(token);
  TSQLCommand* command = Current();
  // Moves on even when no token was found, so past the end the number rises with each call. Code
  // that steps back by a count must allow for that; restoring a saved number is not affected.
  if (command != nullptr && command->CurrentTokenNo < INT32_MAX) ++command->CurrentTokenNo;
  return found;
}

int32_t TZORLexer::GetCurrentTokenNo() const {
  const TSQLCommand* command = Current();
  return command == nullptr ? 0 : command->CurrentTokenNo;
}

bool TZORLexer::SetCurrentTokenNo(int32_t token_no, TToken& token) {
  SetCurrentTokenNo(token_no);
  return GetCurrentToken(token);
}

bool TZORLexer::SetCurrentTokenNo(int32_t token_no) {
  TSQLCommand* command = Current();
  if (command == nullptr) return false;
  // Stored without a range check, so a position past the end that was saved from GetCurrentTokenNo
  // can be restored, although the answer is then false.
  command->CurrentTokenNo = token_no;
  return token_no >= 0 && token_no < command->NumTokens();
}

bool TZORLexer::GetNextSpecifiedToken(TToken& token, TTokenTypes types) {
  // Starts with the current token and stops on a match without passing it, so a caller looking for
  // the next match must step on first. Without a match the lexer ends up past the last token and
  // `token` is tktNone.
  while (GetCurrentToken(token)) {
    if (types.Contains(token.TokenType)) return true;
    GetNextToken(token);
  }
  return false;
}

bool TZORLexer::EnterNesting() {
  // At the limit nothing is counted, so LeaveNesting may be called only for a call that answered
  // true; otherwise the depth would come out too low.
  if (nesting_ >= kMaxStatementNesting) return false;
  ++nesting_;
  return true;
}

void TZORLexer::LeaveNesting() {
  if (nesting_ > 0) --nesting_;
}

TZORLexer::TNestedQueryNote& TZORLexer::NestedQueryNote(int32_t token_no) {
  // Creates a default note when there is none yet. Token numbers repeat from command to command,
  // hence the pair as the key. AddToken erases the command's notes, so the reference must not be
  // kept across it.
  return nested_query_notes_[{current_command_, token_no}];
}

void TZORLexer::AddCommand() {
  commands_.emplace_back();
  current_command_ = NumCommands() - 1;
}

void TZORLexer::AddToken(const TToken& token) {
  if (Current() == nullptr) AddCommand();
  TSQLCommand& command = *Current();
  // A query that ran to the end of the command would now end later.
  nested_query_notes_.erase(nested_query_notes_.lower_bound({current_command_, INT32_MIN}),
                            nested_query_notes_.upper_bound({current_command_, INT32_MAX}));
  // The value is copied into this lexer so that the new token does not depend on the owner of the
  // one passed in, which may be another lexer.
  TToken copy = token;
  if (token.ParamValue != nullptr) copy.ParamValue = KeepValue(*token.ParamValue);
  command.Tokens.push_back(std::move(copy));
  command.CurrentTokenNo = command.NumTokens() - 1;
}

namespace {

// Keywords that a "(" follows as the start of an operand, not of a call.
bool OpensOperand(TReservedWord word) {
  // Matters only for the blank TokensText writes: "IN (" keeps it, while a reserved word not
  // listed here is written as a call, directly followed by its "(".
  switch (word) {
    case rwIN: case rwEXISTS: case rwAND: case rwOR: case rwNOT: case rwWHEN: case rwTHEN: case rwELSE:
    case rwAS: case rwALL: case rwANY: case rwSOME: case rwIS: case rwLIKE: case rwBETWEEN: case rwSELECT:
    case rwFROM: case rwWHERE: case rwCASE:
      return true;
    default:
      return false;
  }
}

// A name, not an operator.
bool IsWordText(const std::string& text) {
  const auto c = static_cast<unsigned char>(text.empty() ? ' ' : text.front());
  // c | 0x20 folds ASCII letters to lower case, so one range covers both cases. Bytes from 0x80
  // on, which belong to non-ASCII characters, count as letters, and empty text counts as no name.
  return c == '_' || c >= 0x80 || (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z');
}

std::string TokenAsWritten(const TToken& token) {
  switch (token.TokenType) {
    case tktQuotedString: {
      std::string text = "'";
      // A quote inside is doubled, the form QuotedChar reads back. Text written in double quotes
      // comes out in single ones, since the token does not record which kind it had.
      for (char c : token.Text) text += c == '\'' ? std::string("''") : std::string(1, c);
      return text + "'";
    }
    case tktBracketedString: return "[" + token.Text + "]";
    case tktParameter: return ":" + token.Text;
    case tktString:
      if (token.BackQuoted) {
        std::string text = "`";
        for (char c : token.Text) text += c == '`' || c == '\\' ? std::string{'\\', c} : std::string(1, c);
        return text + "`";
      }
      return token.Text;
    default: return token.Text;
  }
}

}  // namespace

bool IsSymbolToken(const TToken& token, std::string_view text) {
  return token.TokenType == tktString && !token.BackQuoted && token.Text == text;
}

bool IsOperatorToken(const TToken& token) {
  static constexpr std::string_view kOperators[] = {"+", "-", "*", "/", "||", "=", "<>", "<", ">", "<=", ">="};
  for (std::string_view op : kOperators)
    if (IsSymbolToken(token, op)) return true;
  return false;
}

bool IsNameToken(const TToken& token) {
  return token.TokenType == tktQuotedString || token.TokenType == tktBracketedString ||
         (token.TokenType == tktString && !IsOperatorToken(token));
}

std::string TZORLexer::TokensText(int32_t first, int32_t end) const {
  const TSQLCommand* command = Current();
  if (command == nullptr) return {};
  first = std::max(first, 0);
  end = std::min(end, command->NumTokens());
  std::string text;
  const TToken* previous = nullptr;
  // Stops as soon as the text is over the limit, so a long statement is not written out in full
  // only to be cut below.
  for (int32_t i = first; i < end && text.size() <= kMessageTextLength; ++i) {
    const TToken& token = command->Tokens[static_cast<size_t>(i)];
    const bool call = token.TokenType == tktLeftParenthesis && previous != nullptr &&
                      ((previous->TokenType == tktString && IsWordText(previous->Text)) ||
                       previous->TokenType == tktBracketedString ||
                       (previous->TokenType == tktReservedWord && !OpensOperand(previous->ReservedWord)));
    // Leaves out the blank after "(" and ".", and before ")", "," and ".". The tokens a, IN, (, 1,
    // the comma, 2 and ) give "a IN (1, 2)".
    const bool glued = previous == nullptr || call || previous->TokenType == tktLeftParenthesis ||
                       previous->TokenType == tktDot || token.TokenType == tktRightParenthesis ||
                       token.TokenType == tktComma || token.TokenType == tktDot;
    if (!glued) text += ' ';
    text += TokenAsWritten(token);
    previous = &token;
  }
  // Three characters make room for the dots, so a shortened text is exactly kMessageTextLength
  // long.
  if (text.size() > kMessageTextLength) text = text.substr(0, kMessageTextLength - 3) + "...";
  return text;
}

std::string TZORLexer::Test(bool /*all*/, bool details) const {
  std::string out = "Number of commands: " + std::to_string(NumCommands());
  for (int32_t c = 0; c < NumCommands(); ++c) {
    out += kCRLF;
    out += "Command #" + std::to_string(c + 1) + ":";
    out += kCRLF;
    for (const TToken& t : commands_[static_cast<size_t>(c)].Tokens) {
      out += t.Text;
      out += kCRLF;
      if (!details) continue;
      out += "Type = ";
      out += TokenTypeName(t.TokenType);
      out += kCRLF;
      if (t.ReservedWord == rwNone) {
        out += "ReservedWord = None";
      } else {
        out += "ReservedWord = ";
        out += ReservedWordText(t.ReservedWord);
      }
      out += kCRLF;
      out += "Line = " + std::to_string(t.LineNum);
      out += kCRLF;
      out += "Column = " + std::to_string(t.ColumnNum);
      out += kCRLF;
      out += kCRLF;
    }
  }
  return out;
}

}  // namespace zor
