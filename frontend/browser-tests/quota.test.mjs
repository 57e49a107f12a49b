import { assert, assertEqual, eventually, test } from "./harness.mjs";

const shots = new URL("../test-results/", import.meta.url).pathname;

const QUOTA = {
  channel: "api",
  rows: [
    { label: "余额", value: "$12.50" },
    { label: "密钥余额", value: "不限" },
  ],
  groups: [
    {
      id: 7,
      title: "专业版月度套餐",
      expiresAt: Math.floor(Date.now() / 1000) + 49 * 3600,
      rows: [
        { label: "5 小时额度", value: "$1.50 / $4.00", remaining: 37.5, resetAt: Math.floor(Date.now() / 1000) + 3600, resetPending: null },
        { label: "每周额度", value: "不限额", remaining: null, resetAt: null, resetPending: true },
      ],
    },
  ],
};

for (const width of [600, 460]) {
  test(`quota panel under the Codex form at ${width} px: balances, refresh and the plans`, async ({ page, open, fake }) => {
    await open();
    const region = page.getByRole("region", { name: "API 额度", exact: true });
    await eventually(() => region.isVisible(), "panel shown");
    const calls = (await fake.calls()).filter((c) => c.cmd === "quota");
    assertEqual(calls.map((c) => c.args), [{ channel: "api", tool: "codex" }], "one quota request");
    const form = await page.locator("#configure").boundingBox();
    const panel = await region.boundingBox();
    assert(panel.y >= form.y + form.height, "below the form");
    await page.click("button[aria-label='生效套餐 1']");
    await eventually(() => page.locator("#quota-plans").isVisible(), "plans open");
    assertEqual(await page.locator(".quota-expiry").textContent(), "剩余 2 天", "expiry");
    await region.scrollIntoViewIfNeeded();
    await page.screenshot({ path: `${shots}quota-${width}.png` });
    await page.click("button[aria-label='刷新API 额度']");
    await eventually(async () => (await fake.calls()).filter((c) => c.cmd === "quota").length === 2, "refresh asks again");
  }, {
    viewport: { width, height: 570 },
    scenario: {
      responses: {
        inspect: { ok: { file: "/h/.codex/config.toml", platform: "linux", hasKey: true, baseUrl: "https://relay.example/v1", apiKey: "sk-saved" } },
        // A runtime is installed, so the form (not the install card) is shown.
        check: { ok: { installations: [{ id: "cli", kind: "cli", runtimeVersion: "0.150.0" }], needsSelection: false } },
        quota: { ok: QUOTA },
      },
    },
  });
}
