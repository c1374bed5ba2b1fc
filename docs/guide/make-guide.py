#!/usr/bin/env python3
"""Turns a user guide written in a small part of Markdown into one HTML page.

    make-guide.py SOURCE.md OUT.html LANG

Understood: "# " and "## " headings (an "{#id}" at the end names the anchor), "- " list items,
paragraphs separated by blank lines, `code` and **strong** inside a line. Everything else is
text, escaped.
"""
import html
import re
import sys


def inline(text):
    text = html.escape(text, quote=False)
    text = re.sub(r"`([^`]+)`", r"<code>\1</code>", text)
    return re.sub(r"\*\*([^*]+)\*\*", r"<strong>\1</strong>", text)


def join(parts):
    """Joins the lines of a paragraph: with a blank, except between two non-Latin characters
    (Japanese text has no blanks between words)."""
    text = ""
    for part in parts:
        if text and (ord(text[-1]) < 0x80 or ord(part[0]) < 0x80):
            text += " "
        text += part
    return text


def heading(level, text):
    match = re.match(r"(.*?)\s*\{#([A-Za-z0-9-]+)\}\s*$", text)
    if match:
        return '<h%d id="%s">%s</h%d>' % (level, match.group(2), inline(match.group(1)), level)
    return "<h%d>%s</h%d>" % (level, inline(text), level)


def convert(lines):
    out, paragraph, items = [], [], []
    title = ""

    def flush():
        if paragraph:
            out.append("<p>%s</p>" % inline(join(paragraph)))
            paragraph.clear()
        if items:
            out.append("<ul>\n%s\n</ul>" % "\n".join("<li>%s</li>" % inline(i) for i in items))
            items.clear()

    for raw in lines:
        line = raw.rstrip("\n")
        stripped = line.strip()
        if not stripped:
            flush()
        elif stripped.startswith("## "):
            flush()
            out.append(heading(2, stripped[3:]))
        elif stripped.startswith("# "):
            flush()
            title = re.sub(r"\s*\{#[^}]*\}\s*$", "", stripped[2:])
            out.append(heading(1, stripped[2:]))
        elif stripped.startswith("- "):
            if paragraph:
                flush()
            items.append(stripped[2:])
        elif items and line.startswith("  "):
            items[-1] = join([items[-1], stripped])
        else:
            paragraph.append(stripped)
    flush()
    return title, "\n".join(out)


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    with open(sys.argv[1], encoding="utf-8") as source:
        title, body = convert(source)
    page = ('<!DOCTYPE html>\n<html lang="%s">\n<head>\n<meta charset="utf-8">\n<title>%s</title>\n'
            "<style>body{font-family:sans-serif;max-width:44em;margin:1em auto;padding:0 1em;line-height:1.45}"
            "code{font-family:monospace}h2{margin-top:1.6em}</style>\n</head>\n<body>\n%s\n</body>\n</html>\n"
            % (sys.argv[3], html.escape(title), body))
    with open(sys.argv[2], "w", encoding="utf-8") as target:
        target.write(page)


if __name__ == "__main__":
    main()
