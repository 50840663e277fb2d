! The runtime's own read-back of a case of scratch_payload: written on a fresh scratch
! unit, rewound, read with (A) into a 500-character line, each record handed to the test
! at its significant length.
subroutine scratch_oracle(k) bind(C, name='scratch_oracle')
  use iso_c_binding, only: c_int, c_char
  implicit none
  integer(c_int), intent(in) :: k
  interface
    subroutine scratch_oracle_record(line, length) bind(C, name='scratch_oracle_record')
      import :: c_int, c_char
      character(kind=c_char), intent(in) :: line(*)
      integer(c_int), intent(in) :: length
    end subroutine scratch_oracle_record
  end interface
  character(len=500) :: line
  integer :: status, iu
  iu = 99
  open(unit=iu, status='SCRATCH', form='FORMATTED', access='SEQUENTIAL')
  call scratch_payload(iu, int(k))
  rewind(iu)
  do
    read(iu, '(A)', iostat=status) line
    if (status /= 0) exit
    call scratch_oracle_record(line, int(len_trim(line), c_int))
  end do
  close(iu)
end subroutine scratch_oracle
