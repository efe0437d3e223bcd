import { defineConfig } from 'vitest/config';

// Unit tests of the page's pure pieces; the browser journeys have their own configuration.
export default defineConfig({
  test: { include: ['src/**/*.test.ts'], environment: 'node' },
});
