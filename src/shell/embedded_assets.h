// The front end build compiled into the program (generated at build time).
#pragma once

#include "shell/asset_table.h"

namespace lumivane::shell {

const AssetTable& embedded_asset_table();

}  // namespace lumivane::shell
