// The README's picture of the page: ORMVIEW's browser as headless Chromium shows it, once the
// screen stands still.
//
//   node web/screenshot.mjs [SITE [OUT.png]]   default: build-web/site, docs/web-page.png
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { findChromium, launch, serve } from './tests/lib.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const site = path.resolve(process.argv[2] || path.join(here, '..', 'build-web', 'site'));
const out = path.resolve(process.argv[3] || path.join(here, '..', 'docs', 'web-page.png'));

const chromium = findChromium();
if (!chromium) {
    console.error('screenshot: no chromium on PATH (PC_CHROMIUM names another)');
    process.exit(1);
}
const server = await serve(site);
// The text mode at twice its width and 4:3 under the page's bar.
const browser = await launch(chromium, { width: 1440, height: 1080 + 31 });
try {
    const page = await browser.context.newPage();
    await page.goto(server.url);
    let last = null;
    for (let stable = 0, tries = 0; stable < 5; tries++) {
        if (tries > 300) throw new Error('the page never stood still');
        await page.waitForTimeout(100);
        const now = await page.screenshot();
        stable = last && now.equals(last) ? stable + 1 : 0;
        last = now;
    }
    fs.writeFileSync(out, last);
    console.log(`screenshot: ${out}`);
} finally {
    await browser.close();
    await server.close();
}
