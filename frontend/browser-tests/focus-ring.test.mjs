// The keyboard focus ring: the design's ring wherever the keyboard puts the
// focus, none where a pointer puts it, and never cut by the window's edge or
// laid over the text next to it.
import { assert, assertEqual, eventually, test } from "./harness.mjs";
import { longToml, matchingCodexCheck, storedCodexSummary } from "./page-helpers.mjs";

const backup = { id: "b1", created: "2026-12-16T08:00:00Z", keepOfficialLogin: false, baseUrl: "https://r1.example/v1" };
// Longer than its block: a code block is a Tab stop only while it scrolls.
const scenario = {
  responses: {
    inspect: { ok: storedCodexSummary },
    check: { ok: matchingCodexCheck },
    preview: { ok: longToml },
    configure: { ok: { file: "/f", backupId: "b" } },
    backups: { ok: [backup] },
    backup_preview: { ok: { ...backup, file: "/h/.codex/config.toml", existed: true, content: longToml } },
  },
};

async function started(page) {
  await eventually(async () => !(await page.isDisabled("#key")), "page started");
}

// Tab until the focus is on `selector`, as a keyboard user gets there.
async function tabTo(page, selector) {
  for (let presses = 0; presses < 40; presses += 1) {
    if (await page.evaluate((s) => document.activeElement?.matches(s), selector)) return;
    await page.keyboard.press("Tab");
  }
  throw new Error(`Tab never reached ${selector}`);
}

const focusColour = (page) =>
  page.evaluate(() => {
    const probe = document.createElement("div");
    probe.style.color = "var(--focus)";
    document.body.append(probe);
    const colour = getComputedStyle(probe).color;
    probe.remove();
    return colour;
  });

// The focused element's ring as drawn: style, width and colour of its outline.
const ring = (page) =>
  page.evaluate(() => {
    const style = getComputedStyle(document.activeElement);
    return style.outlineStyle === "none" ? "none" : `${style.outlineStyle} ${style.outlineWidth} ${style.outlineColor}`;
  });

async function openPreview(page) {
  await page.click("button[aria-label='设置']");
  await page.click("#open-history");
  await page.click(".history-row >> nth=0 >> button:has-text('查看')");
  await eventually(() => page.locator("#backup-preview").evaluate((dialog) => dialog.open), "preview open");
}

// Each element: `keyboard` puts the focus there by keys, `pointer` by a click
// (on it, or on what makes the program move the focus to it).
for (const { what, target, keyboard, pointer } of [
  {
    what: "the 提供商 segment group",
    target: "#model-channel",
    keyboard: (page) => tabTo(page, "#model-channel"),
    pointer: (page) => page.locator("#model-channel").click({ position: { x: 1, y: 1 } }),
  },
  {
    what: "the backup content block",
    target: ".backup-content",
    keyboard: async (page) => {
      await openPreview(page);
      await tabTo(page, ".backup-content");
    },
    pointer: async (page) => {
      await openPreview(page);
      await page.click(".backup-content");
    },
  },
  {
    what: "the 配置预览 block",
    target: "#preview-code",
    keyboard: async (page) => {
      await page.click("#toggle-settings");
      await tabTo(page, "#preview-code");
    },
    pointer: async (page) => {
      await page.click("#toggle-settings");
      await page.click("#preview-code");
    },
  },
  {
    what: "the 配置完成 heading",
    target: "#success-title",
    keyboard: (page) => page.press("#key", "Enter"),
    pointer: (page) => page.click("#apply"),
  },
  {
    what: "the 历史备份 heading",
    target: "#history-title",
    keyboard: async (page) => {
      await page.click("button[aria-label='设置']");
      await page.press("#open-history", "Enter");
    },
    pointer: async (page) => {
      await page.click("button[aria-label='设置']");
      await page.click("#open-history");
    },
  },
]) {
  test(`focus ring on ${what}: the design's ring by keyboard, none by pointer`, async ({ page, open }) => {
    for (const [how, reach, expected] of [
      ["keyboard", keyboard, async () => `solid 2px ${await focusColour(page)}`],
      ["pointer", pointer, async () => "none"],
    ]) {
      await open();
      await started(page);
      await reach(page);
      await eventually(() => page.evaluate((s) => document.activeElement?.matches(s), target), `${how} focus on ${target}`);
      assertEqual(await ring(page), await expected(), `the ring after ${how} focus`);
    }
  }, { scenario });
}

// The box a focus ring covers: the element's box grown by the outline's
// offset and width.
const ringBox = (page, selector) =>
  page.locator(selector).evaluate((node) => {
    const style = getComputedStyle(node);
    const grow = parseFloat(style.outlineOffset) + parseFloat(style.outlineWidth);
    const box = node.getBoundingClientRect();
    return { drawn: style.outlineStyle !== "none", top: box.top - grow, bottom: box.bottom + grow, left: box.left - grow, right: box.right + grow };
  });
const overlap = (a, b) => a.top < b.bottom && b.top < a.bottom && a.left < b.right && b.left < a.right;
const aboveTheWindow = { top: -1e6, bottom: 0, left: -1e6, right: 1e6 };

const inside = (a, b) => a.top >= b.top && a.bottom <= b.bottom && a.left >= b.left && a.right <= b.right;

// Each ring stays clear of `clearOf`, or inside `within` (a box that clips it).
for (const { what, target, prepare = async () => undefined, clearOf, within } of [
  { what: "the settings button's ring inside the window", target: "button[aria-label='设置']", clearOf: async () => aboveTheWindow },
  { what: "a tool tab's ring inside the window", target: "#codex-tab", clearOf: async () => aboveTheWindow },
  {
    what: "the ring of 选择 ChatGPT 版本 clear of the template line",
    target: "#change-version",
    prepare: (page) => page.click("#toggle-settings"),
    clearOf: (page) => page.locator(".template-row .version-text").evaluate((node) => node.getBoundingClientRect().toJSON()),
  },
  {
    what: "the 配置预览 block's ring whole inside the 更多设置 section, which clips",
    target: "#preview-code",
    prepare: (page) => page.click("#toggle-settings"),
    within: (page) => page.locator("#settings .collapsible-inner").evaluate((node) => node.getBoundingClientRect().toJSON()),
  },
]) {
  test(`focus ring: ${what}`, async ({ page, open }) => {
    await open();
    await started(page);
    await prepare(page);
    await tabTo(page, target);
    const box = await ringBox(page, target);
    assert(box.drawn, "the ring is drawn");
    if (clearOf) {
      const other = await clearOf(page);
      assert(!overlap(box, other), `the ring ${JSON.stringify(box)} stays clear of ${JSON.stringify(other)}`);
    } else {
      const clip = await within(page);
      assert(inside(box, clip), `the ring ${JSON.stringify(box)} lies inside ${JSON.stringify(clip)}`);
    }
  }, { scenario });
}
