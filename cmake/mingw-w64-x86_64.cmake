# Cross build for Windows x86-64 with the mingw-w64 compilers of the posix thread model
# (std::thread needs it). The executables run under wine through cmake/wine-run.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(INTAKE_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${INTAKE_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${INTAKE_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${INTAKE_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${INTAKE_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Static runtime (libstdc++, libgcc, winpthread): the .exe files run anywhere, wine included,
# without a DLL search path.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# CTest and custom commands start the Windows executables through wine.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run)
