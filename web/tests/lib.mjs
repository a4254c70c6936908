// What the page's browser test and its measurements share: the site served on 127.0.0.1,
// headless Chromium, PNG files read and written, and the native program's shots.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';

// The site as scripts/setup web --serve serves it (precompressed copies to a browser that
// takes them), counting the bytes of every response.
export { serve } from '../serve.mjs';

// The Chromium to drive: PC_CHROMIUM, else the first of chromium / chromium-browser /
// google-chrome on PATH.
export function findChromium() {
    if (process.env.PC_CHROMIUM) return process.env.PC_CHROMIUM;
    for (const name of ['chromium', 'chromium-browser', 'google-chrome']) {
        for (const dir of (process.env.PATH || '').split(path.delimiter)) {
            const p = path.join(dir, name);
            try {
                fs.accessSync(p, fs.constants.X_OK);
                return p;
            } catch {}
        }
    }
    return null;
}

// Headless Chromium with a fresh profile and no traffic of its own. Playwright itself turns the
// sandbox off (it adds --no-sandbox), so the same start works for root and for a user.
export async function launch(chromiumPath, viewport = { width: 1600, height: 1300 }) {
    const { chromium } = await import('playwright-core');
    const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'pc-chromium-'));
    const context = await chromium.launchPersistentContext(profile, {
        executablePath: chromiumPath,
        headless: true,
        args: [
            '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
            '--disable-component-update', '--disable-sync',
        ],
        viewport,
        deviceScaleFactor: 1,
    });
    return {
        context,
        close: async () => {
            await context.close();
            fs.rmSync(profile, { recursive: true, force: true });
        },
    };
}

// A PNG file (8-bit grey, RGB or RGBA, not interlaced) as { width, height, rgb } with three
// bytes a pixel.
export function readPng(bytes) {
    const sig = [137, 80, 78, 71, 13, 10, 26, 10];
    if (bytes.length < 8 || sig.some((b, i) => bytes[i] !== b)) throw new Error('not a PNG file');
    let pos = 8;
    let width = 0, height = 0, type = 0;
    const idat = [];
    while (pos + 8 <= bytes.length) {
        const len = bytes.readUInt32BE(pos);
        const kind = bytes.toString('latin1', pos + 4, pos + 8);
        const data = bytes.subarray(pos + 8, pos + 8 + len);
        if (kind === 'IHDR') {
            width = data.readUInt32BE(0);
            height = data.readUInt32BE(4);
            type = data[9];
            if (data[8] !== 8 || data[12] !== 0 || ![0, 2, 6].includes(type))
                throw new Error(`PNG depth ${data[8]}, type ${type}, interlace ${data[12]} not read`);
        } else if (kind === 'IDAT') {
            idat.push(data);
        } else if (kind === 'IEND') {
            break;
        }
        pos += 12 + len;
    }
    const channels = { 0: 1, 2: 3, 6: 4 }[type];
    const raw = zlib.inflateSync(Buffer.concat(idat));
    const stride = width * channels;
    if (raw.length < height * (stride + 1)) throw new Error('PNG data too short');
    const cur = Buffer.alloc(stride), prev = Buffer.alloc(stride);
    const rgb = Buffer.alloc(width * height * 3);
    for (let y = 0; y < height; y++) {
        const filter = raw[y * (stride + 1)];
        const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
        for (let i = 0; i < stride; i++) {
            const a = i >= channels ? cur[i - channels] : 0;
            const b = prev[i];
            const c = i >= channels ? prev[i - channels] : 0;
            let v = line[i];
            if (filter === 1) v += a;
            else if (filter === 2) v += b;
            else if (filter === 3) v += (a + b) >> 1;
            else if (filter === 4) {
                const p = a + b - c;
                const pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
                v += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
            }
            cur[i] = v & 255;
        }
        for (let x = 0; x < width; x++) {
            for (let k = 0; k < 3; k++)
                rgb[(y * width + x) * 3 + k] = cur[x * channels + (channels === 1 ? 0 : k)];
        }
        cur.copy(prev);
    }
    return { width, height, rgb };
}

// The number of pixels in which two pictures of the same size differ.
export function differingPixels(a, b) {
    if (a.width !== b.width || a.height !== b.height) return Infinity;
    let n = 0;
    for (let i = 0; i < a.rgb.length; i += 3) {
        if (a.rgb[i] !== b.rgb[i] || a.rgb[i + 1] !== b.rgb[i + 1] || a.rgb[i + 2] !== b.rgb[i + 2])
            n++;
    }
    return n;
}

const kCrcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
});

function crc32(bytes) {
    let c = 0xffffffff;
    for (const b of bytes) c = kCrcTable[(c ^ b) & 255] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
}

// A picture as an RGB PNG file (for a failing test's evidence).
export function writePng(file, picture) {
    const { width, height, rgb } = picture;
    const raw = Buffer.alloc(height * (width * 3 + 1));
    for (let y = 0; y < height; y++)
        rgb.copy(raw, y * (width * 3 + 1) + 1, y * width * 3, (y + 1) * width * 3);
    const chunk = (kind, data) => {
        const len = Buffer.alloc(4);
        len.writeUInt32BE(data.length);
        const body = Buffer.concat([Buffer.from(kind, 'latin1'), data]);
        const crc = Buffer.alloc(4);
        crc.writeUInt32BE(crc32(body));
        return Buffer.concat([len, body, crc]);
    };
    const ihdr = Buffer.alloc(13);
    ihdr.writeUInt32BE(width, 0);
    ihdr.writeUInt32BE(height, 4);
    ihdr[8] = 8;
    ihdr[9] = 2;
    fs.writeFileSync(file, Buffer.concat([
        Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), chunk('IHDR', ihdr),
        chunk('IDAT', zlib.deflateSync(raw)), chunk('IEND', Buffer.alloc(0)),
    ]));
}

// Runs the native program `exe` headless on a copy of the folder `drive`, with the empty
// `folders` and the `files` (path on the drive -> bytes) added, under the script `lines`;
// returns the shots it took, by name, as pictures, its exit status, what it wrote on standard
// error, and the drive's files named in `read` (path -> bytes, null when there is none).
export function nativeRun(exe, drive, lines, { folders = [], files = {}, env = {}, read = [] } = {}) {
    const work = fs.mkdtempSync(path.join(os.tmpdir(), 'pc-native-'));
    try {
        const copy = path.join(work, 'drive');
        fs.cpSync(drive, copy, { recursive: true });
        for (const f of folders) fs.mkdirSync(path.join(copy, f));
        for (const [f, bytes] of Object.entries(files)) fs.writeFileSync(path.join(copy, f), bytes);
        fs.writeFileSync(path.join(work, 'script.txt'), lines.join('\n') + '\n');
        let status = 0, stderr = '';
        try {
            stderr = execFileSync(exe, [], {
                cwd: copy,
                env: { ...process.env, PC_DISPLAY: 'headless', PC_AUDIO: 'none',
                       PC_SCRIPT: path.join(work, 'script.txt'), ...env },
                stdio: ['ignore', 'ignore', 'pipe'],
                timeout: 60000,
                encoding: 'utf8',
            });
        } catch (e) {
            if (typeof e.status !== 'number') throw e;  // killed, or not started
            status = e.status;
            stderr = e.stderr;
        }
        const shots = {};
        for (const f of fs.readdirSync(work)) {
            if (f.endsWith('.png')) shots[f.slice(0, -4)] = readPng(fs.readFileSync(path.join(work, f)));
        }
        const written = {};
        for (const f of read) {
            const p = path.join(copy, f);
            written[f] = fs.existsSync(p) ? fs.readFileSync(p) : null;
        }
        return { shots, status, stderr, written };
    } finally {
        fs.rmSync(work, { recursive: true, force: true });
    }
}
