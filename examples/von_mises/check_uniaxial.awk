# awk -F, -v E=... -v nu=... -v yield=... -v H=... -v rho=... -f check_uniaxial.awk mat.csv
# Checks a `zelhost mat --path uniaxial` run of the von Mises law against the closed form of
# uniaxial strain: the mean stress is K eps, the stress difference q = sig_xx - sig_yy is
# 2 G eps up to the yield stress and then grows with the elastic-plastic modulus
# 2 G H / (3 G + H). Prints the largest deviation; exits 1 when one exceeds 1e-9 relative.
function abs(x) { return x < 0 ? -x : x }
{ sub(/\r$/, "") }  # a Windows zelhost writes CR LF
NR == 1 {
  if ($2 != "eps_xx" || $8 != "sig_xx" || $9 != "sig_yy" || $10 != "sig_zz" || $14 != "sound_speed") {
    print "check: unexpected CSV header: " $0; failed = 1; exit 1
  }
  G = E / (2 * (1 + nu)); K = E / (3 * (1 - 2 * nu)); lambda = K - 2 * G / 3
  eps_yield = yield / (2 * G)
  next
}
{
  eps = $2
  q = eps <= eps_yield ? 2 * G * eps : yield + 2 * G * H / (3 * G + H) * (eps - eps_yield)
  p = K * eps
  expected[8] = p + 2 * q / 3; expected[9] = p - q / 3; expected[10] = p - q / 3
  expected[11] = 0; expected[12] = 0; expected[13] = 0
  expected[14] = sqrt((lambda + 2 * G) / rho)
  for (c = 8; c <= 14; ++c) {
    if ($1 == 0 && c == 14) continue  # row 0, before the first call: no sound speed returned yet
    scale = c == 14 ? expected[14] : (abs(expected[8]) > yield ? abs(expected[8]) : yield)
    d = abs($c - expected[c]) / scale
    if (d > worst) { worst = d; where = "step " $1 " column " c }
  }
  rows++
}
END {
  if (failed) exit 1
  if (rows == 0) { print "check: no steps in the CSV"; exit 1 }
  printf("check: %d steps, largest relative deviation %.3g%s\n", rows, worst, (worst > 0 ? " (" where ")" : ""))
  exit (worst > 1e-9 ? 1 : 0)
}
