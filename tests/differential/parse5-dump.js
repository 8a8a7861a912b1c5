// Writes the tree of each file named after the output directory, as the
// reference parser builds it with scripting disabled, in the same text format
// as our parser's DumpTree, to OUTDIR/NAME.tree (NAME: the file's name):
//   node parse5-dump.js OUTDIR FILE...
'use strict';
const fs = require('fs');
const path = require('path');
const parse5 = require(path.join(process.env.PARSE5_DIR, 'node_modules', 'parse5'));

const kNamespaces = {
  'http://www.w3.org/2000/svg': 'svg',
  'http://www.w3.org/1998/Math/MathML': 'math',
};
const kAttributePrefixes = {
  'http://www.w3.org/1999/xlink': 'xlink',
  'http://www.w3.org/XML/1998/namespace': 'xml',
  'http://www.w3.org/2000/xmlns/': 'xmlns',
};

function dump(root) {
  const lines = [];
  // Explicit stack: pages may nest deeply.
  const stack = [];
  const push = (nodes, depth) => {
    for (let i = nodes.length - 1; i >= 0; --i) stack.push([nodes[i], depth]);
  };
  push(root.childNodes, 0);
  while (stack.length > 0) {
    const [node, depth] = stack.pop();
    const indent = '| ' + '  '.repeat(depth);
    if (node.nodeName === '#text') {
      lines.push(indent + '"' + node.value + '"');
    } else if (node.nodeName === '#comment') {
      lines.push(indent + '<!-- ' + node.data + ' -->');
    } else if (node.nodeName === '#documentType') {
      let line = indent + '<!DOCTYPE ' + (node.name || '');
      if (node.publicId || node.systemId) line += ' "' + (node.publicId || '') + '" "' + (node.systemId || '') + '"';
      lines.push(line + '>');
    } else if (node.tagName !== undefined) {
      const ns = kNamespaces[node.namespaceURI];
      lines.push(indent + '<' + (ns ? ns + ' ' : '') + node.tagName + '>');
      const attributes = node.attrs.map((a) => {
        const prefix = a.namespace ? kAttributePrefixes[a.namespace] : undefined;
        return [(prefix ? prefix + ' ' : '') + a.name, a.value];
      });
      attributes.sort((a, b) => (a[0] < b[0] ? -1 : a[0] > b[0] ? 1 : 0));
      for (const [name, value] of attributes) lines.push(indent + '  ' + name + '="' + value + '"');
      if (node.tagName === 'template' && !ns && node.content) {
        lines.push(indent + '  content');
        push(node.content.childNodes, depth + 2);
      } else {
        push(node.childNodes, depth + 1);
      }
    }
  }
  return lines.join('\n') + (lines.length > 0 ? '\n' : '');
}

const [outDir, ...files] = process.argv.slice(2);
for (const file of files) {
  const html = fs.readFileSync(file, 'utf8');
  const tree = dump(parse5.parse(html, {scriptingEnabled: false}));
  fs.writeFileSync(path.join(outDir, path.basename(file) + '.tree'), tree);
}
