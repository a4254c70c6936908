// How quickly the page shows its first picture in headless Chromium, and what it transfers.
//
//   node web/measure.mjs [SITE [RUNS]]     default: build-web/site, 5 runs
//
// Each run opens the page in a fresh browser profile (nothing cached) from a server on
// 127.0.0.1 and prints, from the start of navigation: the first frame drawn on the canvas, the
// moment ORMVIEW's browser stands complete on it (between the ends of the two screenshots, taken
// one after another, before and at which the page first looked as it then stays), and the bytes
// served until then; then it presses a key, which starts the audio, and
// adds what the page's sound loads. The median of the runs closes the report.
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { findChromium, launch, serve } from './tests/lib.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const site = path.resolve(process.argv[2] || path.join(here, '..', 'build-web', 'site'));
const runs = Number(process.argv[3] || 5);

async function once(chromium) {
    const server = await serve(site);
    const browser = await launch(chromium);
    try {
        const page = await browser.context.newPage();
        await page.goto(server.url, { waitUntil: 'commit' });
        // The browser stands complete: the page, after the first frame, unchanged over 1 s of
        // looking. It came after the end of the look before the first that saw it, and before
        // the end of that one.
        let last = null, since = 0, previous = 0, at = 0;
        const deadline = Date.now() + 30000;
        for (;;) {
            const before = at;
            const now = await page.screenshot();
            const [t, drawn] = await page.evaluate(
                () => [performance.now(), !!globalThis.pcPage && globalThis.pcPage.firstFrameMs !== null]);
            at = t;
            if (!last || !now.equals(last)) [since, previous] = [at, before];
            else if (drawn && at - since > 1000) break;
            last = now;
            if (Date.now() > deadline) throw new Error('the page never stood still');
        }
        const first = await page.evaluate(() => globalThis.pcPage.firstFrameMs);
        const shown = server.stats.bytes;
        await page.keyboard.press('Shift');
        await page.waitForFunction(() => globalThis.pcSound && globalThis.pcSound.state.frames > 0,
                                   null, { timeout: 20000 });
        await page.waitForTimeout(500);
        const total = server.stats.bytes;
        return {
            first,
            complete: since,
            look: since - previous,
            shown,
            total,
            requests: server.stats.requests,
        };
    } finally {
        await browser.close();
        await server.close();
    }
}

const chromium = findChromium();
if (!chromium) {
    console.error('measure: no chromium on PATH (PC_CHROMIUM names another)');
    process.exit(1);
}
const results = [];
for (let i = 0; i < runs; i++) {
    const r = await once(chromium);
    results.push(r);
    console.log(`run ${i + 1}: first frame ${r.first.toFixed(0)} ms, browser complete ` +
                `${r.complete.toFixed(0)} ms (after ${(r.complete - r.look).toFixed(0)} ms), ${(r.shown / 1e6).toFixed(2)} MB until then, ` +
                `${(r.total / 1e6).toFixed(2)} MB with the sound`);
}
const median = key => {
    const v = results.map(r => r[key]).sort((a, b) => a - b);
    return v[Math.floor(v.length / 2)];
};
console.log(`median of ${runs}: first frame ${median('first').toFixed(0)} ms, browser complete ` +
            `${median('complete').toFixed(0)} ms; transfer ${(median('shown') / 1e6).toFixed(2)} MB ` +
            `to the first picture, ${(median('total') / 1e6).toFixed(2)} MB with the sound`);
console.log('files of the last run:');
for (const q of results[results.length - 1].requests)
    console.log(`  ${String(q.status).padEnd(4)}${String(q.bytes).padStart(10)}  ${q.url}`);
