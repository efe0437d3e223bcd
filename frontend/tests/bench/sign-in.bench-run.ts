// The sign-in page on a cold load (a new browser profile each time, nothing cached): every byte
// it loads, raw, and as the browser received it (Chromium's encodedDataLength: headers and body as
// they came over the connection, compressed where the service compressed them), and the time from
// the start of navigation to a visible form (performance.now() in the page when the e-mail field
// is first rendered and laid out).

import { expect, it } from 'vitest';
import { launch, newContext } from '../support/browser';
import { freshEmail, storeProductText, verifiedAccount } from '../support/stack';

const kRuns = Number(process.env['NORVO_BENCH_RUNS'] ?? 15);
// NORVO_BENCH_IDENTITY=1: the browser asks for no compression, as the service answered every
// browser before it compressed.
const kIdentity = process.env['NORVO_BENCH_IDENTITY'] === '1';

// Run in the page before its scripts: notes when the form's first field can be seen.
const watchForm = () => {
  const seen = () => {
    const field = document.getElementById('email');
    if (!field || field.getBoundingClientRect().height === 0) return false;
    (window as unknown as { formVisibleAt: number }).formVisibleAt = performance.now();
    return true;
  };
  new MutationObserver((_, observer) => {
    if (seen()) observer.disconnect();
  }).observe(document, { childList: true, subtree: true });
};

function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)]!;
}

it('measures the sign-in page', async () => {
  const browser = await launch();
  const times: number[] = [];
  let raw = 0;
  let received = 0;
  const files: string[] = [];
  for (let run = 0; run < kRuns; run++) {
    const context = await newContext(browser);
    if (kIdentity) await context.setExtraHTTPHeaders({ 'Accept-Encoding': 'identity' });
    const page = await context.newPage();
    await page.addInitScript(watchForm);
    const bodies: Promise<void>[] = [];
    if (run === 0) {
      const cdp = await context.newCDPSession(page);
      await cdp.send('Network.enable');
      const seen = new Map<string, { url: string; coding: string }>();
      cdp.on('Network.responseReceived', (e) => {
        const headers = Object.fromEntries(
          Object.entries(e.response.headers).map(([k, v]) => [k.toLowerCase(), String(v)]),
        );
        seen.set(e.requestId, { url: e.response.url, coding: headers['content-encoding'] ?? 'none' });
      });
      cdp.on('Network.loadingFinished', (e) => {
        const r = seen.get(e.requestId);
        if (!r) return;
        received += e.encodedDataLength;
        files.push(`${new URL(r.url).pathname}${new URL(r.url).search}: ${e.encodedDataLength} B received (${r.coding})`);
      });
      page.on('response', (r) => {
        bodies.push(r.body().then((b) => void (raw += b.length)));
      });
    }
    await page.goto('/en/sign-in');
    await page.locator('#email').waitFor({ state: 'visible' });
    await page.waitForLoadState('networkidle');
    await Promise.all(bodies);
    times.push(await page.evaluate(() => (window as unknown as { formVisibleAt: number }).formVisibleAt));
    await context.close();
  }
  await browser.close();
  const report = [
    `sign-in page, everything it loads: ${raw} B raw, ${received} B received (${(received / 1024).toFixed(1)} kB)`,
    ...files.map((f) => `  ${f}`),
    `form visible after a cold load, ${kRuns} runs: median ${median(times).toFixed(0)} ms, ` +
      `min ${Math.min(...times).toFixed(0)} ms, max ${Math.max(...times).toFixed(0)} ms`,
  ];
  console.log(report.join('\n'));
});

// The product texts page with a 200 kB description: from the start of navigation to the
// formatted view holding the whole text, ready for editing. The shop's column holds 64 kB at
// most (TEXT), so the service's reply is replaced by one with the larger text.
const watchEditor = () => {
  new MutationObserver((_, observer) => {
    const box = document.getElementById('description');
    if (box?.isContentEditable && box.lastElementChild?.textContent === 'The end.') {
      (window as unknown as { editableAt: number }).editableAt = performance.now();
      observer.disconnect();
    }
  }).observe(document, { childList: true, subtree: true });
};

it('measures the editor with a 200 kB description', async () => {
  const paragraph = '<p>A hand-thrown <strong>stoneware mug</strong> with a <em>speckled</em> glaze, fired twice.</p>';
  let description = '';
  while (description.length < 200 * 1024) description += paragraph;
  description += '<p>The end.</p>';
  storeProductText(900, 1, { name: 'Long' });
  const email = freshEmail('bench');
  await verifiedAccount(email, 'Password123');
  const browser = await launch();
  const times: number[] = [];
  for (let run = 0; run < 5; run++) {
    const context = await newContext(browser);
    expect((await context.request.post('/api/v1/public/auth/login', { data: { email, password: 'Password123' } })).status()).toBe(200);
    await context.route('**/get-product-description?*', async (route) => {
      const reply = await route.fetch();
      await route.fulfill({ response: reply, json: { ...(await reply.json()), description } });
    });
    const page = await context.newPage();
    await page.addInitScript(watchEditor);
    await page.goto('/en/product-texts?product=900&shop=1&text_lang=1');
    await page.waitForFunction(() => (window as unknown as { editableAt?: number }).editableAt !== undefined);
    times.push(await page.evaluate(() => (window as unknown as { editableAt: number }).editableAt));
    await context.close();
  }
  await browser.close();
  console.log(
    `product texts page, ${(description.length / 1024).toFixed(0)} kB description editable, 5 cold loads: ` +
      `median ${median(times).toFixed(0)} ms, min ${Math.min(...times).toFixed(0)} ms, max ${Math.max(...times).toFixed(0)} ms`,
  );
});
