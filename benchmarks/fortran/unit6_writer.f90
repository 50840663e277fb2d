! A law that writes a few lines to standard output per call, each form that reaches unit
! 6 once: WRITE(6,...), WRITE(*,...) and PRINT. UPARAM(1) names the caller (its thread)
! and UPARAM(2) counts its calls, so that the lines tell whether every one came out, in
! order. Filled in as slot SIGEPS31 of the benchmark build zeluser_fortran_slots, and
! called directly by the GNU Fortran baseline.
subroutine sigeps31(nel, nuparam, nuvar, nfunc, ifunc, npf, tf, time, timestep, uparam)
  implicit none
  integer :: nel, nuparam, nuvar, nfunc, ifunc(*), npf(*)
  double precision :: tf(*), time, timestep, uparam(*)
  character(len=*), parameter :: line = '(A,I3,A,I9,A,I2)'
  integer :: caller, number
  caller = int(uparam(1))
  uparam(2) = uparam(2) + 1
  number = int(uparam(2))
  write(6, line) ' UNIT 6 WRITER', caller, ' CALL', number, ' LINE', 1
  write(*, line) ' UNIT 6 WRITER', caller, ' CALL', number, ' LINE', 2
  print line, ' UNIT 6 WRITER', caller, ' CALL', number, ' LINE', 3
end subroutine sigeps31
