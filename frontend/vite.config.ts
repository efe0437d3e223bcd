import { defineConfig } from 'vite';

// The build goes straight where the service serves it. File names carry content hashes, so the
// service's 30-day client cache is safe and index.html (sent with no-cache) picks up each build.
export default defineConfig({
  build: {
    outDir: '../assets/public/dist',
    emptyOutDir: true,
    target: 'es2022',
    // Inline assets would need data: in the page's Content-Security-Policy.
    assetsInlineLimit: 0,
  },
  // `npm run dev` serves the page on port 5173 (the service's default APP_BASE_URL) and hands
  // every API call to a service on port 3000.
  server: {
    port: 5173,
    proxy: { '/api': 'http://127.0.0.1:3000' },
  },
});
