# The i386 build: Debian's cross compiler for i686 (g++-i686-linux-gnu), the i386 libraries of
# this machine's multiarch folders (libc6:i386, libgtest-dev:i386, libgmock-dev:i386), the
# architecture-independent CMake files of the header-only libraries (CLI11, nlohmann-json) from
# /usr/share. The programs it builds run on an x86_64 kernel too, so the tests run here.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER i686-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER i686-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)
