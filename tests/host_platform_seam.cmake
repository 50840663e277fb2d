# cmake -DHOST=<the host's source folder> -P host_platform_seam.cmake
# What differs between POSIX and Windows in the host lives in host/platform/ (platform.hpp,
# posix.cpp, windows.cpp): no other host source tests the platform or includes a system
# header of one platform. Fails naming each file and line that does.
cmake_minimum_required(VERSION 3.25)
file(GLOB_RECURSE _sources RELATIVE ${HOST} ${HOST}/*.cpp ${HOST}/*.hpp ${HOST}/*.h)
set(_platform_words "_WIN32|_WIN64|__linux__|__APPLE__|__unix__|__GLIBC__|__MINGW")
set(_platform_headers "unistd|windows|dlfcn|fcntl|io|process|share|direct|sys/[a-z]+")
set(_found "")
foreach(_source IN LISTS _sources)
  if(_source MATCHES "^platform/")
    continue()
  endif()
  file(STRINGS ${HOST}/${_source} _lines)
  set(_number 0)
  foreach(_line IN LISTS _lines)
    math(EXPR _number "${_number} + 1")
    if(_line MATCHES "^[ \t]*#[ \t]*(if|ifdef|ifndef|elif).*(${_platform_words})"
       OR _line MATCHES "^[ \t]*#[ \t]*include[ \t]*<(${_platform_headers})\\.h>")
      string(APPEND _found "  host/${_source}:${_number}: ${_line}\n")
    endif()
  endforeach()
endforeach()
if(_found)
  message(FATAL_ERROR "platform code outside host/platform/:\n${_found}")
endif()
