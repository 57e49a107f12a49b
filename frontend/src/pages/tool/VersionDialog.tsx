import { useEffect, useRef, useState } from "react";
import { type CheckResult, type ToolCommands } from "../../commands";
import { Modal } from "../../controls/Modal";
import { SelectControl, type SelectChoice } from "../../controls/SelectControl";
import { formatInstallationLabel, installationsOf, selectionOf, type Selection } from "./installations";

export const MATCH_DELAY_MS = 400;

export interface VersionDialogProps {
  open: boolean;
  matching: CheckResult | null;
  // Always the "codex" command set: templates follow the Codex runtime.
  commands: Pick<ToolCommands, "check">;
  onClose: () => void;
  onResult: (result: CheckResult) => void;
  onPending: (pending: boolean) => void;
}

interface Values {
  choice: string;
  kind: string;
  runtimeVersion: string;
  appVersion: string;
}

function selectionFor({ choice, kind, runtimeVersion, appVersion }: Values): Selection {
  if (choice !== "manual") return { mode: "installed", id: choice };
  const app = appVersion.trim();
  return kind === "desktop" && app !== ""
    ? { mode: "manual", kind, runtimeVersion: runtimeVersion.trim(), appVersion: app }
    : { mode: "manual", kind, runtimeVersion: runtimeVersion.trim() };
}

interface VersionInputProps {
  id: string;
  label: string;
  value: string;
  placeholder: string;
  maxLength: number;
  onChange: (value: string) => void;
  onEnter?: () => void;
}

function VersionInput({ id, label, value, placeholder, maxLength, onChange, onEnter }: VersionInputProps) {
  return (
    <>
      <label className="label" htmlFor={id}>
        {label}
      </label>
      <input
        id={id}
        value={value}
        placeholder={placeholder}
        maxLength={maxLength}
        autoComplete="off"
        spellcheck={false}
        onChange={(event) => onChange(event.currentTarget.value)}
        onKeyDown={(event) => {
          if (event.key !== "Enter" || !onEnter) return;
          event.preventDefault();
          onEnter();
        }}
      />
    </>
  );
}

export function VersionDialog({ open, matching, commands, onClose, onResult, onPending }: VersionDialogProps) {
  const [values, setValues] = useState<Values>({ choice: "", kind: "cli", runtimeVersion: "", appVersion: "" });
  const [error, setError] = useState("");
  const [matchingNow, setMatchingNow] = useState(false);
  const counter = useRef(0);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const latest = useRef({ values, commands, onResult, onPending });
  latest.current = { values, commands, onResult, onPending };

  // The dialog follows the selection of the matching it is shown.
  useEffect(() => {
    const selection = selectionOf(matching);
    setValues((old) => {
      if (selection?.mode === "installed") return { ...old, choice: selection.id };
      if (selection?.mode === "manual")
        return {
          choice: "manual",
          kind: selection.kind ?? "cli",
          runtimeVersion: selection.runtimeVersion ?? "",
          appVersion: selection.appVersion ?? "",
        };
      return { ...old, choice: "" };
    });
  }, [matching]);

  // Only going away cancels a waiting request; closing does not.
  useEffect(() => () => clearTimeout(timer.current), []);

  const requestMatch = (changes: Partial<Values>, immediate = false) => {
    const next = { ...latest.current.values, ...changes };
    setValues(next);
    clearTimeout(timer.current);
    const number = ++counter.current;
    latest.current.onPending(true);
    setMatchingNow(true);
    setError("");
    const run = async () => {
      try {
        const result = await latest.current.commands.check({ selection: selectionFor(next), force: true });
        if (number !== counter.current) return;
        latest.current.onResult(result);
        latest.current.onPending(false);
      } catch (failure) {
        if (number !== counter.current) return;
        setError(typeof failure === "string" ? failure : "版本匹配失败，请重试。");
      }
      setMatchingNow(false);
    };
    if (next.choice === "manual" && !immediate) timer.current = setTimeout(() => void run(), MATCH_DELAY_MS);
    else void run();
  };

  const installations = installationsOf(matching);
  const choices: SelectChoice[] = [];
  if (values.choice === "") choices.push({ value: "", label: matching ? "未检测到可用版本" : "正在检测版本…", disabled: true });
  for (const item of installations) choices.push({ value: item.id, label: formatInstallationLabel(item) });
  choices.push({ value: "manual", label: "手动输入版本" });

  const statusText = error
    ? error
    : matchingNow
      ? "正在匹配…"
      : matching?.needsSelection
        ? "暂无匹配模板，请选择其他版本。"
        : "版本已匹配。";

  return (
    <Modal open={open} onClose={onClose} id="version-choice" title="选择 ChatGPT 版本" closeLabel="关闭版本选择">
      <div className="version-dialog">
        <label className="label" htmlFor="installation">
          使用的 ChatGPT
        </label>
        <SelectControl
          id="installation"
          label="使用的 ChatGPT"
          value={values.choice}
          choices={choices}
          onChange={(event) => requestMatch({ choice: event.target.value })}
        />
        {values.choice === "manual" ? (
          <div className="manual-version" role="group" id="manual-version">
            <label className="label" htmlFor="codex-kind">
              版本类型
            </label>
            <SelectControl
              id="codex-kind"
              label="版本类型"
              value={values.kind}
              choices={[
                { value: "cli", label: "Codex CLI" },
                { value: "desktop", label: "ChatGPT 桌面版" },
              ]}
              onChange={(event) => requestMatch({ kind: event.target.value })}
            />
            <VersionInput
              id="runtime-version"
              label={values.kind === "desktop" ? "内核版本" : "Codex CLI 版本"}
              value={values.runtimeVersion}
              placeholder="例如 0.153.4"
              maxLength={100}
              onChange={(runtimeVersion) => requestMatch({ runtimeVersion })}
              onEnter={() => requestMatch({}, true)}
            />
            {values.kind === "desktop" ? (
              <VersionInput
                id="app-version"
                label="桌面版应用版本（可选）"
                value={values.appVersion}
                placeholder="例如 26.901.51231"
                maxLength={64}
                onChange={(appVersion) => requestMatch({ appVersion })}
              />
            ) : null}
          </div>
        ) : null}
        <p id="version-status" role="status" className={error ? "version-status error" : "version-status"}>
          {statusText}
        </p>
      </div>
    </Modal>
  );
}
