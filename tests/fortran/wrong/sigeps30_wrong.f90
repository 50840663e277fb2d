! A stress update whose argument list does not fit its slot: UPARAM in single precision,
! a CHARACTER argument, whose hidden length is one argument more than the slot passes,
! and arrays the routine would take by descriptor (assumed shape, allocatable).
! Its library must fail to build (the test fortran_wrong_arguments_fail_the_build).
subroutine sigeps30(nel, nuparam, nuvar, nfunc, ifunc, npf, tf, time, timestep, uparam, rho0, rho, &
    a13, a14, a15, a16, a17, a18, a19, a20, a21, a22, a23, a24, a25, a26, a27, a28, a29, a30, &
    a31, a32, a33, a34, a35, a36, a37, a38, a39, a40, a41, a42, a43, a44, a45, a46, a47, a48, &
    a49, a50, a51, a52, a53, title)
  use zeluser, only: zeluser_stdout_unit
  implicit none
  integer :: nel, nuparam, nuvar, nfunc, ifunc(*), npf(*)
  real :: uparam(*)
  double precision :: tf(*), time, timestep, rho0(:)
  double precision, allocatable :: rho(:)
  double precision :: a13, a14, a15, a16, a17, a18, a19, a20, a21, a22, a23, a24, a25, a26, a27, a28, &
      a29, a30, a31, a32, a33, a34, a35, a36, a37, a38, a39, a40, a41, a42, a43, a44, a45, a46, a47, a48, &
      a49, a50, a51, a52, a53
  character(len=*) :: title
  write(zeluser_stdout_unit, *) title, uparam(1)
end subroutine sigeps30
