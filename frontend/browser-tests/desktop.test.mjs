import { assert, assertEqual, eventually, test } from "./harness.mjs";
import { inView } from "./page-helpers.mjs";

const shots = new URL("../test-results/", import.meta.url).pathname;

const INSTALLED = { ok: { installed: true, platform: "linux", runtimeMissing: false } };
const MISSING_APP = { ok: { installed: false, platform: "linux", runtimeMissing: false } };
const STATUS = {
  ok: {
    profilePath: "/l/Claude-3p/configLibrary/x.json",
    configured: true,
    models: ["claude-sonnet-4-5", "gpt-5", "claude-opus-4-1"],
    baseUrl: "https://relay.example",
    model: "claude-opus-4-1",
    hasKey: true,
    apiKey: "sk-stored-key-1234",
    modelDiscovery: false,
    context1m: true,
    allowAllWebsites: true,
  },
};

const callsOf = async (fake, cmd) => (await fake.calls()).filter((c) => c.cmd === cmd);

async function openDesktop(page, open) {
  await open();
  await eventually(async () => !(await page.isDisabled("#claude-desktop-tab")), "tabs usable");
  await page.click("#claude-desktop-tab");
  await eventually(() => page.locator("#claude-desktop-panel").count(), "desktop page shown");
}

test("desktop: the install card until the app is found; a waiting link is applied once it is", async ({ page, open, fake }) => {
  await page.clock.install();
  await open();
  await eventually(() => page.locator("#install-card").isVisible(), "install card shown");
  assertEqual(await page.textContent("#install-card h2"), "未检测到 Claude 桌面版", "card title");
  assertEqual(await page.textContent("#install-card p"), "请先下载安装 Claude 桌面版，完成后开放配置功能。", "card message");
  await page.click("button:has-text('下载桌面版')");
  await eventually(async () => (await callsOf(fake, "open_claude_desktop_installer")).length === 1, "installer opened");
  assertEqual((await callsOf(fake, "incoming_claude_desktop")).length, 0, "the link waits while the app is missing");
  await page.clock.fastForward(10_000);
  await eventually(() => page.locator("#key").count(), "form shown once found");
  await eventually(async () => (await callsOf(fake, "incoming_claude_desktop")).length === 1, "link applied");
  await eventually(() => page.locator("#status.success").isVisible(), "success shown");
  assertEqual(await page.textContent("#status .status-message"), "桌面配置已保存，重新打开 Claude 后生效。", "success text");
  assertEqual(await page.inputValue("#key"), "sk-link", "key from the link's answer");
  assertEqual(await page.inputValue("#model"), "", "the link's answer had no model");
  await page.clock.fastForward(3_000);
  await eventually(async () => !(await page.locator("#status").isVisible()), "success clears after 3 s");
  // Found complete: the 10-second checks stop, a window focus still checks.
  const checks = (await callsOf(fake, "claude_desktop_installation")).length;
  await page.clock.fastForward(30_000);
  assertEqual((await callsOf(fake, "claude_desktop_installation")).length, checks, "no more timed checks");
  await page.evaluate(() => window.dispatchEvent(new Event("focus")));
  await eventually(async () => (await callsOf(fake, "claude_desktop_installation")).length === checks + 1, "focus checks");
}, {
  scenario: {
    responses: {
      incoming_tool: [{ ok: "claude-desktop" }],
      claude_desktop_installation: [MISSING_APP, INSTALLED],
      incoming_claude_desktop: { ok: { ...STATUS.ok, apiKey: "sk-link", model: null } },
    },
  },
});

test("desktop: a failed detection shows its message in the card; 重新检测 asks again", async ({ page, open, fake }) => {
  await openDesktop(page, open);
  await eventually(() => page.locator("#install-card").isVisible(), "card shown");
  assertEqual(await page.textContent("#install-card h2"), "无法检测 Claude 桌面版", "title");
  assertEqual(await page.textContent("#install-card p"), "无法检测 Claude 桌面版安装状态，请点击重新检测。", "message");
  await page.click("button:has-text('重新检测')");
  await eventually(() => page.locator("#key").count(), "form after a successful check");
  assertEqual((await callsOf(fake, "claude_desktop_installation")).length, 2, "asked again");
}, {
  scenario: {
    responses: {
      claude_desktop_installation: [{ err: "无法检测 Claude 桌面版安装状态，请点击重新检测。" }, INSTALLED],
      claude_desktop_status: STATUS,
    },
  },
});

test("desktop: the status fills the form; apply sends the stored key as empty, and the draft outlives a tab switch", async ({ page, open, fake }) => {
  await openDesktop(page, open);
  await eventually(async () => (await page.inputValue("#key")) === "sk-stored-key-1234", "status loaded");
  assertEqual(await page.getAttribute("#key", "placeholder"), "留空继续使用当前密钥", "placeholder for a readable stored key");
  assertEqual(await page.getAttribute("#key", "type"), "password", "key masked");
  await page.click("#toggle-key");
  assertEqual(await page.getAttribute("#key", "type"), "text", "key shown");
  assertEqual(await page.getAttribute("#toggle-key", "aria-label"), "隐藏密钥", "toggle label");
  await page.click(".desktop-more-toggle");
  assertEqual(await page.inputValue("#base-url"), "https://relay.example", "address from the status");
  assertEqual(await page.inputValue("#model"), "claude-opus-4-1", "model from the status");
  const boxes = await page.locator(".desktop-options input").evaluateAll((inputs) => inputs.map((i) => i.checked));
  assertEqual(boxes, [false, true, true], "options from the status");
  await page.click("#apply");
  await eventually(async () => (await callsOf(fake, "configure_claude_desktop")).length === 1, "configured");
  const [configure] = await callsOf(fake, "configure_claude_desktop");
  assertEqual(configure.args, {
    connection: { baseUrl: "https://relay.example", apiKey: "", model: "claude-opus-4-1" },
    options: { modelDiscovery: false, context1m: true, allowAllWebsites: true, models: ["claude-opus-4-1", "claude-sonnet-4-5"] },
    tool: "claude",
  }, "configure arguments");
  await eventually(() => page.locator("#status.success").isVisible(), "success");
  await page.screenshot({ path: `${shots}desktop-form.png` });
  // Another tab and back: the draft comes back; the status is read again for the stored key only.
  await page.fill("#model", "claude-haiku-4-5");
  await page.click("#codex-tab");
  await eventually(async () => !(await page.isDisabled("#claude-desktop-tab")), "codex page started");
  await page.click("#claude-desktop-tab");
  await eventually(() => page.locator("#model").count(), "desktop again");
  assertEqual(await page.inputValue("#model"), "claude-haiku-4-5", "typed model kept");
  assertEqual((await callsOf(fake, "claude_desktop_status")).length, 2, "status read again");
}, {
  scenario: {
    responses: {
      claude_desktop_installation: INSTALLED,
      claude_desktop_status: STATUS,
      // Opening 更多设置 fetches the relay's list for the stored key.
      models: { ok: ["claude-sonnet-4-5", "gpt-5", "claude-opus-4-1"] },
      configure_claude_desktop: STATUS,
    },
  },
});

test("desktop: the model list follows the key after 350 ms; a hand-typed address waits for 刷新", async ({ page, open, fake }) => {
  await page.clock.install();
  await openDesktop(page, open);
  await eventually(async () => !(await page.isDisabled("#key")), "loaded");
  await page.click(".desktop-more-toggle");
  await page.clock.pauseAt((await page.evaluate(() => Date.now())) + 1_000);
  await page.fill("#key", "sk-new");
  await page.clock.runFor(349);
  assertEqual((await callsOf(fake, "models")).length, 0, "not before 350 ms");
  await page.clock.runFor(1);
  await page.clock.resume();
  await eventually(async () => (await callsOf(fake, "models")).length === 1, "model list asked");
  assertEqual((await callsOf(fake, "models"))[0].args, { apiKey: "sk-new", baseUrl: "https://relay.example", desktop: true, tool: "claude" }, "models arguments");
  await eventually(async () => (await page.inputValue("#model")) === "claude-sonnet-4-6", "default model: the newest sonnet");
  await page.click("#model-toggle");
  const options = await page.locator(".picker-menu [role=option]").allTextContents();
  assertEqual(options, ["claude-sonnet-4-6", "claude-opus-4-1", "claude-sonnet-4-5"], "the value first, then the filtered list in order");
  await page.keyboard.press("Escape");
  await page.fill("#base-url", "https://other.example");
  await page.keyboard.press("Escape");
  await page.clock.fastForward(1_000);
  assertEqual((await callsOf(fake, "models")).length, 1, "no fetch for a hand-typed address");
  await page.click("#refresh-models");
  await page.clock.fastForward(350);
  await eventually(async () => (await callsOf(fake, "models")).length === 2, "刷新 fetches");
  assertEqual((await callsOf(fake, "models"))[1].args.baseUrl, "https://other.example", "the typed address");
  await eventually(async () => (await page.textContent("#models-help")) === "无法获取模型，请检查密钥及访问权限。", "failure under the picker");
  assert(!(await page.locator("#status").isVisible()), "model list messages never reach the status banner");
}, {
  scenario: {
    responses: {
      claude_desktop_installation: INSTALLED,
      claude_desktop_status: { ok: { baseUrl: "https://relay.example", hasKey: false, apiKey: null, models: [], model: null } },
      models: [{ ok: ["gpt-5", "claude-sonnet-4-5", "claude-sonnet-4-6", "claude-opus-4-1"] }, { err: "无法获取模型，请检查密钥及访问权限。" }],
    },
  },
});

// Neither a default nor a draft stands in for the files.
test("desktop: a failed status leaves the form disabled until a read succeeds; without models or a model, apply fails and opens 更多设置", async ({ page, open, fake }) => {
  await openDesktop(page, open);
  await eventually(() => page.locator("#status").isVisible(), "status failure shown");
  assertEqual(await page.textContent("#status .status-message"), "无法读取桌面版状态。", "fixed text for a non-text failure");
  assert(await page.isDisabled("#key"), "form disabled after a failed status");
  assert(await page.isDisabled("#apply"), "apply disabled after a failed status");
  // The next installation check (a return to the window) reads again.
  await page.evaluate(() => window.dispatchEvent(new Event("focus")));
  await eventually(async () => !(await page.isDisabled("#key")), "form usable once a read succeeds");
  assertEqual((await callsOf(fake, "claude_desktop_status")).length, 2, "read again");
  assert(await page.isDisabled("#apply"), "no key and none saved: apply disabled");
  await page.fill("#key", "sk-typed");
  await page.click("#apply");
  await eventually(async () => (await page.textContent("#status .status-message")) === "未发现原生 Claude 模型，请在更多设置中填写模型名称。", "no model");
  assertEqual(await page.getAttribute(".desktop-more-toggle", "aria-expanded"), "true", "section opened");
  assertEqual((await callsOf(fake, "models"))[0].args, { apiKey: "sk-typed", baseUrl: await page.inputValue("#base-url"), desktop: true, tool: "claude" }, "apply fetched the list");
  assertEqual((await callsOf(fake, "configure_claude_desktop")).length, 0, "nothing configured");
}, {
  scenario: {
    responses: {
      claude_desktop_installation: INSTALLED,
      claude_desktop_status: [{ err: { unexpected: true } }, { ok: { hasKey: false, models: [], model: null } }],
      models: { ok: ["gpt-5"] },
    },
  },
});

test("desktop: the repair banner while the hosted runtime is missing, gone by itself once it is back", async ({ page, open, fake }) => {
  await page.clock.install();
  await openDesktop(page, open);
  await eventually(() => page.locator("#status.info").isVisible(), "repair banner");
  assertEqual(await page.textContent("#status .status-message strong"), "检测到 Claude Code 组件缺失", "banner text");
  assertEqual(await page.getAttribute(".status-region", "data-form-width"), "true", "laid out at form width");
  await page.click("button:has-text('一键修复')");
  await eventually(async () => (await page.textContent("#status .status-message")) === "无法打开 Claude 官方离线安装包，请访问 https://claude.example/offline。", "repair failure");
  await page.click(".status-close");
  await eventually(() => page.locator("#status.info").isVisible(), "banner back after the error is closed");
  await page.clock.fastForward(10_000);
  await eventually(async () => !(await page.locator("#status").isVisible()), "runtime back: banner gone");
  assertEqual((await callsOf(fake, "open_claude_desktop_offline_installer")).length, 1, "installer asked once");
}, {
  scenario: {
    responses: {
      claude_desktop_installation: [{ ok: { installed: true, platform: "windows", runtimeMissing: true } }, INSTALLED],
      claude_desktop_status: STATUS,
      open_claude_desktop_offline_installer: { err: "无法打开 Claude 官方离线安装包，请访问 https://claude.example/offline。" },
    },
  },
});

for (const [failure, keyError] of [
  ["请输入此地址对应的密钥。", true],
  ["Claude 桌面版配置不是有效的 JSON，未修改任何文件。", false],
]) {
  test(`desktop: apply over another address answers "${failure}"; ${keyError ? "the key field comes into view with the focus" : "the form stays"}`, async ({ page, open, fake }) => {
    await openDesktop(page, open);
    await eventually(async () => (await page.inputValue("#key")) === "sk-stored-key-1234", "status loaded");
    await page.click(".desktop-more-toggle");
    await page.fill("#base-url", "https://other.example");
    await page.keyboard.press("Escape");
    await page.evaluate(() => {
      const content = document.querySelector(".content");
      content.scrollTop = content.scrollHeight;
    });
    assert(!(await inView(page, "#key")), "the key field starts out of sight");
    await page.click("#apply");
    await eventually(async () => (await page.textContent("#status .status-message")) === failure, "the answer in the banner");
    const [configure] = await callsOf(fake, "configure_claude_desktop");
    assertEqual([configure.args.connection.baseUrl, configure.args.connection.apiKey], ["https://other.example", ""], "the stored key left to the back end");
    assert((await callsOf(fake, "models")).every((call) => call.args.baseUrl !== "https://other.example"), "the stored key never went to the other address");
    await eventually(async () => !(await page.isDisabled("#key")), "the action ended");
    if (keyError) {
      await eventually(async () => (await page.evaluate(() => document.activeElement?.id)) === "key", "the key field has the focus");
      assert(await inView(page, "label[for=key], #key"), "label and field in view");
    } else {
      assert((await page.evaluate(() => document.activeElement?.id)) !== "key", "the focus stays");
      assert(!(await inView(page, "#key")), "the form is not scrolled");
    }
  }, {
    // A short window: the form is taller than the content area.
    viewport: { width: 600, height: 320 },
    scenario: {
      responses: {
        claude_desktop_installation: INSTALLED,
        claude_desktop_status: STATUS,
        models: { ok: ["claude-sonnet-4-5", "claude-opus-4-1"] },
        configure_claude_desktop: { err: failure },
      },
    },
  });
}

// The stored key leaves by itself for the model list only towards the address
// it is stored with; 刷新 sends it once elsewhere, as the user asked.
const refreshElsewhere = async (page) => {
  await page.click(".desktop-more-toggle");
  await page.fill("#base-url", "https://other.example");
  await page.keyboard.press("Escape");
  await page.click("#refresh-models");
};
for (const { what, status, act, elsewhere, hold = [] } of [
  {
    what: "a stored address that fails the address rule leaves the default one in the form: opening 更多设置 sends nothing",
    status: { ...STATUS.ok, baseUrl: null },
    act: (page) => page.click(".desktop-more-toggle"),
    elsewhere: [],
  },
  {
    what: "刷新 for a new address sends once; closing and opening 更多设置 sends nothing more",
    status: STATUS.ok,
    act: async (page) => {
      await refreshElsewhere(page);
      await page.clock.fastForward(1_000);
      await page.click(".desktop-more-toggle");
      await page.click(".desktop-more-toggle");
    },
    elsewhere: ["https://other.example"],
  },
  // A 刷新 whose fetch never ran gives no leave for a later one.
  {
    what: "刷新 and the section closed before its fetch: opening it again sends nothing",
    status: STATUS.ok,
    act: async (page) => {
      await refreshElsewhere(page);
      await page.click(".desktop-more-toggle");
      await page.clock.fastForward(1_000);
      await page.click(".desktop-more-toggle");
    },
    elsewhere: [],
  },
  {
    what: "刷新 before the app is detected: its detection sends nothing",
    status: STATUS.ok,
    hold: ["claude_desktop_installation"],
    act: async (page, fake) => {
      await refreshElsewhere(page);
      await page.clock.fastForward(1_000);
      await fake.release("claude_desktop_installation", INSTALLED);
      await eventually(async () => (await page.getAttribute("#apply", "disabled")) === null, "the app detected");
    },
    elsewhere: [],
  },
]) {
  test(`desktop: ${what}`, async ({ page, open, fake }) => {
    await page.clock.install();
    await openDesktop(page, open);
    await eventually(async () => (await page.inputValue("#key")) === STATUS.ok.apiKey, "the stored key shown");
    await act(page, fake);
    await page.clock.fastForward(1_000);
    const sent = (await callsOf(fake, "models")).filter((call) => call.args.baseUrl !== STATUS.ok.baseUrl);
    assertEqual(sent.map((call) => call.args), elsewhere.map((baseUrl) => ({ apiKey: "", baseUrl, desktop: true, tool: "claude" })), "the untouched key's trips away from its address, left to the back end");
  }, {
    scenario: {
      responses: {
        claude_desktop_installation: INSTALLED,
        claude_desktop_status: { ok: status },
        models: { ok: ["claude-sonnet-4-5"] },
      },
      hold,
    },
  });
}

// The files changed while another tab was open: the draft's untouched key is
// not laid over them, the stored key now is.
// The files may change while another tab is open: what the user left as the
// files gave it follows them, what they changed comes back.
test("desktop: a draft's untouched fields and key follow the files, typed ones come back as typed", async ({ page, open, fake }) => {
  const FRESH = { ...STATUS.ok, apiKey: "sk-fresh-key-5678", baseUrl: "https://other.example", model: "claude-sonnet-4-5", modelDiscovery: true, context1m: false };
  const boxes = () => page.locator(".desktop-options input").evaluateAll((inputs) => inputs.map((i) => i.checked));
  const away = async () => {
    await page.click("#codex-tab");
    await eventually(async () => !(await page.isDisabled("#claude-desktop-tab")), "codex page started");
  };
  const back = async () => {
    await page.click("#claude-desktop-tab");
    await eventually(async () => !(await page.isDisabled("#key")), "desktop again, loaded");
  };
  await openDesktop(page, open);
  await eventually(async () => (await page.inputValue("#key")) === STATUS.ok.apiKey, "the stored key shown");
  await page.click(".desktop-more-toggle");
  await page.fill("#model", "claude-haiku-4-5");
  await away();
  await fake.respond("claude_desktop_status", { ok: FRESH });
  const before = (await callsOf(fake, "models")).length;
  await back();
  assertEqual(await page.inputValue("#key"), FRESH.apiKey, "the key the files hold now");
  assertEqual(await page.inputValue("#base-url"), FRESH.baseUrl, "and the address it belongs to");
  assertEqual(await page.inputValue("#model"), "claude-haiku-4-5", "the typed model");
  assertEqual(await boxes(), [true, false, true], "the options the files hold now");
  await page.waitForTimeout(600);
  assertEqual((await callsOf(fake, "models")).slice(before).filter((call) => call.args.apiKey === STATUS.ok.apiKey), [], "the old key never sent");

  await page.fill("#key", "sk-typed-key-0000");
  await away();
  await back();
  assertEqual(await page.inputValue("#key"), "sk-typed-key-0000", "a typed key comes back as typed");
  await page.click("#apply");
  const [configure] = await eventually(async () => callsOf(fake, "configure_claude_desktop").then((calls) => calls.length && calls), "configured");
  assertEqual(configure.args.connection.apiKey, "sk-typed-key-0000", "and goes as typed");
}, {
  scenario: {
    responses: {
      claude_desktop_installation: INSTALLED,
      claude_desktop_status: STATUS,
      models: { ok: ["claude-sonnet-4-5"] },
      configure_claude_desktop: { ok: { hasKey: true, apiKey: "sk-typed-key-0000" } },
    },
  },
});

// The model field is the user's once they edit it: emptied, it stays empty,
// and what they type is the whole name, not a picked one with it.
test("desktop: the model field empties and takes a typed name as it stands", async ({ page, open, fake }) => {
  await openDesktop(page, open);
  await eventually(async () => (await page.inputValue("#key")) === STATUS.ok.apiKey, "the stored key shown");
  await page.click(".desktop-more-toggle");
  await eventually(async () => (await callsOf(fake, "models")).length === 1, "the list fetched");
  await page.click("#model");
  await page.keyboard.press("Control+A");
  await page.keyboard.press("Delete");
  await page.waitForTimeout(100);
  assertEqual(await page.inputValue("#model"), "", "emptied");
  await page.keyboard.type("claude-haiku-4-5");
  await page.keyboard.press("Escape");
  assertEqual(await page.inputValue("#model"), "claude-haiku-4-5", "the typed name alone");
  await page.click("#apply");
  const [configure] = await eventually(async () => callsOf(fake, "configure_claude_desktop").then((calls) => calls.length && calls), "configured");
  assertEqual(configure.args.connection.model, "claude-haiku-4-5", "written as typed");
}, {
  scenario: {
    responses: {
      claude_desktop_installation: INSTALLED,
      claude_desktop_status: { ok: { ...STATUS.ok, model: null } },
      models: { ok: ["claude-sonnet-4-6", "claude-opus-4-1"] },
      configure_claude_desktop: STATUS,
    },
  },
});
