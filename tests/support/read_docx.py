"""Reads a .docx with python-docx and prints what the Word export tests check,
as JSON: each paragraph's text, its right-to-left and justification marks,
its runs and inline pictures; the page and text width; the pictures."""
import json
import sys

import docx
from docx.oxml.ns import qn


def main(path):
    document = docx.Document(path)
    paragraphs = []
    for p in document.paragraphs:
        ppr = p._p.pPr
        jc = ppr.find(qn("w:jc")) if ppr is not None else None
        paragraphs.append({
            "text": p.text,
            "bidi": ppr is not None and ppr.find(qn("w:bidi")) is not None,
            "jc": jc.get(qn("w:val")) if jc is not None else None,
            "runs": [{"text": r.text,
                      "rtl": r._r.rPr is not None and r._r.rPr.find(qn("w:rtl")) is not None}
                     for r in p.runs],
            "pictures": len(p._p.findall(".//" + qn("wp:inline"))),
        })
    section = document.sections[0]
    pictures = []
    for shape in document.inline_shapes:
        rid = shape._inline.graphic.graphicData.pic.blipFill.blip.embed
        part = document.part.related_parts[rid]
        pictures.append({
            "width": shape.width, "height": shape.height,
            "content_type": part.content_type,
            "px": [part.image.px_width, part.image.px_height],
        })
    json.dump({
        "paragraphs": paragraphs,
        "page": [section.page_width, section.page_height],
        "text_width": section.page_width - section.left_margin - section.right_margin,
        "pictures": pictures,
    }, sys.stdout, ensure_ascii=False)


if __name__ == "__main__":
    main(sys.argv[1])
