! A law with a bounds error, for the test of debug builds: the reader says the law keeps two
! state values per element, SIGEPS30 declares its argument 53 as UVAR(NEL, NUVAR) and writes
! a third. Built for debugging, the runtime stops at that line; built as usual, the write
! lands beside the array unnoticed.
subroutine lecm30(iin, iout, uparam, maxuparam, nuparam, nuvar, ifunc, maxfunc, nfunc, stifint)
  implicit none
  integer :: iin, iout, maxuparam, nuparam, nuvar, ifunc(*), maxfunc, nfunc
  double precision :: uparam(maxuparam), stifint
  read(iin, '(F20.0)') uparam(1)
  nuparam = 1
  nuvar = 2
  nfunc = 0
  stifint = uparam(1)
end subroutine lecm30

subroutine sigeps30(nel, nuparam, nuvar, nfunc, ifunc, npf, tf, time, timestep, uparam, &
    rho0, rho, volume, eint, ngl, a16, a17, a18, a19, a20, &
    depsxx, depsyy, depszz, depsxy, depsyz, depszx, a27, a28, a29, a30, a31, a32, &
    sigoxx, sigoyy, sigozz, sigoxy, sigoyz, sigozx, &
    signxx, signyy, signzz, signxy, signyz, signzx, a45, a46, a47, a48, a49, a50, &
    soundsp, viscmax, uvar)
  implicit none
  integer :: nel, nuparam, nuvar, nfunc, ifunc(*), npf(*), ngl(*), a16, a17, a18, a19, a20
  double precision :: tf(*), time, timestep, uparam(*), rho0(nel), rho(nel), volume(nel), eint(nel)
  double precision, dimension(nel) :: depsxx, depsyy, depszz, depsxy, depsyz, depszx, &
      a27, a28, a29, a30, a31, a32, sigoxx, sigoyy, sigozz, sigoxy, sigoyz, sigozx, &
      signxx, signyy, signzz, signxy, signyz, signzx, a45, a46, a47, a48, a49, a50, soundsp, viscmax
  double precision :: uvar(nel, nuvar)
  integer :: i, k
  do i = 1, nel
    signxx(i) = sigoxx(i) + uparam(1)*depsxx(i)
    soundsp(i) = 1d0
    viscmax(i) = 0d0
    uvar(i, 1) = uvar(i, 1) + depsxx(i)
    do k = 2, nuvar + 1
      uvar(i, k) = uvar(i, k - 1)
    end do
  end do
end subroutine sigeps30
