# Cross-compiling for Windows (i686) with Debian's mingw-w64 posix-thread compilers.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER i686-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/i686-w64-mingw32)
# The third-party stack of scripts/windows.sh deps (Qt, OpenSSL, curl, JsonCpp).
if(RIGSCOUT_WINDOWS_STACK)
  list(APPEND CMAKE_FIND_ROOT_PATH ${RIGSCOUT_WINDOWS_STACK})
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES RIGSCOUT_WINDOWS_STACK)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Self-contained executables: no mingw runtime DLLs to ship next to them or into Wine.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
# ctest runs the tests through whichever wine is first on PATH: the proof puts the 32-bit
# one of scripts/windows/i386root.sh there.
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
