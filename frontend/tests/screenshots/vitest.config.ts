import { defineConfig } from 'vitest/config';

// scripts/screenshots: every page, wide and at 360 px, into docs/screenshots/.
export default defineConfig({
  test: {
    root: import.meta.dirname,
    include: ['*.shots.ts'],
    environment: 'node',
    testTimeout: 120_000,
    hookTimeout: 60_000,
  },
});
