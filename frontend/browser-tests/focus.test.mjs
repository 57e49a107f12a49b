// Keyboard focus on the users' paths: a control that its own action disables
// or removes, a dialog whose opener was disabled while it ran, and the tool
// tabs. The focus must end somewhere deliberate, never on the page body.
import { assert, assertEqual, eventually, test } from "./harness.mjs";
import { longToml, storedCodexSummary } from "./page-helpers.mjs";

const matching = {
  installations: [{ id: "cli-1", kind: "cli", runtimeVersion: "0.150.0" }],
  needsSelection: false,
  offline: false,
  template: { version: "3", digest: "d1" },
  latestTemplate: { version: "3" },
};
const backups = [{ id: "b1", created: "2026-12-16T08:00:00Z", keepOfficialLogin: false, baseUrl: null }];
const toolResponses = {
  inspect: { ok: storedCodexSummary },
  check: { ok: matching },
  preview: { ok: 'model = "gpt-x"' },
  official_login_status: { ok: { status: "apiKey", canLogin: true } },
  backups: { ok: backups },
  backup_preview: { ok: { ...backups[0], file: "/h/.codex/config.toml", existed: true, content: "model = 1\n" } },
  restore: { ok: { canceled: true } },
  configure: { ok: {} },
};
const desktopResponses = {
  claude_desktop_installation: { ok: { installed: true, platform: "linux", runtimeMissing: false } },
  claude_desktop_status: { ok: { hasKey: true, apiKey: "sk-stored-key-1234", baseUrl: "https://relay.example", model: "claude-opus-4-1", models: ["claude-opus-4-1"] } },
  configure_claude_desktop: { ok: { hasKey: true, apiKey: "sk-stored-key-1234" } },
};

const VIEW = ".history-row button:has-text('查看')";
const RESTORE = "#backup-preview button:has-text('还原此配置')";

// What has the focus: the element's id, or a short description of it.
const focused = (page) =>
  page.evaluate(() => {
    const active = document.activeElement;
    if (!active || active === document.body) return "body";
    const name = active.getAttribute("aria-label") || (active.tagName === "INPUT" ? active.value : active.textContent.trim());
    return active.id || `${active.tagName.toLowerCase()}:${name}`;
  });
const frames = (page) => page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
const focusOn = (page, expected) =>
  eventually(async () => (await focused(page)) === expected, `the focus on ${expected}`).catch(async (error) => {
    error.message += `; it is on ${await focused(page)}`;
    throw error;
  });

async function toolPage(page, open) {
  await open();
  await eventually(async () => !(await page.isDisabled("#key")) && !(await page.isDisabled("#codex-tab")), "page started");
}
async function history(page, open) {
  await toolPage(page, open);
  await page.click("button[aria-label='设置']");
  await page.click("#open-history");
  await eventually(() => page.locator("#history").count(), "history view");
}
async function backupPreview(page, open) {
  await history(page, open);
  await page.locator(VIEW).focus();
  await page.keyboard.press("Enter");
  await eventually(() => page.locator("#backup-preview").evaluate((dialog) => dialog.open), "preview open");
}
async function desktopPage(page, open) {
  await open();
  await eventually(async () => !(await page.isDisabled("#claude-desktop-tab")), "tabs usable");
  await page.click("#claude-desktop-tab");
  await eventually(async () => (await page.inputValue("#key")) !== "" && !(await page.isDisabled("#apply")), "desktop form loaded");
}
async function expandedForm(page, open) {
  await toolPage(page, open);
  await page.click("#toggle-settings");
}
async function successView(page, open) {
  await toolPage(page, open);
  await eventually(async () => !(await page.isDisabled("#apply")), "ready");
  await page.click("#apply");
  await eventually(() => page.locator("#done").count(), "success view");
  await eventually(async () => !(await page.isDisabled("#codex-tab")), "the configure ended");
}
const restored = { ...toolResponses, restore: { ok: { canceled: false } } };
const lastDeleted = { ...toolResponses, backups: [{ ok: backups }, { ok: [] }], delete_backup: { ok: { canceled: false } } };

// Each case: from `start`, put the focus on `control` and press `key`; a
// `held` command keeps its action running (its control disabled) over a few
// frames before it answers; then the `after` keys. The focus must end on
// `expected` (an id, or the tag and name), and never be on the page body
// while the action runs.
const cases = [
  // 官方 opened the dialog but is not chosen: the focus goes to the checked segment, as in any radio group.
  ["切换到官方 closed with Escape: back on the provider's checked segment", toolPage, "input[name='model-channel'][value='api']", "ArrowRight", "official_login_status", ["Escape"], "input:api"],
  ["切换到官方 closed with 取消: back on the provider's checked segment", toolPage, "input[name='model-channel'][value='api']", "ArrowRight", "official_login_status", ["Tab", "Tab", "Enter"], "input:api"],
  // Answered at once, 官方 still has the focus when the dialog opens, and the browser gives it back there on close.
  ["切换到官方 answered at once, closed with Escape: back on the provider's checked segment", toolPage, "input[name='model-channel'][value='api']", "ArrowRight", null, ["Escape"], "input:api"],
  ["历史配置 closed with Escape: back on its 查看", history, VIEW, "Enter", "backup_preview", ["Escape"], "button:查看"],
  ["历史配置 stays open after a cancelled restore: back on 还原此配置", backupPreview, RESTORE, "Enter", "restore", [], "button:还原此配置"],
  ["历史配置 closed by its confirmed restore: back on 查看 once the restore is over", backupPreview, RESTORE, "Enter", "restore", [], "button:查看", restored],
  ["历史配置 closed by deleting the only backup: its row is gone, the history's back button", backupPreview, "#backup-preview button:has-text('删除备份')", "Enter", "delete_backup", [], "button:返回配置", lastDeleted],
  ["设置 closed with Escape: back on the settings button", toolPage, "button[aria-label='设置']", "Enter", null, ["Escape"], "button:设置"],
  ["清空输入的密钥: the key field", toolPage, "#clear-key", "Enter", null, [], "key"],
  ["一键选择: the address field", expandedForm, ".api-address-speed", "Enter", "measure_api_addresses", [], "base-url"],
  ["完成 on the success view: the key field of the form", successView, "#done", "Enter", null, [], "key"],
  ["返回配置 in the history: the key field of the form", history, "button[aria-label='返回配置']", "Enter", null, [], "key"],
  ["the desktop page's 一键配置: back on it once it is enabled again", desktopPage, "#apply", "Enter", "configure_claude_desktop", [], "apply", desktopResponses],
];

for (const [what, start, control, key, held, after, expected, responses = toolResponses] of cases) {
  test(`focus: ${what}`, async ({ page, open, fake }) => {
    await start(page, open);
    await page.locator(control).focus();
    if (held) await fake.hold(held);
    await page.keyboard.press(key);
    if (held) {
      await eventually(async () => (await fake.pending()).includes(held), `${held} asked`);
      await frames(page);
      assert((await focused(page)) !== "body", `the focus is somewhere while ${held} runs, not on the page body`);
      await fake.unhold(held);
      await fake.release(held, responses[held]);
    }
    for (const next of after) {
      await frames(page);
      await page.keyboard.press(next);
    }
    await focusOn(page, expected);
    await frames(page);
    assertEqual(await focused(page), expected, "and it stays there");
  }, { scenario: { responses } });
}

test("focus: the tool tabs are one Tab stop, the active tab; arrows, Home and End move on from the new page's active tab", async ({ page, open }) => {
  await open();
  await page.evaluate(() => document.addEventListener("keydown", (event) => (window.__lastKeyPrevented = event.defaultPrevented)));
  await page.focus("#codex-tab");
  for (const [key, tab] of [
    ["End", "claude-desktop"],
    ["Home", "codex"],
    ["ArrowRight", "claude"],
    ["ArrowRight", "claude-desktop"],
    ["ArrowRight", "codex"],
    ["ArrowLeft", "claude-desktop"],
    ["ArrowLeft", "claude"],
  ]) {
    await page.keyboard.press(key);
    await eventually(() => page.locator(`#${tab}-panel`).count(), `${key} shows ${tab}`);
    await focusOn(page, `${tab}-tab`);
    assertEqual(await page.evaluate(() => window.__lastKeyPrevented), true, `${key} does not scroll the page`);
  }
  const stops = await page.locator("[role='tab']").evaluateAll((tabs) => tabs.map((tab) => tab.tabIndex));
  assertEqual(stops, [-1, 0, -1], "only the active tab is in the Tab order");
  await page.keyboard.press("Tab");
  await focusOn(page, "button:设置");
  await page.keyboard.press("Shift+Tab");
  await focusOn(page, "claude-tab");
}, { scenario: { responses: { ...toolResponses, ...desktopResponses } } });

test("focus: 配置预览 is a Tab stop while its text overflows, and none while it fits; the keys scroll it", async ({ page, open, fake }) => {
  await expandedForm(page, open);
  const tabStop = () => page.getAttribute("#preview-code", "tabindex");
  await eventually(async () => (await page.textContent("#preview-code")) === toolResponses.preview.ok, "the short preview");
  assertEqual(await tabStop(), null, "a preview that fits is no Tab stop");
  await fake.respond("preview", { ok: longToml });
  await page.fill("#model", "gpt-long");
  await eventually(async () => (await tabStop()) === "0", "an overflowing preview is a Tab stop");
  await page.focus("#change-version");
  await page.keyboard.press("Tab");
  await focusOn(page, "preview-code");
  await page.keyboard.press("End");
  await eventually(
    () => page.locator("#preview-code").evaluate((code) => code.scrollTop > 0 && code.scrollTop + code.clientHeight >= code.scrollHeight - 1),
    "End scrolls to its last line",
  );
  await fake.respond("preview", toolResponses.preview);
  await page.fill("#model", "gpt-short");
  await eventually(async () => (await tabStop()) === null, "no Tab stop once it fits again");
}, { scenario: { responses: toolResponses } });

// A dialog closed while its opener is still disabled (历史配置 by its
// restore, while the list reloads) gives the focus back once the opener is
// enabled, but not after the page has gone or the user has moved on.
for (const [what, meanwhile, ready] of [
  [
    "a link changes the tab meanwhile: no control of the new page takes the focus",
    async (page, fake) => {
      await fake.respond("incoming_tool", { ok: "claude" });
      await fake.emit("incoming-changed");
    },
    async (page) => (await page.locator("#claude-panel").count()) === 1 && !(await page.isDisabled("#key")),
  ],
  [
    "a click elsewhere meanwhile: the focus stays where the click left it",
    async (page, fake) => {
      await page.click(".history-note");
      await fake.release("backups", { ok: backups });
    },
    async (page) => !(await page.isDisabled(VIEW)),
  ],
]) {
  test(`focus: 历史配置 closed while 查看 is disabled, ${what}`, async ({ page, open, fake }) => {
    await backupPreview(page, open);
    await page.locator(RESTORE).focus();
    await fake.hold("backups");
    await page.keyboard.press("Enter");
    await eventually(async () => (await fake.pending()).includes("backups"), "the list reloads after the restore");
    await eventually(async () => !(await page.locator("#backup-preview").evaluate((dialog) => dialog.open)), "the dialog closed");
    assertEqual(await page.isDisabled(VIEW), true, "查看 still disabled");
    await meanwhile(page, fake);
    await eventually(() => ready(page), "settled");
    await frames(page);
    await frames(page);
    assertEqual(await focused(page), "body", "the focus was not taken");
  }, { scenario: { responses: restored } });
}

// A control that goes away with the focus (removed, hidden, no longer a Tab
// stop) hands it on to the nearest control that makes sense: what took its
// place, else the next or the previous control of its region.
const missingClaude = { ...toolResponses, check: { ok: { installations: [], needsSelection: false, offline: false } } };
const noTemplate = { ...toolResponses, check: { ok: { ...matching, needsSelection: true } } };
const desktopMissing = {
  ...desktopResponses,
  claude_desktop_installation: [{ ok: { installed: false, platform: "linux", runtimeMissing: false } }, desktopResponses.claude_desktop_installation],
};
async function claudePage(page, open) {
  await open();
  await eventually(async () => !(await page.isDisabled("#claude-tab")), "tabs usable");
  await page.click("#claude-tab");
  await eventually(async () => (await page.locator("#claude-panel").count()) === 1 && !(await page.isDisabled("#key")), "Claude Code page started");
}
const HINT = "未检测到 Claude Code，可先保存配置，安装后新会话生效。";
const shownStatus = async (page) => ((await page.locator("#status").isVisible()) ? await page.textContent("#status .status-message") : "");
const claudePageWithHint = async (page, open) => {
  await claudePage(page, open);
  await eventually(async () => (await shownStatus(page)).startsWith(HINT), "the install hint");
};
// The message asks for the match, which the version dialog left waiting;
// the message hides while the dialog is open.
const matchAsked = async (page, open, fake) => {
  await toolPage(page, open);
  await page.click("#toggle-settings");
  await fake.hold("check");
  await page.click("#change-version");
  await page.click("#installation");
  await page.click(".select-option:has-text('Codex CLI')");
  await page.keyboard.press("Escape");
  await eventually(async () => (await shownStatus(page)).startsWith("请完成版本匹配。"), "the match asked for");
  await eventually(async () => !(await page.locator("#version-choice").evaluate((dialog) => dialog.open)), "the dialog closed");
};
const versionDialogClosedBy = (close) => async (page) => {
  assertEqual(await focused(page), "button:选择版本", "the focus on the message's 选择版本");
  await page.keyboard.press("Enter");
  await eventually(() => page.locator("#version-choice").evaluate((dialog) => dialog.open), "the dialog open");
  await close(page);
  await eventually(async () => !(await page.locator("#version-choice").evaluate((dialog) => dialog.open)), "the dialog closed");
};

for (const [what, responses, start, control, act, expected] of [
  [
    "the status message's ✕: the control before it, where the view is",
    missingClaude,
    claudePageWithHint,
    "#status .status-close",
    async (page) => page.keyboard.press("Enter"),
    "apply",
  ],
  [
    "重新检测 finds the desktop app: the first control of the form in the card's place",
    desktopMissing,
    async (page, open) => {
      await open();
      await eventually(async () => !(await page.isDisabled("#claude-desktop-tab")), "tabs usable");
      await page.click("#claude-desktop-tab");
      await eventually(() => page.locator("#install-card").count(), "the install card");
    },
    "#install-card button:has-text('重新检测')",
    async (page) => page.keyboard.press("Enter"),
    "button:更多设置",
  ],
  [
    "the version dialog from the message's 选择版本, closed once a version matches, the form folded: the control before the message",
    noTemplate,
    async (page, open, fake) => {
      await toolPage(page, open);
      await eventually(async () => (await shownStatus(page)).startsWith("没有匹配的配置模板。"), "the template problem");
      await fake.respond("check", { ok: matching });
    },
    "#status button:has-text('选择版本')",
    async (page) => {
      await page.keyboard.press("Enter");
      await eventually(() => page.locator("#version-choice").evaluate((dialog) => dialog.open), "the dialog open");
      await page.click("#installation");
      await page.click(".select-option:has-text('Codex CLI')");
      await eventually(async () => (await page.textContent("#version-status")) === "版本已匹配。", "matched");
      await page.keyboard.press("Escape");
      await eventually(async () => (await shownStatus(page)) === "", "the message gone");
    },
    "input:standard",
  ],
  ...[
    ["Escape", (page) => page.keyboard.press("Escape")],
    [
      "its ✕",
      async (page) => {
        await page.locator("#version-choice .modal-close").focus();
        await page.keyboard.press("Enter");
      },
    ],
  ].map(([how, close]) => [
    `the version dialog from 请完成版本匹配。's 选择版本, closed with ${how}: the in-page link it stands for`,
    toolResponses,
    matchAsked,
    "#status button:has-text('选择版本')",
    versionDialogClosedBy(close),
    "change-version",
  ]),
  [
    "登录 ChatGPT 并切换 starts the sign-in: 取消登录, which took its place in the dialog",
    toolResponses,
    async (page, open, fake) => {
      await toolPage(page, open);
      await page.locator("input[name='model-channel'][value='api']").focus();
      await page.keyboard.press("ArrowRight");
      await eventually(() => page.locator("#official-channel-confirm").evaluate((dialog) => dialog.open), "切换到官方 open");
      await fake.hold("login_official");
    },
    "#official-channel-confirm button:has-text('登录 ChatGPT 并切换')",
    async (page) => page.keyboard.press("Enter"),
    "button:取消登录",
  ],
]) {
  test(`focus handed on: ${what}`, async ({ page, open, fake }) => {
    await start(page, open, fake);
    await page.locator(control).focus();
    await act(page);
    await focusOn(page, expected);
    await frames(page);
    assertEqual(await focused(page), expected, "and it stays there");
  }, { scenario: { responses } });
}

test("focus: 配置预览 that stops overflowing while focused (the window grows) keeps the focus and its Tab stop", async ({ page, open, fake }) => {
  await expandedForm(page, open);
  // Short lines and one long one, which wraps less in a wider window.
  await fake.respond("preview", { ok: `${"k = 1\n".repeat(6)}long = "${"x".repeat(400)}"` });
  await page.fill("#model", "gpt-wide");
  await eventually(async () => (await page.getAttribute("#preview-code", "tabindex")) === "0", "an overflowing preview");
  await page.focus("#preview-code");
  await page.setViewportSize({ width: 1400, height: 900 });
  await eventually(() => page.locator("#preview-code").evaluate((code) => code.scrollHeight <= code.clientHeight), "the preview fits");
  await frames(page);
  assertEqual(await focused(page), "preview-code", "the focus stays on the preview");
  assertEqual(await page.getAttribute("#preview-code", "tabindex"), "0", "a Tab stop while focused");
  await page.keyboard.press("Tab");
  await focusOn(page, "keep-official-login");
  assertEqual(await page.getAttribute("#preview-code", "tabindex"), null, "no Tab stop once left");
}, { scenario: { responses: toolResponses } });

// The floating status message covers the bottom of the window: a control
// that Tab reaches is brought into view above it.
for (const [what, responses, start] of [
  [
    "Claude Code's form with 未检测到 Claude Code",
    missingClaude,
    claudePageWithHint,
  ],
  [
    "the Codex form with 请完成版本匹配。",
    toolResponses,
    matchAsked,
  ],
]) {
  test(`focus: no control Tab reaches is under the status message, ${what}`, async ({ page, open, fake }) => {
    await start(page, open, fake);
    await page.focus("#toggle-settings");
    if ((await page.getAttribute("#toggle-settings", "aria-expanded")) !== "true") await page.keyboard.press("Enter");
    const covered = [];
    for (let step = 0; step < 40; step += 1) {
      await page.keyboard.press("Tab");
      await frames(page);
      const place = await page.evaluate(() => {
        const active = document.activeElement;
        const status = document.getElementById("status");
        if (status.contains(active)) return "status";
        const box = active.getBoundingClientRect();
        const cover = status.getBoundingClientRect();
        const view = document.querySelector(".content").getBoundingClientRect();
        const under = box.bottom > cover.top && box.top < cover.bottom && box.right > cover.left && box.left < cover.right;
        return under || box.top < view.top || box.bottom > view.bottom ? "hidden" : "shown";
      });
      if (place === "status") break;
      if (place === "hidden") covered.push(await focused(page));
    }
    assertEqual(await page.evaluate(() => document.getElementById("status").contains(document.activeElement)), true, "Tab reached the message");
    assertEqual(covered, [], "controls out of view or under the message");
  }, { scenario: { responses } });
}

// The message brings the focused control above itself when it appears, not
// at every render: a user who scrolled away stays where they scrolled.
test("focus: a re-render while the status message shows leaves the content where the user scrolled it", async ({ page, open, fake }) => {
  await matchAsked(page, open, fake);
  await page.focus("input[name='transport-protocol']:checked");
  const content = page.locator(".content");
  await eventually(async () => (await content.evaluate((node) => node.scrollTop)) > 0, "the options row scrolled into view");
  // The tooltip the pointer shows goes with a scroll, which renders the page again
  // (the focus's own scroll may take the first one away: the pointer comes again).
  await eventually(async () => {
    await page.mouse.move(0, 0);
    await page.hover("#speed");
    return (await page.locator("#speed [role='tooltip']").count()) > 0;
  }, "the tooltip");
  // As a wheel would, in one step.
  await content.evaluate((node) => {
    node.scrollTop = 0;
  });
  await eventually(async () => (await page.locator("#speed [role='tooltip']").count()) === 0, "the tooltip gone with the scroll");
  await frames(page);
  await frames(page);
  assertEqual(await content.evaluate((node) => node.scrollTop), 0, "the content stays at the top");
  assertEqual(await focused(page), "input:ws", "the focus stays on the control");
}, { scenario: { responses: toolResponses } });
