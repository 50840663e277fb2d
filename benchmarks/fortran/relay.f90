! The engine scratch relay done the GNU Fortran way, per call: a formatted scratch unit
! 310000 + thread index opened, written by the user routine, rewound, read back line by
! line into a 500-character line whose significant length goes to the host, and closed.

! One engine call: NLINES = 0 stands for a type number that selects no routine.
subroutine fb_relay(nlines) bind(C, name='fb_relay')
  use iso_c_binding, only: c_int
  implicit none
  integer(c_int), intent(in) :: nlines
  integer, external :: bench_thread_index
  character(len=500) :: line
  integer :: iunit, length
  iunit = 310000 + bench_thread_index()
  open(unit=iunit, status='SCRATCH', form='FORMATTED', access='SEQUENTIAL')
  if (nlines > 0) call bench_lines(iunit, nlines)  ! the user routine (lines.f90)
  rewind(iunit)
  do
    read(iunit, '(A)', end=100) line
    length = len_trim(line)
    call bench_write_line(line, length)
  end do
100 close(iunit)
end subroutine fb_relay

! Standard output held by the runtime goes out.
subroutine fb_flush_stdout() bind(C, name='fb_flush_stdout')
  implicit none
  flush(6)
end subroutine fb_flush_stdout
