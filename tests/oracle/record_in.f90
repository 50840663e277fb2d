! Formatted READ statements on files whose records hold carriage returns, NUL
! characters or fewer columns than an A field. Produces record_in.golden, read
! by tests/format_test.cpp.
! Regenerate (from tests/oracle):
!   gfortran -O0 -o /tmp/record_in record_in.f90 && /tmp/record_in < record_in_cases.txt > record_in.golden
! Input: one case a line, "content|read|read|...": the file's bytes with \r, \n, \0
! and \\ escaped, then one READ statement after another, each the inside of its
! format: Fw.d, Iw or Aw fields of one kind, and nX.
! Output: the case, then for each READ "=>" and what it read: "F:" and the hex of the
! REAL(8) values, "I:" and the integers, "A:" and each field in brackets, all comma
! separated; or "!", the iostat and the runtime's message.
program record_in
  implicit none
  character(len=2000) :: line, content, fmt
  character(len=300) :: msg
  character(len=600) :: av(20)
  double precision :: rv(20)
  integer :: iv(20), aw(20)
  integer :: n, ios, p, q, k, u, nc, nf, rio
  character(len=1) :: kind
  character(len=:), allocatable :: out
  do
    read(*, '(A)', iostat=ios) line
    if (ios /= 0) exit
    n = len_trim(line)
    if (n == 0) cycle
    p = index(line(1:n), '|')
    ! the file
    nc = 0
    k = 1
    do while (k < p)
      if (line(k:k) == '\' .and. k + 1 < p) then
        k = k + 1
        select case (line(k:k))
        case ('r'); content(nc+1:nc+1) = char(13)
        case ('n'); content(nc+1:nc+1) = char(10)
        case ('0'); content(nc+1:nc+1) = char(0)
        case default; content(nc+1:nc+1) = line(k:k)
        end select
      else
        content(nc+1:nc+1) = line(k:k)
      end if
      nc = nc + 1
      k = k + 1
    end do
    open(newunit=u, file='record_in.tmp', access='stream', form='unformatted', status='replace')
    write(u) content(1:nc)
    close(u)
    open(newunit=u, file='record_in.tmp', form='formatted', status='old', action='read')
    out = line(1:n)
    do while (p < n)
      q = index(line(p+1:n), '|')
      if (q == 0) then
        fmt = '(' // line(p+1:n) // ')'
        p = n
      else
        fmt = '(' // line(p+1:p+q-1) // ')'
        p = p + q
      end if
      ! the kind and number of the fields, and the A widths
      kind = 'X'
      nf = 0
      do k = 2, len_trim(fmt)
        if (index('FIA', fmt(k:k)) > 0) then
          kind = fmt(k:k)
          nf = nf + 1
          if (kind == 'A') read(fmt(k+1:scan(fmt(k+1:), ',)') + k - 1), *) aw(nf)
        end if
      end do
      msg = ''
      select case (kind)
      case ('F')
        read(u, trim(fmt), iostat=rio, iomsg=msg) rv(1:nf)
      case ('I')
        read(u, trim(fmt), iostat=rio, iomsg=msg) iv(1:nf)
      case default
        read(u, trim(fmt), iostat=rio, iomsg=msg) av(1:nf)
      end select
      if (rio /= 0) then
        out = out // '=>!' // itoa(rio) // ':' // trim(msg)
        exit
      end if
      out = out // '=>' // kind // ':'
      do k = 1, nf
        if (k > 1) out = out // ','
        select case (kind)
        case ('F'); out = out // hex(rv(k))
        case ('I'); out = out // itoa(iv(k))
        case ('A'); out = out // '[' // av(k)(1:aw(k)) // ']'
        end select
      end do
    end do
    close(u, status='delete')
    write(*, '(A)') out
  end do
contains
  function itoa(i) result(s)
    integer, intent(in) :: i
    character(len=:), allocatable :: s
    character(len=20) :: b
    write(b, '(I0)') i
    s = trim(b)
  end function
  function hex(x) result(s)
    double precision, intent(in) :: x
    character(len=16) :: s
    write(s, '(Z16.16)') transfer(x, 1_8)
  end function
end program
