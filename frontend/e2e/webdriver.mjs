// A small W3C WebDriver client over fetch, for Debian's WebKitWebDriver.
// Only what the end-to-end tests use: sessions, elements, scripts, keys,
// screenshots. See lumivane.mjs for how the real program is started.
import { execFileSync, spawn } from "node:child_process";
import { createServer } from "node:net";

const ELEMENT = "element-6066-11e4-a52e-4f735466cecf";

export class WebDriverError extends Error {
  constructor(method, path, status, value) {
    super(`${method} ${path}: ${status} ${value?.error ?? ""} ${value?.message ?? JSON.stringify(value)}`);
    this.error = value?.error;
  }
}

async function freePort() {
  const server = createServer();
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const { port } = server.address();
  await new Promise((resolve) => server.close(resolve));
  return port;
}

async function request(base, method, path, body) {
  const response = await fetch(base + path, {
    method,
    headers: body === undefined ? {} : { "Content-Type": "application/json; charset=utf-8" },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await response.text();
  const parsed = text ? JSON.parse(text) : {};
  if (!response.ok) throw new WebDriverError(method, path, response.status, parsed.value);
  return parsed.value;
}

// Starts WebKitWebDriver on a free loopback port with the given environment
// (which the program it starts inherits). Resolves once it answers /status.
export async function startDriver({ env, log }) {
  for (let attempt = 0; ; attempt += 1) {
    const port = await freePort();
    const child = spawn("WebKitWebDriver", [`--port=${port}`, "--host=127.0.0.1"], { env, stdio: ["ignore", log, log] });
    const base = `http://127.0.0.1:${port}`;
    let exited = false;
    child.on("exit", () => (exited = true));
    for (let i = 0; i < 100 && !exited; i += 1) {
      try {
        await request(base, "GET", "/status");
        return {
          base,
          stop: () =>
            new Promise((resolve) => {
              if (exited) return resolve();
              child.once("exit", resolve);
              child.kill("SIGTERM");
            }),
        };
      } catch {
        await new Promise((resolve) => setTimeout(resolve, 50));
      }
    }
    child.kill("SIGKILL");
    // Another process took the port between the probe and the start: retry.
    if (attempt === 2) throw new Error("WebKitWebDriver did not start");
  }
}

const SETTLED = `const done = arguments[0];
const wait = () => {
  const moving = document.getAnimations().filter((a) => a instanceof CSSTransition && a.playState === "running");
  if (moving.length === 0) return done();
  Promise.all(moving.map((a) => a.finished.catch(() => undefined))).then(wait);
};
wait();`;

export class Element {
  constructor(session, id) {
    this.session = session;
    this.id = id;
  }
  path(suffix = "") {
    return `/element/${this.id}${suffix}`;
  }
  // Input waits for running transitions to end: a section still growing
  // holds controls the driver does not count as interactable yet.
  async click() {
    await this.session.executeAsync(SETTLED);
    return this.session.call("POST", this.path("/click"), {});
  }
  async clear() {
    await this.session.executeAsync(SETTLED);
    return this.session.call("POST", this.path("/clear"), {});
  }
  async type(text) {
    await this.session.executeAsync(SETTLED);
    return this.session.call("POST", this.path("/value"), { text });
  }
  text() {
    return this.session.call("GET", this.path("/text"));
  }
  attribute(name) {
    return this.session.call("GET", this.path(`/attribute/${encodeURIComponent(name)}`));
  }
  property(name) {
    return this.session.call("GET", this.path(`/property/${encodeURIComponent(name)}`));
  }
  enabled() {
    return this.session.call("GET", this.path("/enabled"));
  }
  displayed() {
    return this.session.call("GET", this.path("/displayed"));
  }
}

export class Session {
  constructor(base, id) {
    this.base = base;
    this.id = id;
  }

  static async create(base, capabilities) {
    const value = await request(base, "POST", "/session", { capabilities: { alwaysMatch: capabilities } });
    return new Session(base, value.sessionId);
  }

  call(method, path, body) {
    return request(this.base, method, `/session/${this.id}${path}`, body);
  }

  delete() {
    return request(this.base, "DELETE", `/session/${this.id}`);
  }

  async find(css) {
    const value = await this.call("POST", "/element", { using: "css selector", value: css });
    return new Element(this, value[ELEMENT]);
  }

  async findAll(css) {
    const values = await this.call("POST", "/elements", { using: "css selector", value: css });
    return values.map((value) => new Element(this, value[ELEMENT]));
  }

  // Runs a function body in the page; `arguments` holds `args`.
  execute(script, args = []) {
    return this.call("POST", "/execute/sync", { script, args });
  }

  // The last argument is the callback that ends the script.
  executeAsync(script, args = []) {
    return this.call("POST", "/execute/async", { script, args });
  }

  // Key names as in the WebDriver key table (e.g. "\uE007" is Enter).
  keys(text) {
    const actions = [...text].flatMap((key) => [{ type: "keyDown", value: key }, { type: "keyUp", value: key }]);
    return this.call("POST", "/actions", { actions: [{ type: "key", id: "keyboard", actions }] });
  }

  // Presses `keys` together (a modifier first: Keys.Shift, Keys.Tab) and
  // lets them go in reverse order.
  chord(...keys) {
    const down = keys.map((key) => ({ type: "keyDown", value: key }));
    const up = [...keys].reverse().map((key) => ({ type: "keyUp", value: key }));
    return this.call("POST", "/actions", { actions: [{ type: "key", id: "keyboard", actions: [...down, ...up] }] });
  }

  // PNG bytes of the X screen (the window and any native dialog over it);
  // waits two frames first so the shot shows what was just drawn. The
  // driver's own screenshot can wait forever on a page drawn without GPU
  // compositing, while the screen is up to date.
  async screenshot() {
    await this.executeAsync("const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done()));");
    return execFileSync("import", ["-window", "root", "png:-"], { maxBuffer: 64 << 20 });
  }

  // Polls `probe` (an async function) until it gives a truthy value.
  async until(probe, what, timeout = 30000) {
    const start = Date.now();
    let lastError;
    for (;;) {
      try {
        const value = await probe();
        if (value) return value;
      } catch (error) {
        lastError = error;
      }
      if (Date.now() - start > timeout) {
        throw new Error(`timed out waiting for ${what}${lastError ? ` (last error: ${lastError.message})` : ""}`);
      }
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
  }

  // The element once it exists (and, by default, is displayed and enabled).
  waitFor(css, { enabled = true, timeout } = {}) {
    return this.until(
      async () => {
        const element = await this.find(css);
        if (!(await element.displayed())) return null;
        if (enabled && !(await element.enabled())) return null;
        return element;
      },
      `${css}${enabled ? " (enabled)" : ""}`,
      timeout,
    );
  }
}

export const Keys = {
  Enter: "\uE007",
  Escape: "\uE00C",
  Tab: "\uE004",
  Backspace: "\uE003",
  Down: "\uE015",
  Up: "\uE013",
  Left: "\uE012",
  Right: "\uE014",
  Home: "\uE011",
  End: "\uE010",
  Shift: "\uE008",
  Space: "\uE00D",
};
