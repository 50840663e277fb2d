! What a Fortran spring writes on its scratch unit, by case, for the test of the bridge's
! read-back (RUSER29, engine_routines.f90) against the runtime reading back the same
! records itself (scratch_oracle.f90, in the test program).
subroutine scratch_payload(iu, k)
  implicit none
  integer, intent(in) :: iu, k
  character(len=500) :: line
  integer :: n
  select case (k)
  case (1)  ! plain records, an empty one, trailing blanks, tabs, list-directed numbers
    write(iu, '(A)') 'alpha'
    write(iu, '(A)') ''
    write(iu, '(A)') 'trailing blanks   '
    write(iu, '(A)') char(9) // 'tab  ' // char(9)
    write(iu, *) 'numbers', 1.5d0, -3, .true.
  case (2)  ! carriage returns inside a record, at its end, twice in a row
    write(iu, '(A)') 'AB' // char(13) // 'CD'
    write(iu, '(A)') 'EF' // char(13)
    write(iu, '(A)') 'GH' // char(13) // char(13) // 'IJ  '
  case (3)  ! records longer than the 500 characters read back, one longer than a read
    write(iu, '(A)') repeat('x', 498) // 'yz' // repeat('w', 100)
    write(iu, '(A)') repeat('v', 9000) // 'end'
    write(iu, '(A)') 'after the long ones'
  case (4)  ! a record a non-advancing WRITE leaves open
    write(iu, '(A)') 'closed record'
    write(iu, '(A)', advance='no') 'open record'
  case (5)  ! an open record that ends in a carriage return
    write(iu, '(A)', advance='no') 'open with CR' // char(13)
  case (6)  ! the routine reads its own record back, then writes after it
    write(iu, '(A)') 'first of this call'
    rewind(iu)
    read(iu, '(A)') line
    write(iu, '(A)') 'read back: ' // trim(line)
  case (7)  ! many records, more than a read of the file takes at once
    do n = 1, 300
      write(iu, '(A, I4, A)') 'record', n, ' of sixty characters 0123456789012345678901234567890'
    end do
  case (8)  ! the routine asks where it is: INQUIRE on its unit
    write(iu, '(A)') 'before inquire'
    inquire(unit=iu, size=n)
    write(iu, '(A, I0)') 'size ', n
  case (10)  ! the routine starts its unit anew on a scratch file of its own
    write(iu, '(A)') 'on the first file'
    close(iu)
    open(unit=iu, status='SCRATCH', form='FORMATTED', access='SEQUENTIAL')
    write(iu, '(A)') 'on a new file'
  end select
end subroutine scratch_payload
