// The application updating itself in the real window: an update host on the
// loopback relay offers a package signed with a test key; the settings row
// downloads it with visible progress, installs it over a copy of the program
// and restarts into it.
import { chmodSync, copyFileSync, existsSync, mkdtempSync, readFileSync, rmSync, statSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { assert, assertEqual, test, until } from "./harness.mjs";
import { binary, json, openDesktopTab } from "./lumivane.mjs";
import { testSigningKey } from "./minisign.mjs";

// The new "program": a real program of this machine (the installer takes
// nothing else) that notes the arguments it was restarted with, padded so
// that the download takes a while; bytes after a program do not change it.
const restartProbe = join(dirname(binary), "lumivane_restart_probe");
function updatePackage() {
  const padding = Buffer.from("0123456789abcdef".repeat(20_000));
  return Buffer.concat([readFileSync(restartProbe), padding]);
}

// The page checks 5 s after it was created; once the settings button has its
// dot, the settings show the update row.
async function openUpdateRow(session) {
  await openDesktopTab(session);
  const settings = await session.waitFor("button.settings-button", { timeout: 15000 });
  await session.until(async () => (await settings.attribute("title")) === "设置 · 有新版本", "the update dot", 15000);
  await settings.click();
  return session.waitFor("button.update-row");
}

// Starts the offered update from its row and waits for the row to say `status`.
async function runUpdateUntil(session, status, what) {
  await (await openUpdateRow(session)).click();
  await session.until(async () => (await (await session.find(".update-row .update-status")).text()) === status, what, 15000);
}

const progressOf = (session) =>
  session.execute(`
    const ring = document.querySelector(".update-row [role=progressbar]");
    const percent = document.querySelector(".update-row .update-percent");
    return { value: ring ? ring.getAttribute("aria-valuenow") : null, text: percent ? percent.textContent : null };
  `);

test("an offered update is downloaded with progress, verified, installed over the program and restarted", async ({ launch, shot, relay }) => {
  const key = testSigningKey();
  const dir = mkdtempSync(join(tmpdir(), "lumivane-e2e-update-"));
  try {
    const program = join(dir, "lumivane");
    copyFileSync(binary, program);
    chmodSync(program, 0o755);
    const bytes = updatePackage();
    const app = await launch({
      program,
      env: { LUMIVANE_TEST_UPDATE_ENDPOINT: `${relay.origins[0]}/updates/{{target}}/{{arch}}/{{current_version}}`, LUMIVANE_TEST_UPDATE_PUBKEY: key.publicKey },
      relayRoutes: {
        "/updates/linux/x86_64/0.2.4": json({
          version: "0.3.0",
          notes: "test release",
          url: `${relay.origins[0]}/packages/lumivane-0.3.0`,
          // The publisher binds the version into the trusted comment (tab-separated fields).
          signature: key.sign(bytes, "timestamp:1797500000\tfile:lumivane-0.3.0\tversion:0.3.0"),
        }),
        // Slow enough for the row to be seen between 0 and 100 %.
        "/packages/lumivane-0.3.0": { body_b64: bytes.toString("base64"), chunk_size: 16384, chunk_delay_ms: 300 },
      },
    });
    const { session } = app;
    const row = await openUpdateRow(session);
    assertEqual(await (await session.find(".update-row .update-status")).text(), "发现新版本", "row status");
    assertEqual(await (await session.find(".update-row .update-versions")).attribute("aria-label"), "当前版本 0.2.4，新版本 0.3.0", "versions");
    await shot(app, "update-available");

    await row.click();
    const seen = new Set();
    let shotTaken = false;
    await session.until(async () => {
      // Installed and restarted: the session ends with the old program.
      if (readFileSync(program).equals(bytes)) return true;
      const { value, text } = await progressOf(session);
      if (value !== null) {
        seen.add(Number(value));
        assertEqual(text, `${value}%`, "percentage beside the label");
        if (!shotTaken && Number(value) > 0 && Number(value) < 100) {
          shotTaken = true;
          await shot(app, "update-downloading");
        }
      }
      return false;
    }, "the package installed over the program", 30000);
    const partial = [...seen].filter((value) => value > 0 && value < 100);
    assert(partial.length >= 1, `progress was visible while downloading: ${[...seen].join(", ")}`);
    assertEqual(statSync(program).mode & 0o777, 0o755, "the program's mode kept");
    // Restarted into the new program with the same arguments.
    await until(() => existsSync(join(app.home, "restarted-with")), "the restart into the new program", 10000);
    assertEqual(readFileSync(join(app.home, "restarted-with"), "utf8"), "--automation\n", "restart arguments");
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});

test("an update package whose signature does not verify is never installed", async ({ launch, relay }) => {
  const key = testSigningKey();
  const other = testSigningKey();
  const dir = mkdtempSync(join(tmpdir(), "lumivane-e2e-update-"));
  try {
    const program = join(dir, "lumivane");
    copyFileSync(binary, program);
    const before = readFileSync(program);
    const bytes = updatePackage();
    const app = await launch({
      program,
      env: { LUMIVANE_TEST_UPDATE_ENDPOINT: `${relay.origins[0]}/updates/{{current_version}}`, LUMIVANE_TEST_UPDATE_PUBKEY: key.publicKey },
      relayRoutes: {
        "/updates/0.2.4": json({ version: "0.3.0", url: `${relay.origins[0]}/packages/bad`, signature: other.sign(bytes, "version:0.3.0") }),
        "/packages/bad": { body_b64: bytes.toString("base64") },
      },
    });
    const { session } = app;
    await runUpdateUntil(session, "下载或校验失败，点击重试", "the download failure in the row");
    assert(readFileSync(program).equals(before), "the program is unchanged");
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});

test("a correctly signed update package built for another machine is refused at install and the program kept", async ({ launch, relay }) => {
  const key = testSigningKey();
  const dir = mkdtempSync(join(tmpdir(), "lumivane-e2e-update-"));
  try {
    const program = join(dir, "lumivane");
    copyFileSync(binary, program);
    chmodSync(program, 0o755);
    const before = readFileSync(program);
    // The same program, its ELF header naming another machine (e_machine).
    const bytes = updatePackage();
    const machine = bytes.readUInt16LE(18) === 183 ? 62 : 183; // EM_AARCH64 or EM_X86_64
    bytes.writeUInt16LE(machine, 18);
    const app = await launch({
      program,
      env: { LUMIVANE_TEST_UPDATE_ENDPOINT: `${relay.origins[0]}/updates/{{current_version}}`, LUMIVANE_TEST_UPDATE_PUBKEY: key.publicKey },
      relayRoutes: {
        "/updates/0.2.4": json({
          version: "0.3.0",
          url: `${relay.origins[0]}/packages/other-machine`,
          signature: key.sign(bytes, "timestamp:1797500000\tfile:lumivane-0.3.0\tversion:0.3.0"),
        }),
        "/packages/other-machine": { body_b64: bytes.toString("base64") },
      },
    });
    const { session } = app;
    await runUpdateUntil(session, "安装失败，点击重试", "the install failure in the row");
    assert(readFileSync(program).equals(before), "the program is unchanged");
    assertEqual(statSync(program).mode & 0o777, 0o755, "the program's mode kept");
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});
