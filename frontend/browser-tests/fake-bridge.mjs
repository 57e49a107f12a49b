// The scripted command layer that the tests put in place of the shell's
// bridge. It runs in the page (serialised by addInitScript), so it must not
// close over anything.
export function installFake(scenario) {
  const calls = [];
  const violations = [];
  const listeners = new Map();
  const pending = [];
  let nextId = 1;
  const held = new Set(scenario.hold || []);
  const clone = (value) => (value === undefined ? undefined : JSON.parse(JSON.stringify(value)));

  document.addEventListener("securitypolicyviolation", (event) => {
    violations.push(`${event.violatedDirective} ${event.blockedURI}`);
  });

  if (scenario.storage) {
    for (const [key, value] of Object.entries(scenario.storage)) localStorage.setItem(key, value);
  }
  if (scenario.brokenStorage) {
    Storage.prototype.getItem = () => {
      throw new Error("storage refused");
    };
  }

  function answer(cmd, args) {
    const table = scenario.responses || {};
    let entry = table[cmd];
    if (Array.isArray(entry)) entry = entry.length > 1 ? entry.shift() : entry[0];
    if (entry === undefined) {
      if (cmd === "inspect") entry = { ok: { file: `/home/u/.${args && args.tool}/config`, platform: "linux", hasKey: false } };
      else if (cmd === "check") entry = { ok: { installations: [], needsSelection: false, offline: false } };
      else if (cmd.startsWith("plugin:") && !scenario.allowAll && !(scenario.granted || []).includes(cmd) &&
        !["plugin:window|show", "plugin:window|start_dragging", "plugin:app|version"].includes(cmd)) {
        entry = { err: `Command ${cmd} not allowed by ACL` };
      } else entry = { ok: null };
    }
    return entry.err !== undefined ? Promise.reject(entry.err) : Promise.resolve(clone(entry.ok));
  }

  class Channel {
    constructor() {
      this.id = nextId++;
      this.onmessage = () => undefined;
    }
  }

  window.__LUMIVANE__ = {
    invoke(cmd, args) {
      calls.push({ cmd, args: clone(args) });
      if (held.has(cmd)) {
        return new Promise((resolve, reject) => pending.push({ cmd, resolve, reject }));
      }
      return answer(cmd, args);
    },
    listen(event, handler) {
      const id = nextId++;
      calls.push({ cmd: "listen", args: { event, id } });
      listeners.set(id, { event, handler });
      return Promise.resolve(id);
    },
    unlisten(event, id) {
      calls.push({ cmd: "unlisten", args: { event, id } });
      listeners.delete(id);
      return Promise.resolve();
    },
    Channel,
    relay: scenario.relay || {
      origins: ["https://r1.example", "https://r2.example", "https://r3.example"],
      service: "https://service.example",
    },
  };

  window.__fake = {
    calls,
    violations,
    names: () => calls.map((call) => call.cmd),
    pendingNames: () => pending.map((entry) => entry.cmd),
    listenerCount: (event) => [...listeners.values()].filter((entry) => entry.event === event).length,
    // Answers the oldest held call of `cmd`, or the newest with `newest`.
    release(cmd, outcome, newest = false) {
      const matching = pending.map((entry, i) => (entry.cmd === cmd ? i : -1)).filter((i) => i >= 0);
      const index = matching.length ? matching[newest ? matching.length - 1 : 0] : -1;
      if (index < 0) throw new Error(`nothing held for ${cmd}`);
      const [entry] = pending.splice(index, 1);
      if (outcome && outcome.err !== undefined) entry.reject(outcome.err);
      else entry.resolve(outcome ? outcome.ok : null);
    },
    unhold(cmd) {
      held.delete(cmd);
    },
    hold(cmd) {
      held.add(cmd);
    },
    // Replaces the scripted answer of `cmd` from now on.
    respond(cmd, entry) {
      scenario.responses = { ...(scenario.responses || {}), [cmd]: entry };
    },
    emit(event, payload = null) {
      for (const [id, entry] of listeners) if (entry.event === event) entry.handler({ event, payload, id });
    },
  };
}
