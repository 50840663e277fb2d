! List-directed output of REAL(8) and INTEGER(4) items, as the trace lines
! write them. Produces list_out.golden, read by tests/edit_test.cpp.
! Regenerate (from tests/oracle):
!   gfortran -O0 -o /tmp/list_out list_out.f90 && /tmp/list_out > list_out.golden
! Each real record is: blank, 16 hex digits of the bits, blank, the 25
! columns of the item. Each integer record: blank, "I", blank, 11 columns.
program list_out
  implicit none
  integer(8) :: s, bits
  double precision :: x, base
  integer :: i, k
  integer(4) :: iv
  integer(4), parameter :: ints(*) = [0, 1, -1, 12345, -2147483647-1, 2147483647, &
                                      1000000000, -999999999, 99999]
  integer(8), parameter :: fixed(*) = [ &
    int(z'0000000000000000', 8), int(z'8000000000000000', 8), & ! +0, -0
    int(z'3FF0000000000000', 8), int(z'3FE0000000000000', 8), & ! 1, 0.5
    int(z'BFE0000000000000', 8), int(z'3FB999999999999A', 8), & ! -0.5, 0.1
    int(z'3FB9999999999999', 8), int(z'BFB999999999999A', 8), & ! below 0.1, -0.1
    int(z'4376345785D8A000', 8), int(z'4376345785D89FFF', 8), & ! 1e17 and below
    int(z'C376345785D8A000', 8), int(z'C376345785D89FFF', 8), &
    int(z'4376345785D8A001', 8), int(z'7FEFFFFFFFFFFFFF', 8), & ! above 1e17, huge
    int(z'FFEFFFFFFFFFFFFF', 8), int(z'0010000000000000', 8), & ! -huge, tiny
    int(z'0000000000000001', 8), int(z'8000000000000001', 8), & ! denormals
    int(z'000FFFFFFFFFFFFF', 8), int(z'0000000000000400', 8), &
    int(z'7FF0000000000000', 8), int(z'FFF0000000000000', 8), & ! +-Inf
    int(z'7FF8000000000000', 8), int(z'FFF8000000000000', 8), & ! NaNs
    int(z'7FF0000000000001', 8), int(z'3FEFFFFFFFFFFFFF', 8), & ! sNaN, below 1
    int(z'4024000000000000', 8), int(z'4023FFFFFFFFFFFF', 8), & ! 10, below 10
    int(z'4109A28000000000', 8), int(z'410C2B4A2BD6F5F7', 8), & ! 210000, 230769.23..
    int(z'3FA99999A0000000', 8), int(z'3F50624DD2F1A9FC', 8), & ! 0.05 single, 1e-3
    int(z'3FD3333333333333', 8), int(z'3FB99999A0000000', 8), & ! 0.3, 0.1 single
    int(z'3FE99999A0000000', 8), int(z'462945244D7A4AEA', 8), & ! 0.8 single, 1e30 single
    int(z'44B52D02C7E14AF6', 8), int(z'44B52D02C7E14AF7', 8), & ! 1e23 neighbours
    int(z'4341C37937E08000', 8), int(z'3C9CD2B297D889BC', 8)  ] ! 1e16, 1e-16

  do i = 1, size(fixed)
    call put(transfer(fixed(i), x))
  end do
  ! Powers of ten and their neighbours across the whole range.
  do k = -325, 309
    base = 10d0**k
    call put(base)
    call put(nearest(base, 1d0))
    if (base > 0d0) call put(nearest(base, -1d0))
    call put(-base)
  end do
  ! Random bit patterns; NaNs are covered above.
  s = int(z'2545F4914F6CDD1D', 8)
  do i = 1, 1500
    s = ieor(s, ishft(s, 13)); s = ieor(s, ishft(s, -7)); s = ieor(s, ishft(s, 17))
    bits = s
    if (iand(ishft(bits, -52), int(z'7FF', 8)) == int(z'7FF', 8)) cycle
    call put(transfer(bits, x))
  end do
  ! Values with short decimal expansions, where ties would show.
  do i = 1, 400
    s = ieor(s, ishft(s, 13)); s = ieor(s, ishft(s, -7)); s = ieor(s, ishft(s, 17))
    x = dble(mod(abs(s), 100000_8)) / 2d0**mod(abs(s / 7), 40_8) * 10d0**(mod(abs(s / 11), 40_8) - 20)
    call put(x)
  end do

  do i = 1, size(ints)
    write(*,*) 'I', ints(i)
  end do
  do i = 1, 300
    s = ieor(s, ishft(s, 13)); s = ieor(s, ishft(s, -7)); s = ieor(s, ishft(s, 17))
    iv = int(ishft(s, -(32 + mod(abs(s), 31_8))), 4)
    if (mod(i, 2) == 0) iv = -iv
    write(*,*) 'I', iv
  end do
contains
  subroutine put(v)
    double precision, intent(in) :: v
    character(len=16) :: hex
    write(hex, '(Z16.16)') transfer(v, 1_8)
    write(*,*) hex, v
  end subroutine
end program
