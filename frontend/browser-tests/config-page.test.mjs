// The tool configuration page against the fake command layer: the behaviours
// that break silently (stored key, preview order, success view, status line
// and its timer, the address picker).
import { assert, assertEqual, eventually, test } from "./harness.mjs";
import { inView } from "./page-helpers.mjs";

const shots = new URL("../test-results/", import.meta.url).pathname;
const STORED = "sk-stored-key-0123456789";
const ASK_FOR_REFRESH = "点击刷新可获取新地址的模型列表。";

const codexSummary = {
  file: "/h/.codex/config.toml",
  platform: "linux",
  baseUrl: "https://r1.example/v1",
  apiKey: STORED,
  hasKey: true,
  model: "gpt-x",
  modelChannel: "api",
  supportsWebsockets: true,
  serviceTier: "default",
};
const matching = {
  installations: [{ id: "cli", kind: "cli", runtimeVersion: "0.150.0" }],
  needsSelection: false,
  offline: false,
  modelClientVersion: "0.150.0",
  template: { version: "3", digest: "d1" },
  latestTemplate: { version: "3" },
};
const scenario = (responses = {}, more = {}) => ({
  responses: { inspect: { ok: codexSummary }, check: { ok: matching }, preview: { ok: "model = \"gpt-x\"" }, ...responses },
  ...more,
});

async function started(page) {
  await eventually(async () => !(await page.isDisabled("#codex-tab, #claude-tab >> nth=0")) && !(await page.isDisabled("#key")), "page started");
}
const callsOf = async (fake, cmd) => (await fake.calls()).filter((call) => call.cmd === cmd);
const statusText = (page) => page.locator("#status .status-message").textContent();

test("the stored key stays with the address it was saved with", async ({ page, open, fake }) => {
  await open();
  await started(page);
  assertEqual(await page.inputValue("#base-url"), "https://r1.example/v1", "an unknown stored address shows the default");
  assertEqual(await page.inputValue("#key"), STORED, "the stored key is shown");
  await page.click("#toggle-settings");
  await eventually(async () => (await page.textContent("#models-help")) === ASK_FOR_REFRESH, "asks for 刷新");
  await page.waitForTimeout(500);
  assertEqual((await callsOf(fake, "models")).length, 0, "the stored key was not sent to the default relay");

  await page.click("#apply");
  await eventually(async () => (await callsOf(fake, "configure")).length === 1, "configured");
  assertEqual((await callsOf(fake, "configure"))[0].args.connection.apiKey, "", "一键配置 leaves the stored key for its own address");
  await eventually(async () => (await page.textContent("#key-help")) === "API 地址已更改或没有可复用密钥，请填写对应密钥。", "key-field error");
  assertEqual(await page.getAttribute("#key", "aria-invalid"), "true", "key marked invalid");
  assert(!(await page.locator("#status").isVisible()), "not in the status line");

  await page.click("#refresh-models");
  await eventually(async () => (await callsOf(fake, "models")).length === 1, "刷新 asks");
  assertEqual((await callsOf(fake, "models"))[0].args, { apiKey: "", baseUrl: "https://r1.example/v1", tool: "codex" }, "as the user asked, leaving the stored key to the back end");

  await page.fill("#key", "sk-typed-key-0123456789");
  assertEqual(await page.textContent("#key-help"), "", "typing clears the key-field error");
  await page.fill("#base-url", "https://ha");
  await page.waitForTimeout(600);
  assertEqual((await callsOf(fake, "models")).length, 1, "a half-typed host never receives the key");
  assertEqual(await page.textContent("#models-help"), ASK_FOR_REFRESH, "help asks for 刷新");
  await page.fill("#base-url", "https://r2.example/v1");
  await eventually(async () => (await callsOf(fake, "models")).length === 2, "a built-in address loads by itself");
  assertEqual((await callsOf(fake, "models"))[1].args.baseUrl, "https://r2.example/v1", "with the typed address");
  await eventually(async () => (await page.textContent("#models-help")) === "", "list loaded");
}, {
  scenario: scenario({
    inspect: { ok: { ...codexSummary, baseUrl: "https://own.example/v1" } },
    configure: { err: "API 地址已更改或没有可复用密钥，请填写对应密钥。" },
    models: { ok: ["gpt-a", "gpt-b"] },
  }),
});

test("preview answers out of order: only the latest is shown, and apply waits for it", async ({ page, open, fake }) => {
  await open();
  await started(page);
  await page.click("#toggle-settings");
  await page.fill("#model", "gpt-new");
  const previews = await callsOf(fake, "preview");
  assertEqual(previews.at(-1).args, { baseUrl: "https://r1.example/v1", model: "gpt-new", keepOfficialLogin: false, mapping: {}, speed: "standard", tool: "codex" }, "latest request (no channel until a switch)");
  await fake.release("preview", { ok: "NEW" }, true);
  while ((await fake.pending()).includes("preview")) await fake.release("preview", { ok: "OLD" });
  await eventually(async () => (await page.textContent("#preview-code")) === "NEW", "latest answer shown");
  await page.waitForTimeout(50);
  assertEqual(await page.textContent("#preview-code"), "NEW", "older answers dropped");
  assert(!(await page.isDisabled("#apply")), "apply enabled once the latest answered");

  await page.fill("#model", "gpt-newer");
  assert(await page.isDisabled("#apply"), "apply disabled while the latest preview is pending");
  const count = (await callsOf(fake, "preview")).length;
  await page.fill("#key", "sk-another-key-0123456789");
  await page.waitForTimeout(50);
  assertEqual((await callsOf(fake, "preview")).length, count, "typing a key requests no preview");
  await fake.release("preview", { err: "请选择有效的模型。" }, true);
  await eventually(async () => (await page.textContent("#preview-code")) === "请选择有效的模型。", "the error in place of the text");
  assert(await page.isDisabled("#apply"), "no configure while the preview fails");
}, { scenario: scenario({}, { hold: ["preview"] }) });

for (const [tool, text] of [
  ["codex", "Codex CLI 配置已保存，新会话生效。"],
  ["claude", "Claude Code 配置已保存，新会话生效。"],
]) {
  test(`configure on the ${tool} page: success view with its text and the focus`, async ({ page, open, fake }) => {
    await open();
    if (tool === "claude") {
      await started(page);
      await page.click("#claude-tab");
    }
    await started(page);
    await page.fill("#key", "sk-typed-key-0123456789");
    await eventually(async () => !(await page.isDisabled("#apply")), "ready");
    await page.press("#key", "Enter");
    await eventually(() => page.locator("#success").isVisible(), "success view");
    assertEqual(await page.evaluate(() => document.activeElement?.id), "success-title", "the heading takes the focus");
    assertEqual(await page.textContent("#success p"), text, "success text");
    const configure = (await callsOf(fake, "configure"))[0].args;
    assertEqual(configure.connection, { apiKey: "sk-typed-key-0123456789", baseUrl: tool === "codex" ? "https://r1.example/v1" : "https://r1.example", model: tool === "codex" ? "gpt-x" : "claude-x" }, "connection as typed");
    assert(!("modelChannel" in configure), "no channel before a switch");
    assertEqual("speed" in configure, tool === "codex", "speed only from the Codex page");
    assertEqual(await statusText(page), "已写入，但旧备份未能移至废纸篓。", "warning in the status line");
    await page.screenshot({ path: `${shots}config-${tool}-success.png` });
    await page.click("#done");
    await eventually(async () => (await page.inputValue("#key")) === STORED, "the stored key from the new summary");
  }, {
    // A short window: the key field is well out of sight.
    viewport: { width: 600, height: 420 },
    scenario: scenario({
      inspect: { ok: tool === "codex" ? codexSummary : { ...codexSummary, file: "/h/.claude/settings.json", baseUrl: "https://r1.example", model: "claude-x" } },
      configure: { ok: { file: "/f", backupId: "b", warning: "已写入，但旧备份未能移至废纸篓。" } },
    }),
  });
}

test("status line: a success clears after 3,000 ms from the latest; missing key goes under the key field", async ({ page, open, fake }) => {
  await page.clock.install();
  await open();
  await started(page);
  await page.click("#transport-protocol input[value=http]");
  await eventually(async () => (await page.getAttribute("#status", "class")) === "success", "success shown");
  assertEqual(await statusText(page), "切换成功，新对话生效", "success text");
  assertEqual((await callsOf(fake, "switch_transport"))[0].args, { supportsWebsockets: false, tool: "codex" }, "switch arguments");
  assert(await page.isChecked("#transport-protocol input[value=ws]"), "the radios follow the summary, not the click");
  await page.clock.runFor(2000);
  await page.click("#transport-protocol input[value=http]");
  await eventually(async () => (await callsOf(fake, "switch_transport")).length === 2, "second switch");
  await page.clock.runFor(2000);
  assert(await page.locator("#status").isVisible(), "still shown 2 s after the second");
  await page.clock.runFor(1100);
  await eventually(async () => !(await page.locator("#status").isVisible()), "cleared 3 s after the second");

  await fake.respond("switch_channel", { err: "请先完成 API 密钥配置。" });
  await page.click("#clear-key");
  await page.click("#model-channel input[value=api]");
  await eventually(async () => (await page.textContent("#key-help")) === "请输入 API 密钥。", "under the key field");
  assertEqual(await page.getAttribute("#key", "aria-invalid"), "true", "key invalid");
  assert(!(await page.locator("#status").isVisible()), "not in the status line");
  await page.fill("#key", "sk-typed-key-0123456789");
  assertEqual(await page.textContent("#key-help"), "", "typing clears it");
  await page.click("#model-channel input[value=api]");
  await eventually(() => page.locator("#status").isVisible(), "shown");
  assertEqual([await statusText(page), await page.getAttribute("#status", "class")], ["请点击一键配置", "info"], "an information with a typed key");
  await fake.respond("switch_channel", { err: "配置文件已发生变化，请重新操作。" });
  await page.click("#model-channel input[value=api]");
  await eventually(async () => (await statusText(page)) === "配置文件已发生变化，请重新操作。", "other failures in the status line");
  assertEqual(await page.getAttribute("#status", "class"), "error", "as an error");
}, { scenario: scenario({ inspect: { ok: { ...codexSummary, modelChannel: "official" } } }) });

test("一键选择 never overwrites a typed address; unreachable relays", async ({ page, open, fake }) => {
  await open();
  await started(page);
  await page.click("#toggle-settings");
  await page.click(".api-address-speed");
  assertEqual(await page.textContent(".api-address-speed"), "测速中…", "measuring");
  await page.fill("#base-url", "https://typed.example/v1");
  await fake.release("measure_api_addresses", { ok: { "https://r1.example": null, "https://r2.example": 30, "https://r3.example": 50 } });
  await eventually(async () => (await page.textContent(".api-address-speed")) === "一键选择", "measured");
  assertEqual(await page.inputValue("#base-url"), "https://typed.example/v1", "typed address kept");

  await page.click(".api-address-speed");
  await fake.release("measure_api_addresses", { ok: { "https://r1.example": null, "https://r2.example": 30, "https://r3.example": 50 } });
  await eventually(async () => (await page.inputValue("#base-url")) === "https://r2.example/v1", "fastest reachable taken");
  await page.click("#base-url-toggle");
  await eventually(async () => (await callsOf(fake, "measure_api_addresses")).length === 3, "opening measures");
  assertEqual(await page.locator(".picker-option-detail").allTextContents(), ["测速中…", "测速中…", "测速中…"], "while measuring");
  await fake.release("measure_api_addresses", { ok: { "https://r1.example": 480, "https://r2.example": 90, "https://r3.example": 120 } });
  await eventually(async () => (await page.locator(".picker-option-detail").first().textContent()) === "480 ms", "latencies shown");
  assertEqual(await page.locator(".picker-option").evaluateAll((nodes) => nodes.map((n) => n.getAttribute("aria-label"))), ["https://r1.example/v1", "https://r2.example/v1", "https://r3.example/v1"], "the maker's relay first while it answers");
  await page.keyboard.press("Escape");

  await page.click(".api-address-speed");
  await fake.release("measure_api_addresses", { err: "boom" });
  await eventually(async () => (await page.textContent(".api-address-speed")) === "均不可达", "all unreachable");
  assertEqual(await page.inputValue("#base-url"), "https://r2.example/v1", "nothing changed");
}, { scenario: scenario({}, { hold: ["measure_api_addresses"] }) });

test("options: tooltips, an unknown service tier selects no speed and sends none", async ({ page, open, fake }) => {
  await open();
  await started(page);
  await page.hover("#model-channel");
  await eventually(() => page.locator("#provider-tooltip").isVisible(), "tooltip on hover");
  assertEqual(await page.textContent("#provider-tooltip"), "提供商", "the option's name");
  assertEqual(await page.getAttribute("#model-channel", "aria-describedby"), "provider-tooltip", "describes the group");
  await page.keyboard.press("Escape");
  await page.focus("#model-channel");
  await eventually(() => page.locator("#provider-tooltip").isVisible(), "tooltip on focus");
  await page.keyboard.press("Escape");
  await eventually(async () => !(await page.locator("#provider-tooltip").isVisible()), "Escape hides it");
  assertEqual(await page.locator("#speed input:checked").count(), 0, "no speed selected");
  assert(!("speed" in (await callsOf(fake, "preview")).at(-1).args), "no speed sent");
  assert(await page.isDisabled("#transport-protocol input[value=ws]"), "no address: transport disabled");
  assertEqual(await page.getAttribute("#transport-protocol", "tabindex"), "0", "and the group takes the focus");
  await page.screenshot({ path: `${shots}config-codex-form.png` });
}, { scenario: scenario({ inspect: { ok: { ...codexSummary, serviceTier: "flex", baseUrl: null } } }) });

// The speed is written the moment it is switched: the page's is only a copy
// of the file's. When the file changes behind the page, the speed follows it
// once the page reads the file again, and 一键配置 never writes the old one back.
test("speed: it follows the file when a tab comes back or a switch reads the file again; a typed model comes back", async ({ page, open, fake }) => {
  const speedShown = () => page.locator("#speed input:checked").getAttribute("value");
  await open();
  await started(page);
  assertEqual(await speedShown(), "fast", "the file's speed");
  await page.click("#toggle-settings");
  await page.fill("#model", "gpt-typed");
  await page.keyboard.press("Escape");

  // Another program turns fast off while another tab is open.
  await page.click("#claude-tab");
  await eventually(async () => !(await page.isDisabled("#codex-tab")), "the other page started");
  await fake.respond("inspect", { ok: { ...codexSummary, serviceTier: "default" } });
  await page.click("#codex-tab");
  await started(page);
  await eventually(async () => (await speedShown()) === "standard", "the speed the file holds now");
  assertEqual(await page.inputValue("#model"), "gpt-typed", "the typed model came back");
  await eventually(async () => !(await page.isDisabled("#apply")), "apply enabled");
  await page.click("#apply");
  const configure = await eventually(async () => (await callsOf(fake, "configure"))[0], "configured");
  assertEqual([configure.args.speed, configure.args.connection.model], ["standard", "gpt-typed"], "no old speed written back");
  await eventually(() => page.locator("#done").isVisible(), "the success view");
  await page.click("#done");

  // Turned on again behind the page: the summary read after another switch brings it.
  await fake.respond("inspect", { ok: { ...codexSummary, serviceTier: "fast" } });
  await eventually(async () => !(await page.isDisabled("#transport-protocol input[value=http]")), "the form idle");
  await page.click("#transport-protocol input[value=http]");
  await eventually(async () => (await speedShown()) === "fast", "the speed read with the switch");
  await page.click("#speed input[value=standard]");
  await eventually(async () => (await callsOf(fake, "switch_speed")).length === 1, "choosing 标准 switches it off");
}, { scenario: scenario({ inspect: { ok: { ...codexSummary, serviceTier: "fast" } }, configure: { ok: { file: "/f", backupId: "b" } } }) });

test("channel: a chosen channel the file no longer holds is not written back once a switch reads the file again", async ({ page, open, fake }) => {
  await open();
  await started(page);
  await fake.respond("inspect", { ok: codexSummary });
  await page.click("#model-channel input[value=api]");
  await eventually(async () => (await statusText(page)) === "切换成功，新对话生效", "switched to the relay");

  // Another program goes back to the official channel; a transport switch reads the file.
  await fake.respond("inspect", { ok: { ...codexSummary, modelChannel: "official" } });
  await page.click("#transport-protocol input[value=http]");
  await eventually(async () => (await callsOf(fake, "switch_transport")).length === 1 && (await page.isChecked("#model-channel input[value=official]")), "the file's channel shown");
  await eventually(async () => !(await page.isDisabled("#apply")), "apply enabled");
  await page.click("#apply");
  const configure = await eventually(async () => (await callsOf(fake, "configure"))[0], "configured");
  assertEqual(configure.args.modelChannel, undefined, "the file's channel left as it is");
}, { scenario: scenario({ inspect: { ok: { ...codexSummary, modelChannel: "official" } }, configure: { ok: { file: "/f", backupId: "b" } } }) });

const scrollToEnd = (page) => page.evaluate(() => {
  const content = document.querySelector(".content");
  content.scrollTop = content.scrollHeight;
});
const focusedId = (page) => page.evaluate(() => document.activeElement?.id ?? "");

// With 更多设置 open the key field is scrolled away above the form's end; an
// answer about the key must not stay out of sight there.
for (const { what, tool = "codex", summary = {}, act, failure, keyError } of [
  { what: "configure on the Codex page", act: (page) => page.click("#apply"), failure: { configure: { err: "请输入此地址对应的密钥。" } }, keyError: true },
  { what: "configure on the Claude Code page", tool: "claude", act: (page) => page.click("#apply"), failure: { configure: { err: "请提供有效的 API 密钥" } }, keyError: true },
  {
    what: "a switch without a key",
    act: async (page) => {
      await page.fill("#key", "");
      await scrollToEnd(page);
      await page.click("#model-channel input[value=api]");
    },
    summary: { modelChannel: "official" },
    failure: { switch_channel: { err: "请先完成 API 密钥配置。" } },
    keyError: true,
  },
  { what: "configure with another failure", act: (page) => page.click("#apply"), failure: { configure: { err: "配置文件已发生变化，请重新操作。" } }, keyError: false },
]) {
  test(`${what}: ${keyError ? "the key field comes into view with the focus" : "the form stays where it is"}`, async ({ page, open, fake }) => {
    await open();
    await started(page);
    if (tool === "claude") {
      await page.click("#claude-tab");
      await started(page);
    }
    await page.click("#toggle-settings");
    await eventually(async () => !(await page.isDisabled("#apply")), "ready");
    // The model list's answer changes the form's height: let it land first.
    await eventually(async () => (await page.textContent("#models-help")) !== "", "the model list settled");
    await scrollToEnd(page);
    assert(!(await inView(page, "#key")), "the key field starts out of sight");
    await act(page);
    await eventually(async () => (await fake.calls()).some((call) => Object.keys(failure).includes(call.cmd)), "the command was called");
    await eventually(async () => !(await page.isDisabled("#key")), "the action ended");
    if (keyError) {
      await eventually(async () => (await focusedId(page)) === "key", "the key field has the focus");
      assert(await inView(page, "label[for=key], #key, #key-help"), "label, field and message in view");
      assertEqual(await page.textContent("#key-help"), failure.configure?.err ?? "请输入 API 密钥。", "the message under the field");
    } else {
      await eventually(async () => (await statusText(page)) === failure.configure.err, "the failure in the status line");
      assert((await focusedId(page)) !== "key", "the focus stays");
      assert(!(await inView(page, "#key")), "the form is not scrolled");
    }
  }, {
    // A short window: the key field is well out of sight.
    viewport: { width: 600, height: 420 },
    scenario: scenario({
      inspect: {
        ok: tool === "claude" ? { ...codexSummary, file: "/h/.claude/settings.json", baseUrl: "https://r1.example", model: "claude-x" } : { ...codexSummary, ...summary },
      },
      ...failure,
    }),
  });
}
