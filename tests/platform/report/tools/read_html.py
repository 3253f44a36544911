#!/usr/bin/python3
"""Reads an HTML file with Python's html.parser and prints its text, one
piece of character data per line, after checking that every element that
must be closed is closed in order. Exits 1 with a message when the document
is not well nested."""
import sys
from html.parser import HTMLParser

VOID = {"meta", "br", "img", "line", "rect", "ellipse", "polygon", "path", "link", "input", "hr"}


class Reader(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.stack = []
        self.texts = []
        self.errors = []
        self.images = 0

    def handle_starttag(self, tag, attrs):
        if tag == "img":
            src = dict(attrs).get("src", "")
            if src.startswith("data:image/"):
                self.images += 1
        if tag not in VOID:
            self.stack.append(tag)

    def handle_startendtag(self, tag, attrs):
        self.handle_starttag(tag, attrs)
        if tag not in VOID:
            self.stack.pop()

    def handle_endtag(self, tag):
        if tag in VOID:
            return
        if not self.stack or self.stack[-1] != tag:
            self.errors.append(f"</{tag}> closes {self.stack[-1] if self.stack else 'nothing'}")
            return
        self.stack.pop()

    def handle_data(self, data):
        if data.strip():
            self.texts.append(data)


def main():
    with open(sys.argv[1], encoding="utf-8") as f:
        reader = Reader()
        reader.feed(f.read())
        reader.close()
    if reader.stack:
        reader.errors.append("unclosed: " + " ".join(reader.stack))
    if reader.errors:
        print("\n".join(reader.errors))
        sys.exit(1)
    print(f"images {reader.images}")
    for t in reader.texts:
        print(t)


if __name__ == "__main__":
    main()
