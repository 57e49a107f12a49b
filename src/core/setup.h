// Set-up: resolves the program's folders and default configuration files,
// refuses a wrong start-up environment with one message, creates the data
// folders, loads the template store, builds the shared HTTP client and
// assembles the one AppState. The host registers the result, then calls
// nothing but the dispatcher and the deep-link intake with it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/app_state.h"
#include "core/host.h"
#include "platform/env.h"
#include "support/result.h"

namespace lumivane {

struct SetupInputs {
  Environment environment;
  std::string app_identifier;  // from the application context
  Dialogs* dialogs = nullptr;
  EventSink* events = nullptr;
  Updates* updates = nullptr;  // optional
  // The links the process was started with, in order; each is handed to the
  // deep-link intake before set-up returns.
  std::vector<std::string> startup_links;
};

// The first failing step's message; what earlier steps created stays.
Result<std::unique_ptr<AppState>> setup_app(SetupInputs inputs);

}  // namespace lumivane
