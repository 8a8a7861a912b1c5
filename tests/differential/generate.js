// Writes generated and mutated pages for the differential test into the
// directory $1: `count` random tag soups from a vocabulary rich in the
// elements with special parsing rules, and mutations (cut, repeated and
// swapped slices) of the real pages named after the count.
'use strict';
const fs = require('fs');
const path = require('path');

const [outDir, countText, ...pages] = process.argv.slice(2);
const count = Number(countText);

// A small deterministic generator, so that a failing input can be rebuilt.
let seed = 20240611;
function random(limit) {
  seed = (seed * 1103515245 + 12345) % 2147483648;
  return seed % limit;
}

const kPieces = [
  '<a href="x">', '</a>', '<b>', '</b>', '<i class=c>', '</i>', '<p>', '</p>', '<div>', '</div>', '<span>',
  '</span>', '<table>', '</table>', '<tr>', '</tr>', '<td>', '</td>', '<th>', '<caption>', '</caption>',
  '<colgroup>', '<col>', '<tbody>', '</tbody>', '<thead>', '<tfoot>', '<svg viewBox="0 0 1 1">', '</svg>',
  '<math>', '</math>', '<mi>', '<mtext>', '<annotation-xml encoding="text/html">', '<foreignObject>',
  '</foreignObject>', '<desc>', '<path d=M0/>', '<g>', '</g>', '<template>', '</template>', '<li>', '<ul>',
  '</ul>', '<ol>', '<dd>', '<dt>', '<dl>', '<form>', '</form>', '<button>', '</button>', '<nobr>', '<object>',
  '</object>', '<marquee>', '<ruby>', '<rt>', '<rp>', '<textarea>', '</textarea>', '<title>', '</title>',
  '<style>', '</style>', '<script>', '</script>', '<noscript>', '</noscript>', '<head>', '</head>', '<body>',
  '</body>', '<html lang=en>', '</html>', '<br>', '</br>', '<h1>', '</h2>', '<pre>', '\n', '<listing>',
  '<image>', '<img src=a.png alt="">', '<input type=hidden>', '<input>', '<hr>', '<em>', '</em>', '<font color=red>',
  '</font>', '<code>', '</code>', '<u>', '<s>', '<small>', '<strong>', '</strong>', '<xmp>', '</xmp>',
  '<iframe>', '</iframe>', '<noembed>', '</noembed>', '<plaintext>', '<frameset>', '<frame>', '<noframes>',
  '</noframes>', '<main>', '<section>', '</section>', '<article>', '<nav>', '<aside>', '<header>', '<footer>',
  '<address>', '<blockquote>', '</blockquote>', '<center>', '<details>', '<summary>', '<dialog>', '<search>',
  '<figure>', '<figcaption>', '<label>', '<meta charset=utf-8>', '<link rel=x>', '<base href=/>',
  'text', 'more words', ' ', '  \t', '&amp;', '&lt;', '&copy', '&#x41;', '&notin;', '&bogus;', '<!--c-->',
  '<!DOCTYPE html>', '<![CDATA[x]]>', '\u0000', '\r\n', 'caf\u00e9', '<!-->', '</x>', '<x y=1>', '<?pi?>',
  '<p title="a&amp;b">', '<svg><title>t</title></svg>', '<math><mo>+</mo></math>',
];

fs.mkdirSync(outDir, {recursive: true});
for (let i = 0; i < count; ++i) {
  const length = 5 + random(200);
  let html = '';
  for (let j = 0; j < length; ++j) html += kPieces[random(kPieces.length)];
  fs.writeFileSync(path.join(outDir, 'generated-' + i + '.html'), html);
}

pages.forEach((page, index) => {
  const text = fs.readFileSync(page, 'utf8');
  fs.writeFileSync(path.join(outDir, 'page-' + index + '.html'), text);
  for (let m = 0; m < 20; ++m) {
    let mutated = text;
    for (let k = 0; k < 1 + random(5); ++k) {
      const a = random(mutated.length + 1);
      const b = Math.min(mutated.length, a + random(2000));
      switch (random(3)) {
        case 0:  // cut a slice
          mutated = mutated.slice(0, a) + mutated.slice(b);
          break;
        case 1:  // repeat a slice
          mutated = mutated.slice(0, b) + mutated.slice(a, b) + mutated.slice(b);
          break;
        default: {  // move a slice elsewhere
          const slice = mutated.slice(a, b);
          const rest = mutated.slice(0, a) + mutated.slice(b);
          const at = random(rest.length + 1);
          mutated = rest.slice(0, at) + slice + rest.slice(at);
        }
      }
    }
    fs.writeFileSync(path.join(outDir, 'page-' + index + '-mutated-' + m + '.html'), mutated);
  }
});
