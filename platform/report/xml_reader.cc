// The strict XML reader: a single forward pass over the bytes.
//
// Markup is ASCII in both accepted encodings, so the reader scans bytes and
// decodes only the runs of character data and attribute values. The line
// counter moves with the position; every error reports it.
#include "platform/report/xml_reader.h"

#include <cstdint>

#include "platform/text/codepage.h"

namespace zetreport {

// Turns template bytes into a tree of elements by recursive descent, with one reader object per
// call. The document step settles the encoding first, because every later decoding depends on it,
// then passes blanks and comments, reads the root and insists that nothing but blanks and comments
// follows. An element reads its start tag and hands over to its content, which calls back for each
// child one level deeper. Text and attribute values are gathered as runs of undecoded bytes,
// flushed whenever a reference or markup interrupts them. The first failure throws, and the partly
// built tree is released by its owners.
ETemplateError::ETemplateError(const std::string& where, int line, const std::string& what)
    : std::runtime_error((where.empty() ? std::string("Report template") : "Report template \"" + where + "\"") +
                         (line > 0 ? ", line " + std::to_string(line) : std::string()) + ": " + what),
      line_(line),
      reason_(what) {}

// Points into `attributes`, so the result holds only until that vector changes. An attribute
// written as `a=""` gives a pointer to an empty string, not null.
const std::u16string* TrpxXmlElement::Attribute(std::string_view attr) const {
  for (const auto& [name, value] : attributes) {
    if (name == attr) return &value;
  }
  return nullptr;
}

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
// Bytes from 0x80 up match none of these ranges, whether char is signed or not, so a name with an
// umlaut is refused.
bool IsNameStart(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':';
}
bool IsNameChar(char c) {
  return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

class Reader {
 public:
  Reader(std::string_view bytes, const std::string& where, const TrpxXmlLimits& limits)
      : s_(bytes), where_(where), limits_(limits) {}

  std::unique_ptr<TrpxXmlElement> Document() {
    if (s_.size() > limits_.max_bytes) {
      throw ETemplateError(where_, 0,
                           "the template is larger than " + std::to_string(limits_.max_bytes) +
                               " bytes");
    }
    if (s_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;
    // The blank after "<?xml" is required so that "<?xml-stylesheet" is not taken for the
    // declaration; Misc then refuses it as a processing instruction.
    if (Rest().substr(0, 5) == "<?xml" && Rest().size() > 5 && IsBlank(Rest()[5])) Declaration();
    Misc();
    if (AtEnd() || Peek() != '<') Fail("the template has no root element");
    auto root = Element(1);
    Misc();
    if (!AtEnd()) Fail("text after the root element");
    return root;
  }

 private:
  [[noreturn]] void Fail(const std::string& what) const { throw ETemplateError(where_, line_, what); }

  bool AtEnd() const { return pos_ >= s_.size(); }
  // Needs !AtEnd(), which callers test first.
  char Peek() const { return s_[pos_]; }
  std::string_view Rest() const { return s_.substr(pos_); }
  bool StartsWith(std::string_view t) const { return Rest().substr(0, t.size()) == t; }

  // Apart from the jump over the byte-order mark, the position moves only here, which keeps
  // `line_` right even when a whole comment is skipped. It stops at the end of the input, so
  // Rest() stays valid.
  void Advance(std::size_t n) {
    for (std::size_t i = 0; i < n && pos_ < s_.size(); ++i) {
      if (s_[pos_] == '\n') ++line_;
      ++pos_;
    }
  }
  char Take() {
    if (AtEnd()) Fail("the template ends in the middle of markup");
    const char c = s_[pos_];
    Advance(1);
    return c;
  }
  void Expect(std::string_view t, const char* what) {
    if (!StartsWith(t)) Fail(std::string("expected ") + what);
    Advance(t.size());
  }
  void SkipBlanks() {
    while (!AtEnd() && IsBlank(Peek())) Advance(1);
  }

  std::string Name() {
    if (AtEnd() || !IsNameStart(Peek())) Fail("expected a name");
    const std::size_t start = pos_;
    while (!AtEnd() && IsNameChar(Peek())) {
      Advance(1);
      // Checked after each step: 128 characters pass, the 129th fails.
      if (pos_ - start > 128) Fail("a name longer than 128 characters");
    }
    return std::string(s_.substr(start, pos_ - start));
  }

  // Text in the document's encoding, with the encoding checked.
  std::u16string Decode(std::string_view raw) const {
    if (ansi_) return zet::AnsiToWide(raw);
    if (!zet::IsValidUtf8(raw)) Fail("bytes that are not UTF-8");
    return zet::Utf8ToWide(raw);
  }

  void Declaration() {
    Advance(5);
    const std::size_t end = Rest().find("?>");
    if (end == std::string_view::npos) Fail("the XML declaration is not closed");
    const std::string_view decl = Rest().substr(0, end);
    // Only the encoding matters; its name is compared without regard to case.
    const std::size_t at = decl.find("encoding");
    if (at != std::string_view::npos) {
      std::size_t q = decl.find_first_of("\"'", at);
      if (q == std::string_view::npos) Fail("the encoding of the XML declaration has no value");
      const char quote = decl[q];
      const std::size_t close = decl.find(quote, q + 1);
      if (close == std::string_view::npos) Fail("the encoding of the XML declaration is not closed");
      std::string enc(decl.substr(q + 1, close - q - 1));
      // Upper-cases ASCII letters only, so the result does not depend on the locale.
      for (char& c : enc) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      }
      if (enc == "ISO-8859-1" || enc == "WINDOWS-1252" || enc == "CP1252" || enc == "LATIN1") {
        ansi_ = true;
      } else if (enc != "UTF-8" && enc != "UTF8") {
        Fail("unsupported encoding \"" + enc + "\"");
      }
    }
    Advance(end + 2);
  }

  // Blanks and comments between top-level items.
  void Misc() {
    for (;;) {
      SkipBlanks();
      if (StartsWith("<!--")) {
        Comment();
      } else if (StartsWith("<!DOCTYPE") || StartsWith("<!doctype")) {
        Fail("document type declarations are not allowed");
      } else if (StartsWith("<?")) {
        Fail("processing instructions are not allowed");
      } else {
        return;
      }
    }
  }

  void Comment() {
    // Stepping over the opener first keeps its own dashes from counting as the close, so "<!-->"
    // is still open.
    Advance(4);
    const std::size_t end = Rest().find("-->");
    if (end == std::string_view::npos) Fail("a comment is not closed");
    Advance(end + 3);
  }

  // One "&...;" reference, appended to `out`.
  void Reference(std::u16string& out) {
    Advance(1);
    const std::size_t semi = Rest().find(';');
    // `semi` is the length of the reference without "&" and ";". The longest needed, "#x10FFFF",
    // has 8 characters; up to 12 leaves room for leading zeros.
    if (semi == std::string_view::npos || semi > 12) Fail("an unterminated character reference");
    const std::string_view ref = Rest().substr(0, semi);
    if (ref == "lt") out += u'<';
    else if (ref == "gt") out += u'>';
    else if (ref == "amp") out += u'&';
    else if (ref == "quot") out += u'"';
    else if (ref == "apos") out += u'\'';
    else if (ref.size() > 1 && ref[0] == '#') {
      std::uint32_t cp = 0;
      // Only a small "x" means hexadecimal; in "&#X41;" the "X" is met as a digit and refused.
      const bool hex = ref[1] == 'x';
      const std::string_view digits = ref.substr(hex ? 2 : 1);
      if (digits.empty()) Fail("an empty character reference");
      for (char c : digits) {
        int d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (hex && c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else Fail("a bad character reference \"&" + std::string(ref) + ";\"");
        cp = cp * (hex ? 16 : 10) + static_cast<std::uint32_t>(d);
        // Testing after every digit also prevents overflow: at most 0x10FFFF goes into the next
        // step, and sixteen times that plus 15 fits 32 bits.
        if (cp > 0x10FFFF) Fail("a character reference beyond Unicode");
      }
      const bool allowed = cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp < 0xD800) ||
                           (cp >= 0xE000 && cp <= 0xFFFD) || cp >= 0x10000;
      if (!allowed) Fail("a character reference to a character XML does not allow");
      if (cp >= 0x10000) {
        // Splits into a surrogate pair: U+1F600 leaves 0xF600, giving 0xD800 + 0x3D = 0xD83D and
        // 0xDC00 + 0x200 = 0xDE00.
        cp -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (cp >> 10));
        out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
      } else {
        out += static_cast<char16_t>(cp);
      }
    } else {
      Fail("an unknown entity \"&" + std::string(ref) + ";\"");
    }
    Advance(semi + 1);
  }

  // Measures the whole target string, so characters added to it directly, by Reference or as a
  // normalised blank, are counted at the next flush, even one with an empty piece.
  void AppendText(std::u16string& text, std::u16string_view piece) {
    if (text.size() + piece.size() > limits_.max_text) {
      Fail("more than " + std::to_string(limits_.max_text) + " characters of text in one element");
    }
    text.append(piece);
  }

  std::u16string AttributeValue() {
    const char quote = Take();
    if (quote != '"' && quote != '\'') Fail("an attribute value must be quoted");
    std::u16string value;
    std::size_t run = pos_;
    // Appends the bytes from `run` up to the position. It must run before the position passes the
    // interrupting character, and `run` must be reset afterwards, or markup would be decoded as
    // text.
    auto flush = [&] {
      AppendText(value, Decode(s_.substr(run, pos_ - run)));
    };
    for (;;) {
      if (AtEnd()) Fail("an attribute value is not closed");
      const char c = Peek();
      if (c == quote) {
        flush();
        Advance(1);
        return value;
      }
      if (c == '<') Fail("\"<\" inside an attribute value");
      // Without the cast, bytes from 0x80 up would be negative where char is signed and be refused
      // as control characters.
      if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r') {
        Fail("a control character in an attribute value");
      }
      if (c == '&') {
        flush();
        Reference(value);
        run = pos_;
        continue;
      }
      if (c == '\t' || c == '\n' || c == '\r') {
        // Attribute-value normalisation: white space becomes a blank.
        flush();
        // Each character gives its own blank, so a CR LF pair becomes two. A line break written as
        // "&#10;" goes through Reference and is kept.
        value += u' ';
        Advance(1);
        run = pos_;
        continue;
      }
      Advance(1);
    }
  }

  std::unique_ptr<TrpxXmlElement> Element(int depth) {
    // The root is depth 1. Since Element and Content call each other, this limit also bounds the
    // call stack.
    if (depth > limits_.max_depth) {
      Fail("elements nested deeper than " + std::to_string(limits_.max_depth) + " levels");
    }
    if (++elements_ > limits_.max_elements) {
      Fail("more than " + std::to_string(limits_.max_elements) + " elements");
    }
    auto element = std::make_unique<TrpxXmlElement>();
    // Taken before the tag is read, since a start tag may run over several lines.
    element->line = line_;
    Expect("<", "\"<\"");
    element->name = Name();
    for (;;) {
      // Must be noted before the blanks are skipped; it is what refuses `a="1"b="2"`, while "<a/>"
      // needs no blank.
      const bool blank = !AtEnd() && IsBlank(Peek());
      SkipBlanks();
      if (AtEnd()) Fail("the start tag <" + element->name + "> is not closed");
      if (StartsWith("/>")) {
        Advance(2);
        return element;
      }
      if (Peek() == '>') {
        Advance(1);
        break;
      }
      if (!blank) Fail("attributes must be separated by blanks");
      std::string attr = Name();
      if (element->Attribute(attr) != nullptr) Fail("the attribute \"" + attr + "\" appears twice");
      if (static_cast<int>(element->attributes.size()) >= limits_.max_attributes) {
        Fail("more than " + std::to_string(limits_.max_attributes) + " attributes");
      }
      SkipBlanks();
      Expect("=", "\"=\" after an attribute name");
      SkipBlanks();
      std::u16string value = AttributeValue();
      element->attributes.emplace_back(std::move(attr), std::move(value));
    }
    Content(*element, depth);
    return element;
  }

  // Reads up to and including the matching end tag. Text around children is joined without a mark
  // of where they stood: "x<b/>y" gives "xy".
  void Content(TrpxXmlElement& element, int depth) {
    std::size_t run = pos_;
    auto flush = [&] { AppendText(element.text, Decode(s_.substr(run, pos_ - run))); };
    for (;;) {
      if (AtEnd()) Fail("the element <" + element.name + "> is not closed");
      const char c = Peek();
      if (c == '&') {
        flush();
        Reference(element.text);
        run = pos_;
      } else if (c == '<') {
        flush();
        if (StartsWith("</")) {
          Advance(2);
          const std::string end = Name();
          if (end != element.name) {
            Fail("</" + end + "> closes <" + element.name + ">");
          }
          SkipBlanks();
          Expect(">", "\">\" after the end tag");
          return;
        }
        if (StartsWith("<!--")) {
          Comment();
        } else if (StartsWith("<![CDATA[")) {
          Advance(9);
          const std::size_t end = Rest().find("]]>");
          if (end == std::string_view::npos) Fail("a CDATA section is not closed");
          // Appended without looking for references, so "&amp;" in a CDATA section stays five
          // characters. This comes before the Advance, which would move what Rest() returns.
          AppendText(element.text, Decode(Rest().substr(0, end)));
          Advance(end + 3);
        } else if (StartsWith("<!") || StartsWith("<?")) {
          Fail("markup declarations and processing instructions are not allowed");
        } else {
          element.children.push_back(Element(depth + 1));
        }
        // Text resumes after the comment, CDATA section or child just read.
        run = pos_;
      } else if (c == '>' && pos_ >= 2 && s_.substr(pos_ - 2, 2) == "]]") {
        Fail("\"]]>\" in text");
      } else if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r') {
        Fail("a control character in text");
      } else {
        Advance(1);
      }
    }
  }

  std::string_view s_;
  // This and `limits_` are references, so both objects must outlive the reader; ParseXml's
  // arguments do, the default limits included.
  const std::string& where_;
  const TrpxXmlLimits& limits_;
  std::size_t pos_ = 0;
  int line_ = 1;
  int elements_ = 0;
  // Set by Declaration before anything is decoded; without a declared encoding the text is read as
  // UTF-8.
  bool ansi_ = false;
};

}  // namespace

// The tree holds its own copies of names and texts, so `bytes` may be released after the call.
std::unique_ptr<TrpxXmlElement> ParseXml(std::string_view bytes, const std::string& where,
                                         const TrpxXmlLimits& limits) {
  Reader reader(bytes, where, limits);
  return reader.Document();
}

}  // namespace zetreport
