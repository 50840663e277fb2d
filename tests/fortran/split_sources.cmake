# cmake -DZELUSER_CMAKE_DIR=... -P split_sources.cmake: how user sources are sorted by
# language, and that a source of another language stops the configuration, named.
cmake_minimum_required(VERSION 3.25)
include(${ZELUSER_CMAKE_DIR}/zeluser_fortran.cmake)
zeluser_split_user_sources(fortran other a.f b.F c.for d.f90 e.F90 f.cpp g.cc h.c i.S j.hpp)
message(STATUS "fortran: ${fortran}")
message(STATUS "other: ${other}")
zeluser_split_user_sources(fortran other k.f90 law.pas)
message(STATUS "not reached")
