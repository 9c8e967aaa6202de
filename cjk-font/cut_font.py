#!/usr/bin/python3
"""Cuts the fonts the UI kit ships from Debian's CJK collections at build time.

  cut_font.py face   <collection> <index> <out.otf> [<out.otf.br>]
      one face of a collection as a standalone font, and optionally its Brotli copy
  cut_font.py subset <collection> <index> <characters.txt> <out.otf>
      one face reduced to exactly the characters of a UTF-8 text file
"""
import sys

from fontTools.ttLib import TTCollection
from fontTools import subset


def face(collection, index):
    return TTCollection(collection, lazy=True).fonts[int(index)]


def main(argv):
    if argv[1] == "face":
        font = face(argv[2], argv[3])
        font.save(argv[4])
        if len(argv) > 5:
            import brotli
            data = open(argv[4], "rb").read()
            # Quality 5 keeps the build fast; the copy is only the last resort before the system file.
            open(argv[5], "wb").write(brotli.compress(data, quality=5, lgwin=24))
    elif argv[1] == "subset":
        text = open(argv[4], encoding="utf-8").read()
        font = TTCollection(argv[2]).fonts[int(argv[3])]
        options = subset.Options()
        options.layout_features = []
        options.name_IDs = ["*"]
        options.notdef_outline = True
        subsetter = subset.Subsetter(options)
        subsetter.populate(unicodes={ord(c) for c in text})
        subsetter.subset(font)
        font.save(argv[5])
    else:
        sys.exit("unknown mode " + argv[1])


if __name__ == "__main__":
    main(sys.argv)
