import { PageHeader } from "../app/PageHeader";
import { ToolTabs } from "../app/ToolTabs";
import type { TabValue } from "../app/tabs";
import { StatusBanner } from "../controls/StatusBanner";
import { DesktopInstallCard } from "../desktop/DesktopInstallCard";
import { useDesktopPage, type DesktopSlots } from "../desktop/useDesktopPage";
import { ClaudeMark } from "../icons/marks";
import { CloseIcon, EyeIcon, EyeOffIcon, SlidersIcon } from "../icons/icons";
import { ApiAddressPicker } from "../pickers/ApiAddressPicker";
import { ModelPicker } from "../pickers/ModelPicker";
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
              onSubmit={(event) => {
                event.preventDefault();
                if (page.maySubmit) void page.apply();
              }}
            >
              <div className="desktop-title-row">
                <h1 className="page-title">
                  <ClaudeMark className="agent-icon" size={26} />
                  配置 Claude 桌面版
                </h1>
                <button
                  type="button"
                  className="text-button desktop-more-toggle"
                  aria-expanded={form.expanded}
                  aria-controls="desktop-more"
                  onClick={() => page.update({ expanded: !form.expanded })}
                >
                  <SlidersIcon />
                  {form.expanded ? "更少设置" : "更多设置"}
                </button>
              </div>

              <label className="field-label" htmlFor="key">
                API 密钥
              </label>
              <div className="picker-field key-field">
                <input
                  id="key"
                  type={page.keyShown ? "text" : "password"}
                  value={apiKey}
                  required={!form.hasSavedKey}
                  disabled={disabled}
                  placeholder={keyPlaceholder}
                  spellCheck={false}
                  autoComplete="off"
                  onChange={(event) => page.update({ connection: { ...form.connection, apiKey: event.target.value }, models: [] })}
                />
                <div className="field-buttons">
                  <button
                    type="button"
                    id="toggle-key"
                    className="field-button"
                    aria-label={page.keyShown ? "隐藏密钥" : "显示密钥"}
                    aria-pressed={page.keyShown}
                    disabled={disabled || apiKey === ""}
                    onClick={() => page.setKeyShown(!page.keyShown)}
                  >
                    {page.keyShown ? <EyeOffIcon /> : <EyeIcon />}
                  </button>
                  <button
                    type="button"
                    id="clear-key"
                    className="field-button"
                    aria-label="清空输入的密钥"
                    disabled={disabled || apiKey === ""}
                    onClick={() => page.update({ connection: { ...form.connection, apiKey: "" }, models: [] })}
                  >
                    <CloseIcon />
                  </button>
                </div>
              </div>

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
                        page.update({
                          addressEdited: true,
                          connection: { ...form.connection, baseUrl: address },
                          ...(apiKey !== "" ? { models: [] } : {}),
                        });
                      }}
                    />
                  </div>
                  <div className="desktop-field">
                    <div className="label-row">
                      <label className="label" htmlFor="model">
                        模型
                      </label>
                      <button
                        type="button"
                        id="refresh-models"
                        className="text-button"
                        disabled={disabled || page.fetchingModels || apiKey.trim() === ""}
                        onClick={page.refreshModels}
                      >
                        {page.fetchingModels ? "获取中…" : "刷新"}
                      </button>
                    </div>
                    <ModelPicker
                      value={model}
                      models={form.models}
                      disabled={disabled}
                      required={false}
                      onChange={(typed) => page.setConnection({ model: typed })}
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
                          onChange={(event) => page.update({ [key]: event.target.checked })}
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
