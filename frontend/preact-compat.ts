// Components are written against React's API and run on Preact through its
// compatibility layer: `react` and `react-dom` (with their subpaths such as
// `react-dom/client` and `react/jsx-runtime`) resolve to `preact/compat`.
// Shared by the page's build, Vitest and the browser tests' fixture build.
export const preactCompat = {
  resolve: {
    alias: [
      { find: /^react(-dom)?$/, replacement: "preact/compat" },
      { find: /^react(-dom)?\/(.*)$/, replacement: "preact/compat/$2" },
    ],
    dedupe: ["preact"],
  },
  esbuild: { jsx: "automatic" as const, jsxImportSource: "preact" },
};
