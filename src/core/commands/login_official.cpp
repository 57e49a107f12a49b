/*
 * Runs the Codex sign-in as a hidden child process and answers true when it succeeded, false when
 * it was cancelled, or a message. The config is snapshotted first, then the sign-in slot in the
 * app state is claimed, so a second call is refused while one is running. The slot's cancel signal
 * is handed both to the search for a Codex and to the process run. Once the slot is free again,
 * the config is compared with the snapshot under the Codex lock, and a change turns the outcome
 * into an error.
 */
#include <memory>
#include <utility>

#include "config/codex_plan.h"
#include "config/official_login.h"
#include "core/commands/codex_snapshot.h"
#include "core/commands/commands.h"
#include "platform/hidden_command.h"
#include "rules/plain_directory.h"

namespace lumivane::commands {
namespace {

constexpr std::string_view kLoginRunningMessage = "Codex 登录正在进行。";
constexpr std::string_view kNoLoginCodexMessage = "找不到支持登录的 Codex。请在官方桌面版登录后返回 Lumivane。";
constexpr std::string_view kLoginNotStartedMessage = "无法启动 Codex 登录。请在官方桌面版登录后返回 Lumivane。";
constexpr std::string_view kLoginUnfinishedMessage = "Codex 登录未完成。请重试，或在官方桌面版登录后返回 Lumivane。";
constexpr std::string_view kLoginTimedOutMessage = "等待 Codex 登录超时，请重试。";

// Holds the sign-in slot from its claim until it goes out of scope, on every
// way out of the command.
class SignInSlot {
 public:
  // A non-null signal marks the slot as taken. The test and the store happen under one lock, so
  // two calls cannot both claim it.
  static Result<std::unique_ptr<SignInSlot>> claim(StateMutex<std::shared_ptr<CancelSignal>>& slot) {
    auto held = lock_state(slot);
    if (!held) return fail(held.error());
    if (**held) return fail(std::string(kLoginRunningMessage));
    auto signal = std::make_shared<CancelSignal>();
    **held = signal;
    // Handed out by pointer because the class can be neither copied nor moved; a second object
    // would clear the slot twice.
    return std::unique_ptr<SignInSlot>(new SignInSlot(slot, std::move(signal)));
  }
  ~SignInSlot() {
    if (auto held = lock_state(slot_)) **held = nullptr;
  }
  SignInSlot(const SignInSlot&) = delete;
  SignInSlot& operator=(const SignInSlot&) = delete;

  // The returned function shares ownership of the signal, so it stays valid even after the slot is
  // cleared.
  std::function<bool()> stop_requested() const {
    return [signal = signal_] { return signal->stop_requested(); };
  }
  bool cancelled() const { return signal_->stop_requested(); }

 private:
  SignInSlot(StateMutex<std::shared_ptr<CancelSignal>>& slot, std::shared_ptr<CancelSignal> signal)
      : slot_(slot), signal_(std::move(signal)) {}
  StateMutex<std::shared_ptr<CancelSignal>>& slot_;
  std::shared_ptr<CancelSignal> signal_;
};

// Finding the tool, the folder and the sign-in itself; false when cancelled.
Result<Json> sign_in(const ConfigSnapshot& snapshot, const SignInSlot& slot) {
  const std::function<bool()> stop = slot.stop_requested();
  const std::optional<std::string> executable = find_login_capable_codex(stoppable_detection_host(stop), stop);
  // Tested before the empty result: a search cut short by the cancel may find nothing, and that
  // must not be reported as a missing Codex.
  if (slot.cancelled()) return Json(false);
  if (!executable) return fail(std::string(kNoLoginCodexMessage));

  const std::filesystem::path folder = snapshot.selected_config_path.parent_path();
  if (folder.empty()) return fail(std::string(kLoginFolderMissingMessage));
  std::error_code error;
  // The error code overload does not throw; a path that cannot be examined counts as no directory
  // and goes on to ensure_plain_directory.
  if (!std::filesystem::is_directory(folder, error)) {
    if (auto made = ensure_plain_directory(folder); !made) return fail(made.error());
  }
  auto command = build_codex_login_command(*executable, snapshot.selected_config_path, /*status=*/false);
  if (!command) return fail(command.error());
  if (slot.cancelled()) return Json(false);

  // The tool's streams go nowhere and only its exit status answers: the
  // browser it opens would otherwise hold our pipes open long after the
  // sign-in ended.
  HiddenOutcome run = run_hidden_process(
      {command->program, command->arguments, command->environment, kLoginLimit, HiddenCapture::nothing, stop});
  switch (run.end) {
    case HiddenEnd::exited:
      if (run.exit_code == 0) return Json(true);
      return fail(std::string(kLoginUnfinishedMessage));
    case HiddenEnd::not_started:
      return fail(std::string(kLoginNotStartedMessage));
    case HiddenEnd::timed_out:
      return fail(std::string(kLoginTimedOutMessage));
    case HiddenEnd::stopped:
      return Json(false);
    case HiddenEnd::failed:
    case HiddenEnd::output_too_large:
      break;
  }
  return fail(std::string(kLoginUnfinishedMessage));
}

}  // namespace

Result<Json> login_official(AppState& state) {
  Result<ConfigSnapshot> snapshot = snapshot_selected_codex_config(state);
  if (!snapshot) return fail(snapshot.error());

  // The lambda bounds the life of the slot, which is given back before the Codex lock is taken
  // below.
  Result<Json> outcome = [&]() -> Result<Json> {
    auto slot = SignInSlot::claim(state.sign_in_cancel);
    if (!slot) return fail(slot.error());
    return sign_in(*snapshot, **slot);
  }();
  // A refused claim started nothing, so it skips the config comparison. Other outcomes, cancelled
  // and failed ones too, go through it.
  if (!outcome && outcome.error() == kLoginRunningMessage) return outcome;

  auto codex = lock_state(state.codex);
  if (!codex) return fail(codex.error());
  if (auto same = ensure_config_unchanged(**codex, *snapshot); !same) return fail(same.error());
  return outcome;
}

}  // namespace lumivane::commands
