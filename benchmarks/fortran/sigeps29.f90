! The elastic law 29 stress update on a group of solid elements with its list-directed
! trace on standard output: 12 header lines and 5 lines per element.
subroutine sigeps29f(nel, a2, a3, a4, a5, a6, a7, a8, a9, uparam, rho0, rho, &
                     a13, a14, a15, a16, a17, a18, a19, a20, &
                     depsxx, depsyy, depszz, depsxy, depsyz, depszx, &
                     a27, a28, a29, a30, a31, a32, &
                     sigoxx, sigoyy, sigozz, sigoxy, sigoyz, sigozx, &
                     signxx, signyy, signzz, signxy, signyz, signzx, &
                     a45, a46, a47, a48, a49, a50, soundsp, a52, a53, a54)
  implicit none
  integer :: nel
  double precision :: a2(*), a3(*), a4(*), a5(*), a6(*), a7(*), a8(*), a9(*)
  double precision :: a13(*), a14(*), a15(*), a16(*), a17(*), a18(*), a19(*), a20(*)
  double precision :: a27(*), a28(*), a29(*), a30(*), a31(*), a32(*)
  double precision :: a45(*), a46(*), a47(*), a48(*), a49(*), a50(*), a53(*), a54(*)
  double precision :: uparam(*), rho0(nel), rho(nel), soundsp(nel), a52(nel)
  double precision :: depsxx(nel), depsyy(nel), depszz(nel), depsxy(nel), depsyz(nel), depszx(nel)
  double precision :: sigoxx(nel), sigoyy(nel), sigozz(nel), sigoxy(nel), sigoyz(nel), sigozx(nel)
  double precision :: signxx(nel), signyy(nel), signzz(nel), signxy(nel), signyz(nel), signzx(nel)
  double precision :: a1, aa2, g, lame, a11, a22, g2, c
  integer :: i
  a1 = uparam(1)
  aa2 = uparam(2)
  g = uparam(3)
  lame = uparam(4)
  a11 = uparam(5)
  a22 = a11
  write(6,*) '( ------sigeps------)'
  write(6,*) '( UPARAM(1) =', uparam(1), ')'
  write(6,*) '( UPARAM(2) =', uparam(2), ')'
  write(6,*) '( UPARAM(3) =', uparam(3), ')'
  write(6,*) '( UPARAM(4) =', uparam(4), ')'
  write(6,*) '( UPARAM(5) =', uparam(5), ')'
  write(6,*) '( A1 =', a1, ')'
  write(6,*) '( A2 =', aa2, ')'
  write(6,*) '( G =', g, ')'
  write(6,*) '( lAME =', lame, ')'
  write(6,*) '( A11 =', a11, ')'
  write(6,*) '( ======sigeps=======)'
  if (nel <= 0) return
  g2 = g + g
  do i = 1, nel
    write(6,*) '( ------sigeps------SIGNXX)'
    signxx(i) = ((a11 * depsxx(i) + sigoxx(i)) + lame * depsyy(i)) + lame * depszz(i)
    signyy(i) = ((sigoyy(i) + lame * depsxx(i)) + a11 * depsyy(i)) + lame * depszz(i)
    signzz(i) = ((sigozz(i) + lame * depsxx(i)) + lame * depsyy(i)) + a11 * depszz(i)
    signxy(i) = depsxy(i) * g2 + sigoxy(i)
    signyz(i) = depsyz(i) * g2 + sigoyz(i)
    signzx(i) = depszx(i) * g2 + sigozx(i)
    write(6,*) '( RHO(I)=====)', rho(i)
    write(6,*) '( RHO0(I)=====)', rho0(i)
    c = sqrt(a22 / rho(i))
    write(6,*) '( SQRT(A22/RHO(I))=====)', c
    soundsp(i) = c
    write(6,*) '( SOUNDSP(I)=====)', soundsp(i)
    a52(i) = 0.0d0
  end do
end subroutine sigeps29f
