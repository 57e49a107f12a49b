// Web pages and installers opened in the user's default handler: the relay's
// wallet page, Claude Code's setup guide and the ChatGPT desktop app's
// installer (its Store page when the Store is usable, else the direct
// download). Pages go to the platform's URL launcher, never through a shell.
#pragma once

#include <string>
#include <string_view>

#include "platform/env.h"
#include "support/result.h"

namespace lumivane {

inline constexpr char kWalletOpenFailed[] = "无法打开充值页面。";
inline constexpr char kClaudeGuideOpenFailed[] = "无法打开 Claude Code 安装指南。";
inline constexpr char kChatGptStoreUrl[] = "ms-windows-store://pdp/?ProductId=9PLM9XGG6VKS";

std::string wallet_url();
std::string claude_code_guide_url();
std::string chatgpt_direct_download_url();

// Success once the platform's launcher has started the handler, else an
// owned copy of `failure_message`.
Status open_url_with_shell(std::string_view url, std::string_view failure_message);

// The same launch for installer pages; its failure is "无法打开安装入口，请用
// 浏览器访问 " + the direct download, whichever URL failed.
Status open_installer_entry(std::string_view url);

// The Store-availability probe under Windows PowerShell (when there is one);
// true only when it printed exactly "available".
bool store_is_available(const Environment& env);

// Store page when `direct_download` is false and the probe is positive; the
// direct download after any failure. Only the last attempt's failure counts.
Status open_chatgpt_installer(const Environment& env, bool direct_download);

// The probe script handed to PowerShell (LF line ends).
std::string_view store_probe_script();

}  // namespace lumivane
