#pragma once

namespace kavri {

// The program's release, and the version of the archive layout it writes (the readable
// header, the payload and its flush byte), which every release since the first reads.
inline constexpr const char* programVersion = "1.1.0";
inline constexpr int archiveFormatVersion = 1;

}  // namespace kavri
