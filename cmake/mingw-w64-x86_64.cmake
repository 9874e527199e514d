# Cross build for 64-bit Windows with Debian's mingw-w64:
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
# The programs are linked statically, so they run from an unpacked folder
# with no DLL beside them.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_vorn_mingw x86_64-w64-mingw32)
# The posix flavour: its C++ runtime has std::thread and friends, which
# GoogleTest expects.
set(CMAKE_C_COMPILER ${_vorn_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_vorn_mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${_vorn_mingw}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${_vorn_mingw})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
