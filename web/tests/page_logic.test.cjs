// The page's own logic under node: the keyboard's scan codes, the names brought files get, the
// copying of the drive between a program and the one it started, and between the drive and
// DOSBox (dos.js).
'use strict';
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { test } = require('node:test');
const vm = require('node:vm');

// page.js and dos.js are plain scripts of the page: run as one, without a document, each hands
// out its parts.
function loadScript(name) {
  const sandbox = { module: { exports: {} }, TextDecoder, TextEncoder, console };
  vm.runInNewContext(fs.readFileSync(path.join(__dirname, '..', name), 'utf8'), sandbox);
  return sandbox.module.exports;
}
const { SCAN_CODES, dosNames, readTree, writeTree } = loadScript('page.js');
const { DOS_KEYS, changedFiles } = loadScript('dos.js');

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

test('every key of the page reaches DOSBox under its own code', () => {
  const cases = [
    ['Space', 32], ['Quote', 39], ['Digit0', 48], ['Digit9', 57], ['Equal', 61], ['KeyA', 65],
    ['KeyZ', 90], ['Backquote', 96], ['Escape', 256], ['Enter', 257], ['Backspace', 259],
    ['ArrowRight', 262], ['ArrowUp', 265], ['End', 269], ['F1', 290], ['F10', 299],
    ['F12', 301], ['Numpad0', 320], ['Numpad9', 329], ['NumpadEnter', 335],
    ['ShiftLeft', 340], ['AltRight', 346],
  ];
  for (const [code, key] of cases) assert.equal(DOS_KEYS[code], key, code);
  // The keys the PC's keyboard has and DOSBox's keyboard lacks.
  const missing = Object.keys(SCAN_CODES).filter((c) => DOS_KEYS[c] === undefined);
  assert.deepEqual(missing.sort(), ['ContextMenu', 'IntlBackslash', 'MetaLeft', 'MetaRight']);
  assert.equal(new Set(Object.values(DOS_KEYS)).size, Object.keys(DOS_KEYS).length,
               'two keys share a code');
});

test('what DOSBox wrote or changed goes back; its configuration and escaping names do not', async () => {
  const bytes = (s) => new TextEncoder().encode(s);
  const sent = new Map([['A.TXT', bytes('a')], ['SUB/B.TXT', bytes('b')], ['SAME.DAT', bytes('s')],
                        ['LONG.DAT', bytes('ab')]]);
  const emulator = {
    'A.TXT': 'A', 'SUB/B.TXT': 'b', 'SAME.DAT': 's', 'LONG.DAT': 'abc', 'NEW/C.TXT': 'c',
    '.jsdos/dosbox.conf': '[autoexec]',
  };
  const file = (name, path) => ({ name, size: emulator[path].length, nodes: null });
  const tree = { name: '.', size: null, nodes: [
    file('A.TXT', 'A.TXT'), file('SAME.DAT', 'SAME.DAT'), file('LONG.DAT', 'LONG.DAT'),
    { name: 'SUB', size: null, nodes: [file('B.TXT', 'SUB/B.TXT')] },
    { name: 'NEW', size: null, nodes: [file('C.TXT', 'NEW/C.TXT'),
                                       { name: '..', size: 1, nodes: null }] },
    { name: '.jsdos', size: null, nodes: [file('dosbox.conf', '.jsdos/dosbox.conf')] },
    { name: '..', size: null, nodes: [{ name: 'ESCAPE.TXT', size: 1, nodes: null }] },
    { name: 'a/b', size: 1, nodes: null }, { name: '', size: 1, nodes: null },
  ] };
  const asked = [];
  const read = async (p) => {
    asked.push(p);
    if (!(p in emulator)) throw new Error(`no ${p} in the emulator`);
    return bytes(emulator[p]);
  };
  const got = await changedFiles(tree, sent, read);
  assert.deepEqual(Array.from(got, ([p, b]) => [p, new TextDecoder().decode(b)]),
                   [['A.TXT', 'A'], ['LONG.DAT', 'abc'], ['NEW/C.TXT', 'c']]);
  assert.ok(asked.every((p) => p in emulator), asked.join(' '));
});
