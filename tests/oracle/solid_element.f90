! Independent values of the user solid element 29 for one skewed brick, written as
! list-directed records: the initialisation's volume, nodal mass and inertias, and the
! computation's strain increments and single-precision volume. The values are pasted
! into tests/solid_init_test.cpp and tests/solid_element_test.cpp.
! Run (from tests/oracle):
!   gfortran -O0 -o /tmp/solid_element solid_element.f90 && /tmp/solid_element
program solid_element
  implicit none
  double precision :: x(8), y(8), z(8), vx(8), vy(8), vz(8), w(8)
  double precision :: vol, share, cx, cy, cz, rho, dt
  double precision :: ae(3), az(3), ee(3), ez(3), en(3), es(3), em(3), ep(3), r1(3), r2(3), r3(3)
  double precision :: fx, fy, fz, sx, sy, sz, d(6)
  real :: t(5), fvol
  integer :: k

  x = [0.1d0, 2.3d0, 2.6d0, -0.2d0, 0.3d0, 2.1d0, 2.9d0, 0.2d0]
  y = [0.2d0, 0.1d0, 3.1d0, 2.9d0, -0.1d0, 0.4d0, 3.3d0, 2.7d0]
  z = [-0.3d0, 0.2d0, -0.1d0, 0.4d0, 4.2d0, 3.7d0, 4.5d0, 3.9d0]
  vx = [1.5d0, -0.3d0, 0.7d0, 2.1d0, -1.1d0, 0.9d0, 0.05d0, -0.6d0]
  vy = [0.2d0, 0.4d0, -1.3d0, 0.8d0, 1.7d0, -0.2d0, 0.6d0, 1.1d0]
  vz = [-0.9d0, 1.2d0, 0.3d0, -0.4d0, 0.5d0, 2.2d0, -1.6d0, 0.1d0]
  w = [-3d0, -1d0, 1d0, -1d0, -1d0, 1d0, 3d0, 1d0]
  rho = 7850d0
  dt = 1d-3

  vol = tet(8, 4, 5, 7) + tet(6, 5, 2, 7) + tet(3, 4, 2, 7) + tet(1, 4, 5, 2) + tet(5, 4, 2, 7)
  write(6, *) 'volume =', vol
  share = vol * rho * 0.125d0
  write(6, *) 'MASS', share
  cx = (x(1) + x(2) + x(3) + x(4) + x(5) + x(6) + x(7) + x(8)) * 0.125d0
  cy = (y(1) + y(2) + y(3) + y(4) + y(5) + y(6) + y(7) + y(8)) * 0.125d0
  cz = (z(1) + z(2) + z(3) + z(4) + z(5) + z(6) + z(7) + z(8)) * 0.125d0
  do k = 1, 8
    write(6, *) 'INERTIA', k, share * ((x(k) - cx)**2 + (y(k) - cy)**2 + (z(k) - cz)**2)
  end do

  ae = 0.25d0 * ((p(3) + p(4) + p(7) + p(8)) - (p(1) + p(2) + p(5) + p(6)))
  az = 0.25d0 * ((p(5) + p(6) + p(7) + p(8)) - (p(1) + p(2) + p(3) + p(4)))
  ee = ae / sqrt(ae(1)**2 + ae(2)**2 + ae(3)**2)
  ez = az / sqrt(az(1)**2 + az(2)**2 + az(3)**2)
  en = cross(ee, ez)
  es = ee + ez
  em = cross(es, en)
  ep = cross(en, em)
  r1 = em / sqrt(em(1)**2 + em(2)**2 + em(3)**2)
  r2 = ep / sqrt(ep(1)**2 + ep(2)**2 + ep(3)**2)
  r3 = en / sqrt(en(1)**2 + en(2)**2 + en(3)**2)
  fx = (ee(1) * r1(1) + ee(2) * r1(2) + ee(3) * r1(3)) * 0.125d0
  fy = (ee(1) * r2(1) + ee(2) * r2(2) + ee(3) * r2(3)) * 0.125d0
  fz = (ee(1) * r3(1) + ee(2) * r3(2) + ee(3) * r3(3)) * 0.125d0
  sx = w(1) * vx(1)
  sy = w(1) * vy(1)
  sz = w(1) * vz(1)
  do k = 2, 8
    sx = sx + w(k) * vx(k)
    sy = sy + w(k) * vy(k)
    sz = sz + w(k) * vz(k)
  end do
  d(1) = fx * sx * dt
  d(2) = fy * sy * dt
  d(3) = fz * sz * dt
  d(4) = 0.5d0 * (fx * sy + fy * sx) * dt
  d(5) = 0.5d0 * (fy * sz + fz * sy) * dt
  d(6) = 0.5d0 * (fx * sz + fz * sx) * dt
  do k = 1, 6
    write(6, *) 'DEPS', k, d(k)
  end do

  t(1) = real(tet(8, 4, 5, 7))
  t(2) = real(tet(6, 5, 2, 7))
  t(3) = real(tet(3, 4, 2, 7))
  t(4) = real(tet(1, 4, 5, 2))
  t(5) = real(tet(5, 4, 2, 7))
  fvol = t(1) + t(2) + t(3) + t(4) + t(5)
  write(6, *) 'SVOL', dble(fvol)

contains

  function p(k) result(r)
    integer, intent(in) :: k
    double precision :: r(3)
    r = [x(k), y(k), z(k)]
  end function

  function cross(a, b) result(r)
    double precision, intent(in) :: a(3), b(3)
    double precision :: r(3)
    r = [a(2) * b(3) - a(3) * b(2), a(3) * b(1) - a(1) * b(3), a(1) * b(2) - a(2) * b(1)]
  end function

  double precision function tet(a, b, c, e)
    integer, intent(in) :: a, b, c, e
    double precision :: ux, uy, uz, vx1, vy1, vz1, wx, wy, wz
    ux = x(b) - x(a); uy = y(b) - y(a); uz = z(b) - z(a)
    vx1 = x(c) - x(a); vy1 = y(c) - y(a); vz1 = z(c) - z(a)
    wx = x(e) - x(a); wy = y(e) - y(a); wz = z(e) - z(a)
    tet = abs(ux * (vy1 * wz - vz1 * wy) + uy * (vz1 * wx - vx1 * wz) + uz * (vx1 * wy - vy1 * wx)) / 6d0
  end function

end program
