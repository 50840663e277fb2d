#!/usr/bin/env python3
"""Independent references for the shipped `zelhost mat` test files, written as CSV.

law29_uniaxial.csv: the closed-form elastic solution of the law 29 sample under uniaxial
strain. The sample's reader stores E and nu at UPARAM (4) and (5), which its stress update
takes as lAME and A11, so sig_xx = nu * eps_xx and sig_yy = sig_zz = E * eps_xx.

vm_uniaxial.csv, vm_cyclic.csv: von Mises plasticity with linear isotropic hardening under
uniaxial stress, which is one-dimensional: a return mapping on sigma with the modulus E and
the hardening H, sampled at the driver's step times.

failure/*.csv: failure models coupled to those laws, or alone, step by step as the
driver calls them: the sample failure model 4 (onset once the plastic strain reaches the
maximum; deletion decaying the activity factor by 0.8, a single-precision constant, per
call; clearing the stresses; counting failed shell layers), and the fixture models 5
(linear damage) and 6 (exponential decay, in Fortran).

spring/*.csv: the fixture spring 29 along x: an elastic, perfectly plastic force
(stiffness k, yield force fy) plus a viscous c * du/dt, step by step; the work of the force
by the trapezoid rule over each step.

spring/force.csv: the same spring loaded by an imposed force along x: each step solves
fp + k du + c du / dt = F for du, elastic while |fp + k du| stays within fy, else with fp
at the yield force and du = (F - fp) dt / c; the work adds an elastic force along y and a
rotation about z.

element/distorted_stretch.csv: the volume of a distorted brick, a 3-point Gauss rule per
direction over its trilinear map, through a uniform stretch along x: det(I + L dt) a
cycle, each row holding the volume of the positions at the start of its cycle.

element/fortran/squeeze.csv: the time step of a parallelepiped moved by v = L x, its
nodes advanced by v dt each cycle: volume (a triple product) over the largest face area
(half the cross product of a face's diagonals) over a wave speed of 1, for the positions
at the start of each cycle.

sensor/threshold.csv: the fixture sensor 29, step by step as the driver calls it: the
signal scaled by what host service 7 returns; since the time it last rose to the
threshold, the status once it stayed there for the delay, the activations counted.

interface/softening.csv: the fixture interface failure model 29: damage from the gap,
linear between the buffer's onset and complete gaps, never decreasing; the strength left
(1 - damage) times the force; failed once the damage is complete.

window/gain.csv: the fixture user window in Fortran: the gain its starter read times x,
plus the offset of its input file.

Run from this folder: python3 reference.py
"""
import math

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


F08, F01 = 0.800000011920929, 0.10000000149011612  # 0.8 and 0.1 as single-precision constants


def decay(off):
    """Failure model 4's lowering of an activity factor below 1 (solids, mode 1)."""
    return 0.0 if off < F01 else off * F08


def model4_deletion(points, emax):
    """Uniaxial stress with the law skipped once the activity factor reaches 0."""
    sigma, plastic, previous, off, flag, rows = 0.0, 0.0, 0.0, 1.0, 0, [(0.0, 1.0, 0, 0.0, 0.0)]
    for t, eps in points:
        if off > 0:
            trial = sigma + E * (eps - previous)
            f = abs(trial) - (YIELD + H * plastic)
            if f > 0:
                dgamma = f / (E + H)
                plastic += dgamma
                trial -= E * dgamma * (1 if trial > 0 else -1)
            sigma = trial
            if off < 1:
                off = decay(off)
            elif plastic >= emax:
                off, flag = F08, 1
        previous = eps
        rows.append((t, off, flag, sigma, plastic))
    write("failure/fm4_uniaxial.csv", ["time", "activity", "deletion_flag", "sig_xx", "eps_p"], rows)


def model4_shear_clearing(points, emax):
    """Simple shear, closed form until the plastic strain reaches the maximum; from then on
    every call clears the stress, and the law's next increment is elastic from zero."""
    g = E / (2 * (1 + NU))
    rows, failed, frozen = [(0.0, 0.0, 0.0)], False, 0.0
    for t, eps in points:
        tau = min(2 * g * eps, (2 * g * H * eps + math.sqrt(3) * g * YIELD) / (H + 3 * g))
        plastic = frozen if failed else max(0.0, 2 / math.sqrt(3) * (eps - tau / (2 * g)))
        if not failed and plastic >= emax:
            failed, frozen = True, plastic
        rows.append((t, 0.0 if failed else tau, plastic))
    write("failure/fm4_shear.csv", ["time", "sig_xy", "eps_p"], rows)


def model4_shell_layers(name, steps, increment, scales, emax):
    """Plane-stress elasticity under uniaxial strain, three layers whose plastic strain
    inputs are eps_xx times their scale; mode 2 clears a failed layer's stresses every call
    and counts it once; the element's deletion starts when every layer is counted."""
    a = E / (1 - NU * NU)
    layers = [0.0] * len(scales)
    counted = [False] * len(scales)
    eps, off, rows = 0.0, 1.0, [(0.0, 0.0, 1.0) + tuple(layers)]
    for k in range(1, steps + 1):
        eps += increment
        layers = [s + a * increment for s in layers]
        for l, scale in enumerate(scales):
            if off == 1 and scale * eps >= emax:
                if not counted[l]:
                    counted[l] = True
                    if sum(counted) == len(scales):
                        off = F08
                layers[l] = 0.0
        rows.append((k * 1e-6, float(sum(counted)), off) + tuple(layers))
    write(name, ["time", "failed_layers", "activity"] + ["sig_xx_%d" % (l + 1) for l in range(len(scales))], rows)


def damage_uniaxial(points, e0, ef):
    """The fixture's linear damage on the von Mises law under uniaxial stress: the stress
    cleared at full damage, and the law skipped from then on."""
    sigma, plastic, previous, damage, off, flag = 0.0, 0.0, 0.0, 0.0, 1.0, 0
    rows = [(0.0, 1.0, 0.0, 0, 0.0)]
    for t, eps in points:
        if off > 0:
            trial = sigma + E * (eps - previous)
            f = abs(trial) - (YIELD + H * plastic)
            if f > 0:
                dgamma = f / (E + H)
                plastic += dgamma
                trial -= E * dgamma * (1 if trial > 0 else -1)
            sigma = trial
            damage = max(damage, min(1.0, max(0.0, (plastic - e0) / (ef - e0))))
            off = 1 - damage
            if damage >= 1:
                off, flag, sigma = 0.0, 1, 0.0
        previous = eps
        rows.append((t, off, damage, flag, sigma))
    write("failure/damage_uniaxial.csv", ["time", "activity", "uvar_1", "deletion_flag", "sig_xx"], rows)


def decay_alone(points, e0, scale):
    """The Fortran fixture alone on a plastic strain history: exp(-(p - e0) / s) once p
    passes e0, 0 below 0.01."""
    peak, off, flag, rows = 0.0, 1.0, 0, [(0.0, 1.0, 0, 0.0)]
    for t, p in points:
        if off > 0:
            peak = max(peak, p)
            if peak > e0:
                off = math.exp(-(peak - e0) / scale)
                if off < 0.01:
                    off, flag = 0.0, 1
        rows.append((t, off, flag, peak))
    write("failure/decay_alone.csv", ["time", "activity", "deletion_flag", "uvar_1"], rows)


def spring_cycle(name, points, k, fy, c):
    rows, u, fp, f, work, t0 = [], 0.0, 0.0, 0.0, 0.0, 0.0
    for t, v in points:
        du, dt = v - u, t - t0
        fp = min(max(fp + k * du, -fy), fy)
        new = fp + c * du / dt
        work += 0.5 * (f + new) * du
        rows.append((t, v, new, work))
        u, f, t0 = v, new, t
    write(name, ["time", "u_x", "f_x", "work"], rows)


def spring_force(name, points, k, fy, c, forces_y, rotations_z, kr):
    """Along x the imposed force; along y an elastic imposed force; about z an imposed
    rotation. The work sums all three."""
    rows, u, fp, f, work, t0 = [], 0.0, 0.0, 0.0, 0.0, 0.0
    fy0, rz0 = 0.0, 0.0
    for (t, force), (_, force_y), (_, rz) in zip(points, forces_y, rotations_z):
        dt = t - t0
        du = (force - fp) / (k + c / dt)
        if abs(fp + k * du) > fy:
            yielded = math.copysign(fy, fp + k * du)
            du = (force - yielded) * dt / c
            fp = yielded
        else:
            fp = fp + k * du
        work += 0.5 * (f + force) * du + 0.5 * (fy0 + force_y) * (force_y - fy0) / k
        work += 0.5 * kr * (rz0 + rz) * (rz - rz0)
        u += du
        rows.append((t, u, force, work))
        f, fy0, rz0, t0 = force, force_y, rz, t
    write(name, ["time", "u_x", "f_x", "work"], rows)


def brick_volume(nodes):
    corners = [(-1, -1, -1), (1, -1, -1), (1, 1, -1), (-1, 1, -1), (-1, -1, 1), (1, -1, 1), (1, 1, 1), (-1, 1, 1)]
    rule = [(-math.sqrt(0.6), 5 / 9), (0.0, 8 / 9), (math.sqrt(0.6), 5 / 9)]
    volume = 0.0
    for xi, wa in rule:
        for eta, wb in rule:
            for zeta, wc in rule:
                d = [[0.0] * 3 for _ in range(3)]
                for (s, t, u), x in zip(corners, nodes):
                    g = (s * (1 + t * eta) * (1 + u * zeta) / 8, t * (1 + s * xi) * (1 + u * zeta) / 8,
                         u * (1 + s * xi) * (1 + t * eta) / 8)
                    for a in range(3):
                        for b in range(3):
                            d[a][b] += g[a] * x[b]
                a, b, c = d
                det = a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) + a[2] * (b[0] * c[1] - b[1] * c[0])
                volume += wa * wb * wc * det
    return volume


def distorted_stretch(name, steps, dt):
    nodes = [(0.0, 0.0, 0.0), (1.0, 0.0, 0.0), (1.0, 1.0, 0.0), (0.0, 1.0, 0.0),
             (0.3, 0.0, 1.0), (1.3, 0.1, 1.0), (1.3, 1.1, 1.2), (0.3, 1.0, 1.2)]
    rows = []
    for n in range(1, steps + 1):
        rows.append((n * dt, brick_volume(nodes)))
        nodes = [(x * (1 + dt), y, z) for x, y, z in nodes]
    write(name, ["time", "volume_host"], rows)


def squeeze_timestep(name, steps, dt, gradient, nodes, wave_speed):
    faces = [(0, 1, 2, 3), (4, 5, 6, 7), (0, 1, 5, 4), (1, 2, 6, 5), (2, 3, 7, 6), (3, 0, 4, 7)]

    def sub(a, b):
        return [a[i] - b[i] for i in range(3)]

    def cross(a, b):
        return [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]]

    rows = []
    for n in range(1, steps + 1):
        a, b, c = sub(nodes[1], nodes[0]), sub(nodes[3], nodes[0]), sub(nodes[4], nodes[0])
        volume = sum(x * y for x, y in zip(a, cross(b, c)))
        area = max(0.5 * math.sqrt(sum(v * v for v in cross(sub(nodes[f[2]], nodes[f[0]]), sub(nodes[f[3]], nodes[f[1]]))))
                   for f in faces)
        rows.append((n * dt, volume / area / wave_speed))
        nodes = [[p[i] + dt * sum(gradient[i][j] * p[j] for j in range(3)) for i in range(3)] for p in nodes]
    write(name, ["time", "dt_element"], rows)


def merged(*histories):
    """Rows of the time and each history's value at the end of every step."""
    return [(points[0][0],) + tuple(v for _, v in points) for points in zip(*histories)]


def sensor_threshold(name, rows, threshold, delay):
    out, since, status, count = [], -1.0, 0.0, 0
    for t, signal, now, scale in rows:
        if scale * signal < threshold:
            since, status = -1.0, 0.0
        else:
            if since < 0:
                since = now
            if status == 0 and now - since >= delay:
                status, count = 1.0, count + 1
        out.append((t, since, status, count))
    write(name, ["time", "since", "status", "activations"], out)


def interface_softening(name, rows, onset):
    out, damage, failed = [], 0.0, 0
    for t, gap, force, complete in rows:
        damage = max(damage, min(max((gap - onset) / (complete - onset), 0.0), 1.0))
        lines = 1 if damage >= 1 and failed == 0 else 0
        failed = 1 if damage >= 1 else failed
        out.append((t, damage, failed, (1 - damage) * force, lines, complete))
    write(name, ["time", "damage", "failed", "strength", "lines", "complete"], out)


def window_gain(name, points, gain, offset):
    write(name, ["time", "y"], [(t, gain * x + offset) for t, x in points])


law29()
plasticity("vm_uniaxial.csv", piecewise([0.0, 1.0], [0.0, 0.01], 200))
ramp = piecewise([0.0, 1.0], [0.0, 0.004], 40)
cycles = [(1.0 + t, v) for t, v in piecewise([0.0, 1.0, 2.0], [0.004, -0.004, 0.004], 80, repeat=2)]
plasticity("vm_cyclic.csv", ramp + cycles)
model4_deletion(piecewise([0.0, 1.0], [0.0, 0.01], 200), 0.002)
model4_shear_clearing(piecewise([0.0, 1.0], [0.0, 0.005], 100), 0.001)
model4_shell_layers("failure/fm4_shell_one_layer.csv", 10, 5e-5, [1.0, 0.5, 0.5], 2.75e-4)
model4_shell_layers("failure/fm4_shell_all_layers.csv", 12, 5e-5, [1.0, 0.9, 0.8], 2.75e-4)
damage_uniaxial(piecewise([0.0, 1.0], [0.0, 0.01], 200), 0.001, 0.003)
decay_alone(piecewise([0.0, 1.0], [0.0, 0.1], 50), 0.02, 0.01)
spring_cycle("spring/cycle.csv", piecewise([0.0, 1.0, 2.0, 3.0], [0.0, 0.1, -0.1, 0.1], 20), 1000.0, 50.0, 2.0)
spring_cycle("spring/cycle_slow.csv", piecewise([0.0, 10.0, 20.0, 30.0], [0.0, 0.1, -0.1, 0.1], 20), 1000.0, 50.0, 2.0)
spring_force("spring/force.csv", piecewise([0.0, 1.0, 2.0, 3.0], [0.0, 40.0, 60.0, 0.0], 20), 1000.0, 50.0, 2.0,
             piecewise([0.0, 1.0, 2.0, 3.0], [0.0, 10.0, -10.0, 0.0], 20),
             piecewise([0.0, 1.0, 2.0, 3.0], [0.0, 0.5, -0.5, 0.0], 20), 10.0)
distorted_stretch("element/distorted_stretch.csv", 100, 0.001)
squeeze_timestep("element/fortran/squeeze.csv", 50, 0.004, [[-2.0, 0.5, 0.0], [0.0, 1.0, 0.0], [0.0, 0.0, -1.0]],
                 [[0.0, 0.0, 0.0], [2.0, 0.0, 0.0], [2.4, 1.0, 0.0], [0.4, 1.0, 0.0],
                  [0.0, 0.0, 0.5], [2.0, 0.0, 0.5], [2.4, 1.0, 0.5], [0.4, 1.0, 0.5]], 1.0)
sensor_times = [0.0, 1.0, 2.0, 3.0, 4.0]
sensor_threshold("sensor/threshold.csv",
                 merged(piecewise(sensor_times, [0.0, 2.0, 2.0, 0.0, 4.0], 8),
                        piecewise(sensor_times, sensor_times, 8),
                        piecewise(sensor_times, [1.0, 1.0, 0.4, 0.4, 1.0], 8)), 1.0, 0.25)
interface_times = [0.0, 1.0, 2.0, 3.0]
interface_softening("interface/softening.csv",
                    merged(piecewise(interface_times, [0.0, 0.3, 0.1, 0.6], 10),
                           piecewise(interface_times, [100.0, 100.0, 100.0, 50.0], 10),
                           piecewise(interface_times, [0.5, 0.5, 0.5, 0.4], 10)), 0.1)
window_gain("window/gain.csv", piecewise([0.0, 1.0], [0.0, 2.0], 4), 2.5, 0.5)
