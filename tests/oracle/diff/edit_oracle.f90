! The gfortran side of the differential run of the output edit descriptors
! (run.sh). Reads one case a line: columns 1-6 the field width to print
! (0: the whole field less trailing blanks, for F0 and I0), 8-47 the format,
! 49 on the value: 16 hex digits of a REAL(8) (kind R), 8 of a REAL(4) (kind F), an
! integer, or T / F. The format * writes the value list-directed.
! Writes the field between bars, or "!" and the runtime's message.
! Rounding F digits itself, the runtime may read past the digits it printed into its
! buffer, where an earlier field's digits still stand: a field with F or G is written
! twice, after a field that leaves 3s there and after one that leaves 0s, and where the
! two differ the line is "?", the first, "~", the second.
program edit_oracle
  implicit none
  character(len=200) :: line
  character(len=40) :: fmt
  character(len=2000) :: field, again
  character(len=300) :: msg
  integer :: n, ios, wio
  integer(8) :: bits, iv
  integer(4) :: bits4
  logical :: lv
  character(len=1) :: kind
  do
    read(*, '(A)', iostat=ios) line
    if (ios /= 0) exit
    read(line(1:6), *) n
    fmt = line(8:47)
    kind = line(49:49)
    field = ''
    msg = ''
    if (kind == 'R' .and. fmt == '*') then
      read(line(51:66), '(Z16)') bits
      write(field, *, iostat=wio, iomsg=msg) transfer(bits, 1d0)
    else if (kind == 'F' .and. fmt == '*') then
      read(line(51:58), '(Z8)') bits4
      write(field, *, iostat=wio, iomsg=msg) transfer(bits4, 1.0)
    else if (kind == 'R' .or. kind == 'F') then
      if (kind == 'R') read(line(51:66), '(Z16)') bits
      if (kind == 'F') read(line(51:58), '(Z8)') bits4
      if (scan(fmt, 'FG') > 0) then
        call write_real(field, 1d0 / 3d0)
        call write_real(again, 0d0)
        if (wio == 0 .and. field /= again) then
          write(*, '(A,A,A,A,A,A)') '?|', field(1:merge(len_trim(field), n, n == 0)), '|~|', &
            again(1:merge(len_trim(again), n, n == 0)), '|'
          cycle
        end if
      else
        call write_real(field, 0d0)
      end if
    else if (kind == 'I') then
      read(line(51:), *) iv
      write(field, fmt, iostat=wio, iomsg=msg) iv
    else
      lv = line(51:51) == 'T'
      write(field, fmt, iostat=wio, iomsg=msg) lv
    end if
    if (wio /= 0) then
      do n = 1, len_trim(msg)
        if (msg(n:n) == char(10)) msg(n:n) = '~'
      end do
      write(*, '(A,A)') '!', trim(msg)
    else if (n == 0) then
      write(*, '(A,A,A)') '|', trim(field), '|'
    else
      write(*, '(A,A,A)') '|', field(1:n), '|'
    end if
  end do
contains
  ! The case's real, from bits or bits4, with the case's format, after a field of
  ! `before` in F60.50 (at the same depth of calls, so in the same buffer).
  subroutine write_real(to, before)
    character(len=*), intent(inout) :: to
    double precision, intent(in) :: before
    write(to, '(F60.50)') before
    to = ''
    msg = ''
    if (kind == 'R') then
      write(to, fmt, iostat=wio, iomsg=msg) transfer(bits, 1d0)
    else
      write(to, fmt, iostat=wio, iomsg=msg) transfer(bits4, 1.0)
    end if
  end subroutine
end program
