#!/usr/bin/python3
"""Makes the metafile fixtures of the PDF tests with LibreOffice.

Each drawing below is written as an SVG file, converted into an enhanced
metafile by LibreOffice (soffice --convert-to emf), and that metafile is
converted once more by LibreOffice into a PDF: LibreOffice's own rendering
of the metafile, the reference the tests compare against. The rectangle in
which LibreOffice placed the metafile on its page is read from the PDF's
page content and written next to it, so the tests can place the metafile
at the same spot.

The pictures are opaque: LibreOffice writes a picture with transparency as
a pair of raster operations (a grey mask ORed into the page, the colours
ANDed over it) that GDI itself draws as an opaque picture, and only
LibreOffice's own reader turns back into a transparent one.

Run once, after changing a drawing, and commit what it writes:
    tests/pdf/tools/make_emf_fixtures.py
Needs the Debian packages libreoffice-draw-nogui, qpdf and
fonts-liberation2.
"""
import base64
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, '..', 'data', 'emf')


def png(width, height, pixel):
    """A PNG of 8-bit RGBA pixels, pixel(x, y) -> (r, g, b, a)."""
    rows = b''
    for y in range(height):
        rows += b'\0' + b''.join(bytes(pixel(x, y)) for x in range(width))

    def chunk(kind, data):
        body = kind + data
        return struct.pack('>I', len(data)) + body + struct.pack('>I', zlib.crc32(body) & 0xFFFFFFFF)

    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 6, 0, 0, 0)) +
            chunk(b'IDAT', zlib.compress(rows, 9)) + chunk(b'IEND', b''))


def data_uri(data):
    return 'data:image/png;base64,' + base64.b64encode(data).decode()


CHECKER = png(16, 16, lambda x, y: (200, 40, 40, 255) if (x // 4 + y // 4) % 2 else (40, 40, 200, 255))

HEAD = '<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" ' \
       'width="{w}mm" height="{h}mm" viewBox="0 0 {w} {h}">\n'

DRAWINGS = {
    'shapes': HEAD.format(w=180, h=120) + '''
  <rect x="1" y="1" width="178" height="118" fill="none" stroke="black" stroke-width="0.3"/>
  <line x1="10" y1="10" x2="170" y2="10" stroke="black" stroke-width="0.5"/>
  <line x1="10" y1="18" x2="170" y2="18" stroke="#0000c0" stroke-width="1" stroke-dasharray="4 2"/>
  <line x1="10" y1="26" x2="170" y2="26" stroke="#c00000" stroke-width="0.7" stroke-dasharray="1 1.5"/>
  <polygon points="10,35 60,35 35,70" fill="#e03030" stroke="#008000" stroke-width="1"/>
  <polygon points="70,35 110,35 110,70 90,50 70,70" fill="#3030e0"/>
  <ellipse cx="140" cy="52" rx="25" ry="15" fill="#f0e000" stroke="black" stroke-width="0.8"/>
  <rect x="10" y="80" width="50" height="30" rx="6" ry="6" fill="#80c0ff" stroke="#004080" stroke-width="1.2"/>
  <path d="M 70 110 C 80 75, 100 75, 110 110 S 140 140, 170 85" fill="none" stroke="#804000" stroke-width="1.5"/>
  <circle cx="140" cy="100" r="8" fill="none" stroke="#008080" stroke-width="2" stroke-dasharray="3 1"/>
</svg>
''',
    'text': HEAD.format(w=180, h=120) + '''
  <rect x="1" y="1" width="178" height="118" fill="none" stroke="black" stroke-width="0.3"/>
  <text x="10" y="18" font-family="Liberation Sans" font-size="8">Müller &amp; Söhne</text>
  <text x="10" y="32" font-family="Liberation Serif" font-size="6" font-weight="bold">Größe: 1'234.50 €</text>
  <text x="10" y="44" font-family="Liberation Sans" font-size="5" font-style="italic" fill="#c00000">Kursiv und rot</text>
  <text x="10" y="56" font-family="Liberation Mono" font-size="4.5">Zettelon Nr. 0815</text>
  <text x="10" y="70" font-family="Liberation Sans" font-size="3">Kleine Schrift: äöü ÄÖÜ ß</text>
  <text x="120" y="105" font-family="Liberation Serif" font-size="6" transform="rotate(-30 120 105)">Gedreht</text>
  <text x="160" y="110" font-family="Liberation Sans" font-size="5" transform="rotate(-90 160 110)">Senkrecht</text>
</svg>
''',
    'bitmaps': HEAD.format(w=120, h=80) + '''
  <rect x="1" y="1" width="118" height="78" fill="#f0f0f0" stroke="black" stroke-width="0.3"/>
  <image x="10" y="10" width="40" height="40" xlink:href="{checker}"/>
  <image x="60" y="10" width="30" height="60" preserveAspectRatio="none" xlink:href="{checker}"/>
  <text x="10" y="65" font-family="Liberation Sans" font-size="6">Bilder</text>
</svg>
'''.replace('{checker}', data_uri(CHECKER)),
    'clipping': HEAD.format(w=120, h=80) + '''
  <defs>
    <clipPath id="box"><rect x="20" y="15" width="40" height="30"/></clipPath>
    <clipPath id="disc"><circle cx="90" cy="40" r="20"/></clipPath>
  </defs>
  <rect x="1" y="1" width="118" height="78" fill="none" stroke="black" stroke-width="0.3"/>
  <g clip-path="url(#box)">
    <rect x="10" y="10" width="60" height="50" fill="#ff8000"/>
    <line x1="10" y1="10" x2="70" y2="60" stroke="black" stroke-width="2"/>
  </g>
  <g clip-path="url(#disc)">
    <rect x="60" y="10" width="60" height="60" fill="#0080ff"/>
    <rect x="60" y="35" width="60" height="10" fill="#ffffff"/>
  </g>
  <text x="10" y="72" font-family="Liberation Sans" font-size="6">Ausschnitt</text>
</svg>
''',
}


def run(*argv, cwd=None):
    subprocess.run(argv, cwd=cwd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def placement(pdf):
    """The rectangle (left bottom width height) that clips the metafile on
    LibreOffice's page: the second "re" of the page's content."""
    with tempfile.TemporaryDirectory() as tmp:
        qdf = os.path.join(tmp, 'q.pdf')
        run('qpdf', '--qdf', '--object-streams=disable', pdf, qdf)
        text = open(qdf, 'rb').read().decode('latin-1')
    rects = re.findall(r'([-0-9.]+) ([-0-9.]+) ([-0-9.]+) ([-0-9.]+) re', text)
    return ' '.join(rects[1])


def main():
    os.makedirs(OUT, exist_ok=True)
    with tempfile.TemporaryDirectory() as tmp:
        profile = 'file://' + os.path.join(tmp, 'profile')
        for name, svg in DRAWINGS.items():
            src = os.path.join(tmp, name + '.svg')
            open(src, 'w').write(svg)
            soffice = ['soffice', '-env:UserInstallation=' + profile, '--headless']
            run(*soffice, '--convert-to', 'emf', '--outdir', tmp, src)
            emf = os.path.join(tmp, name + '.emf')
            pdfdir = os.path.join(tmp, 'pdf')
            run(*soffice, '--convert-to', 'pdf', '--outdir', pdfdir, emf)
            shutil.copy(emf, os.path.join(OUT, name + '.emf'))
            shutil.copy(os.path.join(pdfdir, name + '.pdf'), os.path.join(OUT, name + '.reference.pdf'))
            shutil.copy(src, os.path.join(OUT, name + '.svg'))
            with open(os.path.join(OUT, name + '.rect'), 'w') as f:
                f.write(placement(os.path.join(pdfdir, name + '.pdf')) + '\n')
            print(name, 'done')


if __name__ == '__main__':
    sys.exit(main())
