#!/usr/bin/env python3
"""Independent references for the shipped `zelhost mat` test files, written as CSV.

law29_uniaxial.csv: the closed-form elastic solution of the law 29 sample under uniaxial
strain. The sample's reader stores E and nu at UPARAM (4) and (5), which its stress update
takes as lAME and A11, so sig_xx = nu * eps_xx and sig_yy = sig_zz = E * eps_xx.

vm_uniaxial.csv, vm_cyclic.csv: von Mises plasticity with linear isotropic hardening under
uniaxial stress, which is one-dimensional: a return mapping on sigma with the modulus E and
the hardening H, sampled at the driver's step times.

Run from this folder: python3 reference.py
"""

E, NU, YIELD, H = 210000.0, 0.3, 250.0, 10000.0


def write(name, columns, rows):
    with open(name, "w") as out:
        out.write(",".join(columns) + "\n")
        for row in rows:
            out.write(",".join(repr(float(v)) for v in row) + "\n")


def law29():
    rows = [(0.0, 0.0, 0.0, 0.0)]
    steps, increment, timestep = 100, 1e-5, 1e-6
    # Linear in time: the end points suffice, interpolation is exact.
    eps = steps * increment
    rows.append((steps * timestep, eps, NU * eps, E * eps))
    write("law29_uniaxial.csv", ["time", "eps_xx", "sig_xx", "sig_yy"], rows)


def uniaxial_plasticity(strains):
    sigma, plastic, out = 0.0, 0.0, []
    previous = 0.0
    for eps in strains:
        trial = sigma + E * (eps - previous)
        previous = eps
        f = abs(trial) - (YIELD + H * plastic)
        if f > 0:
            dgamma = f / (E + H)
            plastic += dgamma
            trial -= E * dgamma * (1 if trial > 0 else -1)
        sigma = trial
        out.append((sigma, plastic))
    return out


def piecewise(times, values, steps, repeat=1):
    """(time, value) at the end of every step, as the driver steps a block."""
    points, base = [], 0.0
    for _ in range(repeat):
        for i in range(len(times) - 1):
            for k in range(steps):
                t = times[i] + (times[i + 1] - times[i]) * (k + 1) / steps
                v = values[i] + (values[i + 1] - values[i]) * (k + 1) / steps
                points.append((base + t - times[0], v))
        base += times[-1] - times[0]
    return points


def plasticity(name, points):
    results = uniaxial_plasticity([v for _, v in points])
    rows = [(0.0, 0.0, 0.0, 0.0)] + [(t, e, s, p) for (t, e), (s, p) in zip(points, results)]
    write(name, ["time", "eps_xx", "sig_xx", "eps_p"], rows)


law29()
plasticity("vm_uniaxial.csv", piecewise([0.0, 1.0], [0.0, 0.01], 200))
ramp = piecewise([0.0, 1.0], [0.0, 0.004], 40)
cycles = [(1.0 + t, v) for t, v in piecewise([0.0, 1.0, 2.0], [0.004, -0.004, 0.004], 80, repeat=2)]
plasticity("vm_cyclic.csv", ramp + cycles)
