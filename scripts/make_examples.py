#!/usr/bin/env python3
"""Writes the example task files of examples/ from known true values.

Each example is a set of titrations of hydrochloric acid, with or without a weak acid, by a
sodium hydroxide titrant that carries some carbonate. The readings are computed here from the
chemistry itself, independently of zelmor's own model code:

  * dilution: after adding V cm3 of titrant to V0 cm3 of sample, every total is scaled by
    V0 / (V0 + V) (sample species) or V / (V0 + V) (titrant species);
  * the proton balance  [H] + TC*nC + TA*nA = THt + Kw/[H]  is solved for [H] by bisection on
    lg[H] (nC and nA are the mean numbers of protons bound per carbonate and per weak-acid
    anion, from the cumulative protonation constants);
  * the electrode: E = E0 + shift + s*lg[H] + JH*[H] + JOH*Kw/[H].

Volumes get Gaussian noise of the task's volume uncertainty and readings Gaussian noise of its
reading uncertainty (0.1 mV, or 0.002 in pH mode); they are then rounded as a burette
(0.001 cm3) and a meter (0.1 mV, 0.001 pH) would show them. The true values of every
parameter are written next to each task file as <task>.truth, together with the true p[H] of
the readings of the conversion section.

Usage:
  make_examples.py                 rewrite examples/ (the committed examples)
  make_examples.py --out DIR       write the examples into DIR instead
  make_examples.py --bench DIR     write DIR/bench10x999.tid: 10 curves of 999 points each
"""

import argparse
import math
import os
import random

# Parameter names as the task file and the results file show them (mV mode; pH mode renames
# parameters 2, 3, 4 and 6).
HEADER_NAMES = ["pKw", "E0", "ln10RTzF", "JH", "JOH", "C_base", "C_CO3", "lgB1_CO3", "lgB2_CO3"]
PH_NAMES = {"E0": "Id", "ln10RTzF": "m", "JH": "JH^p", "JOH": "JOH^p"}


class Gauss:
    """Standard normal deviates by the Box-Muller method from a seeded uniform generator, so
    that the examples do not depend on the library's own normal generator."""

    def __init__(self, seed):
        self.uniform = random.Random(seed)
        self.spare = None

    def __call__(self, sigma):
        if self.spare is not None:
            z, self.spare = self.spare, None
            return sigma * z
        u1 = 1.0 - self.uniform.random()
        u2 = self.uniform.random()
        r = math.sqrt(-2.0 * math.log(u1))
        self.spare = r * math.sin(2.0 * math.pi * u2)
        return sigma * r * math.cos(2.0 * math.pi * u2)


def bound_protons(h, lg_betas):
    """Mean number of protons bound per anion: sum j*beta_j*h^j / (1 + sum beta_j*h^j)."""
    num = 0.0
    den = 1.0
    for j, lgb in enumerate(lg_betas, start=1):
        term = 10.0 ** (lgb + j * math.log10(h))
        num += j * term
        den += term
    return num / den


def solve_h(tht, ta, tc, kw, acid_lgb, co3_lgb):
    """[H] from the proton balance. The balance excess grows strictly with [H], so bisection on
    lg[H] over a wide bracket always finds the single root."""

    def excess(lgh):
        h = 10.0**lgh
        return h + tc * bound_protons(h, co3_lgb) + ta * bound_protons(h, acid_lgb) - tht - kw / h

    lo, hi = -20.0, 2.0
    for _ in range(200):
        mid = 0.5 * (lo + hi)
        if excess(mid) < 0.0:
            lo = mid
        else:
            hi = mid
        if hi - lo < 1e-13:
            break
    return 10.0 ** (0.5 * (lo + hi))


class Task:
    def __init__(self, name, ph_mode, ue, uv_abs, uv_rel, seed):
        self.name = name
        self.ph_mode = ph_mode
        self.ue = ue
        self.uv_abs = uv_abs
        self.uv_rel = uv_rel
        self.noise = Gauss(seed)
        self.true = {}  # name -> true value
        self.start = {}  # name -> starting value in the task file
        self.flag = {}  # name -> fitted flag
        self.acid_steps = 0
        self.curves = []  # dicts: ratio, points [(V, E, w)]
        self.conversion = []  # (Vm, Em, true p[H])

    def param(self, name, true, start=None, fitted=0):
        self.true[name] = true
        self.start[name] = true if start is None else start
        self.flag[name] = fitted

    def shown(self, name):
        return PH_NAMES.get(name, name) if self.ph_mode else name

    def h_at(self, k, v):
        t = self.true
        v0 = t[f"V0_c{k}"]
        ta0 = t[f"TA0_c{k}"]
        th = t[f"+TH0_c{k}"] + self.curves[k - 1]["ratio"] * ta0
        vt = v0 + v
        tht = (th * v0 - t["C_base"] * v) / vt
        ta = ta0 * v0 / vt
        tc = t["C_CO3"] * v / vt
        kw = 10.0 ** (-t["pKw"])
        acid = [t[f"lgB{j}_A"] for j in range(1, self.acid_steps + 1)]
        co3 = [t["lgB1_CO3"], t["lgB2_CO3"]]
        return solve_h(tht, ta, tc, kw, acid, co3)

    def reading_at(self, k, v):
        t = self.true
        h = self.h_at(k, v)
        kw = 10.0 ** (-t["pKw"])
        return t["E0"] + t[f"Shft_c{k}"] + t["ln10RTzF"] * math.log10(h) + t["JH"] * h + t["JOH"] * kw / h

    def add_curve(self, ratio, v0, th0, ta0, shift=0.0, fit=(0, 0, 0, 0), start=None):
        k = len(self.curves) + 1
        start = start or {}
        self.curves.append({"ratio": ratio, "points": []})
        for name, value, fitted in (("V0", v0, fit[0]), ("+TH0", th0, fit[1]),
                                    ("TA0", ta0, fit[2]), ("Shft", shift, fit[3])):
            self.param(f"{name}_c{k}", value, start.get(name), fitted)
        return k

    def titrate(self, k, volumes, omit_first=0):
        """Measured points of curve k at the given true volumes; the first omit_first points get
        a weight below the omission limit, as a chemist marks doubtful first readings."""
        points = self.curves[k - 1]["points"]
        for i, v in enumerate(volumes):
            e = self.reading_at(k, v)
            sigma_v = max(self.uv_abs, self.uv_rel * abs(v))
            # The burette is read at zero before the titration starts.
            vm = 0.0 if v == 0.0 else round(v + self.noise(sigma_v), 3)
            em = e + self.noise(self.ue)
            em = round(em, 3 if self.ph_mode else 1)
            w = 1e-6 if i < omit_first else 1.0
            points.append((vm, em, w))

    def convert(self, vm, em):
        """A reading for the conversion section with its true p[H] (no junction terms)."""
        t = self.true
        self.conversion.append((vm, em, -(em - t["E0"]) / t["ln10RTzF"]))

    # Writing -------------------------------------------------------------------------------

    def param_line(self, name):
        return f"{self.start[name]:13.6E} {self.flag[name]:2d}  / {self.shown(name)}"

    def task_text(self):
        reading = "pHm" if self.ph_mode else "Em"
        lines = [
            f"{self.ue:.3E}  / uncertainty of {reading}",
            f"{self.uv_abs:.1E} {self.uv_rel:.1E}  / uncertainty of Vm",
        ]
        lines += [self.param_line(n) for n in HEADER_NAMES]
        lines.append(f"{self.acid_steps:2d}  / number of given formation constants (<=9)")
        lines += [self.param_line(f"lgB{j}_A") for j in range(1, self.acid_steps + 1)]
        for k, curve in enumerate(self.curves, start=1):
            lines.append(f"{curve['ratio']:13.6E}  / H:A ratio for curve {k}")
            for name in ("V0", "+TH0", "TA0", "Shft"):
                lines.append(self.param_line(f"{name}_c{k}"))
            reading_format = "{:11.3f}" if self.ph_mode else "{:11.1f}"
            for vm, em, w in curve["points"]:
                lines.append(f"{vm:9.3f} " + reading_format.format(em) + f" {w:9.2E}")
            if k < len(self.curves):
                lines.append("-1.0 /  next curve")
        if self.conversion:
            lines.append("-1000.0 /  readings to be converted to p[H]")
            for vm, em, _ in self.conversion:
                lines.append(f"{vm:9.3f} {em:11.3f}")
        else:
            lines.append("-1.0E-10 /  end of the data")
        return "\n".join(lines) + "\n"

    def truth_text(self):
        lines = [f"# True values of {self.name}.tid, written by scripts/make_examples.py.",
                 "# name true-value start-value fitted-flag"]
        for name in self.true:
            lines.append(f"{self.shown(name)} {self.true[name]!r} {self.start[name]!r} {self.flag[name]}")
        lines.append("# conversion Vm Em true-p[H] (no junction terms)")
        for vm, em, ph in self.conversion:
            lines.append(f"conversion {vm!r} {em!r} {ph!r}")
        return "\n".join(lines) + "\n"

    def write(self, folder, truth=True):
        with open(os.path.join(folder, self.name + ".tid"), "w") as f:
            f.write(self.task_text())
        if truth:
            with open(os.path.join(folder, self.name + ".truth"), "w") as f:
                f.write(self.truth_text())


def steps(start, stop, step):
    count = int(round((stop - start) / step))
    return [start + i * step for i in range(count + 1)]


def electrode_and_titrant(task, ph_mode):
    """Parameters shared by the examples: water, the electrode, the titrant and its carbonate."""
    task.param("pKw", 13.78, 13.9, 1)
    if ph_mode:
        task.param("E0", 0.032, 0.0, 1)
        task.param("ln10RTzF", -0.9975, -1.0, 1)
    else:
        task.param("E0", 401.7, 395.0, 1)
        task.param("ln10RTzF", 59.05, 59.16, 1)
    task.param("JH", 0.0)
    task.param("JOH", 0.0)
    task.param("C_base", 0.1012, 0.1, 1)
    task.param("C_CO3", 0.0004, 0.0002, 1)
    task.param("lgB1_CO3", 9.9)
    task.param("lgB2_CO3", 16.0)


def millivolt_example():
    """Three curves in mV: a blank (standard HCl) and two samples of HCl with a diprotic weak
    acid weighed as H2A; a conversion section of seven readings, two of them outside the range
    of the blank curve."""
    task = Task("calib_mv", False, ue=0.1, uv_abs=0.001, uv_rel=0.0001, seed=20240611)
    electrode_and_titrant(task, False)
    task.acid_steps = 2
    task.param("lgB1_A", 5.18, 5.0, 1)
    task.param("lgB2_A", 9.42, 9.2, 1)
    k = task.add_curve(0.0, 20.0, 0.010, 0.0)
    task.titrate(k, steps(0.0, 3.0, 0.05))
    k = task.add_curve(2.0, 20.0, 0.0050, 0.0040, fit=(0, 1, 1, 0),
                       start={"+TH0": 0.0045, "TA0": 0.0042})
    task.titrate(k, steps(0.0, 3.5, 0.05))
    k = task.add_curve(2.0, 25.0, 0.0040, 0.0030, fit=(0, 1, 1, 0),
                       start={"+TH0": 0.0042, "TA0": 0.0032})
    task.titrate(k, steps(0.0, 3.4, 0.05), omit_first=1)
    for vm, em in ((1.0, 250.0), (2.0, 150.3), (3.0, 12.4), (4.0, -100.0), (5.0, -200.5),
                   (6.0, 320.0), (7.0, -350.0)):
        task.convert(vm, em)
    return task


def ph_example():
    """Two curves in pH mode: a blank and a sample of HCl with acetic acid (one step)."""
    task = Task("calib_ph", True, ue=0.002, uv_abs=0.001, uv_rel=0.0001, seed=19731101)
    electrode_and_titrant(task, True)
    task.param("C_base", 0.0998, 0.1, 1)
    task.param("C_CO3", 0.0003, 0.0002, 1)
    task.param("pKw", 13.77, 13.9, 1)
    task.acid_steps = 1
    task.param("lgB1_A", 4.56, 4.7, 1)
    k = task.add_curve(0.0, 25.0, 0.012, 0.0)
    task.titrate(k, steps(0.0, 4.0, 0.05))
    k = task.add_curve(1.0, 25.0, 0.0040, 0.0080, fit=(0, 1, 1, 0),
                       start={"+TH0": 0.0038, "TA0": 0.0085})
    task.titrate(k, steps(0.0, 4.0, 0.05))
    for vm, em in ((1.0, 2.5), (2.0, 3.7), (3.0, 10.25), (4.0, 1.2)):
        task.convert(vm, em)
    return task


def bench_task():
    """Ten curves of 999 points: a blank and nine samples with a diprotic weak acid, each with
    its own start volume and a small shift of its readings; 34 fitted parameters."""
    task = Task("bench10x999", False, ue=0.1, uv_abs=0.001, uv_rel=0.0001, seed=4242)
    electrode_and_titrant(task, False)
    task.acid_steps = 2
    task.param("lgB1_A", 5.18, 5.0, 1)
    task.param("lgB2_A", 9.42, 9.2, 1)
    k = task.add_curve(0.0, 20.0, 0.010, 0.0)
    task.titrate(k, [3.0 * i / 998 for i in range(999)])
    for k in range(2, 11):
        th0 = 0.002 + 0.0004 * k
        ta0 = 0.001 + 0.0003 * k
        v0 = 20.0 + 0.5 * k
        shift = 0.1 * ((k % 5) - 2)
        k = task.add_curve(2.0, v0, th0, ta0, shift, fit=(0, 1, 1, 1),
                           start={"+TH0": th0 * 1.05, "TA0": ta0 * 0.95, "Shft": 0.05})
        end = 1.2 * (th0 + 2.0 * ta0) * v0 / 0.1012 + 0.6
        task.titrate(k, [end * i / 998 for i in range(999)])
    return task


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", default=os.path.join(here, "..", "examples"))
    parser.add_argument("--bench", metavar="DIR")
    args = parser.parse_args()
    if args.bench:
        os.makedirs(args.bench, exist_ok=True)
        bench_task().write(args.bench, truth=False)
        return
    os.makedirs(args.out, exist_ok=True)
    for task in (millivolt_example(), ph_example()):
        task.write(args.out)


if __name__ == "__main__":
    main()
