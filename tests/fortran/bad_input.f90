! Routines that do what a user routine should not: read past the end of its SI file or a
! bad number, STOP and ERROR STOP, close or reconnect the units the library connects.

! Lists and traces a line, then reads an integer: an empty SI file or a bad number is the
! runtime's own error, which ends the process.
subroutine lecm30(iin, iout)
  implicit none
  integer :: iin, iout, n
  write(iout, '(A)') 'LECM30 listed before reading'
  write(*, *) 'LECM30 traced before reading'
  read(iin, '(I10)') n
  write(iout, '(A, I10)') 'LECM30 read', n
end subroutine lecm30

! Lists and traces a line, then STOP.
subroutine lecm31(iin, iout)
  implicit none
  integer :: iin, iout
  write(iout, '(A)') 'LECM31 listed before STOP'
  write(*, *) 'LECM31 traced before STOP'
  stop
end subroutine lecm31

! Traces a line, then ERROR STOP 5.
subroutine sigeps30(nel)
  implicit none
  integer :: nel
  write(*, *) 'SIGEPS30 traced before ERROR STOP', nel
  error stop 5
end subroutine sigeps30

! Writes a line to its scratch unit and closes it.
subroutine ruser31(a1, iu)
  implicit none
  integer :: a1, iu
  write(iu, '(A)') 'RUSER31 line that is lost'
  close(iu)
  write(*, *) 'RUSER31 closed its unit'
end subroutine ruser31

! Connects the SO file's unit to a file of its own and lists there.
subroutine lecg30(iin, iout, a3, a4)
  implicit none
  integer :: iin, iout, a3, a4
  open(unit=iout, file='elsewhere.txt', status='REPLACE')
  write(iout, '(A)') 'LECG30 listed elsewhere'
end subroutine lecg30

! A sensor that ends the process with STOP 7 while other engine threads run Fortran I/O.
subroutine user_sens3(a1)
  implicit none
  integer :: a1
  stop 7
end subroutine user_sens3
