// The sign-in page on a cold load (a new browser profile each time, nothing cached): every byte
// it loads, raw and gzip-compressed, and the time from the start of navigation to a visible form
// (performance.now() in the page when the e-mail field is first rendered and laid out).

import { gzipSync } from 'node:zlib';
import { it } from 'vitest';
import { launch, newContext } from '../support/browser';

const kRuns = Number(process.env['NORVO_BENCH_RUNS'] ?? 15);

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
  let gzip = 0;
  const files: string[] = [];
  for (let run = 0; run < kRuns; run++) {
    const context = await newContext(browser);
    const page = await context.newPage();
    await page.addInitScript(watchForm);
    const bodies: Promise<void>[] = [];
    if (run === 0) {
      page.on('response', (r) => {
        bodies.push(
          r.body().then((b) => {
            raw += b.length;
            const z = gzipSync(b, { level: 9 }).length;
            gzip += z;
            files.push(`${new URL(r.url()).pathname}${new URL(r.url()).search}: ${b.length} B, ${z} B gzip`);
          }),
        );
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
    `sign-in page, everything it loads: ${raw} B raw, ${gzip} B gzip-compressed (${(gzip / 1024).toFixed(1)} kB)`,
    ...files.map((f) => `  ${f}`),
    `form visible after a cold load, ${kRuns} runs: median ${median(times).toFixed(0)} ms, ` +
      `min ${Math.min(...times).toFixed(0)} ms, max ${Math.max(...times).toFixed(0)} ms`,
  ];
  console.log(report.join('\n'));
});
