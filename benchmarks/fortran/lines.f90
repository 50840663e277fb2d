! N lines of 60 characters on a unit: what the benchmarks' user routines print, in the
! library's slots (slot_routines.f90) and in the GNU Fortran baseline (relay.f90).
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
