// Native GTK dialogs (confirmations, the file chooser) are outside WebDriver:
// they are answered as a user would, with key presses through xdotool on the
// same X display (XTEST input, so GTK takes them as real keys).
import { execFile, spawn } from "node:child_process";
import { promisify } from "node:util";

const run = promisify(execFile);

async function xdotool(args) {
  const { stdout } = await run("xdotool", args, { env: process.env });
  return stdout.trim();
}

// The id of the visible window titled exactly `title`, once it exists.
export async function waitForWindow(title, timeout = 10000) {
  const pattern = `^${title.replace(/[.*+?^${}()|[\]\\]/g, "\\$&")}$`;
  const start = Date.now();
  for (;;) {
    try {
      const ids = (await xdotool(["search", "--onlyvisible", "--name", pattern])).split("\n").filter(Boolean);
      if (ids.length) return ids[ids.length - 1];
    } catch {
      // xdotool exits 1 while nothing matches.
    }
    if (Date.now() - start > timeout) throw new Error(`no window titled ${title}`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

// Focuses the dialog and presses the keys in order (xdotool key names:
// "Tab", "Return", "Escape", "ctrl+l", ...); for the file chooser type a
// path with `text`.
export async function answerDialog(title, { keys = [], text } = {}) {
  const id = await waitForWindow(title);
  await xdotool(["windowfocus", "--sync", id]);
  // Let GTK take the focus before the first key.
  await new Promise((resolve) => setTimeout(resolve, 150));
  if (text !== undefined) await xdotool(["type", "--delay", "5", text]);
  if (keys.length) await xdotool(["key", "--delay", "30", ...keys]);
  return id;
}

// The confirmations of the window ask with two buttons, "取消" first and the
// confirming one second, and open with the focus on "取消".
export const confirmDialog = (title) => answerDialog(title, { keys: ["Tab", "Return"] });
export const cancelDialog = (title) => answerDialog(title, { keys: ["Escape"] });

// A window of another program to leave Lumivane's for, as a user switching
// windows does (no window manager: the input focus is set directly).
export async function otherWindow() {
  const child = spawn("xmessage", ["-geometry", "+700+500", "another program"], { stdio: "ignore" });
  const [other, ours] = [await waitForWindow("xmessage"), await waitForWindow("Lumivane")];
  const focus = (id) => xdotool(["windowfocus", "--sync", id]);
  return { leave: () => focus(other), comeBack: () => focus(ours), close: () => child.kill() };
}
