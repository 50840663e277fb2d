! The law 29 stress update in Fortran (A22 taken as A11, as the library's sample does).
subroutine sigeps29(nel, nuparam, nuvar, nfunc, ifunc, npf, tf, time, timestep, uparam, rho0, rho, &
    volume, eint, ngl, a16, a17, a18, a19, a20, depsxx, depsyy, depszz, depsxy, depsyz, depszx, &
    epspxx, epspyy, epspzz, epspxy, epspyz, epspzx, sigoxx, sigoyy, sigozz, sigoxy, sigoyz, sigozx, &
    signxx, signyy, signzz, signxy, signyz, signzx, sigvxx, sigvyy, sigvzz, sigvxy, sigvyz, sigvzx, &
    soundsp, viscmax, uvar, off)
  implicit none
  integer :: nel, nuparam, nuvar, nfunc, ifunc(*), npf(*), ngl(*), a16, a17, a18, a19, a20
  double precision :: tf(*), time, timestep, uparam(*), rho0(*), rho(*), volume(*), eint(*)
  double precision, dimension(*) :: epspxx, epspyy, epspzz, epspxy, epspyz, epspzx, &
      depsxx, depsyy, depszz, depsxy, depsyz, depszx, sigoxx, sigoyy, sigozz, sigoxy, sigoyz, sigozx, &
      signxx, signyy, signzz, signxy, signyz, signzx, sigvxx, sigvyy, sigvzz, sigvxy, sigvyz, sigvzx, &
      soundsp, viscmax, uvar, off
  double precision :: a1, a2, g, g2, lame, a11, a22
  integer :: i
  a1 = uparam(1)
  a2 = uparam(2)
  g = uparam(3)
  lame = uparam(4)
  a11 = uparam(5)
  a22 = a11
  write(*,*) '( ------sigeps------)'
  write(*,*) '( UPARAM(1) =', uparam(1), ')'
  write(*,*) '( UPARAM(2) =', uparam(2), ')'
  write(*,*) '( UPARAM(3) =', uparam(3), ')'
  write(*,*) '( UPARAM(4) =', uparam(4), ')'
  write(*,*) '( UPARAM(5) =', uparam(5), ')'
  write(*,*) '( A1 =', a1, ')'
  write(*,*) '( A2 =', a2, ')'
  write(*,*) '( G =', g, ')'
  write(*,*) '( lAME =', lame, ')'
  write(*,*) '( A11 =', a11, ')'
  write(*,*) '( ======sigeps=======)'
  if (nel <= 0) return
  g2 = g + g
  do i = 1, nel
    write(*,*) '( ------sigeps------SIGNXX)'
    signxx(i) = ((a11*depsxx(i) + sigoxx(i)) + lame*depsyy(i)) + lame*depszz(i)
    signyy(i) = ((sigoyy(i) + lame*depsxx(i)) + a11*depsyy(i)) + lame*depszz(i)
    signzz(i) = ((sigozz(i) + lame*depsxx(i)) + lame*depsyy(i)) + a11*depszz(i)
    signxy(i) = depsxy(i)*g2 + sigoxy(i)
    signyz(i) = depsyz(i)*g2 + sigoyz(i)
    signzx(i) = depszx(i)*g2 + sigozx(i)
    write(*,*) '( RHO(I)=====)', rho(i)
    write(*,*) '( RHO0(I)=====)', rho0(i)
    soundsp(i) = sqrt(a22/rho(i))
    write(*,*) '( SQRT(A22/RHO(I))=====)', soundsp(i)
    write(*,*) '( SOUNDSP(I)=====)', soundsp(i)
    viscmax(i) = 0.0d0
  end do
end subroutine sigeps29
