/*
 * Pins down how a SQL script is split into commands and tokens: their kinds and texts, line and
 * column numbers, error codes and messages, and the binding of "?" and ":name" parameters to a
 * list. Constructing a TZORLexer does the tokenizing, so the tests either inspect the finished
 * lexer or catch the EZORException its constructor throws. Many expectations are compact strings
 * that Describe renders from the commands. Further tests walk the tokens with the cursor methods,
 * build a command by hand, bind parameters a second time, and feed in random scripts.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "engine/core/base/zor_error_codes.h"
#include "engine/core/base/zor_except.h"
#include "engine/sql/lexer/zor_sql_lexer.h"

namespace {

using namespace zor;

// The tokens of every command as "kind<text>", commands separated by " ; ".
std::string Describe(const TZORLexer& lexer) {
  // Indexed directly by TokenType, so the entries must stand in the order of the enumerators; a
  // new token kind needs its mark here at the same position.
  static const char* const kinds[] = {"none", "w", "q", "b", "i", "f", "k", "p", "(", ")", ",", "."};
  std::string out;
  for (int32_t c = 0; c < lexer.NumCommands(); ++c) {
    // With no commands the loop adds nothing, which is why a script of semicolons and comments is
    // expected as "".
    if (c > 0) out += " ; ";
    const TSQLCommand& command = lexer.Command(c);
    for (int32_t t = 0; t < command.NumTokens(); ++t) {
      const TToken& token = command.Tokens[t];
      if (t > 0) out += ' ';
      out += kinds[token.TokenType];
      out += '<' + token.Text + '>';
    }
  }
  return out;
}

// Passing true keeps parameter marks as plain words, so no list is needed and ":p1" comes back as
// w<:p1>.
std::string Lex(std::string_view sql) {
  TZORLexer lexer(sql, true, nullptr);
  return Describe(lexer);
}

TEST(SqlLexer, Tokens) {
  struct Case {
    const char* sql;
    const char* tokens;
  };
  // Several rows fix boundaries that are easy to break. A sign belongs to a number after an
  // exponent "e" that follows digits, so "1e+5" is one token but "3-e" is three. Brackets and
  // backquotes keep "order" from becoming a keyword, and a backslash inside backquotes is dropped.
  // "!" is no operator, so "!=" splits while "a!b" stays one word. A semicolon inside a string or
  // comment does not end a command, and empty commands vanish. In the last row the literal is
  // split before "e" because a C++ hex escape would otherwise swallow that letter.
  const Case cases[] = {
      {"a.b", "w<a> .<.> w<b>"},
      {"1.5 .5 1e+5 1E-5 42", "f<1.5> f<.5> f<1e+5> f<1E-5> i<42>"},
      {"1+2 x-1 3-e", "i<1> w<+> i<2> w<x> w<-> i<1> i<3> w<-> w<e>"},
      {"..5 a.*", ".<.> f<.5> w<a> .<.> w<*>"},
      {"'it''s' \"d\"\"q\" 'a;b' ''", "q<it's> q<d\"q> q<a;b> q<>"},
      {"[ORDER] [a]]b] `order` order Order absolute", "b<ORDER> b<a]b> w<order> k<order> k<Order> k<absolute>"},
      {"`a``b` `x\\yz`", "w<a`b> w<xyz>"},
      {"a<=b<>c>=d||e", "w<a> w<<=> w<b> w<<>> w<c> w<>=> w<d> w<||> w<e>"},
      {"a != b a!b a<b>c |||", "w<a> w<!> w<=> w<b> w<a!b> w<a> w<<> w<b> w<>> w<c> w<||> w<|>"},
      {"f(x, y)*2/3", "w<f> (<(> w<x> ,<,> w<y> )<)> w<*> i<2> w</> i<3>"},
      {"a--comment;\nb", "w<a> w<b>"},
      {"a/*x;\n'y*/b", "w<a> w<b>"},
      {"a /* never closed", "w<a>"},
      {"a;;b", "w<a> ; w<b>"},
      {";; -- only a comment\n/* and another */ ; ", ""},
      {"'a'b x:y?z", "q<a> w<b> w<x> w<:y> w<?z>"},
      {"SELECT\tGr\xF6\xDF" "e", "k<SELECT> w<Gr\xF6\xDF" "e>"},
  };
  for (const Case& c : cases) EXPECT_EQ(Lex(c.sql), c.tokens) << c.sql;

  TZORLexer lexer("ABSOLUTE order RndUp [order]", true, nullptr);
  // A reference into the lexer's own command, valid here because the lexer outlives it.
  const std::vector<TToken>& t = lexer.Command(0).Tokens;
  EXPECT_EQ(t[0].ReservedWord, rwABSOLUTE);
  EXPECT_EQ(t[1].ReservedWord, rwORDER);
  EXPECT_EQ(t[2].ReservedWord, rwRNDUP);
  // The bracketed word carries rwNone although its text equals a keyword; the lookup for the bare
  // words ignores case, as "RndUp" shows.
  EXPECT_EQ(t[3].ReservedWord, rwNone);
  EXPECT_TRUE(IsReservedWord(t[1], rwORDER));
  // rwNone as the second argument asks for any reserved word at all: true for the bare ORDER,
  // false for the bracketed one below.
  EXPECT_TRUE(IsReservedWord(t[1], rwNone));
  EXPECT_FALSE(IsReservedWord(t[1], rwSELECT));
  EXPECT_FALSE(IsReservedWord(t[3], rwNone));
}

TEST(SqlLexer, LinesAndColumns) {
  TZORLexer lexer("SELECT\r\n\tx,\n  'a\nb' y -- c\nz /*\n\n*/w", true, nullptr);
  struct Where {
    const char* text;
    int32_t line, column;
  };
  const Where expected[] = {{"SELECT", 1, 1}, {"x", 2, 2}, {",", 2, 3}, {"a\nb", 3, 3},
                            {"y", 4, 4},      {"z", 5, 1}, {"w", 7, 3}};
  const TSQLCommand& command = lexer.Command(0);
  // Stops the test on a wrong count, since the loop below indexes seven tokens.
  ASSERT_EQ(command.NumTokens(), 7);
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(command.Tokens[i].Text, expected[i].text);
    EXPECT_EQ(command.Tokens[i].LineNum, expected[i].line) << i;
    EXPECT_EQ(command.Tokens[i].ColumnNum, expected[i].column) << i;
  }
}

TEST(SqlLexer, TestDump) {
  TZORLexer lexer("SELECT 1;x", true, nullptr);
  // An empty line separates two commands but does not follow the last one.
  EXPECT_EQ(lexer.Test(false, false), "Number of commands: 2\r\nCommand #1:\r\nSELECT\r\n1\r\n\r\nCommand #2:\r\nx\r\n");
  EXPECT_EQ(lexer.Test(true, true),
            "Number of commands: 2\r\n"
            "Command #1:\r\n"
            "SELECT\r\nType = tktReservedWord\r\nReservedWord = SELECT\r\nLine = 1\r\nColumn = 1\r\n\r\n"
            "1\r\nType = tktInt\r\nReservedWord = None\r\nLine = 1\r\nColumn = 8\r\n\r\n"
            "\r\nCommand #2:\r\n"
            "x\r\nType = tktString\r\nReservedWord = None\r\nLine = 1\r\nColumn = 10\r\n\r\n");
  // With no commands the dump is the count alone, without a line end.
  EXPECT_EQ(TZORLexer("", false, nullptr).Test(true, true), "Number of commands: 0");
}

TEST(SqlLexer, Errors) {
  struct Case {
    const char* sql;
    int32_t code;
    const char* message;
  };
  // Numeric errors point at the offending character: in "SELECT 12ab" the digits take columns 8
  // and 9, so "a" is at 10. String errors point at the opening quote, however many lines follow.
  // Parentheses must balance within one command, so "(a;)" already fails at the semicolon. With
  // two surplus ")" in "a) + b)" the one at column 7 is named, not the one at column 2. In "('abc"
  // both faults are present and the open parenthesis is reported.
  const Case cases[] = {
      {"SELECT 12ab", 30062, "Invalid numeric symbol 'a' at line 1, column 10"},
      {"x =\n 1.5x", 30062, "Invalid numeric symbol 'x' at line 2, column 5"},
      {"1'a'", 30062, "Invalid numeric symbol ''' at line 1, column 2"},
      {"SELECT (a\n, (b)", 30059, "Missing symbol ')' at line 1, column 8"},  // the "(" left open
      {"(a;)", 30059, "Missing symbol ')' at line 1, column 1"},
      {"a) + b)", 30060, "Unexpected symbol ')' found at line 1, column 7"},
      {"x; SELECT 'abc;\n\ndef", 30061, "Unterminated string at line 1, column 11"},
      {"[abc", 30061, "Unterminated string at line 1, column 1"},
      {"`abc``", 30061, "Unterminated string at line 1, column 1"},
      {"('abc", 30059, "Missing symbol ')' at line 1, column 1"},
  };
  for (const Case& c : cases) {
    try {
      TZORLexer lexer(c.sql, true, nullptr);
      // Reached when the constructor did not throw, which would otherwise let the row pass
      // unnoticed.
      ADD_FAILURE() << "no error for " << c.sql;
    } catch (const EZORException& e) {
      EXPECT_EQ(e.NativeError(), c.code) << c.sql;
      // The exception appends the native error code to its text, so the table holds the messages
      // without that suffix.
      EXPECT_EQ(e.Message(), std::string(c.message) + " - Native error: " + std::to_string(c.code)) << c.sql;
    }
  }
}

// Returns the native error code, or 0 when the text tokenizes; parameters are bound here, as the
// false argument asks.
int32_t ErrorOfLexing(std::string_view sql, const TZORSQLParams* list) {
  try {
    TZORLexer lexer(sql, false, list);
  } catch (const EZORException& e) {
    return e.NativeError();
  }
  return 0;
}

// Supplies a list whose order matters as much as its names: the first "?" takes P1 (10), the
// second P2 ("abc"), the third "my name" (3).
class SqlLexerParams : public ::testing::Test {
 protected:
  SqlLexerParams() {
    TZORSQLParam& p1 = params.AddCreated();
    p1.Name = "P1";
    p1.SetAsInteger(10);
    TZORSQLParam& p2 = params.AddCreated();
    p2.Name = "P2";
    p2.SetAsAnsiString("abc");
    TZORSQLParam& p3 = params.AddCreated();
    p3.Name = "my name";
    p3.SetAsInteger(3);
  }
  // `message` is optional and is written only when lexing throws, so a caller that reuses the
  // string must check the returned code first.
  static int32_t ErrorOf(std::string_view sql, const TZORSQLParams* list, std::string* message = nullptr) {
    try {
      TZORLexer lexer(sql, false, list);
    } catch (const EZORException& e) {
      if (message) *message = e.Message();
      return e.NativeError();
    }
    return 0;
  }
  TZORSQLParams params;
};

TEST_F(SqlLexerParams, Substitution) {
  TZORLexer lexer("? + ?; :p2 :\"my name\" :'P1' :[P2] ?", false, &params);
  // A "?" gets the text Param plus its number, while a named parameter keeps the script's
  // spelling, "p2" for the list's "P2". The four named ones do not advance the counter, so the
  // last "?" is Param3.
  EXPECT_EQ(Describe(lexer), "p<Param1> w<+> p<Param2> ; p<p2> p<my name> p<P1> p<P2> p<Param3>");
  const TSQLCommand& first = lexer.Command(0);
  const TSQLCommand& second = lexer.Command(1);
  EXPECT_EQ(first.Tokens[0].ParamValue->AsInteger(), 10);
  EXPECT_EQ(first.Tokens[2].ParamValue->AsAnsiString(), "abc");
  EXPECT_EQ(second.Tokens[0].ParamValue->AsAnsiString(), "abc");
  EXPECT_EQ(second.Tokens[1].ParamValue->AsInteger(), 3);
  EXPECT_EQ(second.Tokens[2].ParamValue->AsInteger(), 10);
  EXPECT_EQ(second.Tokens[4].ParamValue->AsInteger(), 3);  // the counter runs over the script

  // The tokens hold copies: changing the list afterwards changes nothing.
  params[0].SetAsInteger(99);
  EXPECT_EQ(first.Tokens[0].ParamValue->AsInteger(), 10);

  // Without substitution the words stay words.
  EXPECT_EQ(Lex(":p1 ? :\"x\""), "w<:p1> w<?> w<:x>");
}

TEST_F(SqlLexerParams, Errors) {
  std::string message;
  EXPECT_EQ(ErrorOf("x = :nope", &params, &message), 30358);
  EXPECT_EQ(message, "Value for parameter 'nope' not found - Native error: 30358");
  // A null list raises the same code as an unknown name, but the message leaves the name empty.
  EXPECT_EQ(ErrorOf("x = :p1", nullptr, &message), 30358);
  EXPECT_EQ(message, "Value for parameter '' not found - Native error: 30358");
  EXPECT_EQ(ErrorOf("?", nullptr), 30358);
  // Four marks against three parameters: running out of positions has its own code, different from
  // a name that is not found.
  EXPECT_EQ(ErrorOf("?,?,?,?", &params), zor::err::kSqlParamsOutOfBounds.Code);
}

// Reading the parameters again gives every token the value a new lexer of
// the same text would give it, by name and by the position of each "?";
// a list that lacks a parameter raises as tokenizing does.
TEST_F(SqlLexerParams, ReadingTheParametersAgain) {
  const char* sql = "? + ?; :p2 :\"my name\" :'P1' :[P2] ?";
  TZORLexer lexer(sql, false, &params);
  // The three changes differ in nature: a new value, a null, and another data type. Rebinding has
  // to carry over all of them.
  params[0].SetAsInteger(11);
  params[1].Clear(bftVarchar);
  params[2].Clear(bftDouble);
  params[2].SetAsDouble(2.5);
  lexer.RebindParameters(&params);
  const TZORLexer fresh(sql, false, &params);
  for (int32_t c = 0; c < fresh.NumCommands(); ++c) {
    const TSQLCommand& got = lexer.Command(c);
    const TSQLCommand& want = fresh.Command(c);
    ASSERT_EQ(got.NumTokens(), want.NumTokens());
    for (size_t t = 0; t < want.Tokens.size(); ++t) {
      // Tokens such as "+" hold no value, so there is nothing to compare.
      if (want.Tokens[t].ParamValue == nullptr) continue;
      const TZORVariant& a = *got.Tokens[t].ParamValue;
      const TZORVariant& b = *want.Tokens[t].ParamValue;
      EXPECT_EQ(a.DataType(), b.DataType()) << c << " " << t;
      // Two nulls compare as cmprBothNull rather than cmprEqual, so the expected result depends on
      // the value.
      EXPECT_EQ(a.Compare(b, true, false, false), b.IsNull() ? cmprBothNull : cmprEqual) << c << " " << t;
    }
  }
  EXPECT_EQ(lexer.Command(1).Tokens[2].ParamValue->AsInteger(), 11);
  EXPECT_TRUE(lexer.Command(1).Tokens[0].ParamValue->IsNull());

  // One parameter satisfies the first "?" but not the second, and it has a name that matches ":p2"
  // but not "my name".
  TZORSQLParams fewer;
  TZORSQLParam& only = fewer.AddCreated();
  only.Name = "P2";
  const auto rebind_error = [&](const TZORSQLParams* list) {
    try {
      lexer.RebindParameters(list);
    } catch (const EZORException& e) {
      return e.NativeError();
    }
    return 0;
  };
  EXPECT_EQ(rebind_error(&fewer), zor::err::kSqlParamsOutOfBounds.Code);  // the second "?"
  EXPECT_EQ(rebind_error(nullptr), 30358);
  // A script without "?" is needed here, because in the first one the positional marks come
  // earlier and would raise their own error before any name is looked up.
  TZORLexer named(":p2 :\"my name\"", false, &params);
  EXPECT_EQ([&] {
    try {
      named.RebindParameters(&fewer);
    } catch (const EZORException& e) {
      return e.NativeError();
    }
    return 0;
  }(), 30358);
}

// A name matches ignoring case through the code page's table (so "\xE4"
// finds "\xC4" and "\xFF" finds "\x9F"), never a longer or shorter name, and
// the first of two equal names wins.
TEST(SqlLexerParamNames, FoundIgnoringCaseByTheCodePage) {
  TZORSQLParams list;
  const auto add = [&](const char* name, int32_t value) {
    TZORSQLParam& p = list.AddCreated();
    p.Name = name;
    p.SetAsInteger(value);
  };
  add("Ab", 1);
  add("AB", 2);
  add("\xC4rger", 3);
  add("x\x9F", 4);
  add("abc", 5);
  const auto value_of = [&](std::string_view sql) {
    TZORLexer lexer(sql, false, &list);
    return lexer.Command(0).Tokens[0].ParamValue->AsInteger();
  };
  // "Ab" and "AB" both match; the earlier entry gives 1.
  EXPECT_EQ(value_of(":ab"), 1);
  EXPECT_EQ(value_of(":aBC"), 5);
  EXPECT_EQ(value_of(":\"\xE4RGER\""), 3);
  EXPECT_EQ(value_of(":\"X\xFF\""), 4);
  // ":a" is a prefix of "Ab", ":abcd" extends "abc", and the last name lacks the final "r"; none
  // of them may match.
  EXPECT_EQ(ErrorOfLexing(":a", &list), 30358);
  EXPECT_EQ(ErrorOfLexing(":abcd", &list), 30358);
  EXPECT_EQ(ErrorOfLexing(":\"\xE4rge\"", &list), 30358);
}

TEST(SqlLexer, Navigation) {
  TZORLexer lexer("SELECT a, b FROM t; DELETE", true, nullptr);
  TToken token;
  // Until GetNextCommand is called there is no current command, and the token passed in is reset
  // to tktNone.
  EXPECT_FALSE(lexer.GetCurrentToken(token));
  EXPECT_EQ(token.TokenType, tktNone);
  EXPECT_EQ(lexer.CurrentCommandNo(), -1);

  // Entering a command also makes its first token current, so GetCurrentToken works without a
  // GetNextToken before it.
  ASSERT_TRUE(lexer.GetNextCommand());
  ASSERT_TRUE(lexer.GetCurrentToken(token));
  EXPECT_EQ(token.Text, "SELECT");
  // Looks ahead without moving: the token number stays 0 until GetNextToken takes the same "a".
  ASSERT_TRUE(lexer.LookNextToken(token));
  EXPECT_EQ(token.Text, "a");
  EXPECT_EQ(lexer.GetCurrentTokenNo(), 0);
  ASSERT_TRUE(lexer.GetNextToken(token));
  EXPECT_EQ(token.Text, "a");
  EXPECT_EQ(lexer.GetCurrentTokenNo(), 1);
  // Skips tokens of other kinds: from "a" at 1 it passes "," and "b" and stops on FROM at 4.
  ASSERT_TRUE(lexer.GetNextSpecifiedToken(token, {tktReservedWord}));
  EXPECT_EQ(token.Text, "FROM");
  EXPECT_EQ(lexer.GetCurrentTokenNo(), 4);
  EXPECT_FALSE(lexer.GetNextSpecifiedToken(token, {tktComma, tktParameter}));
  ASSERT_TRUE(lexer.SetCurrentTokenNo(0, token));
  EXPECT_EQ(token.Text, "SELECT");
  // The command has six tokens, 0 to 5, so 6 is refused.
  EXPECT_FALSE(lexer.SetCurrentTokenNo(6));
  ASSERT_TRUE(lexer.SetCurrentTokenNo(5));

  // Past the end: no token, and every step still counts.
  token.Text = "stale";
  EXPECT_FALSE(lexer.GetNextToken(token));
  EXPECT_EQ(token.TokenType, tktNone);
  EXPECT_EQ(token.Text, "");
  EXPECT_FALSE(lexer.GetNextToken(token));
  // The two failed steps moved the position from 5 to 7.
  EXPECT_EQ(lexer.GetCurrentTokenNo(), 7);
  EXPECT_FALSE(lexer.GetCurrentToken(token));

  // A position past the end does not hinder moving on to the next command.
  ASSERT_TRUE(lexer.GetNextCommand());
  ASSERT_TRUE(lexer.GetCurrentToken(token));
  EXPECT_TRUE(IsReservedWord(token, rwDELETE));
  EXPECT_FALSE(lexer.GetNextCommand());
  EXPECT_FALSE(lexer.GetNextCommand());
  EXPECT_FALSE(lexer.GetCurrentToken(token));
}

TEST(SqlLexer, BuiltTokens) {
  TZORSQLParams params;
  // No name is set, since the "?" below finds its value by position.
  params.AddCreated().SetAsInteger(7);
  TZORLexer source("?", false, &params);
  TToken parameter = source.Command(0).Tokens[0];

  TZORLexer lexer("", false, nullptr);
  EXPECT_EQ(lexer.NumCommands(), 0);
  // Opens the command that the following AddToken calls fill; the empty text produced none.
  lexer.AddCommand();
  TToken word;
  word.TokenType = tktReservedWord;
  word.ReservedWord = rwSELECT;
  word.Text = "SELECT";
  lexer.AddToken(word);
  lexer.AddToken(parameter);
  EXPECT_EQ(lexer.NumCommands(), 1);
  // Adding a token makes it the current one, here the parameter at index 1.
  EXPECT_EQ(lexer.GetCurrentTokenNo(), 1);
  TToken token;
  ASSERT_TRUE(lexer.GetCurrentToken(token));
  // The built lexer owns its own copy of the parameter value.
  EXPECT_NE(token.ParamValue, parameter.ParamValue);
  EXPECT_EQ(token.ParamValue->AsInteger(), 7);
  ASSERT_TRUE(lexer.SetCurrentTokenNo(0, token));
  EXPECT_TRUE(IsReservedWord(token, rwSELECT));
}

// Random and mutated scripts: every outcome is a lexer or an EZORException,
// and the tokens a lexer keeps have sane positions.
TEST(SqlLexer, Fuzz) {
  const std::string seeds[] = {
      "SELECT a.b, 'x''y', [z], `w` FROM t WHERE c <= 1.5e+3 AND d <> :p1 OR e = ?;",
      "/* c */ -- d\r\nINSERT INTO t VALUES (1, -2, .5, \"q\") ;; UPDATE t SET a = a || 'x'",
      "SELECT SUBSTRING(a FROM 2 FOR 3), TODATE('2021-03-04', 'YYYY-MM-DD') FROM :\"a b\"",
  };
  // Mostly characters that start, end or escape something, plus two bytes above ASCII, so short
  // random texts often hit unfinished constructs.
  const std::string alphabet = "aZ09 .;,()[]`'\"-+*/=<>|!:?eE\\\r\n\t_\x80\xFF";
  TZORSQLParams params;
  // These names cover the ":p1" and ":\"a b\"" of the seeds, so their unedited parameters can be
  // bound.
  for (const char* name : {"P1", "a b", "x"}) {
    TZORSQLParam& p = params.AddCreated();
    p.Name = name;
    p.SetAsInteger(1);
  }
  std::mt19937 rng(20261212);
  int errors = 0;
  for (int iteration = 0; iteration < 20000; ++iteration) {
    std::string text;
    // Even rounds use up to 63 random characters; odd rounds make one to four edits to a seed,
    // which keeps most of its structure intact.
    if (iteration % 2 == 0) {
      const size_t length = rng() % 64;
      for (size_t k = 0; k < length; ++k) text += alphabet[rng() % alphabet.size()];
    } else {
      text = seeds[rng() % 3];
      const int edits = 1 + static_cast<int>(rng() % 4);
      // The emptiness check protects the modulo below, as erasing can use up the whole text.
      for (int e = 0; e < edits && !text.empty(); ++e) {
        const size_t at = rng() % text.size();
        switch (rng() % 3) {
          case 0: text[at] = alphabet[rng() % alphabet.size()]; break;
          case 1: text.erase(at, 1 + rng() % 3); break;
          default: text.insert(at, 1, alphabet[rng() % alphabet.size()]); break;
        }
      }
    }
    try {
      TZORLexer lexer(text, rng() % 4 == 0, rng() % 8 == 0 ? nullptr : &params);
      int32_t max_line = 1;
      // CR LF is counted once, at its LF: "a\r\nb\rc" gives three lines.
      for (size_t k = 0; k < text.size(); ++k)  // LF, CR LF and a lone CR end a line
        max_line += text[k] == '\n' || (text[k] == '\r' && (k + 1 == text.size() || text[k + 1] != '\n')) ? 1 : 0;
      for (int32_t c = 0; c < lexer.NumCommands(); ++c) {
        const TSQLCommand& command = lexer.Command(c);
        // Empty commands are dropped, so one that is kept has at least one token.
        ASSERT_GT(command.NumTokens(), 0) << text;
        for (const TToken& t : command.Tokens) {
          ASSERT_NE(t.TokenType, tktNone) << text;
          ASSERT_GE(t.LineNum, 1) << text;
          ASSERT_LE(t.LineNum, max_line + 1) << text;  // a line comment counts its line at once
          ASSERT_GE(t.ColumnNum, 1) << text;
          ASSERT_LE(t.ColumnNum, static_cast<int32_t>(text.size()) + 1) << text;
          // A value is present exactly on parameter tokens, which code reading ParamValue relies
          // on.
          ASSERT_EQ(t.TokenType == tktParameter, t.ParamValue != nullptr) << text;
        }
      }
      // The dump's text is ignored; the call and the walk below check that they cope with whatever
      // was tokenized.
      lexer.Test(true, true);
      TToken token;
      while (lexer.GetNextCommand()) {
        while (lexer.GetNextToken(token)) {
        }
      }
    } catch (const EZORException&) {
      ++errors;
    }
  }
  // Guards against a run in which no script ever reached the error paths.
  EXPECT_GT(errors, 0);
}

}  // namespace
