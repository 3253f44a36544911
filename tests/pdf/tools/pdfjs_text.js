// Prints the text pdf.js (the reader of Firefox) finds on each page of a
// PDF file, one line of text per baseline, top first: the items of one
// baseline in the order pdf.js gives them.
//
// Usage: node pdfjs_text.js file.pdf [page number | "pages"]
// With "pages", every page's text ends with a form feed, as pdftotext
// ends its pages.
const fs = require('fs');
const pdfjs = require('/usr/share/nodejs/pdfjs-dist/build/pdf.js');

(async () => {
  const data = new Uint8Array(fs.readFileSync(process.argv[2]));
  const doc = await pdfjs.getDocument({data, verbosity: 0, useSystemFonts: false}).promise;
  const pages = process.argv[3] === 'pages';
  const only = process.argv[3] && !pages ? Number(process.argv[3]) : 0;
  for (let p = 1; p <= doc.numPages; p++) {
    if (only && p !== only) continue;
    const page = await doc.getPage(p);
    const content = await page.getTextContent();
    const lines = [];
    for (const item of content.items) {
      if (item.str === undefined) continue;
      const y = item.transform[5];
      let line = lines.find((l) => Math.abs(l.y - y) < 1);
      if (!line) {
        line = {y, text: ''};
        lines.push(line);
      }
      line.text += item.str;
    }
    lines.sort((a, b) => b.y - a.y);
    for (const line of lines) process.stdout.write(line.text + '\n');
    if (pages) process.stdout.write('\f');
  }
})().catch((e) => {
  process.stderr.write(String(e) + '\n');
  process.exit(1);
});
