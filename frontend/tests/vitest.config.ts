import { defineConfig } from 'vitest/config';

// The browser journeys, run under norvo_browser_stack (see tests/browser/stack.cpp), which starts
// the service, a database and an SMTP stand-in and names them in the environment.
export default defineConfig({
  test: {
    root: import.meta.dirname,
    include: ['journeys/**/*.test.ts'],
    environment: 'node',
    testTimeout: 60_000,
    hookTimeout: 60_000,
    // Each file drives its own browser; two at a time keep a small machine responsive.
    maxWorkers: 2,
  },
});
