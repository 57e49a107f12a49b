import { useRef } from "react";
import { PageHeader } from "../app/PageHeader";
import { ToolTabs } from "../app/ToolTabs";
import { isKeyFieldError } from "../commands";
import { tabInfo, type TabValue } from "../app/tabs";
import { keepEnterOffOptions } from "../controls/formKeys";
import { StatusBanner } from "../controls/StatusBanner";
import { DesktopInstallCard } from "../desktop/DesktopInstallCard";
import { useDesktopPage, type DesktopSlots } from "../desktop/useDesktopPage";
import { ApiAddressPicker } from "../pickers/ApiAddressPicker";
import { ModelPicker } from "../pickers/ModelPicker";
import { KeyField, ModelLabelRow } from "./config/ConnectionFields";
import { FormHeading } from "./config/FormHeading";
import { useRevealKeyField } from "./config/useRevealKeyField";
import { useAppUpdate } from "../update/useAppUpdate";
import { SettingsDialog } from "../settings/SettingsDialog";

export type { DesktopSlots } from "../desktop/useDesktopPage";

export interface ClaudeDesktopPageProps {
  onTabChange: (tab: TabValue) => void;
  slots: DesktopSlots;
}

const OPTIONS = [
  ["modelDiscovery", "启用模型发现"],
  ["context1m", "启用 1M 上下文"],
  ["allowAllWebsites", "允许访问所有网站"],
] as const;

// The Claude desktop tab: installs or configures the desktop app's gateway.
export function ClaudeDesktopPage({ onTabChange, slots }: ClaudeDesktopPageProps) {
  const page = useDesktopPage(slots);
  const update = useAppUpdate(page.busy, page.run);
  const { form, disabled } = page;
  const { apiKey, baseUrl, model } = form.connection;
  const showCard = page.installation?.installed === false || page.detectionError !== "";
  const keyPlaceholder = form.hasSavedKey ? (form.savedKey ? "留空继续使用当前密钥" : "密钥已由 Claude 加密，留空继续使用") : undefined;
  const bannerKind = page.error ? "error" : page.success ? "success" : "info";
  const keyInput = useRef<HTMLInputElement>(null);
  useRevealKeyField(keyInput, page.busy, isKeyFieldError(page.error));

  return (
    <div className="page" data-tool="claude-desktop" data-busy={page.busy || undefined}>
      <PageHeader
        toolbar={
          <>
            <ToolTabs active="claude-desktop" onChange={onTabChange} disabled={page.busy} />
            <SettingsDialog baseUrl={baseUrl} isWindows={false} updateAvailable={update.available} updateRow={update.row} />
          </>
        }
      />
      <main className="content">
        <section className="desktop-main" id="claude-desktop-panel" role="tabpanel" aria-labelledby="claude-desktop-tab" aria-busy={page.busy}>
          {showCard ? (
            <DesktopInstallCard detectionError={page.detectionError} busy={page.busy} onDownload={page.openInstaller} onRecheck={page.recheck} />
          ) : (
            <form
              className="desktop-form"
              onKeyDown={keepEnterOffOptions}
              onSubmit={(event) => {
                event.preventDefault();
                if (page.maySubmit) void page.apply();
              }}
            >
              <FormHeading
                tab={tabInfo("claude-desktop")}
                className="desktop-title-row"
                toggleClassName="desktop-more-toggle"
                controls="desktop-more"
                expanded={form.expanded}
                onToggle={page.toggleExpanded}
              />

              <KeyField
                value={apiKey}
                shown={page.keyShown}
                required={!form.hasSavedKey}
                disabled={disabled}
                placeholder={keyPlaceholder}
                inputRef={keyInput}
                onChange={page.typeKey}
                onToggleShown={() => page.setKeyShown(!page.keyShown)}
                onClear={() => page.typeKey("")}
              />

              <div className="collapsible" id="desktop-more" data-open={form.expanded || undefined} inert={!form.expanded}>
                <div className="collapsible-inner">
                  <div className="desktop-field">
                    <label className="field-label" htmlFor="base-url">
                      API 地址
                    </label>
                    <ApiAddressPicker
                      id="base-url"
                      required={false}
                      value={baseUrl}
                      disabled={disabled}
                      onChange={(address) => {
                        page.setModelsMessage("");
                        page.typeAddress(address);
                      }}
                    />
                  </div>
                  <div className="desktop-field">
                    <ModelLabelRow
                      refreshing={page.fetchingModels}
                      refreshingText="获取中…"
                      disabled={disabled || page.fetchingModels || apiKey.trim() === ""}
                      onRefresh={page.refreshModels}
                    />
                    <ModelPicker
                      value={model}
                      models={form.models}
                      disabled={disabled}
                      required={false}
                      onChange={page.typeModel}
                    />
                    <p id="models-help" className="feedback" title={page.modelsMessage}>
                      {page.modelsMessage}
                    </p>
                  </div>
                  <div className="desktop-options">
                    {OPTIONS.map(([key, label]) => (
                      <label className="check-option" key={key}>
                        <input
                          type="checkbox"
                          checked={form[key]}
                          disabled={disabled}
                          onChange={(event) => page.setOption(key, event.currentTarget.checked)}
                        />
                        {label}
                      </label>
                    ))}
                  </div>
                </div>
              </div>

              <div className="desktop-actions">
                <button
                  type="submit"
                  id="apply"
                  className="primary"
                  disabled={!page.maySubmit || (apiKey.trim() === "" && !form.hasSavedKey)}
                >
                  {page.busy ? "处理中…" : "一键配置"}
                </button>
              </div>
            </form>
          )}
        </section>
      </main>
      <StatusBanner
        visible={page.error !== "" || page.success !== "" || page.repairShown}
        kind={bannerKind}
        formWidth={bannerKind === "info"}
        message={
          page.error ||
          page.success || (
            <>
              <strong>检测到 Claude Code 组件缺失</strong>
              <br />
              可能无法正常对话，点击一键修复后重启 Claude。
            </>
          )
        }
        actions={
          bannerKind === "info" ? (
            <button
              type="button"
              className="secondary"
              title="下载并运行 Claude 官方离线安装包"
              disabled={page.repairOpening}
              onClick={() => void page.repair()}
            >
              {page.repairOpening ? "正在打开…" : "一键修复"}
            </button>
          ) : undefined
        }
        onClose={page.closeBanner}
      />
    </div>
  );
}
