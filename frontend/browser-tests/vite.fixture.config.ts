import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";
import { fileURLToPath } from "node:url";

// The controls page for the browser tests, built the same way as the real page.
const here = fileURLToPath(new URL(".", import.meta.url));
export default defineConfig({
  plugins: [react()],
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
