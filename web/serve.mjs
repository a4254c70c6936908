// Serves the web page's site on 127.0.0.1, as the page wants it served: the precompressed
// copies (FILE.br, FILE.gz, web/precompress.mjs) to a browser that takes them, with their
// Content-Encoding, and each file with its type. A copy the browser holds is confirmed, not
// sent again.
//
//   node web/serve.mjs SITE [PORT]     (scripts/setup web --serve; PORT default 8000)
//
// serve(root, port) is the same server for the browser test: it counts what it sends.
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const kTypes = {
    '.html': 'text/html; charset=utf-8',
    '.js': 'text/javascript',
    '.mjs': 'text/javascript',
    '.wasm': 'application/wasm',
    '.data': 'application/octet-stream',
    '.json': 'application/json',
    '.png': 'image/png',
    '.css': 'text/css',
};

// The encodings a request takes ("br", "gzip"), from its Accept-Encoding.
function accepted(header) {
    const out = new Set();
    for (const part of (header || '').split(',')) {
        const [name, ...params] = part.trim().toLowerCase().split(';');
        const q = params.map(p => p.trim()).find(p => p.startsWith('q='));
        if (name && !(q && Number(q.slice(2)) === 0)) out.add(name);
    }
    return out;
}

export async function serve(root, port = 0) {
    const stats = { bytes: 0, requests: [] };
    const top = path.resolve(root);
    const server = http.createServer((req, res) => {
        let rel;
        try {
            rel = decodeURIComponent(new URL(req.url, 'http://x').pathname);
        } catch {
            res.writeHead(400).end();
            return;
        }
        if (rel.endsWith('/')) rel += 'index.html';
        const file = path.join(top, path.normalize(rel));
        if (!file.startsWith(top + path.sep)) {
            res.writeHead(403).end();
            return;
        }
        const st = fs.statSync(file, { throwIfNoEntry: false });
        if (!st || !st.isFile()) {
            stats.requests.push({ url: rel, status: 404, bytes: 0 });
            res.writeHead(404).end();
            return;
        }
        const modified = new Date(Math.floor(st.mtimeMs / 1000) * 1000);
        const since = Date.parse(req.headers['if-modified-since'] || '');
        if (!Number.isNaN(since) && since >= modified.getTime()) {
            stats.requests.push({ url: rel, status: 304, bytes: 0 });
            res.writeHead(304).end();
            return;
        }
        const takes = accepted(req.headers['accept-encoding']);
        let body = null, encoding = null;
        for (const [name, suffix] of [['br', '.br'], ['gzip', '.gz']]) {
            if (!takes.has(name)) continue;
            const packed = fs.statSync(file + suffix, { throwIfNoEntry: false });
            if (packed && packed.isFile() && packed.mtimeMs >= st.mtimeMs) {
                body = fs.readFileSync(file + suffix);
                encoding = name;
                break;
            }
        }
        if (!body) body = fs.readFileSync(file);
        stats.bytes += body.length;
        stats.requests.push({ url: rel, status: 200, bytes: body.length, encoding });
        const headers = {
            'Content-Type': kTypes[path.extname(file)] || 'application/octet-stream',
            'Content-Length': body.length,
            'Last-Modified': modified.toUTCString(),
            'Cache-Control': 'no-cache',
            'Vary': 'Accept-Encoding',
        };
        if (encoding) headers['Content-Encoding'] = encoding;
        res.writeHead(200, headers);
        res.end(req.method === 'HEAD' ? undefined : body);
    });
    await new Promise((ok, fail) => {
        server.once('error', fail);
        server.listen(port, '127.0.0.1', ok);
    });
    return {
        url: `http://127.0.0.1:${server.address().port}/`,
        stats,
        close: () => new Promise(ok => server.close(ok)),
    };
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
    const site = process.argv[2];
    if (!site || !fs.statSync(site, { throwIfNoEntry: false })?.isDirectory()) {
        console.error('usage: node web/serve.mjs SITE [PORT]');
        process.exit(2);
    }
    const s = await serve(site, Number(process.argv[3] || 8000));
    console.error(`serving ${site} on ${s.url} (Ctrl+C ends it)`);
}
