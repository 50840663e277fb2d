! Formatted WRITE statements with a format string and their items, to an external
! file. Produces format_out.golden, read by tests/format_test.cpp.
! Regenerate (from tests/oracle):
!   gfortran -O0 -o /tmp/format_out format_out.f90 && /tmp/format_out < format_cases.txt > format_out.golden
! Input: one case a line, "items|format|item|item|...": the items' types, one letter
! each (I INTEGER(8), R REAL(8) given as 16 hex digits, F REAL(4) as 8, L LOGICAL,
! C CHARACTER), in one
! of the orders this program can write: none, all of one type, or C then I or R.
! Output: the case, then "=>", the number of records the file holds, ":" and the
! records joined by "|"; or "=>!" and the runtime's message (new lines as "~").
program format_out
  implicit none
  character(len=1000) :: line, fmt, text
  character(len=3000) :: msg
  character(len=100) :: items, tok(40)
  integer :: n, ios, p, q, k, u, nt
  integer(8) :: iv(40), bits
  double precision :: rv(40)
  real :: fv(40)
  integer(4) :: bits4
  logical :: lv(40)
  character(len=:), allocatable :: cv, out
  character(len=1) :: c
  do
    read(*, '(A)', iostat=ios) line
    if (ios /= 0) exit
    n = len_trim(line)
    if (n == 0) cycle
    p = index(line, '|')
    items = line(1:p-1)
    q = index(line(p+1:n), '|')
    if (q == 0) then
      fmt = line(p+1:n)
      text = ''
    else
      fmt = line(p+1:p+q-1)
      text = line(p+q+1:n)
    end if
    ! the items, "|"-separated
    nt = 0
    if (len_trim(items) > 0 .and. q > 0) then
      p = 1
      do
        q = index(text(p:), '|')
        nt = nt + 1
        if (q == 0) then
          tok(nt) = text(p:len_trim(text))
          exit
        end if
        tok(nt) = text(p:p+q-2)
        p = p + q
      end do
    end if
    do k = 1, nt
      c = items(k:k)
      if (c == 'I') read(tok(k), *) iv(k)
      if (c == 'R') then
        read(tok(k), '(Z16)') bits
        rv(k) = transfer(bits, 1d0)
      end if
      if (c == 'F') then
        read(tok(k), '(Z8)') bits4
        fv(k) = transfer(bits4, 1.0)
      end if
      if (c == 'L') lv(k) = tok(k)(1:1) == 'T'
    end do
    open(newunit=u, file='format_out.tmp', status='replace', form='formatted')
    msg = ''
    select case (trim(items(1:1)) // merge(items(2:2), ' ', len_trim(items) > 1))
    case ('')
      write(u, trim(fmt), iostat=ios, iomsg=msg)
    case ('I', 'II')
      write(u, trim(fmt), iostat=ios, iomsg=msg) iv(1:nt)
    case ('R', 'RR')
      write(u, trim(fmt), iostat=ios, iomsg=msg) rv(1:nt)
    case ('F', 'FF')
      write(u, trim(fmt), iostat=ios, iomsg=msg) fv(1:nt)
    case ('L', 'LL')
      write(u, trim(fmt), iostat=ios, iomsg=msg) lv(1:nt)
    case ('C')
      write(u, trim(fmt), iostat=ios, iomsg=msg) trim(tok(1))
    case ('CC')
      write(u, trim(fmt), iostat=ios, iomsg=msg) (trim(tok(k)), k = 1, nt)
    case ('CI')
      write(u, trim(fmt), iostat=ios, iomsg=msg) trim(tok(1)), iv(2:nt)
    case ('CR')
      write(u, trim(fmt), iostat=ios, iomsg=msg) trim(tok(1)), rv(2:nt)
    case ('IC')
      write(u, trim(fmt), iostat=ios, iomsg=msg) iv(1), trim(tok(2))
    case ('RC')
      write(u, trim(fmt), iostat=ios, iomsg=msg) rv(1), trim(tok(2))
    case ('RL')
      write(u, trim(fmt), iostat=ios, iomsg=msg) rv(1), lv(2)
    case ('IR')
      write(u, trim(fmt), iostat=ios, iomsg=msg) iv(1), rv(2:nt)
    case default
      stop 'unknown item types'
    end select
    close(u)
    if (ios /= 0) then
      do k = 1, len_trim(msg)
        if (msg(k:k) == char(10)) msg(k:k) = '~'
      end do
      write(*, '(A,A,A)') line(1:n), '=>!', trim(msg)
      cycle
    end if
    ! the file's bytes, records joined by "|"
    open(newunit=u, file='format_out.tmp', access='stream', form='unformatted', status='old')
    inquire(unit=u, size=k)
    allocate(character(len=k) :: cv)
    if (k > 0) read(u) cv
    close(u, status='delete')
    out = ''
    nt = 0
    do p = 1, k
      if (cv(p:p) == char(10)) then
        nt = nt + 1
        if (p < k) out = out // '|'
      else
        out = out // cv(p:p)
      end if
    end do
    write(*, '(A,A,I0,A,A)') line(1:n), '=>', nt, ':', out
    deallocate(cv)
  end do
end program
