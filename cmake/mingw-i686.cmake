# Cross build for Windows on i686 with Debian's mingw-w64 (g++-mingw-w64-i686).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(KAVRI_MINGW_PREFIX i686-w64-mingw32)
# The program's models may run on threads (std::thread, atomic waits), which only the posix thread
# model of the mingw compilers provides; it is linked statically like the rest of the runtime.
set(KAVRI_MINGW_THREADS posix CACHE STRING "Thread model of the mingw compilers: win32 or posix")
set(CMAKE_C_COMPILER ${KAVRI_MINGW_PREFIX}-gcc-${KAVRI_MINGW_THREADS})
set(CMAKE_CXX_COMPILER ${KAVRI_MINGW_PREFIX}-g++-${KAVRI_MINGW_THREADS})
set(CMAKE_RC_COMPILER ${KAVRI_MINGW_PREFIX}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${KAVRI_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Static runtime, so the .exe runs without the mingw DLLs beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
