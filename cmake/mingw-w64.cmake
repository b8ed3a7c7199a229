# Cross build for 64-bit Windows with Debian's mingw-w64 compiler (posix
# threads, for std::thread and std::mutex). The programs are linked
# statically, so they run without any of the compiler's DLLs beside them.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(LEAFPRESS_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${LEAFPRESS_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${LEAFPRESS_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${LEAFPRESS_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${LEAFPRESS_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Boost is header-only here and comes from the build machine's /usr/include.
# Searched after mingw's own headers, never before: Debian's C library
# headers there must not stand in for the Windows ones.
set(Boost_INCLUDE_DIR /usr/include)
set(CMAKE_CXX_FLAGS_INIT "-idirafter /usr/include")
# Known to the compilers, so no target's include path repeats it as -I.
set(CMAKE_RC_IMPLICIT_INCLUDE_DIRECTORIES /usr/include)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
