! Engine routines in Fortran with twins in C++ (twins.cpp): a spring that writes to its
! scratch unit, a sensor that traces, and a solid element that uses the host services.

! Writes to the scratch unit it is handed: a text, an empty line, list-directed numbers,
! a line longer than the relay's 500 characters, and its unit on standard output.
subroutine ruser30(a1, iu)
  implicit none
  integer :: a1, iu
  write(iu, '(A)') 'RUSER30 spring'
  write(iu, '(A)') ''
  write(iu, *) 'force', 1.5d0, iu
  write(iu, '(A, I7)') 'unit', iu
  write(iu, '(A)') repeat('x', 498) // 'yz' // repeat('w', 100)
  print *, 'RUSER30 on unit', iu
end subroutine ruser30

subroutine user_sens1(a1)
  implicit none
  integer :: a1
  write(6, *) 'USER_SENS1', 0.1d0, -2.5d-20, 12345
  write(*, '(A, I4.3)') 'sensor ', 7
end subroutine user_sens1

! Thread index, a relayed line of its own through host_write_line, a scratch line, then
! host_stop with code 3.
subroutine suser30(nel, a2, iu)
  implicit none
  integer :: nel, a2, iu
  integer, external :: host_thread_index
  character(len=500) :: line
  integer :: t
  t = host_thread_index()
  write(iu, '(A, I5)') 'SUSER30 thread', t
  write(line, '(A, I5)') 'SUSER30 direct', t
  call host_write_line(line, len_trim(line))
  write(*, *) 'SUSER30 before stop', t
  call host_stop(3)
  write(*, *) 'SUSER30 after stop'
end subroutine suser30

! The user window: reads two records of its input file on unit 30 and lists them, with a
! number, on its scratch unit 31, and traces one line.
subroutine userwi(iin, iout)
  implicit none
  integer :: iin, iout
  character(len=40) :: first, second
  read(iin, '(A)') first
  read(iin, '(A)') second
  call window_line(iout, 'first  ' // first)
  call window_line(iout, 'second ' // second)
  write(iout, *) 'window', 2.0d0**60, iin, iout
  write(*, *) 'USERWI read', len_trim(first) + len_trim(second)
end subroutine userwi

! A helper routine of the user's own, which fills no slot (the build says so).
subroutine window_line(iu, text)
  implicit none
  integer :: iu
  character(len=*) :: text
  write(iu, '(A)') trim(text)
end subroutine window_line

! A sensor that calls a slot of the library's own, the empty SIGEPS31, under its Fortran
! name: the missing routine report comes between its two lines.
subroutine user_sens2(a1)
  implicit none
  integer :: a1, nel
  double precision :: d(1)
  nel = 0
  write(*, *) 'USER_SENS2 before'
  call sigeps31(nel, d, d, d, d, d, d, d, d, d, d, d, d, d, d, d, d, d, d, d, d, d, d, d, d, d, d, &
      d, d, d, d, d, d, d, d, d, d, d, d, d, d, d, d, d, d, d, d, d, d, d, d, d, d, d)
  write(*, *) 'USER_SENS2 after'
end subroutine user_sens2

! ENG_RUSER type 29: what scratch_payloads.f90 writes for the case in the first argument. Case 9 calls a host service
! inside the item list of a WRITE to standard output.
subroutine ruser29(k, iu)
  implicit none
  integer :: k, iu
  integer, external :: host_thread_index
  if (k == 9) then
    write(*, *) 'RUSER29 thread', host_thread_index()
  else
    call scratch_payload(iu, k)
  end if
end subroutine ruser29
