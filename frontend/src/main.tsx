import "./styles/index.css";
import { createRoot } from "react-dom/client";
import { applyAppearance, platformFromText, readAppearance, setPlatform, webViewPlatformText } from "./appearance/appearance";
import { App } from "./app/App";

// Theme and platform go on before React draws anything, so the first paint
// already has the right colours (no inline script is allowed to do this).
applyAppearance(readAppearance());
setPlatform(platformFromText(webViewPlatformText()));

createRoot(document.getElementById("root")!).render(<App />);
