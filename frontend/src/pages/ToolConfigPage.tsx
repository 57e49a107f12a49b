import { useCallback, useEffect, useMemo, useRef, useState, type FormEvent } from "react";
import { createToolCommands, errorText, type CheckResult, type Inspection, type Mapping, type Tool } from "../commands";
import type { DraftSlots, ToolDraft, ToolFields } from "../app/drafts";
import { isEdited, laidOver, readAgainIfChanged, withKeyEdit, type Edits } from "../app/edits";
import type { FirstStart } from "../app/firstStart";
import { PageHeader } from "../app/PageHeader";
import { keyFieldError, StatusLine, type PageView } from "../app/StatusLine";
import { tabInfo, type TabValue } from "../app/tabs";
import { ToolTabs } from "../app/ToolTabs";
import { useToolPage, type SummaryOrigin } from "../app/useToolPage";
import { CodeBlock } from "../controls/CodeBlock";
import { focusWhenEnabled, handFocusOn } from "../controls/focusReturn";
import { keepEnterOffOptions } from "../controls/formKeys";
import { SelectControl } from "../controls/SelectControl";
import { CheckIcon } from "../icons/icons";
import { ApiAddressPicker } from "../pickers/ApiAddressPicker";
import { ModelPicker } from "../pickers/ModelPicker";
import { useModelList } from "../pickers/useModelList";
import {
  DEFAULT_MODEL,
  defaultAddress,
  displayPath,
  mappingFromSummary,
  shownAddress,
  speedFromServiceTier,
  TIERS,
  tierChoices,
  type Speed,
  type Tier,
} from "./config/configValues";
import { KeyField, ModelLabelRow } from "./config/ConnectionFields";
import { FormHeading } from "./config/FormHeading";
import { OptionsRow, type TooltipName } from "./config/OptionsRow";
import { usePreview } from "./config/usePreview";
import { useRevealKeyField } from "./config/useRevealKeyField";
import { ApiQuotaPanel } from "../quota/QuotaPanel";
import { SettingsDialog } from "../settings/SettingsDialog";
import { useAppUpdate } from "../update/useAppUpdate";
import { BackupPreviewDialog } from "./tool/BackupPreviewDialog";
import { HistoryView } from "./tool/HistoryView";
import { InstallCard } from "./tool/InstallCard";
import { desktopOfferText, formatInstallationLabel, hasKind, installationsOf, shownInstallation } from "./tool/installations";
import { OfficialChannelDialog, OfficialLoginConfirmDialog } from "./tool/OfficialDialogs";
import { useBackupHistory } from "./tool/useBackupHistory";
import { useOfficialSignIn } from "./tool/useOfficialSignIn";
import { useVersionChoice } from "./tool/useVersionChoice";
import { VersionDialog } from "./tool/VersionDialog";

export interface ToolConfigPageProps {
  tool: Tool;
  onTabChange: (tab: TabValue) => void;
  drafts: DraftSlots;
  // The start begun before the first render, for the page that opens first.
  first?: FirstStart;
}

export const SUCCESS_STATUS_MS = 3000;
const SWITCH_OK = "切换成功，新对话生效";
const MISSING_KEY_REFUSAL = "请先完成 API 密钥配置。";

function successText(tool: Tool, matching: CheckResult | null): string {
  if (tool === "claude") return "Claude Code 配置已保存，新会话生效。";
  if (hasKind(matching, "cli") && !hasKind(matching, "desktop")) return "Codex CLI 配置已保存，新会话生效。";
  return "请彻底退出并重新打开 ChatGPT，即可开始使用。";
}

function templateText(matching: CheckResult): string {
  const current = matching.template?.version ? `v${matching.template.version}` : null;
  const latest = matching.latestTemplate?.version ? `v${matching.latestTemplate.version}` : null;
  if (matching.offline) return `本地模板 ${latest ?? current ?? "未获取"} · 暂时无法检查更新`;
  return `配置模板：当前 ${current ?? "未获取"} · 最新 ${latest ?? "未获取"}`;
}

// What the file holds, as the form shows it (without a read: the defaults).
function readFields(tool: Tool, summary: Inspection | null, alreadyShown: string | null): ToolFields {
  const mapping = summary ? mappingFromSummary(summary) : {};
  return {
    apiKey: summary?.apiKey ?? "",
    baseUrl: summary ? shownAddress(tool, summary, alreadyShown) : defaultAddress(tool),
    model: summary?.model || DEFAULT_MODEL[tool],
    keep: summary?.keepOfficialLogin === true,
    opus: mapping.opus ?? "",
    sonnet: mapping.sonnet ?? "",
    haiku: mapping.haiku ?? "",
  };
}

function mappingOf(fields: ToolFields): Mapping {
  const mapping: Mapping = {};
  for (const tier of TIERS) if (fields[tier] !== "") mapping[tier] = fields[tier];
  return mapping;
}

// The page of the tabs "ChatGPT" and "Claude Code": the stored connection,
// the form with its live preview, "一键配置" and the success view.
export function ToolConfigPage({ tool, onTabChange, drafts, first }: ToolConfigPageProps) {
  const commands = useMemo(() => createToolCommands(tool), [tool]);
  // Templates follow the Codex runtime on both pages.
  const codexCommands = useMemo(() => createToolCommands("codex"), []);
  const [startDraft] = useState<ToolDraft | undefined>(() => drafts.get(tool));
  // The user's edits; every other field shows the file's last read.
  const [edits, setEdits] = useState<Edits<ToolFields>>(startDraft?.edits ?? {});
  // A stored address off the built-in relays that the form shows.
  const [shownFileAddress, setShownFileAddress] = useState<string | null>(startDraft?.shownFileAddress ?? null);
  const [selectedChannel, setSelectedChannel] = useState<string | null>(null);
  const [expanded, setExpanded] = useState(startDraft?.expanded ?? false);
  const [keyVisible, setKeyVisible] = useState(false);
  const [view, setView] = useState<PageView>("config");
  const [configuring, setConfiguring] = useState(false);
  const [fileError, setFileError] = useState("");
  const [restoring, setRestoring] = useState(startDraft !== undefined);
  // 刷新 counts only for the key and address it was pressed for.
  const [refreshedFor, setRefreshedFor] = useState<{ apiKey: string; baseUrl: string } | null>(null);
  const [refreshCount, setRefreshCount] = useState(0);
  const [switching, setSwitching] = useState<"channel" | "transport" | "speed" | null>(null);
  const [tooltip, setTooltip] = useState<TooltipName | null>(null);
  const [successCount, setSuccessCount] = useState(0);
  const [loginPreviewPending, setLoginPreviewPending] = useState(false);
  const editsNow = useRef(edits);
  editsNow.current = edits;
  const afterConfigureHooks = useRef<() => void>(() => undefined);
  const tab = tabInfo(tool);

  const applyInspection = useCallback((summary: Inspection, origin: SummaryOrigin) => {
    if (origin !== "read") setEdits({});
    setShownFileAddress((shown) => {
      const stored = summary.baseUrl ?? null;
      if (origin === "written") return stored;
      return origin === "read" && stored === shown ? shown : null;
    });
    setSelectedChannel(null);
    setKeyVisible(false);
    setRefreshedFor(null);
  }, []);
  const page = useToolPage(tool, commands, drafts, {
    applyInspection,
    onConfigured: () => {
      setEdits({});
      setKeyVisible(false);
      setView("success");
      afterConfigureHooks.current();
    },
    keepOfficialLogin: () => editsNow.current.keep,
  }, first);
  const { inspection, matching, busy, starting } = page;
  const hasSummary = inspection !== null;
  const fields = laidOver(readFields(tool, inspection, shownFileAddress), edits);
  const { apiKey, baseUrl, model, keep } = fields;
  const mapping = mappingOf(fields);
  const keyEdited = isEdited(edits, "apiKey");
  // The stored key goes with the address it is stored for, not the one
  // shown, so it never leaves for another address unasked. A key stored
  // without a usable address ("") belongs to none.
  const savedAddress = inspection?.apiKey ? (inspection.baseUrl ?? "") : null;
  // Switched at once, so always the file's.
  const speed: Speed | null = inspection ? speedFromServiceTier(inspection.serviceTier) : "standard";
  const platform = inspection?.platform;

  const versions = useVersionChoice({ tool, platform, matching, setMatching: page.setMatching, busy, commands });
  const update = useAppUpdate(busy, page.runAction);
  const history = useBackupHistory({
    commands,
    runAction: page.runAction,
    dialogError: page.dialogError,
    showHistory: () => setView("history"),
    reloadForm: async () => {
      page.applySummary(await commands.inspect(), "replaced");
    },
  });
  afterConfigureHooks.current = () => {
    versions.dropDialog();
    history.closePreview();
  };

  const previewState = usePreview(
    { commands, baseUrl, model, speed, keep, selectedChannel, mapping, inspection, templateDigest: matching?.template?.digest },
    startDraft,
    () => setLoginPreviewPending(false),
  );
  const { preview, previewError, pending: previewPending, previewChannel, markPending } = previewState;

  const forcedRefresh = refreshedFor !== null && refreshedFor.apiKey === apiKey && refreshedFor.baseUrl === baseUrl;
  const modelList = useModelList({
    commands,
    expanded,
    apiKey,
    baseUrl,
    file: inspection?.file,
    hasKey: inspection?.hasKey,
    modelClientVersion: matching?.modelClientVersion,
    refreshCount,
    forcedRefresh,
    savedAddress,
    keyEdited,
  });

  const summaryChannel = inspection?.modelChannel ?? "api";
  const channelUpdating = switching !== null || (hasSummary && previewChannel !== null && previewChannel !== summaryChannel);
  const keyError = keyFieldError(page.status, page.statusSuccess, view);
  const statusText = keyError ? "" : page.status;
  const keyInput = useRef<HTMLInputElement>(null);
  useRevealKeyField(keyInput, busy, keyError !== "");
  const ready =
    apiKey.trim() !== "" &&
    baseUrl.trim() !== "" &&
    model.trim() !== "" &&
    matching !== null &&
    !matching.needsSelection &&
    !versions.versionPending &&
    (!previewPending || channelUpdating || loginPreviewPending) &&
    preview !== "" &&
    previewError === "";
  const canApply = !busy && hasSummary && ready && !previewPending;
  const inputsDisabled = busy || !hasSummary;

  // Success messages clear themselves; a newer one restarts the timer.
  const { status, statusSuccess, setStatus } = page;
  useEffect(() => {
    if (!statusSuccess || status === "") return;
    const timer = setTimeout(() => setStatus(""), SUCCESS_STATUS_MS);
    return () => clearTimeout(timer);
  }, [status, statusSuccess, successCount, setStatus]);

  useEffect(() => {
    if (restoring && !starting && !previewPending) setRestoring(false);
  }, [restoring, starting, previewPending]);

  // The button that left the success view or the history has gone with it:
  // the form's key field takes the focus (once the page is no longer busy).
  const shownView = useRef(view);
  useEffect(() => {
    const before = shownView.current;
    shownView.current = view;
    if (view === "success") document.getElementById("success-title")?.focus({ preventScroll: true });
    else if (view === "config" && before !== "config" && keyInput.current) return focusWhenEnabled(keyInput.current);
    return undefined;
  }, [view]);

  useEffect(() => {
    if (fileError) document.getElementById("file-error")?.scrollIntoView({ block: "nearest" });
  }, [fileError]);

  const { saveDraft } = page;
  useEffect(() => {
    saveDraft({ edits, shownFileAddress, expanded, preview, previewError });
  }, [saveDraft, edits, shownFileAddress, expanded, preview, previewError]);

  const setKeep = (value: boolean) => {
    markPending();
    setLoginPreviewPending(true);
    setEdits((current) => ({ ...current, keep: value }));
    setTooltip(null);
  };

  const clearKeyError = () => {
    if (keyError) setStatus("");
  };

  const successStatus = () => {
    setStatus(SWITCH_OK, true);
    setSuccessCount((count) => count + 1);
  };

  // The summary read after a switch: the form's untouched fields follow it,
  // and so do the speed and the channel (written the moment they are switched).
  const storeSwitched = (summary: Inspection) => {
    page.setInspection(summary);
    if (speedFromServiceTier(summary.serviceTier) !== speed) markPending();
    const fileChannel = summary.modelChannel ?? "api";
    setSelectedChannel((chosen) => (chosen === null || chosen === fileChannel ? chosen : null));
  };

  // Switch, re-inspect and report; the missing-key refusal becomes a hint.
  const switchChannelTo = async (channel: string) => {
    setSwitching("channel");
    try {
      try {
        await commands.switchChannel({ channel });
      } catch (error) {
        if (error !== MISSING_KEY_REFUSAL) throw error;
        setStatus(apiKey.trim() !== "" ? "请点击一键配置" : "请输入 API 密钥。");
        return;
      }
      setSelectedChannel(channel);
      storeSwitched(await commands.inspect());
      successStatus();
    } finally {
      setSwitching(null);
    }
  };

  const signIn = useOfficialSignIn({
    commands,
    runAction: page.runAction,
    setDialogError: page.setDialogError,
    setKeep,
    hideTooltip: () => setTooltip(null),
    switchToOfficial: () => switchChannelTo("official"),
  });

  const onKeep = (on: boolean) => {
    if (on) signIn.turnKeepOn();
    else setKeep(false);
  };

  const onChannel = (channel: string) =>
    void page.runAction(async () => {
      if (channel === "official") {
        const login = await commands.officialLoginStatus();
        if (login?.status !== "chatgpt") {
          signIn.openChannelDialog(login);
          return;
        }
      }
      await switchChannelTo(channel);
    });

  // One in-place switch of the file: busy while it runs, then re-inspect and report.
  const runSwitch = (which: "transport" | "speed", write: () => Promise<unknown>, afterInspect: () => void = () => undefined) =>
    void page.runAction(async () => {
      setSwitching(which);
      try {
        await write();
        storeSwitched(await commands.inspect());
        afterInspect();
        successStatus();
      } finally {
        setSwitching(null);
      }
    });

  const onTransport = (websockets: boolean) => runSwitch("transport", () => commands.switchTransport({ supportsWebsockets: websockets }));

  const onSpeed = (next: string) => {
    if (next === speed) return;
    runSwitch(
      "speed",
      () => commands.switchSpeed({ speed: next }),
      markPending,
    );
  };

  const configure = () =>
    void page.runAction(async () => {
      setConfiguring(true);
      try {
        // Only what the user edited is the page's; the rest is the read the
        // revision names, and a file changed since is refused. An untouched
        // key goes as empty: the back end takes the file's, for the address
        // it is stored with only.
        const answer = await readAgainIfChanged(
          commands.configure({
            connection: { apiKey: keyEdited ? apiKey : "", baseUrl, model },
            keepOfficialLogin: keep,
            mapping,
            modelChannel: selectedChannel ?? undefined,
            speed: speed ?? undefined,
            revision: inspection?.revision ?? undefined,
          }),
          async () => page.applySummary(await commands.inspect(), "read"),
        );
        await page.afterConfigure(answer);
      } finally {
        setConfiguring(false);
      }
    });

  const onSubmit = (event: FormEvent) => {
    event.preventDefault();
    if (canApply) configure();
  };

  const fileAction = (call: () => Promise<void>) =>
    void page.runAction(async () => {
      setFileError("");
      try {
        await call();
      } catch (error) {
        setFileError(errorText(error));
      }
    });

  const setTier = (tier: Tier, value: string) => {
    markPending();
    setEdits((current) => ({ ...current, [tier]: value }));
  };

  const typeKey = (typed: string) => setEdits((current) => withKeyEdit(current, baseUrl, typed));

  const isWindows =
    tool === "codex" && (inspection ? platform === "windows" : /win/i.test(navigator.platform ?? ""));
  const shown = shownInstallation(matching);
  const nothingInstalled = tool === "codex" && matching !== null && installationsOf(matching).length === 0;
  const desktopOffer = (
    <button type="button" className="text-button" disabled={versions.installerOpening} onClick={() => void versions.openChatgptInstallerPage(false)}>
      {desktopOfferText(platform)}
    </button>
  );
  const templateProblem = versions.templateProblem ? (
    <>
      {versions.versionPending && !versions.dialogOpen ? "请完成版本匹配。" : "没有匹配的配置模板。"}{" "}
      <button
        type="button"
        className="text-button"
        onClick={(event) => {
          // The message hides while the dialog is open: the dialog's opener is the link it stands for.
          handFocusOn(event.currentTarget, document.getElementById("change-version"));
          versions.openDialog();
        }}
      >
        选择版本
      </button>
    </>
  ) : null;
  const installHint =
    view === "config" && statusText === "" && versions.installerError === "" && versions.wantsInstallHint ? (
      tool === "claude" ? (
        <>
          未检测到 Claude Code，可先保存配置，安装后新会话生效。{" "}
          <button
            type="button"
            className="text-button"
            disabled={busy}
            onClick={() => void page.runAction(async () => void (await commands.openClaudeInstaller()))}
          >
            安装指南
          </button>
        </>
      ) : (
        <>
          未检测到桌面版，Codex CLI 可正常配置{" "}
          {desktopOffer}
        </>
      )
    ) : null;

  const restoreReady = restoring && apiKey.trim() !== "" && preview !== "" && previewError === "" && matching !== null && !matching.needsSelection;

  return (
    <div className="page" data-tool={tool} data-starting={starting || undefined} data-busy={busy || undefined}>
      <PageHeader
        history={view === "history"}
        toolbar={
          <>
            <ToolTabs active={tool} onChange={onTabChange} disabled={busy && !starting} />
            <SettingsDialog
              baseUrl={baseUrl}
              isWindows={isWindows}
              updateAvailable={update.available}
              updateRow={update.row}
              historyBusy={busy}
              onOpenHistory={history.open}
            />
          </>
        }
      />
      <main className="content" onScroll={() => tooltip && setTooltip(null)}>
        {view === "history" ? (
          <HistoryView
            rows={history.rows}
            busy={busy}
            onBack={() => setView("config")}
            onRefresh={history.refresh}
            onView={history.view}
            onRestore={(id) => history.restore(id, false)}
          />
        ) : (
        <section
          className="config-main"
          id={`${tool}-panel`}
          role="tabpanel"
          aria-labelledby={`${tool}-tab`}
          aria-busy={busy}
          data-restore-ready={restoreReady || undefined}
          data-restoring={(restoring && (starting || previewPending)) || undefined}
          data-channel-updating={channelUpdating || undefined}
          data-has-key={apiKey !== "" || undefined}
          data-has-base-url={baseUrl !== "" || undefined}
          data-template-update={matching?.templateUpdateAvailable || undefined}
        >
          {view === "success" ? (
            <div id="success">
              <span className="success-mark">
                <CheckIcon />
              </span>
              <h1 id="success-title" tabIndex={-1}>
                配置完成
              </h1>
              <p>{successText(tool, matching)}</p>
              <button type="button" id="done" className="primary" onClick={() => setView("config")}>
                完成
              </button>
            </div>
          ) : nothingInstalled ? (
            <InstallCard platform={platform} opening={versions.installerOpening} onOpen={(direct) => void versions.openChatgptInstallerPage(direct)} />
          ) : (
            <form id="configure" className="config-card" aria-busy={busy} onSubmit={onSubmit} onKeyDown={keepEnterOffOptions} noValidate>
              <FormHeading
                tab={tab}
                className="card-heading"
                toggleId="toggle-settings"
                controls="settings"
                expanded={expanded}
                onToggle={() => setExpanded((open) => !open)}
              />

              <div className="field">
                <KeyField
                  value={apiKey}
                  shown={keyVisible}
                  required
                  disabled={inputsDisabled}
                  invalid={Boolean(keyError)}
                  helpId="key-help"
                  inputRef={keyInput}
                  onChange={(typed) => {
                    typeKey(typed);
                    clearKeyError();
                  }}
                  onToggleShown={() => setKeyVisible((shown) => !shown)}
                  onClear={() => {
                    typeKey("");
                    setKeyVisible(false);
                    clearKeyError();
                  }}
                />
                <div id="key-help" className="feedback error" role="status" aria-live="polite">
                  {keyError}
                </div>
              </div>

              <div id="settings" className="collapsible" data-open={expanded || undefined} aria-hidden={!expanded} inert={!expanded}>
                <div className="collapsible-inner">
                  <div className="field">
                    <label className="field-label" htmlFor="base-url">
                      API 地址
                    </label>
                    <ApiAddressPicker
                      id="base-url"
                      codex={tool === "codex"}
                      clearId="clear-base-url"
                      value={baseUrl}
                      disabled={inputsDisabled}
                      onChange={(value) => {
                        setRefreshedFor(null);
                        markPending();
                        setEdits((current) => ({ ...current, baseUrl: value }));
                      }}
                    />
                  </div>

                  <div className="field">
                    <ModelLabelRow
                      refreshing={modelList.loading}
                      refreshingText="刷新中…"
                      title="刷新可选模型，点击一键配置后保存"
                      busy={modelList.loading || busy}
                      disabled={busy || !hasSummary || modelList.loading}
                      onRefresh={() =>
                        void page.runAction(async () => {
                          setRefreshedFor({ apiKey, baseUrl });
                          setRefreshCount((count) => count + 1);
                        })
                      }
                    />
                    <ModelPicker
                      value={model}
                      models={modelList.models}
                      disabled={inputsDisabled}
                      onChange={(value) => {
                        markPending();
                        setEdits((current) => ({ ...current, model: value }));
                      }}
                    />
                    <div id="models-help" className="help" role="status" title={modelList.help}>
                      {modelList.help}
                    </div>
                  </div>

                  {tool === "claude"
                    ? TIERS.map((tier) => {
                        const label = `${tier[0].toUpperCase()}${tier.slice(1)} 模型`;
                        return (
                          <div className="field" key={tier}>
                            <span className="label">{label}</span>
                            <SelectControl
                              id={`mapping-${tier}`}
                              label={label}
                              value={mapping[tier] ?? ""}
                              disabled={inputsDisabled}
                              choices={tierChoices(model, mapping[tier], modelList.models)}
                              onChange={(event) => setTier(tier, event.target.value)}
                            />
                          </div>
                        );
                      })
                    : null}

                  <div className="field">
                    <label className="field-label" htmlFor="target">
                      配置文件
                    </label>
                    <div className="file-row">
                      <input id="target" type="text" readOnly value={displayPath(inspection?.file)} title={displayPath(inspection?.file)} />
                      <button type="button" id="open-config" className="secondary" disabled={busy} onClick={() => fileAction(async () => void (await commands.openConfigFile()))}>
                        打开
                      </button>
                      <button
                        type="button"
                        id="choose"
                        className="secondary"
                        disabled={busy}
                        onClick={() =>
                          fileAction(async () => {
                            page.applySummary(await commands.choose(), "replaced");
                          })
                        }
                      >
                        更改
                      </button>
                    </div>
                    <div id="file-error" role="alert">
                      {fileError}
                    </div>
                  </div>

                  <h2 className="preview-heading">配置预览</h2>
                  <div id="preview" aria-busy={previewPending}>
                    <div className="version-row version-line">
                      <span id="version-info" className="version-text" title={shown ? formatInstallationLabel(shown) : "未检测到已安装版本"}>
                        {shown ? formatInstallationLabel(shown) : "未检测到已安装版本"}
                      </span>
                      {versions.offerDesktop ? desktopOffer : null}
                      {tool === "codex" ? (
                        <button
                          type="button"
                          id="change-version"
                          className="text-button"
                          aria-haspopup="dialog"
                          aria-expanded={versions.dialogOpen}
                          disabled={busy}
                          onClick={versions.openDialog}
                        >
                          选择 ChatGPT 版本
                        </button>
                      ) : null}
                    </div>
                    {tool === "codex" && matching ? (
                      <div className="template-row version-line">
                        <span className="version-text">{templateText(matching)}</span>
                        <button
                          type="button"
                          id="update-template"
                          className={matching.templateUpdateAvailable ? "text-button has-update" : "text-button"}
                          aria-label={matching.templateUpdateAvailable ? "更新配置模板，有可用更新" : "更新配置模板"}
                          title={matching.templateUpdateAvailable ? "更新配置模板与预览" : "暂无可用的配置模板更新"}
                          disabled={busy || versions.versionPending || !matching.templateUpdateAvailable}
                          onClick={() => void page.runAction(async () => page.setMatching(await commands.updateTemplate()))}
                        >
                          更新配置模板
                          {matching.templateUpdateAvailable ? <span className="template-dot" aria-hidden="true" /> : null}
                        </button>
                      </div>
                    ) : null}
                    <CodeBlock id="preview-code" label="配置预览">
                      {previewError || preview}
                    </CodeBlock>
                  </div>
                </div>
              </div>

              <div className="action-row">
                {tool === "codex" ? (
                  <OptionsRow
                    disabled={inputsDisabled}
                    keep={keep}
                    channel={summaryChannel}
                    websockets={inspection?.supportsWebsockets ?? true}
                    hasBaseUrl={Boolean(inspection?.baseUrl)}
                    speed={speed}
                    channelBusy={channelUpdating}
                    transportBusy={switching === "transport"}
                    speedBusy={switching === "speed"}
                    tooltip={tooltip}
                    onTooltip={setTooltip}
                    onKeep={onKeep}
                    onChannel={onChannel}
                    onTransport={onTransport}
                    onSpeed={onSpeed}
                  />
                ) : null}
                <button
                  type="submit"
                  id="apply"
                  className="primary"
                  disabled={!canApply}
                  data-ready={ready || undefined}
                  data-login-preview-pending={(loginPreviewPending && !busy) || undefined}
                >
                  {configuring ? "处理中…" : "一键配置"}
                </button>
              </div>
            </form>
          )}
          {view === "config" && hasSummary ? <ApiQuotaPanel inspection={inspection} tool={tool} /> : null}
        </section>
        )}
      </main>
      <StatusLine
        statusText={statusText}
        success={page.statusSuccess}
        installerError={versions.installerError}
        templateProblem={templateProblem}
        installHint={installHint}
        onCloseStatus={() => setStatus("")}
        onCloseInstallerError={versions.clearInstallerError}
        onDismissHint={versions.dismissHint}
      />
      <VersionDialog
        open={versions.dialogOpen}
        matching={versions.dialogMatching}
        commands={codexCommands}
        onClose={versions.closeDialog}
        onResult={versions.onResult}
        onPending={versions.setVersionPending}
      />
      {tool === "codex" ? (
        <>
          <OfficialLoginConfirmDialog open={signIn.confirmKeepOpen} onKeepAnyway={signIn.keepAnyway} onClose={signIn.closeConfirmKeep} />
          <OfficialChannelDialog
            status={signIn.officialStatus}
            busy={busy}
            signingIn={signIn.signingIn}
            error={page.dialogError}
            onClose={signIn.closeChannelDialog}
            onSignIn={signIn.signIn}
            onCancelSignIn={signIn.cancelSignIn}
          />
        </>
      ) : null}
      <BackupPreviewDialog
        preview={history.preview}
        busy={busy}
        status={history.previewStatus}
        onClose={history.closePreview}
        onRestore={() => history.preview && history.restore(history.preview.id, true)}
        onDelete={() => history.preview && history.remove(history.preview.id)}
      />
    </div>
  );
}
