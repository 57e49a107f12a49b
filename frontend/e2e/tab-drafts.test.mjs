// A tool page whose file changes on disk behind it: the page that comes back
// from another tab shows the file's key, not the one it showed before, and a
// value the user never touched is never written over a newer one.
import { existsSync, readFileSync, statSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { assert, assertEqual, test } from "./harness.mjs";
import { codexModelList, json, openToolPage, panelIdle } from "./lumivane.mjs";

const [OLD, NEW, TYPED] = ["sk-e2eOldKey0123456789", "sk-e2eNewKey9876543210", "sk-e2eTypedKey555555555"];
const CHANGED = "配置文件已发生变化，请重新操作。";

const pressApply = async (session) => {
  const button = await session.waitFor("#apply", { timeout: 60000 });
  // Clear of the floating status line at the bottom.
  await session.execute("document.getElementById('apply').scrollIntoView({ block: 'center' });");
  await button.click();
};

// The page read the file before another program wrote it: the first press is
// refused and writes nothing, the page reads the file again under the user's
// edits, and the next press writes.
// The refused press touches nothing: no request leaves (the template service
// is the relay here), and the program's own template cache stays as it was.
const applyAfterRefusal = async (session, app, file) => {
  const before = app.read(file);
  const cache = join(app.home, ".local/share/Lumivane/cache/templates-v2.json");
  const cacheState = () => (existsSync(cache) ? `${statSync(cache).mtimeMs} ${readFileSync(cache, "utf8")}` : "missing");
  const [cacheBefore, mark] = [cacheState(), app.relay.requests().length];
  await pressApply(session);
  const message = () => session.execute("return document.querySelector('#status .status-message')?.textContent ?? '';");
  await session.until(async () => (await message()) === CHANGED, "the write over a changed file refused", 60000);
  assertEqual(app.read(file), before, "the refused press wrote nothing");
  // (The read after the refusal may ask the quota of the key it finds.)
  const asked = app.relay.requests().slice(mark).map((request) => request.path).filter((path) => !path.startsWith("/api/usage/"));
  assertEqual(asked, [], "the refused press asked nothing of the template service or the relay");
  assertEqual(cacheState(), cacheBefore, "nor wrote the template cache");
  await pressApply(session);
  await session.waitFor("#success", { enabled: false, timeout: 60000 });
};

const codexToml = (address, key, model = "gpt-6-astra", tier = null) =>
  [...(tier ? [`service_tier = "${tier}"`] : []), 'model_provider = "custom"', `model = "${model}"`, "", "[model_providers.custom]", 'name = "custom"', `base_url = "${address}"`, `experimental_bearer_token = "${key}"`, ""].join("\n");
const claudeJson = (address, key, model) =>
  JSON.stringify({ env: { ANTHROPIC_BASE_URL: address, ANTHROPIC_AUTH_TOKEN: key, ...(model ? { ANTHROPIC_MODEL: model } : {}) } }, null, 2) + "\n";

for (const { name, tab, away, file, content, address, written, model, modelWritten } of [
  {
    name: "Codex",
    tab: "codex",
    away: "claude",
    file: ".codex/config.toml",
    content: codexToml,
    address: (origin) => `${origin}/v1`,
    written: (text, origin, key) => text.includes(`base_url = "${origin}/v1"`) && text.includes(`experimental_bearer_token = "${key}"`),
    model: "gpt-6-nova",
    modelWritten: (text, model) => text.includes(`model = "${model}"`),
  },
  {
    name: "Claude Code",
    tab: "claude",
    away: "codex",
    file: ".claude/settings.json",
    content: claudeJson,
    address: (origin) => origin,
    written: (text, origin, key) => JSON.parse(text).env.ANTHROPIC_BASE_URL === origin && JSON.parse(text).env.ANTHROPIC_AUTH_TOKEN === key,
    model: "claude-opus-4-1",
    modelWritten: (text, model) => JSON.parse(text).env.ANTHROPIC_MODEL === model,
  },
]) {
  test(`${name}: the file changed while another tab was open; an untouched key follows it, a typed one is written as typed`, async ({ launch, relay }) => {
    const [own, other] = relay.origins;
    const app = await launch({
      files: { [file]: content(address(own), OLD) },
      relayRoutes: { "/v1/models": json(codexModelList("gpt-6-astra")) },
    });
    const { session } = app;
    const idle = (panel) => panelIdle(session, `#${panel}-panel`);
    const open = async (which) => {
      await (await session.waitFor(`#${which}-tab`)).click();
      await session.waitFor(`#${which}-panel`, { enabled: false });
      await idle(which);
    };
    const keyShows = (expected) =>
      session.until(async () => (await (await session.waitFor("#key")).property("value")) === expected, `the key field shows ${expected.slice(0, 9)}…`);
    // Leaves the page, changes the file behind it, and comes back.
    const changeBehind = async (key) => {
      await open(away);
      writeFileSync(join(app.home, file), content(address(other), key));
      await open(tab);
    };
    const apply = async () => {
      await pressApply(session);
      await session.waitFor("#success", { enabled: false, timeout: 60000 });
      await (await session.waitFor("#done")).click();
    };
    const carrying = (key, from) => relay.requests().slice(from).filter((request) => JSON.stringify(request.headers).includes(key));

    await idle("codex");
    await open(tab);
    await keyShows(OLD);
    await (await session.waitFor("#toggle-settings")).click();
    await (await session.waitFor("#clear-base-url")).click();
    const field = await session.waitFor("#base-url");
    await field.type(address(other));
    await session.until(async () => (await field.property("value")) === address(other), "the new address typed");

    const mark = relay.requests().length;
    await changeBehind(NEW);
    await keyShows(NEW);
    assertEqual(await (await session.find("#base-url")).property("value"), address(other), "the address as the user left it");
    // Long enough for the page's own model list request.
    await session.until(async () => carrying(NEW, mark).some((request) => request.path.endsWith("/models")), "the model list asked with the new key", 10000);
    await apply();
    assert(written(app.read(file), other, NEW), `the file keeps its new key:\n${app.read(file)}`);
    assertEqual(carrying(OLD, mark).map((request) => request.path), [], "the old key went nowhere");

    // A key the user typed before leaving is theirs: it comes back and is written.
    await keyShows(NEW);
    await (await session.waitFor("#clear-key")).click();
    await (await session.waitFor("#key")).type(TYPED);
    await changeBehind(OLD);
    await keyShows(TYPED);
    await apply();
    assert(written(app.read(file), other, TYPED), `the typed key written:\n${app.read(file)}`);
  });

  // The program started on the file's text, with the tool's page showing the stored key.
  const openWithStoredKey = async (launch, relay, text) => {
    const app = await launch({
      files: { [file]: text },
      relayRoutes: { "/v1/models": json(codexModelList("gpt-6-astra")) },
      // The template service answers from the relay, where every request shows.
      env: { LUMIVANE_TEST_TEMPLATE_SERVICE_URL: `${relay.origins[0]}/config/v1/resolve` },
    });
    const { session } = app;
    await openToolPage(session, tab);
    await session.until(async () => (await (await session.waitFor("#key")).property("value")) === OLD, "the stored key shown");
    return { app, session };
  };

  // The key field shows the stored key masked: the user never sees which key
  // goes, so one they did not touch must not replace what the file holds.
  test(`${name}: another program writes a newer key for the same address while the page is open; applying keeps it`, async ({ launch, relay }) => {
    const [own] = relay.origins;
    const { app, session } = await openWithStoredKey(launch, relay, content(address(own), OLD));

    writeFileSync(join(app.home, file), content(address(own), NEW));
    await (await session.waitFor("#toggle-settings")).click();
    const field = await session.waitFor("#model");
    await field.click();
    await field.type("\uE009a\uE000");
    await field.type("\uE003");
    await field.type(model);
    await field.type("\uE00C");
    await session.until(async () => (await field.property("value")) === model, "the new model typed");
    await applyAfterRefusal(session, app, file);

    const text = app.read(file);
    assert(written(text, own, NEW) && modelWritten(text, model), `the newer key kept, the model written:\n${text}`);
  });

  // The settings section is collapsed: the user never sees the model or the
  // speed, so values they did not touch must be the file's at the write.
  test(`${name}: another program writes a newer model while the page is open; a typed key is written with it`, async ({ launch, relay }) => {
    const [own] = relay.origins;
    const { app, session } = await openWithStoredKey(launch, relay, content(address(own), OLD));

    writeFileSync(join(app.home, file), tab === "codex" ? codexToml(address(own), OLD, model, "fast") : claudeJson(address(own), OLD, model));
    await (await session.waitFor("#clear-key")).click();
    await (await session.waitFor("#key")).type(TYPED);
    await applyAfterRefusal(session, app, file);

    const text = app.read(file);
    assert(written(text, own, TYPED) && modelWritten(text, model), `the typed key with the other program's model:\n${text}`);
    if (tab === "codex") assert(text.includes('service_tier = "fast"'), `the other program's speed kept:\n${text}`);
  });
}
