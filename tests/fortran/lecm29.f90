! The law 29 reader in Fortran, as a user would write it: no BIND(C), no module.
subroutine lecm29(iin, iout, uparam, maxuparam, nuparam, nuvar, ifunc, maxfunc, nfunc, stifint)
  implicit none
  integer :: iin, iout, maxuparam, nuparam, nuvar, ifunc(*), maxfunc, nfunc
  double precision :: uparam(*), stifint
  double precision :: e, nu, a11, d, values(5)
  write(*,*) 'BEGIN LECM'
  read(iin, '(2F20.0)') e, nu
  a11 = ((1.0d0 - nu)*e/(nu + 1.0d0))/(1.0d0 - (nu + nu))
  if (nu < 0.0d0 .or. nu >= 0.5d0) write(iout, *) '** ERROR : WRONG NU VALUE'
  d = 1.0d0 - nu*nu
  values = [e/d, (nu*e)/d, (0.5d0*e)/(1.0d0 + nu), e, nu]
  nuparam = 5
  if (maxuparam < 5) then
    write(iout, *) '** ERROR : NUPARAM GT MAXUPARAM'
    write(iout, *) '      NUPARAM =', 5, ' MAXUPARAM =', maxuparam
  else
    uparam(1:5) = values
  end if
  write(*,*) '( ------lecm------)'
  write(*,*) '( UPARAM(1) =', values(1), ')'
  write(*,*) '( UPARAM(2) =', values(2), ')'
  write(*,*) '( UPARAM(3) =', values(3), ')'
  write(*,*) '( UPARAM(4) =', values(4), ')'
  write(*,*) '( UPARAM(5) =', values(5), ')'
  write(*,*) 'E1    =', e
  write(*,*) 'NU1    =', nu
  write(*,*) 'UPARAM(4)    =', values(4)
  write(*,*) 'G1    =', values(5)
  nuvar = 7
  nfunc = 0
  stifint = a11
  write(iout, 1000)
  write(iout, 1100) e, nu
1000 format(5X, '  ELASTIC USER LAW 29', /, 5X, '  ------------------ ', //)
1100 format(5X, 'E . . . . . . . . . . . . . . . . . . .=', E12.4, /, &
            5X, 'NU. . . . . . . . . . . . . . . . . . .=', E12.4, //)
end subroutine lecm29
