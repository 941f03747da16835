#pragma once
#include <string>

#include "platform/path_separator.h"

namespace kavri {

// Full path of the running executable, or an empty string when the system cannot tell.
std::string executablePath();

// Directory of the running executable including its trailing separator ("" when unknown).
std::string executableDirectory();

}  // namespace kavri
