"""Reads a documentation result page with Python's html.parser.

resultpage_read.py FILE: prints the total line, each section heading, and each
list item as "href | link text | excerpt" with the highlighted part in [ ]."""
import html.parser
import sys


class Page(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.out = []
        self.where = []
        self.text = ""
        self.href = None

    def handle_starttag(self, tag, attrs):
        self.where.append((tag, dict(attrs).get("class")))
        if tag == "a":
            self.href = dict(attrs)["href"]
            self.text = ""
        elif tag in ("p", "div"):
            self.text = ""
        elif tag == "strong":
            self.text += "["

    def handle_endtag(self, tag):
        opened, cls = self.where.pop()
        assert opened == tag, (opened, tag)
        if tag == "strong":
            self.text += "]"
        elif tag == "a":
            self.out.append("a %s | %s" % (self.href, self.text))
        elif tag == "p":
            self.out.append("p %s" % self.text)
        elif tag == "div" and cls in ("bodytext", "header2"):
            self.out.append("%s %s" % (cls, self.text.strip()))

    def handle_data(self, data):
        self.text += data


with open(sys.argv[1], encoding="utf-8", errors="strict") as f:
    page = Page()
    page.feed(f.read())
    page.close()
assert not page.where, page.where
print("\n".join(page.out))
