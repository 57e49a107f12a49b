// A small runner: each test gets a fresh browser page with the fake bridge
// and fails on any policy violation or uncaught page error.
import { chromium } from "playwright-core";
import { installFake } from "./fake-bridge.mjs";

const tests = [];
export function test(name, body, options = {}) {
  tests.push({ name, body, options });
}

export class Expectation extends Error {}
export function assert(condition, message) {
  if (!condition) throw new Expectation(message);
}
export function assertEqual(actual, expected, message) {
  const a = JSON.stringify(actual);
  const e = JSON.stringify(expected);
  if (a !== e) throw new Expectation(`${message}\n    expected: ${e}\n    actual:   ${a}`);
}

export async function eventually(probe, message, timeout = 3000) {
  const start = Date.now();
  let last;
  for (;;) {
    last = await probe();
    if (last) return last;
    if (Date.now() - start > timeout) throw new Expectation(`${message} (timed out)`);
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
}

export async function runAll({ servers, executablePath = "/usr/bin/chromium" }) {
  const browser = await chromium.launch({
    executablePath,
    headless: true,
    args: ["--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage"],
  });
  let passed = 0;
  let failed = 0;
  try {
    // BROWSER_TESTS_ONLY (a regular expression) runs the matching tests alone.
    const only = process.env.BROWSER_TESTS_ONLY ? new RegExp(process.env.BROWSER_TESTS_ONLY) : null;
    for (const { name, body, options } of tests.filter((entry) => !only || only.test(entry.name))) {
      const context = await browser.newContext({
        viewport: options.viewport ?? { width: 600, height: 570 },
        colorScheme: options.colorScheme ?? "dark",
        reducedMotion: options.reducedMotion ?? "reduce",
        permissions: options.permissions ?? [],
      });
      const page = await context.newPage();
      const problems = [];
      page.on("pageerror", (error) => problems.push(`page error: ${error.message}`));
      page.on("console", (message) => {
        const text = message.text();
        if (/Content Security Policy|Refused to/i.test(text)) problems.push(`console: ${text}`);
      });
      await page.addInitScript(installFake, options.scenario ?? {});
      const server = servers[options.server ?? "app"];
      const open = (path = "/") => page.goto(server.url + path);
      try {
        await body({ page, open, fake: fakeHandle(page) });
        const violations = await page.evaluate(() => window.__fake?.violations ?? []).catch(() => []);
        for (const violation of violations) problems.push(`policy violation: ${violation}`);
        if (problems.length) throw new Expectation(problems.join("\n    "));
        passed += 1;
        console.log(`  ok    ${name}`);
      } catch (error) {
        failed += 1;
        console.log(`  FAIL  ${name}\n    ${error instanceof Expectation ? error.message : error.stack}`);
      } finally {
        await context.close();
      }
    }
  } finally {
    await browser.close();
  }
  return { passed, failed };
}

function fakeHandle(page) {
  return {
    names: () => page.evaluate(() => window.__fake.names()),
    calls: () => page.evaluate(() => window.__fake.calls),
    pending: () => page.evaluate(() => window.__fake.pendingNames()),
    release: (cmd, outcome, newest = false) => page.evaluate(([c, o, n]) => window.__fake.release(c, o, n), [cmd, outcome, newest]),
    unhold: (cmd) => page.evaluate((c) => window.__fake.unhold(c), cmd),
    hold: (cmd) => page.evaluate((c) => window.__fake.hold(c), cmd),
    respond: (cmd, entry) => page.evaluate(([c, e]) => window.__fake.respond(c, e), [cmd, entry]),
    emit: (event) => page.evaluate((e) => window.__fake.emit(e), event),
    listeners: (event) => page.evaluate((e) => window.__fake.listenerCount(e), event),
  };
}
