! A Fortran reader that lists a header, has the library's own law 29 reader (C++) read and
! list the first SI record, then reads the next record itself and lists it: one position
! per unit, whichever language reads or writes.
subroutine lecm30(iin, iout, uparam, maxuparam, nuparam, nuvar, ifunc, maxfunc, nfunc, stifint)
  implicit none
  integer :: iin, iout, maxuparam, nuparam, nuvar, ifunc(*), maxfunc, nfunc
  double precision :: uparam(*), stifint
  character(len=80) :: line
  write(iout, '(A)') 'LECM30 header before the sample'
  call lecm29(iin, iout, uparam, maxuparam, nuparam, nuvar, ifunc, maxfunc, nfunc, stifint)
  read(iin, '(A)') line
  write(iout, '(A)') 'LECM30 next record: ' // trim(line)
  call lecm29(iin, iout, uparam, maxuparam, nuparam, nuvar, ifunc, maxfunc, nfunc, stifint)
  read(iin, '(A)') line
  write(iout, '(A)') 'LECM30 last record: ' // trim(line)
end subroutine lecm30

! A spring in Fortran around the C++ spring RUSER30 (twins.cpp): its lines on the scratch
! unit before and after those of the C++ routine, relayed in that order.
subroutine ruser31(a1, iu)
  implicit none
  integer :: a1, iu
  double precision :: d(1)
  write(iu, '(A)') 'RUSER31 before the C++ spring'
  call ruser30(a1, iu, d, d, d, d, d, d, d, d, d, d, d, d, d, d, d, d, d, d, d, d, d, d, d, d, d, d)
  write(iu, '(A)') 'RUSER31 after the C++ spring'
end subroutine ruser31
