/*
 * Opens the pages a user needs for installing or paying, and chooses between the Windows store and
 * a direct download for ChatGPT. The choice rests on a hidden PowerShell probe whose printed word
 * is the only sign of a usable store. A probe that cannot run, fails or prints anything else
 * counts as no store.
 */
#include "network/windows_installer.h"

#include <chrono>

#include "platform/hidden_command.h"
#include "platform/system_root.h"
#include "platform/open_url.h"
#include "support/ascii.h"
#include "support/build_settings.h"

namespace lumivane {
namespace {

constexpr std::chrono::milliseconds kLaunchLimit{4000};

// Prints its word only if the store package has status Ok, its link scheme is registered and
// neither the user nor the machine policy turns it off. 'Stop' makes cmdlet errors reach the catch
// block.
constexpr std::string_view kStoreProbeScript = R"PS(
$ErrorActionPreference = 'Stop'
try {
  $store = Get-AppxPackage -Name 'Microsoft.WindowsStore' | Select-Object -First 1
  if ($null -eq $store -or [string]$store.Status -ne 'Ok') { exit 0 }
  if (-not (Test-Path -LiteralPath 'Registry::HKEY_CLASSES_ROOT\ms-windows-store')) { exit 0 }
  foreach ($key in @('HKCU:\SOFTWARE\Policies\Microsoft\WindowsStore', 'HKLM:\SOFTWARE\Policies\Microsoft\WindowsStore')) {
    if (Test-Path -LiteralPath $key) {
      $policy = Get-ItemProperty -LiteralPath $key
      if ($policy.RemoveWindowsStore -eq 1 -or $policy.DisableStoreApps -eq 1) { exit 0 }
    }
  }
  'available'
} catch {
  exit 1
}
)PS";

}  // namespace

std::string wallet_url() { return LUMIVANE_RELAY_SITE "/wallet"; }
std::string claude_code_guide_url() { return LUMIVANE_CLAUDE_CODE_GUIDE_HOST "/docs/en/setup"; }
std::string chatgpt_direct_download_url() {
  return LUMIVANE_MS_DOWNLOAD_HOST "/installer/download/9PLM9XGG6VKS?cid=website_cta_psi";
}
std::string_view store_probe_script() { return kStoreProbeScript; }

Status open_url_with_shell(std::string_view url, std::string_view failure_message) {
  if (!open_url(url)) return fail(std::string(failure_message));
  return {};
}

Status open_installer_entry(std::string_view url) {
  // The message names the direct download page even when the store link was the one that failed.
  if (!open_url(url)) return fail("无法打开安装入口，请用浏览器访问 " + chatgpt_direct_download_url());
  return {};
}

bool store_is_available(const Environment& env) {
  auto powershell = resolve_system_path(env, kWindowsPowerShellPath);
  if (!powershell) return false;
  auto output = run_hidden_command(powershell->string(),
                                   {"-NoProfile", "-NonInteractive", "-Command", std::string(kStoreProbeScript)},
                                   kLaunchLimit);
  // Trimming removes the line break PowerShell puts after the word.
  return output && trim_ascii(*output) == "available";
}

Status open_chatgpt_installer(const Environment& env, bool direct_download) {
  // The order matters: a direct download skips the probe, and a store link that fails to open
  // falls through to the download page, whose result alone is reported.
  if (!direct_download && store_is_available(env) && open_installer_entry(kChatGptStoreUrl)) return {};
  return open_installer_entry(chatgpt_direct_download_url());
}

}  // namespace lumivane
