! The failure model 4 reader in Fortran, bound to the slot's name with BIND(C).
subroutine lecr04(iin, iout, uparam, maxuparam, nuparam, nuvar, ifunc, maxfunc, nfunc, a10) &
    bind(C, name='LECR04')
  use zeluser
  implicit none
  integer :: iin, iout, maxuparam, nuparam, nuvar, ifunc(*), maxfunc, nfunc
  double precision :: uparam(*), a10
  double precision :: emax
  integer :: shell_mode, solid_mode
  read(iin, '(F20.0, 2I10)') emax, shell_mode, solid_mode
  if (emax == 0.0d0) emax = 1.0e30
  if (shell_mode == 0) shell_mode = 1
  if (solid_mode == 0) solid_mode = 1
  uparam(1) = emax
  uparam(2) = shell_mode
  uparam(3) = solid_mode
  nuparam = 3
  nuvar = 0
  if (shell_mode == 2) nuvar = 1
  nfunc = 0
  write(iout, '(5X, A, /, 5X, A, /, 5X, A, E12.4, //)') &
      '        PARAMETER                       ', &
      '  -----------------------------         ', &
      'MAX PLASTIC DEFORMATION        .. . . . . =', emax
  if (shell_mode == 1) then
    write(iout, '(A)') '   SHELL ELEMENT DELETION '
  else if (shell_mode == 2) then
    write(iout, '(A)') '    SHELL TENSOR STRESS OF LAYER WILL BE VANISHED '
  end if
  if (solid_mode == 1) then
    write(iout, '(A)') '   SOLID ELEMENT  DELETION '
  else if (solid_mode == 2) then
    write(iout, '(A)') '    DEVIATORIC STRESS WILL BE VANISHED '
  end if
end subroutine lecr04
