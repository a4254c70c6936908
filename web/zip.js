// A ZIP archive brought to the page, read in the browser: its entries from the central
// directory, stored or deflated (DecompressionStream), ZIP64 sizes, code page 437 or UTF-8
// names. Names that climb out ("..") or hold control characters, links and encrypted entries
// are left out; an entry over 64 MiB, all of them over 256 MiB, or one whose bytes do not match
// its CRC is not taken. The same rules as the native drive's.
'use strict';

const ZIP_MAX_ENTRY = 64 * 1024 * 1024;
const ZIP_MAX_TOTAL = 256 * 1024 * 1024;
const ZIP_MAX_ENTRIES = 100000;

// Code page 437's upper half, for names stored without the UTF-8 flag.
const CP437_HIGH =
  'ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀' +
  'αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00a0';

const CRC_TABLE = (() => {
  const t = new Uint32Array(256);
  for (let n = 0; n < 256; n++) {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xEDB88320 ^ (c >>> 1) : c >>> 1;
    t[n] = c >>> 0;
  }
  return t;
})();

function zipCrc32(bytes) {
  let c = 0xFFFFFFFF;
  for (let i = 0; i < bytes.length; i++) c = CRC_TABLE[(c ^ bytes[i]) & 0xFF] ^ (c >>> 8);
  return (c ^ 0xFFFFFFFF) >>> 0;
}

function zipName(raw, utf8) {
  if (utf8) return new TextDecoder('utf-8').decode(raw);
  try {
    return new TextDecoder('utf-8', { fatal: true }).decode(raw);
  } catch (e) {
    let s = '';
    for (const b of raw) s += b < 0x80 ? String.fromCharCode(b) : CP437_HIGH[b - 0x80];
    return s;
  }
}

// The safe folder path of a stored name as its parts, or null.
function zipSafeParts(name) {
  let s = name.replace(/^[A-Za-z]:/, '');
  const parts = [];
  for (const part of s.split(/[\\/]/)) {
    if (part === '' || part === '.') continue;
    if (part === '..' || /[\u0000-\u001f\u007f]/.test(part)) return null;
    parts.push(part);
  }
  return parts.length ? parts : null;
}

async function zipInflate(data, size) {
  const stream = new Blob([data]).stream().pipeThrough(new DecompressionStream('deflate-raw'));
  const reader = stream.getReader();
  const out = new Uint8Array(size);
  let got = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    if (got + value.length > size) {
      reader.cancel();
      return null;  // more than it says: a bomb, or damage
    }
    out.set(value, got);
    got += value.length;
  }
  return got === size ? out : null;
}

// The files of the archive `bytes` (a Uint8Array): { files: [{ parts, data }], skipped,
// damaged }, or null when it is no ZIP.
async function unzipFiles(bytes) {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const u16 = (at) => view.getUint16(at, true);
  const u32 = (at) => view.getUint32(at, true);
  const u64 = (at) => u32(at) + u32(at + 4) * 0x100000000;
  let eocd = -1;
  for (let i = bytes.length - 22; i >= Math.max(0, bytes.length - 65557); i--) {
    if (u32(i) === 0x06054b50) {
      eocd = i;
      break;
    }
  }
  if (eocd < 0) return null;
  let count = u16(eocd + 10);
  let cdSize = u32(eocd + 12);
  let cdOffset = u32(eocd + 16);
  if (eocd >= 20 && u32(eocd - 20) === 0x07064b50) {
    const rec = u64(eocd - 12);
    if (rec + 56 <= bytes.length && u32(rec) === 0x06064b50) {
      count = u64(rec + 32);
      cdSize = u64(rec + 40);
      cdOffset = u64(rec + 48);
    }
  }
  if (cdOffset + cdSize > bytes.length) return null;
  const result = { files: [], skipped: 0, damaged: false };
  let total = 0;
  let p = cdOffset;
  for (let n = 0; n < count && n < ZIP_MAX_ENTRIES; n++) {
    if (p + 46 > cdOffset + cdSize || u32(p) !== 0x02014b50) {
      result.damaged = true;
      break;
    }
    const madeBy = u16(p + 4), flags = u16(p + 8), method = u16(p + 10);
    const crc = u32(p + 16);
    let packed = u32(p + 20), size = u32(p + 24);
    const nameLen = u16(p + 28), extraLen = u16(p + 30), commentLen = u16(p + 32);
    const attr = u32(p + 38);
    let offset = u32(p + 42);
    const raw = bytes.subarray(p + 46, p + 46 + nameLen);
    let name = zipName(raw, (flags & 0x0800) !== 0);
    for (let k = p + 46 + nameLen; k + 4 <= p + 46 + nameLen + extraLen;) {
      const id = u16(k), len = u16(k + 2);
      let q = k + 4;
      if (id === 0x0001) {
        if (size === 0xFFFFFFFF && q + 8 <= k + 4 + len) size = u64(q), q += 8;
        if (packed === 0xFFFFFFFF && q + 8 <= k + 4 + len) packed = u64(q), q += 8;
        if (offset === 0xFFFFFFFF && q + 8 <= k + 4 + len) offset = u64(q), q += 8;
      } else if (id === 0x7075 && len >= 5 && bytes[k + 4] === 1 &&
                 u32(k + 5) === zipCrc32(raw)) {
        name = new TextDecoder('utf-8').decode(bytes.subarray(k + 9, k + 4 + len));
      }
      k += 4 + len;
    }
    p += 46 + nameLen + extraLen + commentLen;
    const unix = (madeBy >> 8) === 3;
    const mode = attr >>> 16;
    const isDir = /[\\/]$/.test(name) || (attr & 0x10) !== 0 || (unix && (mode & 0xF000) === 0x4000);
    if (isDir) continue;
    const parts = zipSafeParts(name);
    if (!parts || (unix && (mode & 0xF000) === 0xA000) || (flags & 1) ||
        (method !== 0 && method !== 8) || size > ZIP_MAX_ENTRY || total + size > ZIP_MAX_TOTAL) {
      result.skipped++;
      continue;
    }
    if (offset + 30 > bytes.length || u32(offset) !== 0x04034b50) {
      result.damaged = true;
      continue;
    }
    const start = offset + 30 + u16(offset + 26) + u16(offset + 28);
    if (start + packed > bytes.length) {
      result.damaged = true;
      continue;
    }
    const stored = bytes.subarray(start, start + packed);
    const data = method === 0 ? (packed === size ? stored.slice() : null)
                              : await zipInflate(stored, size);
    if (!data || zipCrc32(data) !== crc) {
      result.damaged = true;
      continue;
    }
    total += size;
    result.files.push({ parts, data });
  }
  return result;
}

if (typeof module !== 'undefined') {
  module.exports = { unzipFiles, zipSafeParts, zipCrc32, ZIP_MAX_ENTRY };
}
