import "./styles/index.css";
import "./runtime/effects";
import { createRoot } from "react-dom/client";
import { applyAppearance, platformFromText, readAppearance, setPlatform, webViewPlatformText } from "./appearance/appearance";
import { App } from "./app/App";

// Theme and platform go on before anything is drawn, so the first paint
// already has the right colours (no inline script is allowed to do this).
applyAppearance(readAppearance());
setPlatform(platformFromText(webViewPlatformText()));

createRoot(document.getElementById("root")!).render(<App />);
