// The page's own logic under node: the keyboard's scan codes, the names brought files get, and
// the copying of the drive between a program and the one it started.
'use strict';
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { test } = require('node:test');
const vm = require('node:vm');

// page.js is a plain script of the page: run as one, without a document, it hands out its parts.
function loadPage() {
  const sandbox = { module: { exports: {} }, TextDecoder, TextEncoder, console };
  vm.runInNewContext(fs.readFileSync(path.join(__dirname, '..', 'page.js'), 'utf8'), sandbox);
  return sandbox.module.exports;
}
const { SCAN_CODES, dosNames, readTree, writeTree } = loadPage();

test('keys give the scan codes of the PC keyboard, grey keys with E0h', () => {
  const cases = [
    ['Escape', 0x01, false], ['Digit1', 0x02, false], ['Digit0', 0x0B, false],
    ['Backspace', 0x0E, false], ['Tab', 0x0F, false], ['KeyQ', 0x10, false],
    ['Enter', 0x1C, false], ['NumpadEnter', 0x1C, true], ['ControlLeft', 0x1D, false],
    ['ControlRight', 0x1D, true], ['KeyA', 0x1E, false], ['Quote', 0x28, false],
    ['Backquote', 0x29, false], ['ShiftLeft', 0x2A, false], ['Backslash', 0x2B, false],
    ['KeyZ', 0x2C, false], ['KeyM', 0x32, false], ['Slash', 0x35, false],
    ['NumpadDivide', 0x35, true], ['ShiftRight', 0x36, false], ['NumpadMultiply', 0x37, false],
    ['AltLeft', 0x38, false], ['AltRight', 0x38, true], ['Space', 0x39, false],
    ['CapsLock', 0x3A, false], ['F1', 0x3B, false], ['F5', 0x3F, false], ['F10', 0x44, false],
    ['NumLock', 0x45, false], ['ScrollLock', 0x46, false], ['Numpad7', 0x47, false],
    ['Home', 0x47, true], ['Numpad8', 0x48, false], ['ArrowUp', 0x48, true],
    ['PageUp', 0x49, true], ['NumpadSubtract', 0x4A, false], ['ArrowLeft', 0x4B, true],
    ['Numpad5', 0x4C, false], ['ArrowRight', 0x4D, true], ['NumpadAdd', 0x4E, false],
    ['End', 0x4F, true], ['ArrowDown', 0x50, true], ['PageDown', 0x51, true],
    ['Numpad0', 0x52, false], ['Insert', 0x52, true], ['NumpadDecimal', 0x53, false],
    ['Delete', 0x53, true], ['IntlBackslash', 0x56, false], ['F11', 0x57, false],
    ['F12', 0x58, false], ['MetaLeft', 0x5B, true], ['ContextMenu', 0x5D, true],
  ];
  for (const [code, make, extended] of cases) {
    assert.deepEqual(Array.from(SCAN_CODES[code]), [make, extended], code);
  }
  // No two keys share a code: a slip in the table's rows shows here.
  const seen = new Map();
  for (const [code, sc] of Object.entries(SCAN_CODES)) {
    const key = sc.join();
    assert.ok(!seen.has(key), `${code} and ${seen.get(key)} both give ${key}`);
    seen.set(key, code);
  }
  assert.equal(SCAN_CODES.PrintScreen, undefined);  // not modelled
});

// The same names as the machine's DOS gives the same folder (its own test has these sets).
test('brought files get the DOS names the machine lists, each its own', () => {
  const sets = [
    [['readme.txt', 'README.TXT', 'LongFileName.txt', 'LongFileName2.txt', '.hidden', 'a;b.exe',
      'noext', 'x.tar.gz', 'ok.c', 'trail.'],
     ['README~1.TXT', 'README.TXT', 'LONGFI~1.TXT', 'LONGFI~2.TXT', 'HIDDEN~1', 'AB~1.EXE',
      'NOEXT', 'XTAR~1.GZ', 'OK.C', 'TRAIL~1']],
    [['long name.txt', 'LONGNA~1.TXT'], ['LONGNA~2.TXT', 'LONGNA~1.TXT']],
    // Names with no letter DOS can hold stay apart, in the order of their UTF-8 bytes.
    [['\u65e5\u672c\u8a9e.ans', '\u4e2d\u6587\u5b57.ans', 'caf\u00e9.ans'],
     ['_~2.ANS', '_~1.ANS', 'CAF~1.ANS']],
  ];
  for (const [hosts, want] of sets) {
    for (const order of [hosts, hosts.slice().reverse()]) {
      const got = dosNames(order);
      assert.deepEqual(hosts.map((h) => got.get(h)), want, order.join(' '));
    }
  }
  const many = Array.from({ length: 11 }, (_, i) => `longname_${101 + i}.text`);
  const got = dosNames(many);
  assert.deepEqual([0, 8, 9, 10].map((i) => got.get(many[i])),
                   ['LONGNA~1.TEX', 'LONGNA~9.TEX', 'LONGN~10.TEX', 'LONGN~11.TEX']);
});

// The calls of Emscripten's file system that the page uses, over a map of paths.
function memoryFs() {
  const DIR = 0o040000, FILE = 0o100000;
  const nodes = new Map([['/', { mode: DIR }]]);
  const parent = (p) => p.slice(0, p.lastIndexOf('/')) || '/';
  const fail = (what) => { throw new Error(what); };
  return {
    writes: [],
    isDir: (m) => (m & 0o170000) === DIR,
    isFile: (m) => (m & 0o170000) === FILE,
    stat(p) { return nodes.get(p) || fail('ENOENT ' + p); },
    readdir(p) {
      if (!nodes.has(p)) fail('ENOENT ' + p);
      const names = [...nodes.keys()].filter((k) => k !== '/' && parent(k) === p);
      return ['.', '..', ...names.map((k) => k.slice(k.lastIndexOf('/') + 1))];
    },
    mkdir(p) {
      if (nodes.has(p)) fail('EEXIST ' + p);
      if (!nodes.has(parent(p))) fail('ENOENT ' + p);
      nodes.set(p, { mode: DIR });
    },
    writeFile(p, bytes) {
      if (!nodes.has(parent(p))) fail('ENOENT ' + p);
      this.writes.push(p);
      nodes.set(p, { mode: FILE, data: Uint8Array.from(bytes) });
    },
    readFile(p) { return Uint8Array.from(this.stat(p).data); },
    unlink(p) { nodes.get(p) && this.isFile(nodes.get(p).mode) ? nodes.delete(p) : fail('unlink ' + p); },
    rmdir(p) {
      if ([...nodes.keys()].some((k) => parent(k) === p)) fail('ENOTEMPTY ' + p);
      nodes.delete(p);
    },
  };
}

const bytes = (s) => new TextEncoder().encode(s);
const text = (tree) => Object.fromEntries([...tree.files].map(([k, v]) => [k, new TextDecoder().decode(v)]));

test('the drive goes to a started program and what it did comes back', () => {
  const parentFs = memoryFs();
  parentFs.mkdir('/C');
  parentFs.mkdir('/C/ART');
  parentFs.mkdir('/C/OLD');
  parentFs.writeFile('/C/PYRE2.EXE', bytes('module'));
  parentFs.writeFile('/C/ART/EYE.ANS', bytes('eye'));
  parentFs.writeFile('/C/FORM.APP', bytes('old form'));
  parentFs.writeFile('/C/GONE.TXT', bytes('to be deleted'));
  parentFs.writeFile('/C/OLD/X.TXT', bytes('x'));

  const childFs = memoryFs();
  writeTree(childFs, '/C', readTree(parentFs, '/C'));
  assert.deepEqual(text(readTree(childFs, '/C')), text(readTree(parentFs, '/C')));

  // The child writes, rewrites and deletes.
  childFs.writeFile('/C/FORM.APP', bytes('new form'));
  childFs.mkdir('/C/NEW');
  childFs.writeFile('/C/NEW/BN-APP.TXT', bytes('answers'));
  childFs.unlink('/C/GONE.TXT');
  childFs.unlink('/C/OLD/X.TXT');
  childFs.rmdir('/C/OLD');

  parentFs.writes = [];
  writeTree(parentFs, '/C', readTree(childFs, '/C'));
  assert.deepEqual(text(readTree(parentFs, '/C')), {
    'PYRE2.EXE': 'module', 'ART/EYE.ANS': 'eye', 'FORM.APP': 'new form',
    'NEW/BN-APP.TXT': 'answers',
  });
  assert.deepEqual(Array.from(readTree(parentFs, "/C").dirs).sort(), ["ART", "NEW"]);
  // Only what changed is written again.
  assert.deepEqual(parentFs.writes.sort(), ['/C/FORM.APP', '/C/NEW/BN-APP.TXT']);
});
