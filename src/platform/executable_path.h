#pragma once
#include <string>

namespace kavri {

// Separator the platform uses between directory parts.
constexpr char pathSeparator = '/';

// Full path of the running executable, or an empty string when the system cannot tell.
std::string executablePath();

// Directory of the running executable including its trailing separator ("" when unknown).
std::string executableDirectory();

}  // namespace kavri
