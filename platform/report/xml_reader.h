// A small, strict XML reader for report templates.
//
// Templates are untrusted input, so this reader accepts only what the
// template format needs and bounds everything it builds:
//
//   - one root element, optionally preceded by an XML declaration, comments
//     and blanks; comments and CDATA sections anywhere inside;
//   - the five predefined entities and character references (&#10; &#xA;);
//     a document type declaration is refused outright, so no entity can
//     ever expand;
//   - UTF-8 text (a leading byte-order mark is skipped), or Windows-1252
//     when the declaration names ISO-8859-1 or windows-1252; bytes that are
//     not valid in the declared encoding are an error, not a guess;
//   - names of ASCII letters, digits, "-", "_", "." and ":";
//   - attribute values in single or double quotes, each attribute once.
//
// Limits (bytes, nesting depth, elements, attributes per element, text per
// element) are checked while reading, before anything grows past them. Every
// failure is an ETemplateError naming the line where reading stopped.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/report/template_error.h"

namespace zetreport {

struct TrpxXmlLimits {
  std::size_t max_bytes = 8u << 20;
  int max_depth = 32;
  int max_elements = 20000;
  int max_attributes = 64;
  std::size_t max_text = 4u << 20;  // UTF-16 units of text inside one element
};

struct TrpxXmlElement {
  std::string name;
  // In document order; names are unique.
  std::vector<std::pair<std::string, std::u16string>> attributes;
  // The character data directly inside the element, all pieces joined.
  std::u16string text;
  std::vector<std::unique_ptr<TrpxXmlElement>> children;
  int line = 0;  // of the start tag

  // The attribute's value, or null when it is absent.
  const std::u16string* Attribute(std::string_view attr) const;
};

// Reads a whole document and returns its root element. `where` names the
// document in error messages.
std::unique_ptr<TrpxXmlElement> ParseXml(std::string_view bytes, const std::string& where,
                                         const TrpxXmlLimits& limits = {});

}  // namespace zetreport
