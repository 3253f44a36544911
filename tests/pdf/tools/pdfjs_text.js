// Prints the text pdf.js (the reader of Firefox) finds on each page of a
// PDF file, one line of text per baseline, top first (for turned text:
// the lines of each direction of writing, the first line of the turned
// box first): the items of one baseline in the order pdf.js gives them,
// which is the order a viewer copies and finds them in.
//
// Usage: node pdfjs_text.js [--pdfjs DIR] file.pdf [page number | "pages"]
// --pdfjs reads with the pdfjs-dist package installed in DIR (the pinned
// pdf.js of today's browsers, tests/pdf/tools/pdfjs/node_modules/pdfjs-dist);
// without it, with Debian's pdf.js (libjs-pdf). With "pages", every page's
// text ends with a form feed, as pdftotext ends its pages.
const fs = require('fs');
const path = require('path');

// pdf.js of today asks for Promise.withResolvers, which Node.js has from
// version 22 on; its build for older engines polyfills the rest.
if (!Promise.withResolvers) {
  Promise.withResolvers = function withResolvers() {
    let resolve, reject;
    const promise = new this((a, b) => {
      resolve = a;
      reject = b;
    });
    return {promise, resolve, reject};
  };
}

async function loadPdfJs(dir) {
  if (!dir) return require('/usr/share/nodejs/pdfjs-dist/build/pdf.js');
  // It warns that it has no canvas package, which only drawing needs:
  // quiet while it loads.
  const {log, warn} = console;
  console.log = console.warn = () => {};
  try {
    return await import(path.resolve(dir, 'legacy/build/pdf.mjs'));
  } finally {
    Object.assign(console, {log, warn});
  }
}

(async () => {
  const args = process.argv.slice(2);
  let dir = null;
  if (args[0] === '--pdfjs') {
    dir = args[1];
    args.splice(0, 2);
  }
  const pdfjs = await loadPdfJs(dir);
  const data = new Uint8Array(fs.readFileSync(args[0]));
  const doc = await pdfjs.getDocument({data, verbosity: 0, useSystemFonts: false}).promise;
  const pages = args[1] === 'pages';
  const only = args[1] && !pages ? Number(args[1]) : 0;
  for (let p = 1; p <= doc.numPages; p++) {
    if (only && p !== only) continue;
    const page = await doc.getPage(p);
    const content = await page.getTextContent();
    // A line: the items of one direction of writing whose baselines lie
    // within a point of each other across it.
    const lines = [];
    for (const item of content.items) {
      if (!item.str) continue;
      const [a, b, , , e, f] = item.transform;
      const angle = Math.round((Math.atan2(b, a) * 180) / Math.PI);
      const length = Math.hypot(a, b) || 1;
      const across = (a * f - b * e) / length;
      let line = lines.find((l) => l.angle === angle && Math.abs(l.across - across) < 1);
      if (!line) {
        line = {angle, across, text: ''};
        lines.push(line);
      }
      line.text += item.str;
    }
    lines.sort((x, y) => x.angle - y.angle || y.across - x.across);
    for (const line of lines) process.stdout.write(line.text + '\n');
    if (pages) process.stdout.write('\f');
  }
})().catch((e) => {
  process.stderr.write(String(e) + '\n');
  process.exit(1);
});
