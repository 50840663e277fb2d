! Stress update of user law 30 on solid elements: von Mises plasticity with linear
! isotropic hardening, by radial return. The parameters are those LECM30 stored. It uses
! the interface module zeluser for the C kinds of its arguments.
!
! Arguments the routine uses (family SIGEPS of slots.hpp, interface zeluser_sigeps):
!   1 element count; 10 UPARAM; 12 current density; 21-26 strain increments (xx yy zz xy
!   yz zx); 33-38 stresses at the start of the cycle; 39-44 stresses at its end, written;
!   51 sound speed, written; 52 written with 0, as the sample law does;
!   53 the element's equivalent plastic strain, one value per element, which the engine
!      keeps from cycle to cycle.
subroutine sigeps30(nel, nuparam, nuvar, nfunc, ifunc, npf, tf, time, timestep, uparam, &
    rho0, rho, volume, eint, ngl, a16, a17, a18, a19, a20, &
    depsxx, depsyy, depszz, depsxy, depsyz, depszx, epspxx, epspyy, epspzz, epspxy, epspyz, epspzx, &
    sigoxx, sigoyy, sigozz, sigoxy, sigoyz, sigozx, signxx, signyy, signzz, signxy, signyz, signzx, &
    sigvxx, sigvyy, sigvzz, sigvxy, sigvyz, sigvzx, soundsp, viscmax, plastic_strain)
  use zeluser, only: c_int, c_double
  implicit none
  integer(c_int) :: nel, nuparam, nuvar, nfunc, ifunc(*), npf(*), ngl(*), a16, a17, a18, a19, a20
  real(c_double) :: tf(*), time, timestep, uparam(*), rho0(*), rho(*), volume(*), eint(*)
  real(c_double), dimension(*) :: depsxx, depsyy, depszz, depsxy, depsyz, depszx, &
      epspxx, epspyy, epspzz, epspxy, epspyz, epspzx, sigoxx, sigoyy, sigozz, sigoxy, sigoyz, sigozx, &
      signxx, signyy, signzz, signxy, signyz, signzx, sigvxx, sigvyy, sigvzz, sigvxy, sigvyz, sigvzx, &
      soundsp, viscmax, plastic_strain
  real(c_double) :: g, g2, lambda, initial_yield, hardening, volumetric, s(6), yield, trial
  real(c_double) :: increment, scale, p
  integer :: i

  g = uparam(3)
  lambda = uparam(4)
  initial_yield = uparam(5)
  hardening = uparam(6)
  g2 = g + g
  do i = 1, nel
    ! Elastic trial stress.
    volumetric = lambda * (depsxx(i) + depsyy(i) + depszz(i))
    s = [sigoxx(i) + volumetric + g2 * depsxx(i), sigoyy(i) + volumetric + g2 * depsyy(i), &
         sigozz(i) + volumetric + g2 * depszz(i), sigoxy(i) + g2 * depsxy(i), &
         sigoyz(i) + g2 * depsyz(i), sigozx(i) + g2 * depszx(i)]

    ! The yield stress reached so far, from the plastic strain the host keeps for the
    ! element in argument 53 from one cycle to the next.
    yield = initial_yield + hardening * plastic_strain(i)

    trial = von_mises(s)
    if (trial > yield) then
      ! Radial return: scale the deviator back onto the grown yield surface.
      increment = (trial - yield) / (3.0d0 * g + hardening)
      scale = 1.0d0 - 3.0d0 * g * increment / trial
      p = (s(1) + s(2) + s(3)) / 3.0d0
      s(1:3) = p + scale * (s(1:3) - p)
      s(4:6) = s(4:6) * scale
      plastic_strain(i) = plastic_strain(i) + increment
    end if
    signxx(i) = s(1)
    signyy(i) = s(2)
    signzz(i) = s(3)
    signxy(i) = s(4)
    signyz(i) = s(5)
    signzx(i) = s(6)
    soundsp(i) = sqrt((lambda + g2) / rho(i))
    viscmax(i) = 0.0d0
  end do

contains

  pure real(c_double) function von_mises(t)
    real(c_double), intent(in) :: t(6)
    real(c_double) :: mean, dxx, dyy, dzz
    mean = (t(1) + t(2) + t(3)) / 3.0d0
    dxx = t(1) - mean
    dyy = t(2) - mean
    dzz = t(3) - mean
    von_mises = sqrt(1.5d0 * (dxx * dxx + dyy * dyy + dzz * dzz + 2.0d0 * (t(4) * t(4) + t(5) * t(5) + t(6) * t(6))))
  end function von_mises
end subroutine sigeps30
