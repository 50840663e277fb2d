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
  call bench_lecm29(30, 31, uparam, maxuparam, nuparam, a6, a7, a8, a9, a10)
  close(30, status='KEEP')
  close(31, status='KEEP')
end subroutine fb_st_lecm

! The elastic law 29 reader: E and nu from one (2F20.0) record, the parameters, the trace
! on standard output and the listing.
subroutine bench_lecm29(iin, iout, uparam, maxuparam, nuparam, a6, a7, a8, a9, a10)
  implicit none
  integer :: iin, iout, maxuparam, nuparam, a6, a9
  double precision :: uparam(*), a7(*), a8(*), a10
  double precision :: e, nu, a11, d
  write(6,*) 'BEGIN LECM'
  read(iin, '(2F20.0)') e, nu
  a11 = ((1.0d0 - nu) * e / (nu + 1.0d0)) / (1.0d0 - (nu + nu))
  if (nu < 0.0d0 .or. nu >= 0.5d0) write(iout,*) '** ERROR : WRONG NU VALUE'
  d = 1.0d0 - nu * nu
  nuparam = 5
  if (maxuparam < 5) then
    write(iout,*) '** ERROR : NUPARAM GT MAXUPARAM'
    write(iout,*) '      NUPARAM =', 5, ' MAXUPARAM =', maxuparam
  else
    uparam(1) = e / d
    uparam(2) = (nu * e) / d
    uparam(3) = (0.5d0 * e) / (1.0d0 + nu)
    uparam(4) = e
    uparam(5) = nu
  end if
  write(6,*) '( ------lecm------)'
  write(6,*) '( UPARAM(1) =', uparam(1), ')'
  write(6,*) '( UPARAM(2) =', uparam(2), ')'
  write(6,*) '( UPARAM(3) =', uparam(3), ')'
  write(6,*) '( UPARAM(4) =', uparam(4), ')'
  write(6,*) '( UPARAM(5) =', uparam(5), ')'
  write(6,*) 'E1    =', e
  write(6,*) 'NU1    =', nu
  write(6,*) 'UPARAM(4)    =', uparam(4)
  write(6,*) 'G1    =', uparam(5)
  a6 = 7
  a9 = 0
  a10 = a11
  write(iout, 1000)
  write(iout, 1100) e, nu
1000 format(5X, '  ELASTIC USER LAW 29', /, 5X, '  ------------------ ', //)
1100 format(5X, 'E . . . . . . . . . . . . . . . . . . .=', E12.4, /, &
            5X, 'NU. . . . . . . . . . . . . . . . . . .=', E12.4, //)
end subroutine bench_lecm29
