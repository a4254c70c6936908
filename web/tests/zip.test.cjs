// The page's ZIP reader under node: the files of an archive as the native drive shows them,
// hostile entries left out, damage found.
'use strict';
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { test } = require('node:test');
const vm = require('node:vm');
const zlib = require('node:zlib');

function loadZip() {
  const sandbox = { module: { exports: {} }, TextDecoder, Blob, DecompressionStream, console };
  vm.runInNewContext(fs.readFileSync(path.join(__dirname, '..', 'zip.js'), 'utf8'), sandbox);
  return sandbox.module.exports;
}
const { unzipFiles, zipCrc32 } = loadZip();

// A ZIP written byte by byte: { name (string or bytes), data, deflate, flags, mode, size }.
function zipOf(entries) {
  const parts = [], cd = [];
  let offset = 0;
  for (const e of entries) {
    const name = typeof e.name === 'string' ? Buffer.from(e.name, 'utf8') : Buffer.from(e.name);
    const data = Buffer.from(e.data);
    const packed = e.deflate ? zlib.deflateRawSync(data) : data;
    const crc = zipCrc32(data);
    const size = e.size ?? data.length;
    const local = Buffer.alloc(30);
    local.writeUInt32LE(0x04034b50, 0);
    local.writeUInt16LE(20, 4);
    local.writeUInt16LE(e.flags ?? 0, 6);
    local.writeUInt16LE(e.deflate ? 8 : 0, 8);
    local.writeUInt32LE(crc, 14);
    local.writeUInt32LE(packed.length, 18);
    local.writeUInt32LE(size, 22);
    local.writeUInt16LE(name.length, 26);
    const central = Buffer.alloc(46);
    central.writeUInt32LE(0x02014b50, 0);
    central.writeUInt16LE(e.mode ? (3 << 8) | 20 : 20, 4);
    central.writeUInt16LE(20, 6);
    central.writeUInt16LE(e.flags ?? 0, 8);
    central.writeUInt16LE(e.deflate ? 8 : 0, 10);
    central.writeUInt32LE(crc, 16);
    central.writeUInt32LE(packed.length, 20);
    central.writeUInt32LE(size, 24);
    central.writeUInt16LE(name.length, 28);
    central.writeUInt32LE(((e.mode ?? 0) << 16) >>> 0, 38);
    central.writeUInt32LE(offset, 42);
    parts.push(local, name, packed);
    cd.push(central, name);
    offset += 30 + name.length + packed.length;
  }
  const cdBytes = Buffer.concat(cd);
  const end = Buffer.alloc(22);
  end.writeUInt32LE(0x06054b50, 0);
  end.writeUInt16LE(entries.length, 8);
  end.writeUInt16LE(entries.length, 10);
  end.writeUInt32LE(cdBytes.length, 12);
  end.writeUInt32LE(offset, 16);
  return new Uint8Array(Buffer.concat([...parts, cdBytes, end]));
}

const listed = (r) => Array.from(r.files, (f) => f.parts.join('/'));  // from the script's realm

test('a ZIP brought to the page gives its files, stored and deflated, with their names', async () => {
  const r = await unzipFiles(zipOf([
    { name: 'EYE.ANS', data: 'the eye', deflate: true },
    { name: 'Extra Art/long name.ans', data: 'x'.repeat(70000), deflate: true },
    { name: [0x43, 0x41, 0x46, 0x82, 0x2E, 0x41, 0x4E, 0x53], data: 'cp437' },  // CAFé.ANS
    { name: 'café.ans', data: 'utf-8', flags: 0x0800 },
    { name: 'SUB/', data: '' },
  ]));
  assert.deepEqual(listed(r), ['EYE.ANS', 'Extra Art/long name.ans', 'CAFé.ANS', 'café.ans']);
  assert.equal(Buffer.from(r.files[0].data).toString(), 'the eye');
  assert.equal(r.files[1].data.length, 70000);
  assert.equal(r.skipped, 0);
  assert.equal(r.damaged, false);
});

test('hostile entries stay out, damage is found', async () => {
  const cases = [
    ['names that climb out', [{ name: '../../x.ans', data: 'x' }, { name: 'A/../../B.ANS', data: 'x' },
                              { name: 'OK.ANS', data: 'ok' }], ['OK.ANS'], 2, false],
    ['absolute names stay below the root', [{ name: '/etc/passwd', data: 'p' },
                                            { name: 'C:\\DOS\\D.ANS', data: 'd' }],
     ['etc/passwd', 'DOS/D.ANS'], 0, false],
    ['a link', [{ name: 'LINK.ANS', data: '/etc/passwd', mode: 0o120777 }, { name: 'OK.ANS', data: 'ok' }],
     ['OK.ANS'], 1, false],
    ['control characters', [{ name: 'A\u0000B.ANS', data: 'n' }, { name: 'A\u001bB.ANS', data: 'e' }],
     [], 2, false],
    ['a bomb past its stated size', [{ name: 'BOMB.ANS', data: '\0'.repeat(1 << 20), deflate: true, size: 100 }],
     [], 0, true],
    ['an entry over the limit', [{ name: 'BIG.ANS', data: 'small', size: 100 << 20 }], [], 1, false],
  ];
  for (const [what, entries, files, skipped, damaged] of cases) {
    const r = await unzipFiles(zipOf(entries));
    assert.deepEqual(listed(r), files, what);
    assert.equal(r.skipped, skipped, what);
    assert.equal(r.damaged, damaged, what);
  }
  const bad = zipOf([{ name: 'BAD.ANS', data: 'the bytes of the file' }]);
  bad[30 + 7 + 3] ^= 1;
  assert.equal((await unzipFiles(bad)).damaged, true);
  assert.equal(await unzipFiles(new TextEncoder().encode('no archive at all')), null);
});
