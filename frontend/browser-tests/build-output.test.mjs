import { readdirSync, readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { assert, assertEqual, eventually, test } from "./harness.mjs";

const dist = fileURLToPath(new URL("../dist", import.meta.url));

test("the build is one page, one script and one style sheet, loaded under the policy", async ({ page, open }) => {
  const top = readdirSync(dist).sort();
  assertEqual(top, ["assets", "index.html"], "dist holds the page and the assets folder");
  const assets = readdirSync(`${dist}/assets`);
  assertEqual(assets.map((name) => name.slice(name.lastIndexOf("."))).sort(), [".css", ".js"], "one script, one sheet");
  const html = readFileSync(`${dist}/index.html`, "utf8");
  for (const name of assets) assert(html.includes(`/assets/${name}`), `page refers to /assets/${name}`);
  assert(!/<script(?![^>]*\ssrc=)[^>]*>/i.test(html), "no inline script");
  assert(!/<style|\sstyle=/i.test(html), "no inline style");
  assert(/<html lang="zh-CN">/.test(html) && html.includes('<div id="root"></div>'), "language and root element");

  // An unknown path answers with the page, under the policy with the script's hash.
  const response = await open("/no/such/path");
  const policy = response.headers()["content-security-policy"] ?? "";
  assert(/script-src 'self' 'sha256-[A-Za-z0-9+/]{43}='/.test(policy), `policy carries the script hash: ${policy}`);
  await eventually(() => page.evaluate(() => document.querySelector("#root")?.childElementCount > 0), "the app rendered under the policy");
  const title = await page.title();
  assertEqual(title, "Lumivane", "page title");
});
