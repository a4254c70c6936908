// Writes the site's large files also precompressed, FILE.gz (gzip) and FILE.br (Brotli) beside
// each, for a server that sends them to a browser that takes them (web/serve.mjs does).
//
//   node web/precompress.mjs SITE
//
// Large: 4 KiB and more, of the kinds that compress (scripts, WebAssembly, the drive's data,
// the page). The output depends only on the input.
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';

const kKinds = new Set(['.html', '.js', '.mjs', '.wasm', '.data', '.json', '.css']);
const kLarge = 4096;

function walk(dir, out) {
    for (const e of fs.readdirSync(dir, { withFileTypes: true })) {
        const p = path.join(dir, e.name);
        if (e.isDirectory()) walk(p, out);
        else if (e.isFile() && kKinds.has(path.extname(e.name))) out.push(p);
    }
    return out;
}

const site = process.argv[2];
if (!site || !fs.statSync(site, { throwIfNoEntry: false })?.isDirectory()) {
    console.error('usage: node web/precompress.mjs SITE');
    process.exit(2);
}
let raw = 0, br = 0;
for (const file of walk(site, [])) {
    const body = fs.readFileSync(file);
    if (body.length < kLarge) continue;
    const gz = zlib.gzipSync(body, { level: 9 });
    const b = zlib.brotliCompressSync(body, {
        params: {
            [zlib.constants.BROTLI_PARAM_QUALITY]: 11,
            [zlib.constants.BROTLI_PARAM_SIZE_HINT]: body.length,
        },
    });
    fs.writeFileSync(file + '.gz', gz);
    fs.writeFileSync(file + '.br', b);
    raw += body.length;
    br += b.length;
}
console.log(`precompressed: ${raw} bytes, ${br} with Brotli`);
