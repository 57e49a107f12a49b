// Exercises the injected bridge inside the real web view; shows the window
// only when every check holds, and reports each failure on the console.
const shell = window.__LUMIVANE__;
const failures = [];
const check = (ok, what) => { if (!ok) failures.push(what); };
const rejection = (promise) => promise.then(() => undefined, (error) => error);

async function probe() {
  check(typeof shell === "object" && shell !== null, "bridge missing");
  check(await shell.invoke("plugin:app|version") === "0.2.4", "version");
  check(await rejection(shell.invoke("no_such_command", { a: 1 })) === "Command no_such_command not found", "not found");
  check(await rejection(shell.invoke("plugin:window|close")) === "Command plugin:window|close not allowed by ACL", "acl");

  // The core's dispatcher: a command answered at once, and a task command
  // whose argument error comes back from its task thread.
  check(await shell.invoke("incoming_tool") === null, "incoming_tool");
  check(await rejection(shell.invoke("check", { tool: "codex" })) ===
        "invalid args `force` for command `check`: command check missing required key force", "task argument error");

  const received = [];
  const id = await shell.listen("probe-event", (event) => received.push(event));
  check(typeof id === "number", "listen id");
  await shell.invoke("plugin:event|emit", { event: "probe-event", payload: { n: 1, text: "中文" } });
  await new Promise((resolve) => setTimeout(resolve, 200));
  check(received.length === 1 && received[0].event === "probe-event" && received[0].id === id &&
        received[0].payload.n === 1 && received[0].payload.text === "中文", "event delivery " + JSON.stringify(received));
  await shell.unlisten("probe-event", id);
  await shell.invoke("plugin:event|emit", { event: "probe-event", payload: 2 });
  await new Promise((resolve) => setTimeout(resolve, 200));
  check(received.length === 1, "unlisten");

  const channel = new shell.Channel();
  check(JSON.stringify({ c: channel }) === `{"c":{"__channel__":${channel.id}}}`, "channel serialisation");
  check(await rejection(shell.invoke("plugin:resources|close", { rid: 12345 })) === "resource id 12345 is invalid", "close");

  // Leaving the application's origin (a dropped file navigates like this)
  // and opening windows are refused: the page stays and keeps running.
  for (const target of ["https://example.com/", "file:///etc/hostname"]) {
    window.location.href = target;
    await new Promise((resolve) => setTimeout(resolve, 500));
    check(window.location.href.startsWith("lumivane-app://localhost/"), "navigation to " + target);
  }
  check(window.open("https://example.com/") === null, "new window");

  // Inline script is refused by the page's policy.
  const inline = document.createElement("script");
  inline.textContent = "window.__inlineRan = true;";
  document.head.appendChild(inline);
  check(window.__inlineRan === undefined, "inline script ran");
}

// First start: leave a mark in local storage and restart through process
// control; the restarted program finds the mark (storage persists) and
// runs the checks.
function restartOnce() {
  if (localStorage.getItem("probe-restarted") === "yes") {
    console.log("bridge probe restarted");
    localStorage.removeItem("probe-restarted");
    return Promise.resolve(true);
  }
  localStorage.setItem("probe-restarted", "yes");
  return new Promise((resolve) => setTimeout(resolve, 300))
    .then(() => shell.invoke("plugin:process|restart"))
    .then(() => false, (error) => { failures.push("restart: " + String(error)); return true; });
}

restartOnce().then((go) => (go ? probe() : new Promise(() => {}))).then(
  () => {
    if (failures.length === 0) {
      console.log("bridge probe passed");
      return shell.invoke("plugin:window|show");
    }
    console.log("bridge probe failed: " + failures.join(", "));
  },
  (error) => console.log("bridge probe failed: " + String(error)),
);
