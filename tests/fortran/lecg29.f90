! The property 29 reader in Fortran, calling host service 50 through the module's interface.
subroutine lecg29(iin, iout, nuvar, a4)
  use zeluser, only: host_service_50
  implicit none
  integer :: iin, iout, nuvar, a4
  integer :: mid
  write(*,*) 'BEGIN LECG'
  nuvar = 7
  mid = 1
  write(*,*) 'MID1===========', mid
  call host_service_50(1, mid, 31)
  write(*,*) 'MID1===========', mid
  write(iout, '(5X, A, /, 5X, A, //, 5X, A, I8)') '  PROPERTY read success!  ', &
      '  -----------------------  ', 'USER MATERIAL ID  . . . . . . . . . . .=', mid
end subroutine lecg29
