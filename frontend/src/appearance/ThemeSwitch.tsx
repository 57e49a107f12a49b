import { useEffect, useState } from "react";
import { MonitorIcon, MoonIcon, SunIcon } from "../icons/icons";
import { applyAppearance, DARK_QUERY, readAppearance, writeAppearance, type Appearance } from "./appearance";

const CHOICES: ReadonlyArray<{ value: Appearance; label: string; Icon: typeof MonitorIcon }> = [
  { value: "system", label: "跟随系统", Icon: MonitorIcon },
  { value: "dark", label: "石墨灰", Icon: MoonIcon },
  { value: "light", label: "雾白", Icon: SunIcon },
];

// Applies the choice, stores it and follows the system scheme while shown.
export function useAppearance(choice: Appearance): void {
  useEffect(() => {
    applyAppearance(choice);
    writeAppearance(choice);
    if (typeof window.matchMedia !== "function") return undefined;
    const query = window.matchMedia(DARK_QUERY);
    const follow = () => applyAppearance(choice);
    query.addEventListener("change", follow);
    return () => query.removeEventListener("change", follow);
  }, [choice]);
}

export function ThemeSwitch() {
  const [choice, setChoice] = useState<Appearance>(readAppearance);
  useAppearance(choice);
  return (
    <div className="theme-switch" role="radiogroup" aria-label="外观主题" data-choice={choice}>
      <span className="theme-switch-highlight" aria-hidden="true" />
      {CHOICES.map(({ value, label, Icon }) => (
        <label key={value} className="theme-switch-cell" title={label} data-checked={choice === value || undefined}>
          <input
            type="radio"
            name="外观主题"
            value={value}
            aria-label={label}
            checked={choice === value}
            onChange={() => setChoice(value)}
          />
          <Icon size={15} />
        </label>
      ))}
    </div>
  );
}
