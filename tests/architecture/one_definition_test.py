#!/usr/bin/env python3
"""One definition for every qualified type name of the product code.

Two product types with one qualified name (two headers that each define a
class zor::TZORIndex, say) break the one-definition rule without a word from
the compiler, which sees one of them per source, or from the linker, which
keeps one copy of each inline member function (a constructor, a destructor)
and lets objects of the one type run the other's code. What that does
depends on inlining: a build with the sanitizers may pass while a plain
debug build crashes.

The check reads every header and source of the product folders, finds each
class, struct, union and enum defined at namespace scope outside an
anonymous namespace (types of an anonymous namespace belong to their one
source), and reports every qualified name that is defined in more than one
place, with the places. Types nested in a class are named by that class and
come along with it. A template specialisation is named with its arguments.

The text is read as C++ after comments, string and character literals and
preprocessor lines are taken out; a type made by a macro is not seen.

Run with the repository root as the only argument (CTest does), or with
unittest arguments after it.
"""

import os
import re
import sys
import unittest

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from product_tree import product_sources  # noqa: E402

ROOT = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", ".."))

# Raw strings first: their text may hold quotes and comment marks.
LEXEME = re.compile(
    r'(?P<raw>R"(?P<delim>[^()\\\s]{0,16})\((?:.|\n)*?\)(?P=delim)")'
    r"|(?P<comment>//[^\n]*|/\*(?:.|\n)*?\*/)"
    r'|(?P<string>"(?:\\.|[^"\\\n])*")'
    r"|(?P<char>'(?:\\.|[^'\\\n])*')"
    r"|(?P<directive>^[ \t]*#(?:\\\n|[^\n])*)"
    r"|(?P<ident>[A-Za-z_][A-Za-z0-9_]*)"
    r"|(?P<number>\.?[0-9](?:[0-9A-Za-z_.']|[eEpP][+-])*)"
    r"|(?P<scope>::)"
    r"|(?P<newline>\n)"
    r"|(?P<space>[ \t\r\f\v]+)"
    r"|(?P<punct>.)",
    re.MULTILINE,
)
CLASS_KEYS = ("class", "struct", "union")


def tokens(text):
    """(token, line) of the C++ text; literals and directives dropped."""
    line = 1
    for match in LEXEME.finditer(text):
        kind = match.lastgroup
        value = match.group(0)
        if kind in ("ident", "scope", "punct", "number"):
            yield value, line
        elif kind == "string":
            yield '""', line  # extern "C" keeps its shape
        line += value.count("\n")


def skip_brackets(head, i, opening, closing):
    """The index after the group that opens at head[i]."""
    depth = 0
    while i < len(head):
        if closing == ">" and head[i] == "(":
            i = skip_brackets(head, i, "(", ")")  # a '>' in parentheses compares
            continue
        if head[i] == opening:
            depth += 1
        elif head[i] == closing:  # ">>" comes as two tokens
            depth -= 1
            if depth == 0:
                return i + 1
        i += 1
    return i


def strip_decorations(head):
    """The head without template parameter lists, attributes and alignas."""
    out = []
    i = 0
    while i < len(head):
        word = head[i]
        if word == "template" and i + 1 < len(head) and head[i + 1] == "<":
            i = skip_brackets(head, i + 1, "<", ">")
        elif word == "[" and i + 1 < len(head) and head[i + 1] == "[":
            i = skip_brackets(head, i, "[", "]")
        elif word in ("alignas", "__attribute__", "__declspec") and i + 1 < len(head) and head[i + 1] == "(":
            i = skip_brackets(head, i + 1, "(", ")")
        elif word in ("export", "typedef"):
            i += 1
        else:
            out.append(word)
            i += 1
    return out


def type_name(head):
    """The name a head defines as a type before '{', or None when it is no
    type definition (a function body, an initialiser, an anonymous type)."""
    head = strip_decorations(head)
    if not head:
        return None
    if head[0] == "enum":
        rest = head[1:]
        if rest and rest[0] in ("class", "struct"):
            rest = rest[1:]
    elif head[0] in CLASS_KEYS:
        rest = head[1:]
    else:
        return None
    parts = []
    i = 0
    while i < len(rest) and re.fullmatch(r"[A-Za-z_]\w*", rest[i]) and rest[i] != "final":
        parts.append(rest[i])
        i += 1
        if i < len(rest) and rest[i] == "<":
            end = skip_brackets(rest, i, "<", ">")
            parts[-1] += "<" + " ".join(rest[i + 1:end - 1]) + ">"
            i = end
        if i < len(rest) and rest[i] == "::":
            i += 1
            continue
        break
    if not parts:
        return None
    tail = rest[i:]
    if tail and tail[0] not in (":", "final"):
        return None
    return "::".join(parts)


def namespace_names(head):
    """The names a namespace head opens ([] for an anonymous one), or None."""
    head = [w for w in strip_decorations(head) if w != "inline"]
    if not head or head[0] != "namespace":
        return None
    return [w for w in head[1:] if w != "::"]


def definitions(path, text):
    """(qualified name, 'path:line') of each type defined at namespace scope
    outside an anonymous namespace."""
    found = []
    # One entry per open brace: ("namespace", names), ("anonymous", []),
    # ("linkage", []) for extern "C" or ("other", []) for every other block.
    scopes = []
    head = []
    head_line = None
    for token, line in tokens(text):
        if token == "{":
            kind, names = "other", []
            if all(k != "other" for k, _ in scopes):
                opened = namespace_names(head)
                if opened is not None:
                    kind, names = ("namespace", opened) if opened else ("anonymous", [])
                elif head == ["extern", '""']:
                    kind = "linkage"
                else:
                    name = type_name(head)
                    if name is not None and all(k != "anonymous" for k, _ in scopes):
                        found.append(("::".join([n for _, ns in scopes for n in ns] + [name]), f"{path}:{head_line}"))
            scopes.append((kind, names))
            head, head_line = [], None
        elif token in ("}", ";"):
            if token == "}" and scopes:
                scopes.pop()
            head, head_line = [], None
        else:
            if head_line is None:
                head_line = line
            head.append(token)
    return found


def duplicates(sources):
    """One line per qualified name defined in more than one place."""
    places = {}
    for path in sorted(sources):
        for name, place in definitions(path, sources[path]):
            places.setdefault(name, []).append(place)
    return [f"{name} is defined {len(where)} times: " + ", ".join(where)
            for name, where in sorted(places.items()) if len(where) > 1]


class TheProductCode(unittest.TestCase):
    def test_defines_each_qualified_type_name_once(self):
        sources = product_sources(ROOT)
        self.assertGreater(len(sources), 100)
        names = {name for path in sources for name, _ in definitions(path, sources[path])}
        self.assertIn("zor::TZORIndex", names, "the reading of the sources found too little")
        found = duplicates(sources)
        if found:
            self.fail("types with one qualified name and more than one definition:\n" + "\n".join(found))


class TheCheck(unittest.TestCase):
    """What counts as a definition, and what is found twice."""

    def names(self, text):
        return [name for name, _ in definitions("a.h", text)]

    def test_definitions_at_namespace_scope(self):
        text = """
            namespace zor {
            class TZORIndex : public TBase { struct Inner {}; void f() { struct Local {}; } };
            template <class T, int N = (1 > 2)> struct [[nodiscard]] TBox final { T v[N]; };
            template <> struct TBox<int, 3> {};
            enum class TKind : uint8_t { a, b };
            enum TPlain { c };
            union alignas(8) TBits { int i; float f; };
            namespace err { struct TCode {}; }
            inline namespace v1 { struct TVersioned {}; }
            }  // namespace zor
            namespace zet::text { struct TTable {}; }
            extern "C" { struct c_record { int x; }; }
            struct TGlobal {};
        """
        self.assertEqual(self.names(text), [
            "zor::TZORIndex", "zor::TBox", "zor::TBox<int , 3>", "zor::TKind", "zor::TPlain", "zor::TBits",
            "zor::err::TCode", "zor::v1::TVersioned", "zet::text::TTable", "c_record", "TGlobal"])

    def test_what_defines_no_type(self):
        text = """
            // struct InAComment {};
            /* class InABlock {}; */
            const char* kText = "struct InAString {};";
            const char* kRaw = R"x(class InARaw {}; ")x";
            #define MAKE struct InAMacro {};
            #if 0
            #endif
            namespace { struct Hidden {}; namespace deeper { class AlsoHidden {}; } }
            namespace zor {
            class TForward;
            struct TResult Make() { return {}; }
            struct TResult* Find(int x) { return nullptr; }
            const TPoint kOrigin = {0, 0};
            auto kLambda = [] { struct InLambda {}; return 0; };
            enum class TOpaque : int;
            template class TBox<long>;
            struct { int anonymous; } kValue;
            }
        """
        self.assertEqual(self.names(text), [])

    def test_two_definitions_of_one_name_are_found(self):
        sources = {
            "engine/core/managers/zor_index.h": "namespace zor {\nclass TZORIndex {\n virtual ~TZORIndex();\n};\n}\n",
            "engine/components/statements/zor_ddl_table.h":
                "namespace zor {\n\nstruct TZORIndex {\n  std::string Name;\n};\n}\n",
            "engine/components/statements/zor_ddl_table.cc":
                "namespace zor {\nnamespace {\nstruct TZORIndex {};\n}\n}\n",
            "engine/sql/a.h": "namespace zor::sql {\nstruct TZORIndex {};\n}\n",
            "engine/sql/b.h": "namespace zor {\ntemplate <class T> struct TBox {};\n"
                              "template <> struct TBox<int> {};\n}\n",
        }
        self.assertEqual(duplicates(sources), [
            "zor::TZORIndex is defined 2 times: engine/components/statements/zor_ddl_table.h:3, "
            "engine/core/managers/zor_index.h:2"])


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]] + sys.argv[2:])
