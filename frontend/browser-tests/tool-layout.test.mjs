// The tool page's layout as the browser computes it: rows that must not run
// together or wrap, paddings, widths a general rule could override, and the
// look of the backup's code block.
import { assert, assertEqual, eventually, test } from "./harness.mjs";
import { storedCodexSummary } from "./page-helpers.mjs";

const shots = new URL("../test-results/", import.meta.url).pathname;
const summary = storedCodexSummary;
const matching = (installations) => ({
  installations,
  selection: { mode: "auto" },
  needsSelection: false,
  offline: false,
  template: { version: "3", digest: "d1" },
  latestTemplate: { version: "3" },
});
const scenario = (responses = {}) => ({
  responses: {
    inspect: { ok: summary },
    check: { ok: matching([{ id: "cli-1", kind: "cli", runtimeVersion: "0.150.0" }]) },
    preview: { ok: "model = \"gpt-x\"" },
    ...responses,
  },
});
const rect = (page, selector) => page.locator(selector).first().evaluate((node) => node.getBoundingClientRect().toJSON());
// The distinct line tops of an element's text: more than one means it wrapped.
const lineCount = (page, selector) =>
  page.locator(selector).first().evaluate((node) => {
    const range = document.createRange();
    range.selectNodeContents(node);
    return new Set([...range.getClientRects()].map((r) => Math.round(r.top))).size;
  });
const cutWithEllipsis = (page, selector) =>
  page.locator(selector).first().evaluate((node) => {
    const style = getComputedStyle(node);
    return style.textOverflow === "ellipsis" && style.whiteSpace === "nowrap" && node.scrollWidth > node.clientWidth;
  });

async function started(page) {
  await eventually(async () => !(await page.isDisabled("#key")), "page started");
}

for (const [width, runtime] of [
  [600, "0.150.0"],
  [460, `0.150.0-${"beta.".repeat(20)}1`],
]) {
  test(`version row at ${width} px: label and button 12 px apart on one line, a long label cut`, async ({ page, open }) => {
    await open();
    await started(page);
    await page.click("#toggle-settings");
    await page.locator(".version-row").scrollIntoViewIfNeeded();
    const label = await rect(page, "#version-info");
    const button = await rect(page, "#change-version");
    const row = await rect(page, ".version-row");
    assertEqual(Math.round(button.left - label.right), 12, "the gap between label and button");
    const templateGap = await page.locator(".template-row").evaluate((node) => getComputedStyle(node).columnGap);
    assertEqual(await page.locator(".version-row").evaluate((node) => getComputedStyle(node).columnGap), templateGap, "the template row's gap");
    assert(button.right <= row.right + 0.5, "the button stays inside the row");
    assertEqual(await lineCount(page, "#change-version"), 1, "the button on one line");
    assertEqual(Math.round(label.top + label.height / 2), Math.round(button.top + button.height / 2), "label and button share a centre line");
    if (runtime.length > 10) assert(await cutWithEllipsis(page, "#version-info"), "a long label is cut with an ellipsis");
    else assertEqual(await page.textContent("#version-info"), `Codex CLI · ${runtime}`, "the whole label shows");
    await page.locator("#preview").screenshot({ path: `${shots}layout-version-row-${width}.png` });
  }, { viewport: { width, height: 570 }, scenario: scenario({ check: { ok: matching([{ id: "cli-1", kind: "cli", runtimeVersion: runtime }]) } }) });
}

const backups = [{ id: "b1", created: "2026-12-16T08:00:00Z", keepOfficialLogin: true, baseUrl: "https://r1.example/v1" }];
const longFile = `/home/someone/${"deeply-nested-folder/".repeat(8)}.codex/config.toml`;

async function openHistory(page, open) {
  await open();
  await started(page);
  await page.click("button[aria-label='设置']");
  await page.click("#open-history");
  await eventually(() => page.locator("#history").count(), "history view");
}

async function openPreview(page) {
  await page.click(".history-row >> nth=0 >> button:has-text('查看')");
  await eventually(() => page.locator("#backup-preview").evaluate((d) => d.open), "preview open");
}

test("history and backup preview: paddings, a time that never wraps, a cut path, a wide restore button, a code block", async ({ page, open }) => {
  await openHistory(page, open);
  const padding = await page.locator("#history").evaluate((node) => {
    const style = getComputedStyle(node);
    return [style.paddingTop, style.paddingRight, style.paddingBottom, style.paddingLeft];
  });
  assertEqual(padding, ["0px", "32px", "24px", "32px"], "the history column's padding");

  await openPreview(page);
  assertEqual(await lineCount(page, ".backup-time"), 1, "the creation time on one line");
  assert(await cutWithEllipsis(page, ".backup-file"), "the long path is cut with an ellipsis");
  const time = await rect(page, ".backup-time");
  const file = await rect(page, ".backup-file");
  const body = await rect(page, "#backup-preview .modal-body");
  assert(file.left > time.right && file.right <= body.right, "the path after the time, inside the dialog");

  const restore = page.locator("#backup-preview button:has-text('还原此配置')");
  assert((await restore.evaluate((node) => node.getBoundingClientRect().width)) >= 116, "还原此配置 at least 116 px wide");
  assertEqual(await restore.evaluate((node) => getComputedStyle(node).minWidth), "116px", "its own minimum wins over the dialogs' 72 px");

  const look = await page.locator(".backup-content").evaluate((node) => {
    const style = getComputedStyle(node);
    const input = document.createElement("div");
    input.style.background = "var(--input)";
    document.body.append(input);
    const fill = getComputedStyle(input).backgroundColor;
    input.remove();
    return {
      corners: style.borderRadius,
      fill: style.backgroundColor === fill,
      lineHeight: (parseFloat(style.lineHeight) / parseFloat(style.fontSize)).toFixed(2),
      font: style.fontFamily.split(",")[0],
      height: node.getBoundingClientRect().height,
    };
  });
  const { height, ...drawn } = look;
  assertEqual(drawn, { corners: "10px", fill: true, lineHeight: "1.70", font: "ui-monospace" }, "the backup content is a code block");
  const footer = await rect(page, ".backup-footer");
  assert(height >= 120 && Math.abs(body.bottom - 20 - footer.bottom) <= 1, `the code block fills the dialog, the footer at its foot (${footer.bottom} vs ${body.bottom})`);
  await page.screenshot({ path: `${shots}layout-backup-preview.png` });
}, {
  scenario: scenario({
    backups: { ok: backups },
    backup_preview: { ok: { ...backups[0], file: longFile, existed: true, content: "model = \"gpt-x\"\napi_key = \"（已隐藏）\"\n" } },
  }),
});

test("backup preview of a file that did not exist: the dialog ends below its buttons", async ({ page, open }) => {
  await openHistory(page, open);
  await openPreview(page);
  const dialog = await rect(page, "#backup-preview");
  const footer = await rect(page, ".backup-footer");
  assert(Math.abs(dialog.bottom - 20 - footer.bottom) <= 1, `no empty space below the buttons (${footer.bottom} vs ${dialog.bottom})`);
  await page.screenshot({ path: `${shots}layout-backup-preview-missing.png` });
}, {
  scenario: scenario({
    backups: { ok: backups },
    backup_preview: { ok: { ...backups[0], file: "/h/.codex/config.toml", existed: false, content: null } },
  }),
});

test("the model list's help line keeps its line when the list arrives: the fields below stay put", async ({ page, open, fake }) => {
  await open();
  await started(page);
  await page.click("#toggle-settings");
  await eventually(async () => (await page.textContent("#models-help")) !== "", "help shown while the list waits for 刷新");
  const below = async () => (await rect(page, "#target")).top - (await rect(page, "#models-help")).top;
  const before = await below();
  await page.click("#refresh-models");
  await eventually(async () => (await fake.names()).includes("models") && !(await page.isDisabled("#refresh-models")), "the list arrived");
  assertEqual(await page.textContent("#models-help"), "", "the help line emptied");
  assertEqual(await below(), before, "the file field's distance from the help line");
}, {
  scenario: scenario({
    inspect: { ok: { ...summary, baseUrl: "https://own.example/v1" } },
    check: { ok: { ...matching([{ id: "cli-1", kind: "cli", runtimeVersion: "0.150.0" }]), modelClientVersion: "0.150.0" } },
    models: { ok: ["gpt-a", "gpt-b"] },
  }),
});

test("page title: its Chinese drawn as heavy as its Latin letters", async ({ page, open }) => {
  await open();
  await started(page);
  // The ink of the title's text at the title's weight against the regular weight.
  const gain = await page.locator(".page-title").evaluate((node) => {
    const style = getComputedStyle(node);
    const ink = (text, weight) => {
      const canvas = document.createElement("canvas");
      canvas.width = 300;
      canvas.height = 60;
      const context = canvas.getContext("2d");
      context.font = `${weight} ${style.fontSize} ${style.fontFamily}`;
      context.fillText(text, 4, 40);
      let sum = 0;
      const data = context.getImageData(0, 0, canvas.width, canvas.height).data;
      for (let i = 3; i < data.length; i += 4) sum += data[i];
      return sum;
    };
    const weight = style.fontWeight;
    return { han: ink("配置", weight) / ink("配置", 400), latin: ink("ChatGPT", weight) / ink("ChatGPT", 400) };
  });
  assert(gain.latin > 1.3, `the Latin letters drawn bold (${gain.latin})`);
  assert(gain.han > 1.3, `the Chinese drawn bold too (${gain.han})`);
  await page.locator(".page-title").screenshot({ path: `${shots}layout-page-title.png` });
}, { scenario: scenario() });

for (const [platform, labels] of [
  ["linux", ["下载桌面版"]],
  ["windows", ["微软商店下载", "下载安装程序"]],
]) {
  test(`not-installed card on ${platform}: its buttons sit on the text's centre line`, async ({ page, open }) => {
    await open();
    await eventually(() => page.locator("#install-card").count(), "install card shown");
    const buttons = page.locator("#install-card .install-actions button");
    assertEqual(await buttons.allTextContents(), labels, "the platform's buttons");
    const text = await rect(page, "#install-card p");
    const boxes = await buttons.evaluateAll((nodes) => nodes.map((node) => node.getBoundingClientRect().toJSON()));
    const left = Math.min(...boxes.map((b) => b.left));
    const right = Math.max(...boxes.map((b) => b.right));
    assert(Math.abs((left + right) / 2 - (text.left + text.right) / 2) <= 1, `the buttons centred under the text (${left}..${right} vs ${text.left}..${text.right})`);
    const actions = await rect(page, "#install-card .install-actions");
    const cell = (actions.width - 12) / 2;
    for (const box of boxes) assert(Math.abs(box.width - cell) <= 1, `each button one cell wide (${box.width} vs ${cell})`);
    if (boxes.length === 2) assertEqual(Math.round(boxes[1].left - boxes[0].right), 12, "12 px apart");
    await page.screenshot({ path: `${shots}layout-install-card-${platform}.png` });
  }, { scenario: scenario({ inspect: { ok: { ...summary, platform } }, check: { ok: matching([]) } }) });
}
