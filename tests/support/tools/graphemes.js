// Prints where each text given on the command line begins a grapheme, as
// Unicode's text segmentation (UAX #29) finds it in the ICU of node's
// Intl.Segmenter: the graphemes' starts and the text's end, counted in
// characters (code points, as hb-shape counts its clusters), one line per
// text.
//
// Usage: node graphemes.js text...
const segmenter = new Intl.Segmenter('und', {granularity: 'grapheme'});
for (const text of process.argv.slice(2)) {
  const starts = [];
  let characters = 0;
  for (const {segment} of segmenter.segment(text)) {
    starts.push(characters);
    characters += [...segment].length;
  }
  starts.push(characters);
  process.stdout.write(starts.join(' ') + '\n');
}
