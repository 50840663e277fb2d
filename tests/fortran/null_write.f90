! A law that crashes, for the test of Windows crash reports: SIGEPS30 writes through a
! pointer to address 0, made at run time so that the compiler cannot see it coming.
subroutine lecm30(iin, iout, uparam, maxuparam, nuparam, nuvar, ifunc, maxfunc, nfunc, stifint)
  implicit none
  integer :: iin, iout, maxuparam, nuparam, nuvar, ifunc(*), maxfunc, nfunc
  double precision :: uparam(maxuparam), stifint
  read(iin, '(F20.0)') uparam(1)
  nuparam = 1
  nuvar = 0
  nfunc = 0
  stifint = uparam(1)
end subroutine lecm30

subroutine sigeps30(nel, nuparam, nuvar, nfunc, ifunc, npf, tf, time, timestep, uparam, &
    rho0, rho, volume, eint, ngl, a16, a17, a18, a19, a20, depsxx)
  use, intrinsic :: iso_c_binding, only: c_f_pointer, c_intptr_t, c_null_ptr
  implicit none
  integer :: nel, nuparam, nuvar, nfunc, ifunc(*), npf(*), ngl(*), a16, a17, a18, a19, a20
  double precision :: tf(*), time, timestep, uparam(*), rho0(nel), rho(nel), volume(nel), eint(nel)
  double precision :: depsxx(nel)
  double precision, pointer :: nowhere
  call c_f_pointer(transfer(int(nuvar, c_intptr_t), c_null_ptr), nowhere)
  nowhere = depsxx(1)
end subroutine sigeps30
