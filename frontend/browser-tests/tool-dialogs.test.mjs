// The tool page's dialogs and views against the fake command layer: version
// choice, official sign-in, backup history and preview, diagnostics.
import { assert, assertEqual, eventually, test } from "./harness.mjs";
import { matchingCodexCheck, storedCodexSummary } from "./page-helpers.mjs";

const shots = new URL("../test-results/", import.meta.url).pathname;
const summary = storedCodexSummary;
const matching = matchingCodexCheck;
const scenario = (responses = {}, more = {}) => ({
  responses: { inspect: { ok: summary }, check: { ok: matching }, preview: { ok: "model = \"gpt-x\"" }, ...responses },
  ...more,
});
const callsOf = async (fake, cmd) => (await fake.calls()).filter((call) => call.cmd === cmd);
const isOpen = (page, id) => page.locator(`#${id}`).evaluate((d) => d.open);

async function started(page) {
  await eventually(async () => !(await page.isDisabled("#key")), "page started");
}

test("version dialog: typing sends one match for the whole text; a late answer is ignored; a failed match holds 一键配置", async ({ page, open, fake }) => {
  await open();
  await started(page);
  assertEqual(await page.textContent("#version-info"), "Codex CLI · 0.150.0", "version row");
  await page.click("#toggle-settings");
  // Matches wait, so no answer resets the dialog's fields while typing.
  await fake.hold("check");
  await page.click("#change-version");
  await eventually(() => isOpen(page, "version-choice"), "dialog open");
  assertEqual(await page.getAttribute("#change-version", "aria-expanded"), "true", "announced as expanded");
  await page.click("#installation");
  await page.click(".select-option:has-text('手动输入版本')");
  await eventually(() => page.locator("#runtime-version").count(), "manual fields");
  // The choice itself asks after 400 ms; typing within that window restarts it.
  await page.type("#runtime-version", "0.15", { delay: 50 });
  await eventually(async () => (await fake.pending()).includes("check"), "asked once the typing paused");
  await page.waitForTimeout(500);
  const checks = (await callsOf(fake, "check")).filter((call) => call.args.force === true);
  assertEqual(checks.length, 1, "one request");
  assertEqual(checks[0].args.selection, { mode: "manual", kind: "cli", runtimeVersion: "0.15" }, "for the whole text");
  assertEqual(checks[0].args.tool, "codex", "through the Codex set");
  // A newer request at once (Enter); the older one answers last and is dropped.
  await page.fill("#runtime-version", "bad");
  await page.keyboard.press("Enter");
  await eventually(async () => (await fake.pending()).filter((name) => name === "check").length === 2, "two held");
  await fake.unhold("check");
  const requests = (await callsOf(fake, "check")).filter((call) => call.args.force === true);
  assert(requests.length >= 2, "the newer request was sent");
  await fake.release("check", { ok: { ...matching, selection: { mode: "manual", kind: "cli", runtimeVersion: "0.15" } } });
  await page.waitForTimeout(100);
  assertEqual(await page.inputValue("#runtime-version"), "bad", "a late answer changes nothing");
  await fake.release("check", { err: "请输入有效的 Codex CLI 版本。" });
  await eventually(async () => (await page.textContent("#version-status")) === "请输入有效的 Codex CLI 版本。", "newest answer's message");
  assert(await page.locator("#version-status.error").count(), "shown as an error");
  await page.click("#version-choice .modal-close");
  await eventually(async () => (await page.textContent("#status .status-message")).startsWith("请完成版本匹配。"), "banner asks for the match");
  assert(await page.isDisabled("#apply"), "一键配置 stays disabled");
  assertEqual(await page.locator("#status .status-close").count(), 0, "the problem cannot be closed");
  await page.click("#status button:has-text('选择版本')");
  await eventually(() => isOpen(page, "version-choice"), "reopened from the banner");
}, { scenario: scenario(), ...{} });

test("version dialog: a desktop app version is not sent once the kind is back to CLI", async ({ page, open, fake }) => {
  await open();
  await started(page);
  await page.click("#toggle-settings");
  await fake.hold("check");
  await page.click("#change-version");
  await page.click("#installation");
  await page.click(".select-option:has-text('手动输入版本')");
  await page.click("#codex-kind");
  await page.click(".select-option:has-text('ChatGPT 桌面版')");
  await page.fill("#runtime-version", "0.2.0");
  await page.fill("#app-version", "26.9");
  await page.click("#codex-kind");
  await page.click(".select-option:has-text('Codex CLI')");
  await page.waitForTimeout(600);
  const last = (await callsOf(fake, "check")).at(-1);
  assertEqual(last.args.selection, { mode: "manual", kind: "cli", runtimeVersion: "0.2.0" }, "no appVersion");
}, { scenario: scenario() });

test("official channel: a missing sign-in opens the dialog and switches nothing; a cancelled sign-in closes it, API stays", async ({ page, open, fake }) => {
  await open();
  await started(page);
  await page.click("input[name='model-channel'][value='official']", { force: true });
  await eventually(() => isOpen(page, "official-channel-confirm"), "dialog open");
  assertEqual(await page.textContent("#official-channel-confirm-description"), "Codex 当前使用 API Key 登录，请先登录 ChatGPT。", "apiKey text");
  assertEqual((await callsOf(fake, "switch_channel")).length, 0, "nothing switched");
  await page.click("button:has-text('登录 ChatGPT 并切换')");
  await eventually(async () => (await page.locator("text=请在浏览器完成 ChatGPT 登录。").count()) === 1, "waits for the browser");
  await page.keyboard.press("Escape");
  assert(await isOpen(page, "official-channel-confirm"), "Escape does nothing during the sign-in");
  await page.click("button:has-text('取消登录')");
  await eventually(async () => (await callsOf(fake, "cancel_official_login")).length === 1, "cancel asked");
  await fake.release("login_official", { ok: false });
  await eventually(async () => !(await isOpen(page, "official-channel-confirm")), "closed on false");
  assert(await page.isChecked("input[name='model-channel'][value='api']"), "API stays checked");
  assertEqual((await callsOf(fake, "switch_channel")).length, 0, "still nothing switched");
}, { scenario: scenario({ official_login_status: { ok: { status: "apiKey", canLogin: true } } }, { hold: ["login_official"] }) });

test("official channel: a sign-in without credentials keeps the dialog; a focus that reads chatgpt switches and closes", async ({ page, open, fake }) => {
  await open();
  await started(page);
  await page.click("input[name='model-channel'][value='official']", { force: true });
  await eventually(() => isOpen(page, "official-channel-confirm"), "dialog open");
  await page.click("button:has-text('登录 ChatGPT 并切换')");
  await eventually(async () => (await page.locator("#official-channel-confirm [role=alert]").count()) === 1, "error line");
  assertEqual(await page.textContent("#official-channel-confirm [role=alert]"), "当前配置目录仍未检测到 ChatGPT 登录，请重试。", "missing sign-in reported");
  assertEqual((await callsOf(fake, "switch_channel")).length, 0, "nothing switched");
  await page.evaluate(() => window.dispatchEvent(new Event("focus")));
  await eventually(async () => !(await isOpen(page, "official-channel-confirm")), "closed after the re-check");
  assertEqual((await callsOf(fake, "switch_channel"))[0].args.channel, "official", "switched to official");
  assertEqual(await page.textContent("#status .status-message"), "切换成功，新对话生效", "success");
}, {
  scenario: scenario({
    official_login_status: [
      { ok: { status: "missing", canLogin: true } },
      { ok: { status: "missing", canLogin: true } },
      { ok: { status: "chatgpt", canLogin: true } },
    ],
    login_official: { ok: true },
  }),
});

test("keep official login: without an account the confirmation asks; 保持关闭 keeps it off, 仍要开启 turns it on", async ({ page, open }) => {
  await open();
  await started(page);
  await page.click("#keep-official-login", { force: true });
  await eventually(() => isOpen(page, "official-login-confirm"), "confirmation open");
  assert(!(await page.isChecked("#keep-official-login")), "unchecked while asking");
  await page.click("#official-login-confirm button:has-text('保持关闭')");
  await eventually(async () => !(await isOpen(page, "official-login-confirm")), "closed");
  assert(!(await page.isChecked("#keep-official-login")), "still off");
  await page.click("#keep-official-login", { force: true });
  await eventually(() => isOpen(page, "official-login-confirm"), "asks again");
  await page.click("#official-login-confirm button:has-text('仍要开启')");
  await eventually(() => page.isChecked("#keep-official-login"), "turned on");
}, { scenario: scenario({ has_official_login: { ok: false } }) });

const backups = [
  { id: "b2", created: "2026-12-17T08:00:00Z", keepOfficialLogin: true, baseUrl: "https://r1.example/v1" },
  { id: "b1", created: "2026-12-16T08:00:00Z", keepOfficialLogin: false, baseUrl: null },
];

test("history: listed newest first, the preview masked; a cancelled restore changes nothing; a confirmed one reloads list and form", async ({ page, open, fake }) => {
  await open();
  await started(page);
  await page.click("button[aria-label='设置']");
  await page.click("#open-history");
  await eventually(() => page.locator("#history").count(), "history view");
  assertEqual(await page.evaluate(() => document.activeElement?.id), "history-title", "heading focused");
  assertEqual(await page.locator(".history-row").evaluateAll((rows) => rows.map((row) => row.dataset.id)), ["b2", "b1"], "answer order");
  assertEqual(await page.locator(".history-row >> nth=0 >> .keep-badge").count(), 1, "badge on the first");
  assertEqual(await page.locator("button[aria-label='设置']").count(), 0, "no settings in the history view");
  await page.click(".history-row >> nth=1 >> button:has-text('查看')");
  await eventually(() => isOpen(page, "backup-preview"), "preview open");
  assertEqual(await page.textContent(".backup-content"), "api_key = \"（已隐藏）\"\n", "masked text as answered");
  await page.click("#backup-preview button:has-text('还原此配置')");
  await eventually(async () => (await callsOf(fake, "restore")).length === 1, "restore asked");
  await page.waitForTimeout(100);
  assert(await isOpen(page, "backup-preview"), "cancel keeps the dialog");
  assertEqual((await callsOf(fake, "backups")).length, 1, "list not reloaded");
  await page.click("#backup-preview button:has-text('还原此配置')");
  await eventually(async () => !(await isOpen(page, "backup-preview")), "closed after the restore");
  await eventually(async () => (await callsOf(fake, "backups")).length === 2, "list reloaded");
  await eventually(async () => (await page.locator(".history-row").count()) === 3, "restore's own backup listed");
  const inspects = await callsOf(fake, "inspect");
  assert(inspects.length >= 2, "form reloaded");
  assertEqual(await page.locator("#status").isVisible(), false, "no message");
  await page.screenshot({ path: `${shots}history.png` });
  await page.click("button[aria-label='返回配置']");
  await eventually(() => page.locator("#configure").count(), "back to the form");
}, {
  scenario: scenario({
    backups: [{ ok: backups }, { ok: [{ ...backups[0], id: "b3" }, ...backups] }],
    backup_preview: { ok: { ...backups[1], file: "/h/.codex/config.toml", existed: true, content: "api_key = \"（已隐藏）\"\n" } },
    restore: [{ ok: { canceled: true } }, { ok: { canceled: false } }],
  }),
});

test("history: a backup of a missing file; a failed delete keeps the dialog with its message", async ({ page, open }) => {
  await open();
  await started(page);
  await page.click("button[aria-label='设置']");
  await page.click("#open-history");
  await page.click(".history-row >> nth=0 >> button:has-text('查看')");
  await eventually(() => isOpen(page, "backup-preview"), "preview open");
  assertEqual(await page.textContent(".backup-missing"), "配置前文件不存在，还原将移除当前配置文件。", "missing-file note");
  assertEqual(await page.locator(".backup-content").count(), 0, "no code block");
  await page.click("#backup-preview button:has-text('删除备份')");
  await eventually(async () => (await page.textContent(".backup-status")) === "无法移至废纸篓，备份已保留。", "message in the dialog");
  assert(await isOpen(page, "backup-preview"), "dialog stays");
}, {
  scenario: scenario({
    backups: { ok: backups },
    backup_preview: { ok: { ...backups[0], file: "/h/.codex/config.toml", existed: false, content: null } },
    delete_backup: { err: "无法移至废纸篓，备份已保留。" },
  }),
});

test("diagnostics: only on Windows; the report as text; leaving during a run drops its answer", async ({ page, open, fake }) => {
  await open();
  await started(page);
  await page.click("button[aria-label='设置']");
  await page.click("#open-diagnostics");
  assertEqual(await page.textContent("#settings-dialog h2"), "问题排查", "diagnostics title");
  assertEqual(await page.textContent(".diagnostics-log"), "等待排查", "idle log");
  await page.click("button:has-text('开始排查')");
  await eventually(async () => (await page.textContent(".diagnostics-log")) === "[RUN] 正在排查…", "running");
  assertEqual((await callsOf(fake, "windows_diagnostics"))[0].args, { baseUrl: "https://r1.example/v1", tool: "codex" }, "address field, Codex set");
  await page.keyboard.press("Escape");
  await page.click("button[aria-label='设置']");
  await page.click("#open-diagnostics");
  await fake.release("windows_diagnostics", { ok: { checks: [{ name: "DNS", status: "ok", detail: "fine" }], configurations: [] } });
  await page.waitForTimeout(100);
  assertEqual(await page.textContent(".diagnostics-log"), "等待排查", "old answer dropped");
  await fake.unhold("windows_diagnostics");
  await page.click("button:has-text('开始排查')");
  await eventually(async () => (await page.textContent(".diagnostics-log")) === "[OK] DNS | fine\n\n[CONFIG] config.toml\nx = 1", "report shown");
  assertEqual(await page.textContent("button:has-text('排查')"), "再次排查", "run again");
}, {
  scenario: scenario(
    {
      inspect: { ok: { ...summary, platform: "windows" } },
      windows_diagnostics: { ok: { checks: [{ name: "DNS", status: "ok", detail: "fine" }], configurations: [{ source: "config.toml", content: "x = 1" }] } },
    },
    { hold: ["windows_diagnostics"] },
  ),
});

test("settings on Linux: no diagnostics entry on the Codex tab", async ({ page, open }) => {
  await open();
  await started(page);
  await page.click("button[aria-label='设置']");
  await eventually(() => isOpen(page, "settings-dialog"), "settings open");
  assertEqual(await page.locator("#open-diagnostics").count(), 0, "absent");
  assertEqual(await page.locator("#open-history").count(), 1, "history entry present");
}, { scenario: scenario() });
