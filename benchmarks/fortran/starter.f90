! The starter call for law 29 done the GNU Fortran way: the SI and SO names built with an
! internal write of the law number, both files opened, the reader run, both closed.

subroutine fb_st_lecm(law, root, rootlen, uparam, maxuparam, nuparam, a6, a7, a8, a9, a10)
  implicit none
  integer :: law, rootlen, maxuparam, nuparam, a6, a9
  character(len=*) :: root
  double precision :: uparam(*), a7(*), a8(*), a10
  character(len=512) :: name
  character(len=4) :: number
  integer :: n
  n = max(0, rootlen)
  write(number, '(I4.4)') law
  name = 'SI' // root(1:n) // '_' // number // '.scr'
  open(unit=30, file=trim(name), status='OLD', form='FORMATTED', access='SEQUENTIAL', action='READ')
  write(number, '(I4.4)') law
  name = 'SO' // root(1:n) // '_' // number // '.scr'
  open(unit=31, file=trim(name), status='UNKNOWN', form='FORMATTED', access='SEQUENTIAL', action='READWRITE')
  call lecm29(30, 31, uparam, maxuparam, nuparam, a6, a7, a8, a9, a10)  ! tests/fortran/lecm29.f90
  close(30, status='KEEP')
  close(31, status='KEEP')
end subroutine fb_st_lecm
