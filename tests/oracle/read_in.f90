! Fw.d and Iw input fields read from a formatted external file, blanks
! null, short records padded. Produces read_in.golden, read by
! tests/edit_test.cpp.
! Regenerate (from tests/oracle):
!   gfortran -O0 -o /tmp/read_in read_in.f90 && /tmp/read_in < read_cases.txt > read_in.golden
! Input: records "Fw.d|text" or "Iw|text"; the text becomes one record of a
! scratch file, read with that one edit descriptor (a text shorter than w
! ends the record inside the field). Generated cases follow the listed ones.
! Output records: "F w d|text|iostat|iomsg|hex of the REAL(8) bits" and
! "I w 0|text|iostat|iomsg|value"; the variable keeps -12345 on error.
program read_in
  implicit none
  character(len=2000) :: line
  character(len=1), parameter :: tab = char(9), eacute = char(233)
  character(len=*), parameter :: num_al = '0123456789 .eEdDqQ+-,'
  character(len=*), parameter :: odd_al = 'x_/*;:()aAiInNfFtTyY' // tab // eacute
  character(len=*), parameter :: tail_al = ' a().'
  character(len=12), parameter :: words(16) = [character(len=12) :: 'inf', 'Inf', 'INFINITY', &
    'infinity', 'nan', 'NaN', 'NAN', 'nan(', 'nan()', '(abc)', '(', ')', 'infin', 'e', 'd+', 'q-']
  integer(8) :: s
  character(len=10), parameter :: limits(6) = [character(len=10) :: '2147483647', &
    '2147483648', '2147483649', '214748364', '4294967295', '4294967296']
  integer :: ios, n, p, i, j, k, w, d, m
  character(len=200) :: text
  character(len=3) :: suffix

  do
    read(*, '(A)', advance='no', size=n, iostat=ios) line
    if (is_iostat_end(ios)) exit
    p = index(line(1:n), '|')
    call field_of(line(1:p-1), w, d)
    call one(line(1:1), w, d, line(p+1:n))
  end do

  ! Every tail of up to three characters after NaN, Inf and Infinity.
  do m = 0, 3
    do i = 0, len(tail_al)**m - 1
      k = i
      suffix = ''
      do j = 1, m
        suffix(j:j) = tail_al(mod(k, len(tail_al)) + 1:mod(k, len(tail_al)) + 1)
        k = k / len(tail_al)
      end do
      call one('F', 20, 0, 'NaN' // suffix(1:m))
      call one('F', 20, 0, 'Inf' // suffix(1:m))
      call one('F', 20, 0, 'Infinity' // suffix(1:m))
    end do
  end do

  s = int(z'1F2E3D4C5B6A7988', 8)
  ! Random texts over the characters a real field may meet.
  do i = 1, 1500
    n = rnd(13)
    text = ''
    if (rnd(10) < 5) then
      do j = 1, n
        if (rnd(20) == 0) then
          k = rnd(len(odd_al)) + 1
          text(j:j) = odd_al(k:k)
        else
          k = rnd(len(num_al)) + 1
          text(j:j) = num_al(k:k)
        end if
      end do
    else
      n = 0
      do j = 1, rnd(4) + 1
        k = rnd(24)
        if (k < 16) then
          text(n+1:) = trim(words(k+1))
          n = n + len_trim(words(k+1))
        else
          text(n+1:n+1) = ' 1a-+., '(k-15:k-15)
          n = n + 1
        end if
      end do
    end if
    if (rnd(4) == 0) then
      k = rnd(3) + 1
      text = repeat(' ', k) // text(1:n)
      n = n + k
    end if
    if (rnd(5) == 0) then
      k = rnd(4)
      text = sign_text(k) // text(1:n)
      n = n + len(sign_text(k))
    end if
    w = rnd(25) + 1
    d = pick([0, 0, 0, 1, 2, 3, 5])
    call one('F', w, d, text(1:n))
    call one('I', rnd(15) + 1, 0, text(1:n))
  end do
  ! Random numbers: digits, a point somewhere, exponents near every limit.
  do i = 1, 1500
    n = rnd(30) + 1
    text = ''
    do j = 1, n
      text(j:j) = char(ichar('0') + rnd(10))
    end do
    if (rnd(3) == 0) then
      k = rnd(8) + 1
      text = repeat('0', k) // text(1:n)
      n = n + k
    end if
    if (rnd(10) < 7) then
      k = rnd(n + 1)
      text = text(1:k) // '.' // text(k+1:n)
      n = n + 1
    end if
    k = rnd(3)
    if (k > 0) then
      text = '+-'(k:k) // text(1:n)
      n = n + 1
    end if
    if (rnd(10) < 6) then
      k = pick([61, 661, 19999, 24001])
      k = rnd(k) - k / 2
      j = rnd(7) + 1
      if (j < 7) then
        text(n+1:n+1) = 'eEdDqQ'(j:j)
        n = n + 1
      end if
      write(text(n+1:), '(SP,I0)') k
      n = len_trim(text)
    end if
    if (rnd(5) == 0) then
      k = rnd(n + 1)
      text = text(1:k) // ' ' // text(k+1:n)
      n = n + 1
    end if
    w = pick([n, n + 5, max(1, n - 3), 40])
    d = pick([0, 0, 1, 3, 7, 20])
    call one('F', w, d, text(1:n))
  end do
  ! Random integers around the INTEGER(4) limits.
  do i = 1, 800
    n = rnd(13) + 1
    text = ''
    do j = 1, n
      text(j:j) = char(ichar('0') + rnd(10))
    end do
    if (rnd(3) == 0) then
      text = limits(rnd(6) + 1)
      n = len_trim(text)
      if (rnd(2) == 0) then
        text(n+1:n+1) = char(ichar('0') + rnd(10))
        n = n + 1
      end if
    end if
    k = rnd(5)
    if (k < 4) then
      text = sign_text(k) // text(1:n)
      n = n + len(sign_text(k))
    end if
    w = pick([n, n + 4, max(1, n - 2)])
    call one('I', w, 0, text(1:n))
  end do
contains
  ! One of the values, chosen at random.
  integer function pick(a)
    integer, intent(in) :: a(:)
    pick = a(rnd(size(a)) + 1)
  end function

  ! A sign, with or without a blank after it.
  function sign_text(k) result(t)
    integer, intent(in) :: k
    character(len=:), allocatable :: t
    t = '+'
    if (mod(k, 2) == 1) t = '-'
    if (k >= 2) t = t // ' '
  end function

  ! Next pseudo-random number in 0 .. k-1 (xorshift, reproducible).
  integer function rnd(k)
    integer, intent(in) :: k
    s = ieor(s, ishft(s, 13)); s = ieor(s, ishft(s, -7)); s = ieor(s, ishft(s, 17))
    rnd = int(mod(ishft(s, -1), int(k, 8)))
  end function

  subroutine field_of(spec, w, d)
    character(len=*), intent(in) :: spec
    integer, intent(out) :: w, d
    integer :: q
    q = index(spec, '.')
    d = 0
    if (q == 0) then
      read(spec(2:), *) w
    else
      read(spec(2:q-1), *) w
      read(spec(q+1:), *) d
    end if
  end subroutine

  subroutine one(kind, w, d, rec)
    character(len=1), intent(in) :: kind
    integer, intent(in) :: w, d
    character(len=*), intent(in) :: rec
    character(len=40) :: fmt
    character(len=200) :: msg
    integer :: u, ios
    double precision :: x
    integer(4) :: iv
    open(newunit=u, status='scratch', form='formatted')
    write(u, '(A)') rec
    rewind(u)
    msg = ''
    x = -12345d0
    iv = -12345
    if (kind == 'I') then
      write(fmt, '(A,I0,A)') '(I', w, ')'
      read(u, fmt, iostat=ios, iomsg=msg) iv
      write(*, '(A,I0,A,A,A,I0,A,A,A,I0)') 'I ', w, ' 0|', rec, '|', ios, '|', trim(msg), '|', iv
    else
      write(fmt, '(A,I0,A,I0,A)') '(F', w, '.', d, ')'
      read(u, fmt, iostat=ios, iomsg=msg) x
      write(*, '(A,I0,A,I0,A,A,A,I0,A,A,A,Z16.16)') 'F ', w, ' ', d, '|', rec, '|', ios, '|', &
        trim(msg), '|', transfer(x, 1_8)
    end if
    close(u)
  end subroutine
end program
