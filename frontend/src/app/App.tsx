import { useEffect } from "react";
import { createToolCommands } from "../commands";
import { showWindow } from "../shell/bridge";

export function App() {
  useEffect(() => {
    const show = () => showWindow().catch(() => undefined);
    createToolCommands("codex").inspect().then(show, show);
  }, []);
  return null;
}
