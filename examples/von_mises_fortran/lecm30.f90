! Reader of user law 30, von Mises plasticity with linear isotropic hardening, as a routine
! written for any Fortran host: no module, no BIND(C). Two records (2F20.0) of the SI
! file: E and nu, then the initial yield stress and the hardening modulus, in consistent
! units (with mm, t and s: MPa).
!
! UPARAM layout, read back by SIGEPS30 in sigeps30.f90:
!   (1) E  (2) nu  (3) G, the shear modulus  (4) lambda, Lame's first parameter
!   (5) the initial yield stress  (6) the hardening modulus H
SUBROUTINE LECM30(IIN, IOUT, UPARAM, MAXUPARAM, NUPARAM, NUVAR, IFUNC, MAXFUNC, NFUNC, STIFINT)
  IMPLICIT NONE
  INTEGER IIN, IOUT, MAXUPARAM, NUPARAM, NUVAR, IFUNC(*), MAXFUNC, NFUNC
  DOUBLE PRECISION UPARAM(*), STIFINT
  DOUBLE PRECISION E, NU, YIELD, HARDENING, G, LAMBDA

  READ(IIN, '(2F20.0)') E, NU
  READ(IIN, '(2F20.0)') YIELD, HARDENING
  G = E / (2.0D0 * (1.0D0 + NU))
  LAMBDA = NU * E / ((1.0D0 + NU) * (1.0D0 - 2.0D0 * NU))

  ! A reader lists what is wrong and carries on; the starter reads the listing.
  IF (.NOT. (E > 0.0D0)) WRITE(IOUT, *) '** ERROR : E MUST BE POSITIVE'
  IF (.NOT. (NU >= 0.0D0 .AND. NU < 0.5D0)) WRITE(IOUT, *) '** ERROR : WRONG NU VALUE'
  IF (.NOT. (YIELD > 0.0D0)) WRITE(IOUT, *) '** ERROR : YIELD STRESS MUST BE POSITIVE'
  IF (.NOT. (HARDENING >= 0.0D0)) WRITE(IOUT, *) '** ERROR : HARDENING MODULUS MUST NOT BE NEGATIVE'

  NUPARAM = 6
  IF (MAXUPARAM < 6) THEN
    WRITE(IOUT, *) '** ERROR : NUPARAM GT MAXUPARAM'
  ELSE
    UPARAM(1:6) = (/ E, NU, G, LAMBDA, YIELD, HARDENING /)
  END IF
  ! The starter's own values, set as the sample reader LECM29 sets them: STIFINT is the
  ! stiffness of uniaxial strain.
  NUVAR = 7
  NFUNC = 0
  STIFINT = LAMBDA + 2.0D0 * G

  WRITE(IOUT, 1000)
  WRITE(IOUT, 1100) E, NU, YIELD, HARDENING
1000 FORMAT(5X, '  VON MISES USER LAW 30, LINEAR HARDENING', /, &
            5X, '  --------------------------------------- ', //)
1100 FORMAT(5X, 'YOUNG''S MODULUS . . . . . . . . . . . .=', E12.4, /, &
            5X, 'POISSON''S RATIO . . . . . . . . . . . .=', E12.4, /, &
            5X, 'INITIAL YIELD STRESS. . . . . . . . . .=', E12.4, /, &
            5X, 'HARDENING MODULUS . . . . . . . . . . .=', E12.4, //)
END SUBROUTINE LECM30
