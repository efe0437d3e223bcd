import { defineConfig } from 'vitest/config';

// bench/front-end: the sign-in page's weight and time to a visible form (a measurement, no test).
export default defineConfig({
  test: {
    root: import.meta.dirname,
    include: ['*.bench-run.ts'],
    environment: 'node',
    testTimeout: 300_000,
    hookTimeout: 60_000,
  },
});
