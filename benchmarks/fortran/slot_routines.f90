! Slot routines in Fortran for the benchmark build zeluser_fortran_slots: as the C++ ones
! of bench_routines.cpp, through the library's bridge of the units. RUSER29 and SUSER29
! write nothing, RUSER30 and SUSER30 1 line of 60 characters, RUSER31 and SUSER31 10
! lines, on the scratch unit they are handed; SIGEPS30 does nothing. SIGEPS29 is the law
! 29 sample in Fortran (tests/fortran/sigeps29.f90), SIGEPS31 the unit 6 writer
! (unit6_writer.f90). Their lines come from bench_lines (lines.f90).
subroutine ruser29(a1, iu)
  implicit none
  integer :: a1, iu
end subroutine ruser29

subroutine ruser30(a1, iu)
  implicit none
  integer :: a1, iu
  call bench_lines(iu, 1)
end subroutine ruser30

subroutine ruser31(a1, iu)
  implicit none
  integer :: a1, iu
  call bench_lines(iu, 10)
end subroutine ruser31

subroutine suser29(nel, a2, iu)
  implicit none
  integer :: nel, a2, iu
end subroutine suser29

subroutine suser30(nel, a2, iu)
  implicit none
  integer :: nel, a2, iu
  call bench_lines(iu, 1)
end subroutine suser30

subroutine suser31(nel, a2, iu)
  implicit none
  integer :: nel, a2, iu
  call bench_lines(iu, 10)
end subroutine suser31

! The empty law: what the bridge costs a Fortran law that writes nothing.
subroutine sigeps30(nel)
  implicit none
  integer :: nel
end subroutine sigeps30
