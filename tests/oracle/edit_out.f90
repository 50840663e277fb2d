! Ew.d and Iw[.m] output fields. Produces edit_out.golden, read by
! tests/edit_test.cpp.
! Regenerate (from tests/oracle):
!   gfortran -O0 -o /tmp/edit_out edit_out.f90 && /tmp/edit_out > edit_out.golden
! Records: "E w d hex |field|" with the 16 hex digits of the REAL(8) bits,
! and "I w m value |field|" (m = -1 for plain Iw).
program edit_out
  use, intrinsic :: ieee_arithmetic
  implicit none
  integer, parameter :: ew(*) = [12, 10, 9, 11, 8, 12, 6, 25, 40, 14, 3, 1, 5, 10, 4, 7, 60]
  integer, parameter :: ed(*) = [ 4,  4, 4,  4, 4,  2, 1, 17, 30,  6, 1, 1, 2,  3, 1, 1, 50]
  integer, parameter :: iw(*) = [8, 4, 4, 6, 3, 1, 1, 20, 11, 5, 2, 10, 4, 19]
  integer, parameter :: im(*) = [-1, 4, -1, 3, 3, -1, 0, -1, -1, 0, 2, 10, 0, 19]
  double precision, parameter :: reals(*) = [210000d0, 0.3d0, -210000d0, 0d0, 0.99995d0, &
    0.99994999d0, 1d100, 1d-100, 1d300, 1d-300, 0.125d0, 0.375d0, 0.625d0, 0.25d0, 2.5d0, &
    9.5d0, 99.5d0, 0.75d0, 1.5d0, 1d30, dble(1e30), -0.5d0, 9.99999d99, 9.9995d99, &
    1.7976931348623157d308, 2.2250738585072014d-308, 123.456d0, -1d-5, 0.05d0, dble(0.05), &
    1d0, -1d0, 0.1d0, dble(0.1), 230769.23076923075d0, 9.99995d0, 0.0999999d0, 1d-99, &
    9.9999d-100, 1d99, 9.99996d98, 0.1d0**9, 1d0/3d0, -2d0/3d0, 1d10, 4.5d0, 0.45d0]
  integer(8), parameter :: ints(*) = [1234_8, 29_8, -29_8, 0_8, 123456789_8, -1234567_8, &
    12345678_8, -huge(1_8)-1, huge(1_8), 99999_8, 9_8, -9_8, 10_8, -10_8, 2147483647_8, &
    -2147483648_8, 100000_8, -100000_8, 999_8, -999_8, 1_8, -1_8]
  double precision :: x
  integer(8) :: s
  integer :: i, k

  do i = 1, size(reals)
    call put_e(reals(i))
    call put_e(-reals(i))
  end do
  call put_e(nearest(0d0, 1d0))
  call put_e(-nearest(0d0, 1d0))
  call put_e(ieee_value(x, ieee_positive_inf))
  call put_e(ieee_value(x, ieee_negative_inf))
  call put_e(ieee_value(x, ieee_quiet_nan))
  call put_e(-ieee_value(x, ieee_quiet_nan))
  s = int(z'5DEECE66D1234567', 8)
  do i = 1, 150
    s = ieor(s, ishft(s, 13)); s = ieor(s, ishft(s, -7)); s = ieor(s, ishft(s, 17))
    if (iand(ishft(s, -52), int(z'7FF', 8)) == int(z'7FF', 8)) cycle
    call put_e(transfer(s, x))
  end do

  do i = 1, size(ints)
    call put_i(ints(i))
  end do
  do i = 1, 120
    s = ieor(s, ishft(s, 13)); s = ieor(s, ishft(s, -7)); s = ieor(s, ishft(s, 17))
    k = int(mod(abs(s), 63_8))
    call put_i(ishft(s, -k))
  end do
contains
  subroutine put_e(v)
    double precision, intent(in) :: v
    character(len=20) :: fmt
    character(len=80) :: field
    integer :: j
    do j = 1, size(ew)
      write(fmt, '(A,I0,A,I0,A)') '(E', ew(j), '.', ed(j), ')'
      write(field, fmt) v
      write(*, '(A,I0,A,I0,A,Z16.16,A,A,A)') 'E ', ew(j), ' ', ed(j), ' ', transfer(v, 1_8), &
        ' |', field(1:ew(j)), '|'
    end do
  end subroutine
  subroutine put_i(v)
    integer(8), intent(in) :: v
    character(len=20) :: fmt
    character(len=80) :: field
    integer :: j
    do j = 1, size(iw)
      if (im(j) < 0) then
        write(fmt, '(A,I0,A)') '(I', iw(j), ')'
      else
        write(fmt, '(A,I0,A,I0,A)') '(I', iw(j), '.', im(j), ')'
      end if
      write(field, fmt) v
      write(*, '(A,I0,A,I0,A,I0,A,A,A)') 'I ', iw(j), ' ', im(j), ' ', v, ' |', field(1:iw(j)), '|'
    end do
  end subroutine
end program
