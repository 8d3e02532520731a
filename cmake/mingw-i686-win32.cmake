# Cross-compiling the exe alone for 32-bit Windows with the -win32 thread variant of mingw-w64:
# its runtime uses Windows' own primitives, where the -posix variant's exception unwinder brings
# a POSIX threads library (about 27 KB). The tests keep the -posix variant (mingw-i686.cmake),
# whose settings this takes but for the compilers.
include(${CMAKE_CURRENT_LIST_DIR}/mingw-i686.cmake)

set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-win32)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-win32)
