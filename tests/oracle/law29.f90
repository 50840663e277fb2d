! The texts of the law 29 samples as the GNU Fortran runtime writes them, from the Fortran
! law 29 of tests/fortran/; the expected trace lines and listings of
! tests/material_law_test.cpp were taken from its output.
! Build and run: gfortran -O0 law29.f90 ../fortran/lecm29.f90 ../fortran/sigeps29.f90 -o law29 && ./law29
! Each record's reader writes its trace on standard output; then "A11" (argument 10 of
! the reader) and the lines it wrote to the SO file, each after "SO>".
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
    character(len=200) :: line
    double precision :: uparam(5), stifint
    integer :: nuparam, nuvar, ifunc(1), nfunc, io, n
    write(*,*) '==== record ', rec, ' MAXUPARAM', maxuparam
    open(30, file='law29_si.tmp', status='replace', form='formatted')
    write(30, '(A)') rec
    rewind(30)
    open(31, file='law29_so.tmp', status='replace', form='formatted')
    uparam = 0d0
    call lecm29(30, 31, uparam, maxuparam, nuparam, nuvar, ifunc, 0, nfunc, stifint)
    write(*,*) 'A11 ', stifint
    rewind(31)
    do
      read(31, '(A)', advance='no', size=n, iostat=io) line
      if (is_iostat_end(io)) exit
      write(*,'(A,A)') 'SO>', line(1:n)
    end do
    close(30, status='delete')
    close(31, status='delete')
  end subroutine
  subroutine sig
    double precision :: up(5), rho(4), rho0(4), z(4), t(4), s(4), scalar
    integer :: ints(4), nel
    up = [230769.23076923078d0, 69230.769230769234d0, 50d0, 100d0, 300d0]
    rho = [7800d0, 2.5d0, 0d0, -1d0]
    rho0 = [7850d0, 2.75d0, 1d0, 1d0]
    z = 0d0
    ints = 0
    scalar = 0d0
    nel = 4
    call sigeps29(nel, 5, 0, 0, ints, ints, z, scalar, scalar, up, rho0, rho, &
        z, z, ints, 0, 0, 0, 0, 0, z, z, z, z, z, z, &
        z, z, z, z, z, z, z, z, z, z, z, z, &
        t, t, t, t, t, t, z, z, z, z, z, z, &
        s, t, z, z)
  end subroutine
end program
