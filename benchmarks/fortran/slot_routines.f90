! Slot routines in Fortran for the benchmark build zeluser_fortran_slots: as the C++ ones
! of bench_routines.cpp, through the library's bridge of the units. RUSER29 writes
! nothing, RUSER30 1 line of 60 characters, RUSER31 10 lines, on the scratch unit it is
! handed; SIGEPS29 is the law 29 sample in Fortran (tests/fortran/sigeps29.f90).
subroutine bench_lines(iu, n)
  implicit none
  integer, intent(in) :: iu, n
  character(len=60), parameter :: line60 = &
    'ELEMENT GROUP TRACE LINE OF SIXTY CHARACTERS 0123456789ABCDE'
  integer :: k
  do k = 1, n
    write(iu, '(A)') line60
  end do
end subroutine bench_lines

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
