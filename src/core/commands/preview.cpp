#include "core/commands/commands.h"

namespace lumivane::commands {

Result<Json> preview(AppState& state, const PreviewArgs& args) { return fail(kNotBuiltMessage); }

}  // namespace lumivane::commands
