! The texts of the law 29 samples as the GNU Fortran runtime writes them; the expected
! trace lines and listings of tests/material_law_test.cpp were taken from its output.
! Build and run: gfortran -O0 law29.f90 -o law29 && ./law29
! Lines starting with "SO>" and the SO listing blocks go to the SO file in the library;
! "A11" is argument 10 of the reader.
program law29
  implicit none
  call lecm('             210000.                 0.3', 5)
  call lecm('             210000.', 5)
  call lecm('               1000.                 0.5', 5)
  call lecm('               1000.                -0.1', 5)
  call lecm('               1000.              0.4999', 5)
  call lecm('             210000.                 0.3', 4)
  call sig
contains
  subroutine lecm(rec, maxuparam)
    character(*), intent(in) :: rec
    integer, intent(in) :: maxuparam
    character(len=40) :: line
    double precision :: e, nu, a11, d, v(5)
    line = rec
    read(line, '(2F20.0)') e, nu
    write(*,*) '==== record ', rec, ' MAXUPARAM', maxuparam
    write(*,*) 'BEGIN LECM'
    a11 = ((1d0 - nu)*e/(nu + 1d0))/(1d0 - (nu + nu))
    if (nu < 0d0 .or. nu >= 0.5d0) write(*,*) 'SO> ** ERROR : WRONG NU VALUE'
    d = 1d0 - nu*nu
    v = [e/d, (nu*e)/d, (0.5d0*e)/(1d0 + nu), e, nu]
    if (maxuparam < 5) then
      write(*,*) 'SO> ** ERROR : NUPARAM GT MAXUPARAM'
      write(*,*) '      NUPARAM =', 5, ' MAXUPARAM =', maxuparam
    end if
    write(*,*) '( ------lecm------)'
    write(*,*) '( UPARAM(1) =', v(1), ')'
    write(*,*) '( UPARAM(2) =', v(2), ')'
    write(*,*) '( UPARAM(3) =', v(3), ')'
    write(*,*) '( UPARAM(4) =', v(4), ')'
    write(*,*) '( UPARAM(5) =', v(5), ')'
    write(*,*) 'E1    =', e
    write(*,*) 'NU1    =', nu
    write(*,*) 'UPARAM(4)    =', v(4)
    write(*,*) 'G1    =', v(5)
    write(*,*) 'A11 ', a11
    write(*,'(5X,A,/5X,A,//)') '  ELASTIC USER LAW 29', '  ------------------ '
    write(*,'(5X,A,E12.4/5X,A,E12.4//)') 'E . . . . . . . . . . . . . . . . . . .=', e, &
        'NU. . . . . . . . . . . . . . . . . . .=', nu
  end subroutine
  subroutine sig
    double precision :: up(5), rho(4), rho0(4), c
    integer :: i
    up = [230769.23076923078d0, 69230.769230769234d0, 50d0, 100d0, 300d0]
    rho = [7800d0, 2.5d0, 0d0, -1d0]
    rho0 = [7850d0, 2.75d0, 1d0, 1d0]
    write(*,*) '( ------sigeps------)'
    write(*,*) '( UPARAM(1) =', up(1), ')'
    write(*,*) '( UPARAM(2) =', up(2), ')'
    write(*,*) '( UPARAM(3) =', up(3), ')'
    write(*,*) '( UPARAM(4) =', up(4), ')'
    write(*,*) '( UPARAM(5) =', up(5), ')'
    write(*,*) '( A1 =', up(1), ')'
    write(*,*) '( A2 =', up(2), ')'
    write(*,*) '( G =', up(3), ')'
    write(*,*) '( lAME =', up(4), ')'
    write(*,*) '( A11 =', up(5), ')'
    write(*,*) '( ======sigeps=======)'
    do i = 1, 4
      write(*,*) '( ------sigeps------SIGNXX)'
      write(*,*) '( RHO(I)=====)', rho(i)
      write(*,*) '( RHO0(I)=====)', rho0(i)
      c = sqrt(up(5)/rho(i))
      write(*,*) '( SQRT(A22/RHO(I))=====)', c
      write(*,*) '( SOUNDSP(I)=====)', c
    end do
  end subroutine
end program
