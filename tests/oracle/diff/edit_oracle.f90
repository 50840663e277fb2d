! The gfortran side of the differential run of the output edit descriptors
! (run.sh). Reads one case a line: columns 1-6 the field width to print
! (0: the whole field less trailing blanks, for F0 and I0), 8-47 the format,
! 49 on the value: 16 hex digits of a REAL(8) (kind R), 8 of a REAL(4) (kind F), an
! integer, or T / F. The format * writes the value list-directed.
! Writes the field between bars, or "!" and the runtime's message.
program edit_oracle
  implicit none
  character(len=200) :: line
  character(len=40) :: fmt
  character(len=2000) :: field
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
    else if (kind == 'R') then
      read(line(51:66), '(Z16)') bits
      write(field, fmt, iostat=wio, iomsg=msg) transfer(bits, 1d0)
    else if (kind == 'F') then
      read(line(51:58), '(Z8)') bits4
      write(field, fmt, iostat=wio, iomsg=msg) transfer(bits4, 1.0)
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
end program
