import "./styles/index.css";
import "./runtime/effects";
import { createRoot } from "react-dom/client";
import { applyAppearance, platformFromText, readAppearance, setPlatform, webViewPlatformText } from "./appearance/appearance";
import { trackInputModality } from "./appearance/inputModality";
import { App } from "./app/App";
import { beginFirstStart, firstAnswerWithin } from "./app/firstStart";
import { FIRST_TAB } from "./app/tabs";
import { stopKeyPressReturns } from "./runtime/windowReturn";

// The usual answer comes in a few milliseconds, while the page would be idle.
const FIRST_ANSWER_WAIT_MS = 50;

// Theme and platform go on before anything is drawn, so the first paint
// already has the right colours (no inline script is allowed to do this).
applyAppearance(readAppearance());
setPlatform(platformFromText(webViewPlatformText()));
trackInputModality();
stopKeyPressReturns();

// The first page's start begins before the first render (see firstStart).
const first = beginFirstStart(FIRST_TAB);
void firstAnswerWithin(first, FIRST_ANSWER_WAIT_MS).then(() => {
  createRoot(document.getElementById("root")!).render(<App first={first} />);
});
