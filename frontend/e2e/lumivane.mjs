// Starts the real test build of `lumivane` under WebKitWebDriver in a scratch
// home with a loopback relay; see run.mjs for the whole how-to.
import { spawn } from "node:child_process";
import { chmodSync, mkdirSync, mkdtempSync, openSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { createInterface } from "node:readline";
import { fileURLToPath } from "node:url";
import { Session, startDriver } from "./webdriver.mjs";

const repo = fileURLToPath(new URL("../../", import.meta.url));
export const binary = process.env.LUMIVANE_E2E_BINARY ?? join(repo, "out/test/lumivane");

const JSON_TYPE = [["Content-Type", "application/json"]];

// The loopback relay of tests/mock_relay: three trusted HTTPS listeners serve
// as the three built-in relay origins. Routes can be changed at any time.
export async function startRelay(dir) {
  mkdirSync(dir, { recursive: true });
  const routesFile = join(dir, "routes.json");
  let routes = {};
  const writeRoutes = () => writeFileSync(routesFile, JSON.stringify({ routes }));
  writeRoutes();
  const child = spawn("python3", [join(repo, "tests/mock_relay/mock_relay.py"), "--dir", dir, "--routes", routesFile], {
    stdio: ["ignore", "pipe", "inherit"],
  });
  const line = await new Promise((resolve, reject) => {
    const lines = createInterface({ input: child.stdout });
    lines.once("line", resolve);
    child.once("exit", () => reject(new Error("the mock relay did not start")));
  });
  const ports = JSON.parse(line);
  const origin = (port) => `https://127.0.0.1:${port}`;
  return {
    origins: [origin(ports.https), origin(ports.https2), origin(ports.https3)],
    ca: ports.ca,
    // Adds or replaces answers: { "/path": spec } or { "https2:/path": spec } (see mock_relay.py).
    route(more) {
      routes = { ...routes, ...more };
      writeRoutes();
    },
    reset(fresh = {}) {
      routes = { ...fresh };
      writeRoutes();
    },
    requests: () =>
      readFileSync(ports.log, "utf8")
        .split("\n")
        .filter(Boolean)
        .map((text) => JSON.parse(text)),
    stop: () => child.kill("SIGKILL"),
  };
}

export const json = (body, status = 200) => ({ status, headers: JSON_TYPE, body_json: body });

// A relay model list whose entries carry every field Codex needs to load
// them as its catalog (a thinner list is set aside and no catalog written).
// Opens the Claude desktop tab; it may be busy for a moment after the start
// (the start applies links), so the click is retried until the panel shows.
export async function openDesktopTab(session) {
  await session.until(async () => {
    await (await session.waitFor("#claude-desktop-tab")).click();
    return (await session.findAll("#claude-desktop-panel")).length === 1;
  }, "the Claude desktop tab");
}

// A LOCALAPPDATA-style tree where the Claude desktop app is found, with its
// main configuration; remove `local` when done.
export function desktopTree() {
  const local = mkdtempSync(join(tmpdir(), "lumivane-e2e-localappdata-"));
  mkdirSync(join(local, "AnthropicClaude"), { recursive: true });
  writeFileSync(join(local, "AnthropicClaude", "Claude.exe"), "");
  mkdirSync(join(local, "Claude"), { recursive: true });
  const main = { mcpServers: { docs: { command: "npx", args: ["-y", "docs"] } }, deploymentMode: "1p", theme: "dark" };
  writeFileSync(join(local, "Claude", "claude_desktop_config.json"), JSON.stringify(main, null, 2) + "\n");
  return { local, main };
}

// Waits until the panel (a selector) is no longer busy: the page's start or action is over.
export const panelIdle = (session, panel) =>
  session.until(async () => (await (await session.find(panel)).attribute("aria-busy")) === "false", `${panel} idle`);

// Waits for the first page's start to end, then opens the tool's page ("codex" or "claude") and waits until it is idle.
export async function openToolPage(session, tab) {
  await panelIdle(session, "#codex-panel");
  if (tab === "codex") return;
  await (await session.waitFor(`#${tab}-tab`)).click();
  await session.waitFor(`#${tab}-panel`, { enabled: false });
  await panelIdle(session, `#${tab}-panel`);
}

export const codexModelList = (slug) => ({
  models: [
    {
      slug,
      display_name: slug,
      visibility: "list",
      supported_in_api: true,
      base_instructions: "You are a coding agent.",
      supported_reasoning_levels: [{ effort: "low", description: "fast" }],
      shell_type: "default",
      priority: 1,
      support_verbosity: false,
      truncation_policy: { mode: "bytes", limit: 10000 },
      experimental_supported_tools: [],
    },
  ],
});

// One run of the program. `files` are written under the scratch home before
// the start ({".claude/settings.json": "..."}); `codexVersion` (or null) puts a
// fake `codex` on PATH; `relay` is a relay from startRelay (its routes are
// reset to `relayRoutes`). Gives the WebDriver session, the folders and the
// relay; `close()` deletes the session (the program ends as if its window
// closed). `program` starts another copy of the program; `env` adds variables.
export async function launchLumivane({ relay, files = {}, codexVersion = "0.150.0", relayRoutes = {}, program = binary, env: extraEnv = {} }) {
  const root = mkdtempSync(join(tmpdir(), "lumivane-e2e-"));
  const home = join(root, "home");
  const runtime = join(root, "runtime");
  const bin = join(root, "bin");
  for (const dir of [home, bin, join(home, ".codex"), join(home, ".claude")]) mkdirSync(dir, { recursive: true });
  mkdirSync(runtime, { mode: 0o700 });
  for (const [path, content] of Object.entries(files)) {
    mkdirSync(dirname(join(home, path)), { recursive: true });
    writeFileSync(join(home, path), content);
  }
  if (codexVersion) {
    writeFileSync(join(bin, "codex"), `#!/bin/sh\nprintf '%s\\n' 'codex-cli ${codexVersion}'\n`);
    chmodSync(join(bin, "codex"), 0o755);
  }

  relay.reset({ "/api/status": json({ status: "ok" }), ...relayRoutes });

  const env = { ...process.env };
  for (const name of ["http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY", "LOCALAPPDATA"]) {
    delete env[name];
  }
  Object.assign(env, {
    HOME: home,
    CODEX_HOME: join(home, ".codex"),
    CLAUDE_CONFIG_DIR: join(home, ".claude"),
    XDG_DATA_HOME: join(home, ".local/share"),
    XDG_CONFIG_HOME: join(home, ".config"),
    XDG_CACHE_HOME: join(home, ".cache"),
    // Its own runtime folder: no other window takes this start over.
    XDG_RUNTIME_DIR: runtime,
    PATH: `${bin}:/usr/bin:/bin`,
    GSETTINGS_BACKEND: "memory",
    LUMIVANE_TEST_RELAY_ORIGINS: relay.origins.join(","),
    LUMIVANE_TEST_CA_FILE: relay.ca,
    // Nothing answers here: templates come from the built-in store.
    LUMIVANE_TEST_TEMPLATE_SERVICE_URL: "https://127.0.0.1:9/config/v1/resolve",
    ...extraEnv,
  });

  const logFile = join(root, "program.log");
  const log = openSync(logFile, "a");
  let driver;
  let session;
  try {
    driver = await startDriver({ env, log });
    session = await Session.create(driver.base, {
      "webkitgtk:browserOptions": { binary: program, args: ["--automation"] },
    });
  } catch (error) {
    await driver?.stop();
    throw new Error(`${error.message}\n--- program log ---\n${readFileSync(logFile, "utf8")}`);
  }

  return {
    session,
    root,
    home,
    codexHome: join(home, ".codex"),
    claudeDir: join(home, ".claude"),
    relay,
    env,
    log: () => readFileSync(logFile, "utf8"),
    read: (path) => readFileSync(join(home, path), "utf8"),
    async close({ keep = false } = {}) {
      try {
        await session.delete();
      } finally {
        await driver.stop();
        if (!keep) rmSync(root, { recursive: true, force: true });
      }
    },
  };
}
