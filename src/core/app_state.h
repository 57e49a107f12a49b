// The one run-time state of the program, built once by set-up.
//
// Lock order, binding everywhere: the operation lock first (when needed),
// then the deep-link intake mutex (when needed), then one group mutex (the
// Codex group, the Claude Code group or the Claude desktop mutex). The
// blocking mutexes are held only for short file work, never across a wait for
// the network, a child process, a dialog or the operation lock.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "config/codex_records.h"
#include "core/cancel_signal.h"
#include "core/host.h"
#include "core/operation_lock.h"
#include "core/state_mutex.h"
#include "core/task_runner.h"

namespace lumivane {

struct ClaudeState {
  std::filesystem::path backups_dir;  // "claude-backups" in the data folder
  std::filesystem::path selected_settings_path;
  std::filesystem::path default_settings_path;
};

// What an accepted link carries, each value already checked by the intake.
struct IncomingConnection {
  std::string base_url;
  std::string model;
  std::string api_key;
};

// A link that passed the repeat filter: its target and either its
// connection or the message that says why it was refused.
struct IncomingLink {
  std::string target;  // "codex", "claude" or "claude-desktop"
  Result<IncomingConnection> connection;
};

struct IncomingState {
  std::optional<IncomingLink> pending;
  // The last link's SHA-256 (lower-case hex) and when it was seen.
  std::optional<std::pair<std::string, std::chrono::steady_clock::time_point>> last;
  std::uint64_t sequence = 0;
};

// Guards no data: serialises the Claude desktop app's file work.
struct ClaudeDesktopFiles {};

struct AppState {
  AppState(CodexState codex_state, ClaudeState claude_state, std::filesystem::path claude_desktop,
           CodexRuntimeState runtime_state, Dialogs& host_dialogs, EventSink& host_events)
      : codex(std::move(codex_state), LockRank::group),
        claude(std::move(claude_state), LockRank::group),
        claude_desktop_dir(std::move(claude_desktop)),
        incoming(IncomingState{}, LockRank::incoming),
        runtime(std::move(runtime_state)),
        claude_desktop(ClaudeDesktopFiles{}, LockRank::group),
        dialogs(host_dialogs),
        events(host_events) {}
  AppState(const AppState&) = delete;
  AppState& operator=(const AppState&) = delete;

  StateMutex<CodexState> codex;
  // Present while an official sign-in runs; a stop request ends its wait.
  StateMutex<std::shared_ptr<CancelSignal>> sign_in_cancel;
  StateMutex<ClaudeState> claude;
  // "claude-desktop" in the data folder as first built (not canonical).
  const std::filesystem::path claude_desktop_dir;
  StateMutex<IncomingState> incoming;
  OperationLock<CodexRuntimeState> runtime;
  StateMutex<ClaudeDesktopFiles> claude_desktop;

  // The host's dialogs and event sink (the window or the headless driver),
  // and its updater when it has one (the headless driver has none).
  Dialogs& dialogs;
  EventSink& events;
  Updates* updates = nullptr;

  // Last, so that it is destroyed first and waits for running tasks while
  // the rest of the state is still there.
  TaskRunner tasks;
};

// The deep-link intake mutex has the same contract as the others.
inline Result<StateGuard<IncomingState>> lock_incoming_state(StateMutex<IncomingState>& mutex) {
  return lock_state(mutex);
}

}  // namespace lumivane
