# Cross build for x86-64 Windows with Debian's MinGW-w64. The posix-thread compilers are
# the ones with std::mutex and std::thread (the win32 variant has neither, and GoogleTest
# needs them).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ZELUSER_MINGW_TRIPLE x86_64-w64-mingw32)
find_program(CMAKE_C_COMPILER ${ZELUSER_MINGW_TRIPLE}-gcc-posix REQUIRED)
find_program(CMAKE_CXX_COMPILER ${ZELUSER_MINGW_TRIPLE}-g++-posix REQUIRED)
set(CMAKE_ASM_COMPILER ${CMAKE_C_COMPILER})
# For Fortran user routines (Debian gfortran-mingw-w64-x86-64-posix); a C++-only build needs none.
find_program(CMAKE_Fortran_COMPILER ${ZELUSER_MINGW_TRIPLE}-gfortran-posix)
find_program(CMAKE_RC_COMPILER ${ZELUSER_MINGW_TRIPLE}-windres)
find_program(CMAKE_OBJDUMP ${ZELUSER_MINGW_TRIPLE}-objdump REQUIRED)

set(CMAKE_FIND_ROOT_PATH /usr/${ZELUSER_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Everything links the GCC runtime, libstdc++ and winpthread statically, so a program or
# DLL of this build needs nothing beside it but Windows' own DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
