#!/usr/bin/env python3
"""Writes inputs of about 1 MB, shaped to make a quadratic path show, and inputs with one long name,
attribute name or text run at the sizes where the reader's storage changes pieces, for each fuzz target:
fuzz/hostile.py OUT_DIR makes OUT_DIR/<target>/<shape>. The test script runs every target once over its
inputs with a per-input time-out."""
import os
import sys

MB = 1 << 20
DECL = '<?xml version="1.0" encoding="utf-8"?>\n'


def fill(head, unit, tail, size=MB):
    count = max(1, (size - len(head) - len(tail)) // len(unit))
    return head + unit * count + tail


def numbered(head, make, tail, size=MB):
    parts, total, i = [head], len(head) + len(tail), 0
    while total < size:
        part = make(i)
        parts.append(part)
        total += len(part)
        i += 1
    parts.append(tail)
    return "".join(parts)


# One long piece around the reader's storage sizes: 16 KiB, above which a piece gets a chunk of its own (a
# string's piece is its text and 5 bytes), then just under and just over every power of two from 64 KiB
# (a segment, the first chunk) to 1 MiB (the largest chunk, also give or take a few bytes) and on to 4 MiB.
LONG_SIZES = sorted({(16 << 10) + d for d in (-21, -5, -4, 1)}
                    | {(1 << e) + d for e in range(16, 23) for d in (-21, 1)}
                    | {MB + d for d in (-3, 3)})


def long_pieces(make):
    return {"long_%s_%d" % (kind, n): make(kind, "a" * n) for n in LONG_SIZES
            for kind in ("name", "attribute", "text")}


def long_xml(kind, a):
    return DECL + {"name": "<r><%s x='1'>t</%s></r>" % (a, a), "attribute": "<r><b %s='v'/></r>" % a,
                   "text": "<r><b>%s</b></r>" % a}[kind]


def long_page(kind, a):
    cell = {"name": "<%s>x</%s>" % (a, a), "attribute": "<b %s='v'/>" % a, "text": a}[kind]
    return DECL + '<html><div class="textspoiler"><table><tr><td>Name:</td><td><a href="?multiverseid=1">' \
        "A</a></td></tr><tr><td>Rules Text:</td><td>%s</td></tr></table></div></html>" % cell


def long_card(kind, a):
    field = {"name": "<%s>x</%s>" % (a, a), "attribute": "<name %s='v'>N</name>" % a,
             "text": "<name>%s</name>" % a}[kind]
    return DECL + "<ruv_card_information><cards><card><id>1</id>%s</card></cards></ruv_card_information>" \
        % field


def pages():
    spoiler_row = lambda i: (
        '<tr><td>Name:</td><td><a href="?multiverseid=%d">Card %d</a></td></tr>'
        "<tr><td>Set/Rarity:</td><td>Hollow Isles Rare%s</td></tr>" % (i, i, ", X Rare" * 3)
    )
    compact_row = lambda i: (
        '<tr><td><a href="?multiverseid=%d">A</a></td><td/><td/><td/><td/><td><div>'
        '<a href="?multiverseid=%d"><img src="?set=HI"/></a><a href="?multiverseid=%d"><img src="?set=HI"/></a>'
        "</div></td></tr>" % (i, i, 1000000 + i)
    )
    link = lambda i: '<a href="?multiverseid=%d"><img src="?set=HI"/></a>' % (2 + i % 20000)
    return {
        "spoiler_rows": numbered(DECL + '<html><div class="textspoiler"><table>', spoiler_row,
                                 "</table></div></html>"),
        "compact_variants": numbered(DECL + '<html><div class="textspoiler"><table>',
                                     lambda i: spoiler_row(i) if i < 4000 else "",
                                     "</table></div>", MB // 2)
        + numbered('<table class="compact"><tr/>', compact_row, "</table></html>", MB // 2),
        "compact_links": numbered(
            DECL + '<html><div class="textspoiler"><table><tr><td>Name:</td><td><a href="?multiverseid=1">A</a>'
            '</td></tr></table></div><table class="compact"><tr/><tr><td><a href="?multiverseid=1">A</a></td>'
            "<td/><td/><td/><td/><td><div>", link, "</div></td></tr></table></html>"),
        "printings_commas": DECL + '<html><div class="textspoiler"><table><tr><td>Name:</td><td>'
        '<a href="?multiverseid=1">A</a></td></tr><tr><td>Set/Rarity:</td><td>'
        + "Hollow Isles Rare, " * (MB // 20) + "</td></tr></table></div></html>",
        **long_pieces(long_page),
    }


def xml():
    return {
        "attribute_names": numbered(DECL + "<r", lambda i: ' a%d=""' % i, "/>"),
        "sibling_names": numbered(DECL + "<r>", lambda i: "<e%d/>" % i, "</r>"),
        "open_quotes": fill(DECL + "<r>", '<b a="x/>', "</r>"),
        "entities": fill(DECL + "<r>", "&amp;&lt;&gt;&quot;&apos;&#1;", "</r>"),
        "deep": fill(DECL, "<a>", ""),
        "comments": fill(DECL + "<r>", "<!-- -- ><![x[ ]] ", "</r>"),
        "texts": fill(DECL + "<r>", "x<b/>", "</r>"),
        **long_pieces(long_xml),
    }


def xmldb():
    card = lambda i: "<card><id>%d</id><name>C</name><sets>%s</sets></card>" % (i * 65536, "," * 8)
    return {
        "cards": numbered(DECL + "<ruv_card_information><cards>", card, "</cards></ruv_card_information>"),
        "commas": DECL + "<ruv_card_information><cards><card><id>1</id><sets>" + "," * MB
        + "</sets></card></cards></ruv_card_information>",
        **long_pieces(long_card),
    }


def csv():
    # The first byte chooses the separator and encoding of the fuzz target: 0 is UTF-8 with commas.
    head = "\0ID,Language,Name,Alt,Cost,Color,Type,Set,Rarity,P,T,Oracle Rules,Printed Name,Printed Type," \
           "Printed Rules,Flavor Text,Watermark,Card #,Artist,Printings,Rulings\r\n"
    row = lambda i: "%d,English,C,,,,,,,,,,,,,,,,,\"a,b,c,d\",\r\n" % (i * 65536)
    return {
        "colliding_ids": numbered(head, row, ""),
        "commas": head + '1,English,C,,,,,,,,,,,,,,,,,"' + "," * MB + '",\r\n',
        "quotes": head + '1,"' + '""' * (MB // 2) + '"\r\n',
    }


def normalize():
    return {
        "entities": fill("", "a &amp;lt; b &quot; ", ""),
        "mana": fill("", "o2oWoo{S}i}  (w/u) ", ""),
        "crlf": fill("", "\r\n", ""),
    }


def segment(code, body):  # its length counts its own two bytes
    return "\xff" + chr(code) + chr((len(body) + 2) >> 8) + chr((len(body) + 2) & 0xFF) + body


# An 8x8 grey progressive picture made by hand: a DC scan and an AC scan of its one block, each Huffman
# table one code of one bit for symbol 0 (no difference; the end of the band). AC_SCAN can be read again
# and again: each time the band just ends.
ONE_CODE = "\x01" + "\x00" * 15 + "\x00"  # codes of each length (one of one bit), then the symbol
AC_SCAN = segment(0xDA, "\x01\x01\x00\x01\x3f\x00") + "\x7f"
GREY_PROGRESSIVE = "\xff\xd8" + segment(0xDB, "\x00" + "\x01" * 64) \
    + segment(0xC2, "\x08\x00\x08\x00\x08\x01\x01\x11\x00") + segment(0xC4, "\x00" + ONE_CODE) \
    + segment(0xDA, "\x01\x01\x00\x00\x00\x00") + "\x7f" + segment(0xC4, "\x10" + ONE_CODE) + AC_SCAN


def jpeg():
    start = "\xff\xd8"
    return {
        "comments": fill(start, "\xff\xfe\x00\x02", ""),
        "app1": fill(start, "\xff\xe1\x00\x02", "\xff\xd9"),
        "fill_bytes": fill(start, "\xff", ""),
        "stray_bytes": fill(start, "\x00", ""),
        # Scans inside segments of an unknown marker (F0): passing over the marker, libjpeg reads into its
        # segment; a pass that skips segments by their length sees the picture's two scans alone.
        "hidden_scans": fill(GREY_PROGRESSIVE, segment(0xF0, AC_SCAN), "\xff\xd9"),
    }


def main():
    out = sys.argv[1]
    for target, shapes in (("pages", pages()), ("xml", xml()), ("xmldb", xmldb()), ("csv", csv()),
                           ("normalize", normalize()), ("jpeg", jpeg())):
        folder = os.path.join(out, target)
        os.makedirs(folder, exist_ok=True)
        for name, text in shapes.items():
            with open(os.path.join(folder, name), "wb") as f:
                # Pictures are bytes: each character stands for the byte of its code.
                data = text.encode("latin-1" if target == "jpeg" else "utf-8")
                f.write(data if name.startswith("long_") else data[: MB + 4096])


if __name__ == "__main__":
    main()
