import { defineConfig } from "vite";
import { fileURLToPath } from "node:url";
import { preactCompat } from "../preact-compat";

// The controls page for the browser tests, built the same way as the real page.
const here = fileURLToPath(new URL(".", import.meta.url));
export default defineConfig({
  ...preactCompat,
  root: `${here}fixture`,
  base: "/",
  logLevel: "warn",
  build: {
    outDir: `${here}../test-results/fixture-dist`,
    emptyOutDir: true,
    assetsInlineLimit: Number.MAX_SAFE_INTEGER,
    cssCodeSplit: false,
    modulePreload: false,
    rollupOptions: { output: { inlineDynamicImports: true, entryFileNames: "assets/[name]-[hash].js", assetFileNames: "assets/[name]-[hash][extname]" } },
  },
});
